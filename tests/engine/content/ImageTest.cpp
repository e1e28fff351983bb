// Image XObjects and inline images through the recording target, which
// reads every image stream to its end and records its size and CRC-32: the
// image and mask parameters, colour spaces and colour keys, the four image
// calls, hidden images read past, and inline image dictionaries and data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/content/ContentTestSupport.h"
#include "tests/engine/reader/OpenDocument.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/PageOwner.h"
#include "tests/support/PictureDocument.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPdfBuilder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using test::ContentRunner;
using test::StreamText;
using test::WithoutFlush;
using Lines = std::vector<std::string>;
using Messages = std::vector<std::string>;

const std::string kBad = "Bad image parameters";

// "<bytes> <crc>" of data as the target records it.
std::string Digest(std::string_view data) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x",
                test::Crc32({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}));
  return std::to_string(data.size()) + ' ' + hex;
}

const std::string kGray4("\x00\x40\x80\xff", 4);
const std::string kRgb4(12, '\x7f');

struct ImageCase {
  std::string entries;  // of the image stream, after /Subtype /Image
  std::string data;
  std::string line;  // the target's line with "@" for the reference; empty: none
  Messages messages = {};
};

// Object 50: a stencil mask; 51: a soft mask; 52: a soft mask in RGB; 53:
// a mask without its flag; 54: a mask of width 0; 55: a soft mask of height
// 0; 56: a soft mask of 17 bits; 57: an ICC profile stream.
void DefineMasks(ContentRunner& runner) {
  runner
      .Object(50, StreamText("/Subtype /Image /ImageMask true /Width 2 /Height 2 /Decode [1 0]",
                             std::string("\xc0\x40", 2)))
      .Object(51, StreamText("/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8"
                             " /ColorSpace /DeviceGray",
                             kGray4))
      .Object(52,
              StreamText("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", kRgb4))
      .Object(53, StreamText("/Width 2 /Height 2", "ab"))
      .Object(54, StreamText("/ImageMask true /Width 0 /Height 2", "ab"))
      .Object(55, StreamText("/Width 2 /Height 0 /BitsPerComponent 8 /ColorSpace /DeviceGray", ""))
      .Object(56,
              StreamText("/Width 2 /Height 2 /BitsPerComponent 17 /ColorSpace /DeviceGray", kGray4))
      .Object(57, StreamText("/N 3 /Alternate /DeviceRGB", ""));
}

TEST(ImageXObjects, ParametersMasksAndColourKeys) {
  const std::string gray = "/BitsPerComponent 8 /ColorSpace /DeviceGray";
  const std::string rgb = "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB";
  const std::vector<ImageCase> cases = {
      {"/Width 2 /Height 2 " + gray, kGray4, "DrawImage @ 2x2 DeviceGray 8 | " + Digest(kGray4)},
      // Abbreviations, looked for only when the full name is absent.
      {"/W 2 /H 2 /BPC 8 /CS /G", kGray4, "DrawImage @ 2x2 DeviceGray 8 | " + Digest(kGray4)},
      {"/Width 2.0 /W 2 /Height 2 " + gray, kGray4, "", {kBad}},
      {"/Width 0 /Height 2 " + gray, kGray4, "", {kBad}},
      {"/Width 2 /Height -1 " + gray, kGray4, "", {kBad}},
      {"/Width 2 /Height 2 /ColorSpace /DeviceGray", kGray4, "", {kBad}},
      {"/Width 2 /Height 2 /BitsPerComponent 8", kGray4, "", {kBad}},
      {"/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /Nowhere",
       kGray4,
       "",
       {"Bad color space '{0:s}'", kBad}},
      // Bits per component 1 to 16.
      {"/Width 2 /Height 2 /BitsPerComponent 0 /ColorSpace /DeviceGray", kGray4, "", {kBad}},
      {"/Width 2 /Height 2 /BitsPerComponent 17 /ColorSpace /DeviceGray", kGray4, "", {kBad}},
      {"/Width 2 /Height 2 /BitsPerComponent 38 /ColorSpace /DeviceGray", kGray4, "", {kBad}},
      {"/Width 2 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceGray", kGray4,
       "DrawImage @ 2x1 DeviceGray 16 | " + Digest(kGray4)},
      // Colour spaces: a resource name first, then as written.
      {"/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /CS0", kRgb4,
       "DrawImage @ 2x2 ICCBased 8 | " + Digest(kRgb4)},
      // Through a filter.
      {"/Width 2 /Height 2 /Filter /ASCIIHexDecode " + gray, "0040 80FF>",
       "DrawImage @ 2x2 DeviceGray 8 | " + Digest(kGray4)},
      // Image masks: one bit, inverted by a Decode starting with 1.
      {"/ImageMask true /Width 9 /Height 3", "abcdef",
       "DrawStencilMask @ 9x3 | " + Digest("abcdef")},
      {"/ImageMask true /Width 9 /Height 3 /Decode [1 0]", "abcdef",
       "DrawStencilMask @ 9x3 invert | " + Digest("abcdef")},
      {"/ImageMask true /Width 9 /Height 3 /Decode [1.0 0.0]", "abcdef",
       "DrawStencilMask @ 9x3 invert | " + Digest("abcdef")},
      {"/ImageMask true /Width 9 /Height 3 /Decode [0 1]", "abcdef",
       "DrawStencilMask @ 9x3 | " + Digest("abcdef")},
      {"/ImageMask true /Width 9 /Height 3 /Decode /Name", "abcdef", "", {kBad}},
      {"/ImageMask true /Width 9 /Height 3 /BitsPerComponent 8", "abcdef", "", {kBad}},
      {"/ImageMask 1 /Width 9 /Height 3 /BitsPerComponent 1", "abcdef", "", {kBad}},
      // Colour keys: one valid pair per component, else none.
      {rgb + " /Mask [0 0 255 255 0 10]", kRgb4,
       "DrawImage @ 2x2 DeviceRGB 8 key 0 0 255 255 0 10 | " + Digest(kRgb4)},
      {rgb + " /Mask [5 3 0 0 0 0]", kRgb4, "DrawImage @ 2x2 DeviceRGB 8 | " + Digest(kRgb4)},
      {rgb + " /Mask [0 256 0 0 0 0]", kRgb4, "DrawImage @ 2x2 DeviceRGB 8 | " + Digest(kRgb4)},
      {rgb + " /Mask [0 0 1 1]", kRgb4, "DrawImage @ 2x2 DeviceRGB 8 | " + Digest(kRgb4)},
      {rgb + " /Mask []", kRgb4, "DrawImage @ 2x2 DeviceRGB 8 | " + Digest(kRgb4)},
      {rgb + " /Mask [0 0 1 1 2 2 3]", kRgb4,
       "DrawImage @ 2x2 DeviceRGB 8 key 0 0 1 1 2 2 | " + Digest(kRgb4)},
      {rgb + " /Mask /None /SMask << >>", kRgb4, "DrawImage @ 2x2 DeviceRGB 8 | " + Digest(kRgb4)},
      // Stencil and soft masks.
      {rgb + " /Mask 50 0 R", kRgb4,
       "DrawImageWithMask @ 2x2 DeviceRGB 8 | " + Digest(kRgb4) + " mask 2x2 invert | " +
           Digest(std::string("\xc0\x40", 2))},
      {rgb + " /Mask 53 0 R", kRgb4, "", {kBad}},
      {rgb + " /Mask 54 0 R", kRgb4, "", {kBad}},
      {rgb + " /SMask 51 0 R /Mask 50 0 R", kRgb4,
       "DrawImageWithSoftMask @ 2x2 DeviceRGB 8 | " + Digest(kRgb4) + " smask 2x2 DeviceGray 8 | " +
           Digest(kGray4)},
      {rgb + " /SMask 52 0 R", kRgb4, "", {kBad}},
      {rgb + " /SMask 55 0 R", kRgb4, "", {kBad}},
      {rgb + " /SMask 56 0 R", kRgb4, "", {kBad}},
      // Past 2^31 pixels: drawn, the data read to their end.
      {"/Width 65536 /Height 65536 " + gray, kGray4,
       "DrawImage @ 65536x65536 DeviceGray 8 | " + Digest(kGray4)},
  };
  ContentRunner runner;
  DefineMasks(runner);
  std::string xObjects;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int number = 100 + static_cast<int>(i);
    runner.Object(number, StreamText("/Subtype /Image " + cases[i].entries, cases[i].data));
    xObjects += " /I" + std::to_string(i) + ' ' + std::to_string(number) + " 0 R";
  }
  runner.Resources("<< /XObject <<" + xObjects +
                   " >> /ColorSpace << /CS0 [/ICCBased 57 0 R] /Other /DeviceRGB >> >>");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ImageCase& c = cases[i];
    runner.Run("/I" + std::to_string(i) + " Do");
    std::string expected = c.line;
    if (const auto at = expected.find('@'); at != std::string::npos) {
      expected.replace(at, 1, "R " + std::to_string(100 + i) + " 0");
    }
    EXPECT_EQ(WithoutFlush(runner.Lines()), expected.empty() ? Lines{} : Lines{expected})
        << c.entries;
    EXPECT_EQ(runner.Messages(), c.messages) << c.entries;
    // A bad image adds no work (the counter starts at 1, "Do" adds 1).
    if (c.line.empty()) {
      EXPECT_EQ(runner.interpreter->OperatorCount(), 2) << c.entries;
    }
  }
}

TEST(ImageXObjects, AJpeg2000StreamGivesItsOwnColourKindAndDepth) {
  std::ifstream file(test::FixturePath("jpx/rgb_mct.jp2"), std::ios::binary);
  const std::string jp2((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(jp2.empty());
  ContentRunner runner;
  // No ColorSpace and no BitsPerComponent: the JP2 header gives RGB, 8 bits.
  runner.Object(1, StreamText("/Subtype /Image /Width 37 /Height 29 /Filter /JPXDecode", jp2))
      .Resources("<< /XObject << /Jpx 1 0 R >> >>");
  runner.Run("/Jpx Do");
  // The samples of the lossless reference, interleaved.
  EXPECT_EQ(WithoutFlush(runner.Lines()),
            Lines{"DrawImage R 1 0 37x29 DeviceRGB 8 | 3219 696fcbb4"});
  EXPECT_TRUE(runner.reports.empty()) << testing::PrintToString(runner.Messages());
}

// Records what each image shows through its colour map:
// 8-bit RGB per pixel, for 8-bit images in an RGB space or an Indexed space
// over one.
class ImageColoursTarget : public test::RecordingTarget {
 public:
  std::string rgb;

  void DrawImage(const GraphicsState& state, const PdfObject* ref, DataStream& stream,
                 std::int32_t width, std::int32_t height, const SampleColourMap& colourMap,
                 const std::int32_t* colourKey, bool inlineImage) override {
    RecordingTarget::DrawImage(state, ref, stream, width, height, colourMap, colourKey,
                               inlineImage);
    std::string samples;
    stream.Reset();
    for (int c; (c = stream.GetChar()) != -1;) samples.push_back(static_cast<char>(c));
    stream.Close();
    const bool indexed = colourMap.baseSpace != nullptr;
    const auto& tables = indexed ? colourMap.baseLookup : colourMap.lookup;
    const auto step = static_cast<std::size_t>(colourMap.componentCount);
    rgb.clear();
    for (std::size_t i = 0; i + step <= samples.size(); i += step) {
      for (std::size_t j = 0; j < 3; ++j) {
        const auto sample = static_cast<std::uint8_t>(samples[indexed ? i : i + j]);
        const std::int64_t component = tables[j][sample];
        rgb.push_back(static_cast<char>((component * 255 + 32768) >> 16));
      }
    }
  }
};

// The RGB pixels of page `page` as mutool draws it at 72 dpi.
std::string MutoolPagePixels(const TempFolder& folder, const std::string& path, int page) {
  const std::string out = (folder / "page.ppm").string();
  int status = -1;
  const std::string log = RunCommand(
      "mutool draw -q -r 72 -c rgb -o '" + out + "' '" + path + "' " + std::to_string(page),
      &status);
  EXPECT_EQ(status, 0) << log;
  std::ifstream in(out, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  EXPECT_EQ(magic, "P6");
  std::string pixels(static_cast<std::size_t>(width) * height * 3, '\0');
  in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return pixels;
}

// A JP2 picture with a palette: without a ColorSpace in the image dictionary
// its samples are the palette's RGB colours; with an Indexed one (the same
// palette written into the PDF) they are the indices, one a pixel, which the
// Indexed space turns into those colours. Both pages show what mutool draws.
TEST(ImageXObjects, AJpeg2000PaletteGivesWayToTheDictionarysColourSpace) {
  const std::string jp2 = test::ReadFixture("jpx/palette_rgb.jp2");
  ASSERT_FALSE(jp2.empty());
  std::string palette;  // the palette of the JP2 file's "pclr" box
  for (int i = 0; i < 256; ++i) {
    char entry[8];
    std::snprintf(entry, sizeof entry, "%02X%02X%02X", i, 255 - i, (i * 7) & 255);
    palette += entry;
  }
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  for (const int page : {3, 4}) {
    pdf.Object(page,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 37 29] /Contents 7 0 R"
               " /Resources << /XObject << /Im " +
                   std::to_string(page + 2) + " 0 R >> >> >>");
  }
  const std::string image =
      "/Type /XObject /Subtype /Image /Width 37 /Height 29 /Filter /JPXDecode";
  pdf.Stream(5, image + " /ColorSpace [/Indexed /DeviceRGB 255 <" + palette + ">]", jp2);
  pdf.Stream(6, image, jp2);
  pdf.Stream(7, "", "q 37 0 0 29 0 0 cm /Im Do Q");
  pdf.EndSection("/Root 1 0 R");
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "palette.pdf").string();
  std::ofstream(path, std::ios::binary) << pdf.Bytes();
  ASSERT_TRUE(CheckWrittenPdf(path, {.pages = 2}));

  // The picture: the grey fixture's samples, which the palette indexes.
  const std::string indices = test::ReferenceSamples(test::ReadFixture("jpx/grey.ref"));
  ASSERT_EQ(indices.size(), 37u * 29u);
  std::string colours;
  for (const char index : indices) {
    const auto i = static_cast<std::uint8_t>(index);
    colours += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>((i * 7) & 255)};
  }

  std::unique_ptr<PdfDocument> document = test::OpenDocument(SharedFile::Open(path.c_str(), "rb"));
  ASSERT_TRUE(document->Ok());
  // The samples: one index a pixel under Indexed, the colours without.
  const std::pair<int, std::string> cases[] = {
      {1, "DrawImage R 5 0 37x29 Indexed 8 | " + Digest(indices)},
      {2, "DrawImage R 6 0 37x29 DeviceRGB 8 | " + Digest(colours)},
  };
  for (const auto& [page, line] : cases) {
    SCOPED_TRACE("page " + std::to_string(page));
    ImageColoursTarget target;
    const ScopedEngineErrorObserver observer(
        [](const EngineErrorRecord& r) { ADD_FAILURE() << "report: " << r.message; });
    test::RunPage(*document, page, target);
    EXPECT_EQ(WithoutFlush(target.lines),
              (Lines{"SaveState", "UpdateCtm 37 0 0 29 0 0", line, "RestoreState"}));
    EXPECT_EQ(Digest(target.rgb), Digest(colours));
    EXPECT_EQ(Digest(MutoolPagePixels(folder, path, page)), Digest(colours));
  }
}

TEST(ImageXObjects, WorkCountsPixelsUpToAThousand) {
  ContentRunner runner;
  runner
      .Object(1, StreamText("/Subtype /Image /Width 100 /Height 100 /BitsPerComponent 8"
                            " /ColorSpace /DeviceGray",
                            ""))
      .Object(2, StreamText("/Subtype /Image /Width 10 /Height 20 /BitsPerComponent 8"
                            " /ColorSpace /DeviceGray",
                            ""))
      .Resources("<< /XObject << /Big 1 0 R /Small 2 0 R >> >>");
  runner.Run("/Big Do");
  EXPECT_EQ(runner.interpreter->OperatorCount(), 1002);
  runner.Run("/Small Do");
  EXPECT_EQ(runner.interpreter->OperatorCount(), 202);
  // A target without images: nothing drawn, nothing counted.
  runner.target.drawsImagesAndPatterns = false;
  runner.Run("/Big Do");
  EXPECT_EQ(runner.interpreter->OperatorCount(), 2);
  EXPECT_EQ(WithoutFlush(runner.Lines()), Lines{});
}

TEST(ImageXObjects, HiddenImagesAreReadPastToTheEndOfTheirData) {
  ContentRunner runner;
  runner.Object(1, "<< /Type /OCG /Name (Off) >>")
      .Object(2, StreamText("/Subtype /Image /ImageMask true /Width 9 /Height 3", "abcdefgh"))
      // 2^40 bytes claimed over 10.
      .Object(3, StreamText("/Subtype /Image /Width 1048576 /Height 1048576 /BitsPerComponent 8"
                            " /ColorSpace /DeviceGray",
                            "0123456789"))
      .Resources("<< /Properties << /Off 1 0 R >> /XObject << /Mask 2 0 R /Huge 3 0 R >> >>")
      .OptionalContent("<< /OCGs [1 0 R] /D << /OFF [1 0 R] >> >>");
  runner.target.processesHiddenContent = true;
  runner.Run("/OC /Off BDC /Mask Do /Huge Do EMC");
  // One read each: their data fit in one block, and reading ends with them.
  EXPECT_EQ(runner.interpreter->HiddenImageReads(), 2);
  EXPECT_EQ(WithoutFlush(runner.Lines()), Lines{});
  EXPECT_TRUE(runner.reports.empty());
  // Hidden images still count their work.
  EXPECT_EQ(runner.interpreter->OperatorCount(), 1 + 4 + 27 + 1000);
  // A target that skips hidden content is not even asked to draw.
  runner.target.processesHiddenContent = false;
  runner.Run("/OC /Off BDC /Mask Do /Huge Do EMC");
  EXPECT_EQ(runner.interpreter->OperatorCount(), 5);
}

TEST(ImageXObjects, ImageMasksWithAPatternFillPaintThePatternThroughTheMask) {
  ContentRunner runner;
  runner.Object(1, StreamText("/Subtype /Image /ImageMask true /Width 9 /Height 3", "abcdef"))
      .Object(2, StreamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1]"
                            " /XStep 1 /YStep 1 /Resources << >>",
                            "0 0 0.5 0.5 re f"))
      .Resources("<< /XObject << /M 1 0 R >> /Pattern << /P 2 0 R >> >>");
  runner.Run("/Pattern cs /P scn /M Do");
  const Lines& lines = runner.Lines();
  const auto clip = std::find(lines.begin(), lines.end(), "ClipToImageMask 9 3 0 0");
  ASSERT_TRUE(clip != lines.end()) << runner.target.Text();
  EXPECT_EQ(runner.target.Count("DrawStencilMask R 1 0 9x3 | " + Digest("abcdef")), 0);
  EXPECT_TRUE(std::any_of(clip, lines.end(), [](const std::string& l) {
    return l.starts_with("Fill M 0 0 L 0.5 0");
  })) << runner.target.Text();
  EXPECT_EQ(runner.target.Count("SaveState"), runner.target.Count("RestoreState"));
  EXPECT_TRUE(runner.reports.empty()) << testing::PrintToString(runner.Messages());
}

struct InlineCase {
  std::string content;
  Lines lines;
  Messages messages;
};

TEST(InlineImages, DictionaryDataAndTheEndOfTheImage) {
  const std::string eight = "\x01\x02\x03\x04\x05\x06\x07\x08";
  const std::string stroke = "Stroke M 0 0 L 1 1";
  const std::vector<InlineCase> cases = {
      {"BI /W 4 /H 2 /BPC 8 /CS /G ID " + eight + " EI 0 0 m 1 1 l S",
       {"DrawImage inline 4x2 DeviceGray 8 inline | " + Digest(eight), stroke},
       {}},
      // The data through the hex decoder; the skip ends at "EI" in the raw
      // content.
      {"BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 004080ff> EI 0 0 m 1 1 l S",
       {"DrawImage inline 2x2 DeviceGray 8 inline | " + Digest(kGray4), stroke},
       {}},
      // "EI" in the data past what the image reads: the content resumes
      // there.
      {"BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02"
       "EIxx EI 0 0 m 1 1 l S",
       {"DrawImage inline 2x1 DeviceGray 8 inline | " + Digest("\x01\x02"), stroke},
       {"Unknown operator '{0:s}'", "Got 'EI' operator"}},
      // No "EI": the content ends with the data.
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID x 0 0 m 1 1 l S",
       {"DrawImage inline 1x1 DeviceGray 8 inline | " + Digest("x")},
       {}},
      // A key that is no name is dropped; the name after it takes the next
      // object as its value.
      {"BI 12 /W 1 /H 1 /BPC 8 /CS /G ID x EI 0 0 m 1 1 l S",
       {"DrawImage inline 1x1 DeviceGray 8 inline | " + Digest("x"), stroke},
       {"Inline image dictionary key must be a name object"}},
      // A key without a value before "ID" ends the dictionary.
      {"BI /W 1 /H ID x EI 0 0 m 1 1 l S", {stroke}, {kBad}},
      // Stencil masks: an inline mask; a mask or soft mask given as a
      // stream (through a reference) is refused, and the data skipped.
      {"BI /IM true /W 9 /H 3 /D [1 0] ID abcdef EI 0 0 m 1 1 l S",
       {"DrawStencilMask inline 9x3 invert inline | " + Digest("abcdef"), stroke},
       {}},
      {"BI /W 1 /H 1 /BPC 8 /CS /G /SMask 51 0 R ID x EI 0 0 m 1 1 l S", {stroke}, {kBad}},
      {"BI /W 1 /H 1 /BPC 8 /CS /G /Mask 50 0 R ID x EI 0 0 m 1 1 l S", {stroke}, {kBad}},
      {"BI /W 1 /H 1 /BPC 38 /CS /G ID x EI 0 0 m 1 1 l S", {stroke}, {kBad}},
      // The end of the content inside the dictionary.
      {"BI", {}, {"End of file in inline image"}},
      {"BI /W", {}, {"End of file in inline image"}},
      // "ID" ends the content: no data to read.
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID", {}, {"Invalid inline image data"}},
      {"EI ID", {}, {"Got 'EI' operator", "Got 'ID' operator"}},
  };
  for (const InlineCase& c : cases) {
    ContentRunner runner;
    DefineMasks(runner);
    runner.Run(c.content);
    EXPECT_EQ(WithoutFlush(runner.Lines()), c.lines) << c.content;
    EXPECT_EQ(runner.Messages(), c.messages) << c.content;
  }
  ContentRunner runner;
  runner.Run("ID");
  EXPECT_EQ(runner.CategoryOf("Got 'ID' operator"), kErrInternal);
}

TEST(InlineImages, FlateDataEndWhereTheirDeflateDataEnd) {
  // The Flate decoder reads an in-place source no further than its codes
  // need: the content after "EI" runs.
  std::string samples;
  for (int i = 0; i < 256; ++i) samples += static_cast<char>(i * 7);
  uLongf size = compressBound(static_cast<uLong>(samples.size()));
  std::string packed(size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                      reinterpret_cast<const Bytef*>(samples.data()),
                      static_cast<uLong>(samples.size()), 9),
            Z_OK);
  packed.resize(size);
  ASSERT_EQ(packed.find("EI"), std::string::npos);
  // A stored block as well as a compressed one.
  uLongf storedSize = compressBound(static_cast<uLong>(samples.size()));
  std::string stored(storedSize, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(stored.data()), &storedSize,
                      reinterpret_cast<const Bytef*>(samples.data()),
                      static_cast<uLong>(samples.size()), 0),
            Z_OK);
  stored.resize(storedSize);
  ASSERT_EQ(stored.find("EI"), std::string::npos);
  for (const std::string& data : {packed, stored}) {
    ContentRunner runner;
    runner.Run("BI /W 16 /H 16 /BPC 8 /CS /G /F /Fl ID " + data +
               "\nEI 0 0 m 1 1 l S BI /W 1 /H 1 /BPC 8 /CS /G ID x EI");
    EXPECT_EQ(
        WithoutFlush(runner.Lines()),
        (Lines{"DrawImage inline 16x16 DeviceGray 8 inline | " + Digest(samples),
               "Stroke M 0 0 L 1 1", "DrawImage inline 1x1 DeviceGray 8 inline | " + Digest("x")}));
    EXPECT_TRUE(runner.reports.empty()) << testing::PrintToString(runner.Messages());
  }
}

TEST(InlineImages, HiddenImagesReadTheirBytesBeforeLookingForTheEnd) {
  // A hidden 9 x 3 mask reads 6 bytes: the "EI" inside them is data.
  ContentRunner runner;
  runner.Object(1, "<< /Type /OCG /Name (Off) >>")
      .Resources("<< /Properties << /Off 1 0 R >> >>")
      .OptionalContent("<< /OCGs [1 0 R] /D << /OFF [1 0 R] >> >>");
  runner.Run("/OC /Off BDC BI /IM true /W 9 /H 3 ID aEIbcd EI EMC 0 0 m 1 1 l S");
  EXPECT_EQ(WithoutFlush(runner.Lines()), Lines{"Stroke M 0 0 L 1 1"});
  EXPECT_TRUE(runner.reports.empty()) << testing::PrintToString(runner.Messages());
  // Two rows read 4 bytes: the scan meets "EI" in the rest of the data.
  runner.Run("/OC /Off BDC BI /IM true /W 9 /H 2 ID abcdEIx EI EMC 0 0 m 1 1 l S");
  EXPECT_EQ(runner.Messages(), (Messages{"Unknown operator '{0:s}'", "Got 'EI' operator"}));
}

}  // namespace
}  // namespace tv
