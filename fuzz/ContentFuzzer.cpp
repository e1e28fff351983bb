// Page content over arbitrary bytes: the input (after one byte that sets the
// target's answers) is the content stream of a page in a built-in document
// whose resources hold forms (scaled, grouped, hidden, self-drawing, with
// bad boxes), graphics-state dictionaries (line parameters, blending,
// transfer functions, soft masks, one using itself), colour spaces of
// every family, patterns (coloured and uncoloured tiling, shading),
// shadings (axial, a triangle mesh), fonts (a simple one, a Type 0 one over
// Identity-H, Type 3 fonts whose glyphs show text in themselves and in each
// other), images (plain, colour-keyed, with a stencil or soft mask, an image
// mask) and optional-content properties. The target counts what it is told
// and reads every image's data as a renderer would.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "engine/content/ContentInterpreter.h"
#include "engine/content/DrawingTarget.h"
#include "engine/content/GraphicsState.h"
#include "engine/content/SampleColourMap.h"
#include "engine/fonts/PdfFont.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/OptionalContentConfig.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/SourceStream.h"

namespace {

// Wraps data as stream object text whose /Length is the data's byte count, so every stream body is
// declared exactly; data "abcd" gives /Length 4.
std::string Stream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// The document's objects by number; 1 is the resources, 2 the
// OCProperties.
std::map<int, std::string> Objects() {
  const std::string form = "/Type /XObject /Subtype /Form ";
  // Several entries refer back to themselves or each other. Form 13 draws /Self, which is itself.
  // Object 27's soft-mask group 28 sets /SMself, which is 27. Type 3 fonts 63 and 65 list each
  // other in their resources. Glyph 64 shows text in font 65, and glyph 66, used by both fonts,
  // shows text in font 63. Image data lengths match their dictionaries: a 2×2 RGB image at 8 bits
  // is the 12 bytes of object 70, and mask 73 at width 9 needs 2 bytes a row, the 4 bytes given.
  return {
      {1,
       "<< /XObject << /Fm 10 0 R /Grp 11 0 R /Hid 12 0 R /Self 13 0 R /BadBox 14 0 R"
       " /PS 15 0 R /Im 16 0 R /Res 17 0 R /ImK 70 0 R /ImM 71 0 R /ImS 72 0 R"
       " /Stencil 73 0 R >>"
       " /Font << /F1 60 0 R /Z 61 0 R /T3 63 0 R /U3 65 0 R >>"
       " /ExtGState << /Ln 20 0 R /Bl 21 0 R /Tr 22 0 R /Tr4 23 0 R /SMl 24 0 R /SMa 25 0 R"
       " /SMn 26 0 R /SMself 27 0 R >>"
       " /ColorSpace << /Icc [/ICCBased 30 0 R] /Idx [/Indexed /DeviceRGB 1 <00FF00FF0000>]"
       " /Sep [/Separation /Spot /DeviceCMYK 31 0 R] /DN [/DeviceN [/A /B] /DeviceRGB 32 0 R]"
       " /Lab [/Lab << /WhitePoint [0.95 1 1.09] >>] /Pat [/Pattern /DeviceRGB] /P /Pattern >>"
       " /Pattern << /T 40 0 R /S 41 0 R /U 43 0 R >>"
       " /Shading << /Sh 42 0 R /Mesh 44 0 R >>"
       " /Properties << /On 50 0 R /Off 51 0 R /Md 52 0 R >> >>"},
      {2, "<< /OCGs [50 0 R 51 0 R] /D << /OFF [51 0 R] >> >>"},
      {10, Stream(form + "/BBox [0 0 10 10] /Matrix [2 0 0 2 5 5]", "0 0 m 5 5 l S 1 0 0 rg f")},
      {11, Stream(form + "/BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceRGB /I true >>",
                  "/Bl gs 0 0 5 5 re f q q")},
      {12, Stream(form + "/BBox [0 0 10 10] /OC 51 0 R", "/OC /On BDC 0 0 5 5 re f EMC")},
      {13, Stream(form + "/BBox [0 0 10 10]", "0 0 1 1 re f /Self Do")},
      {14, Stream(form + "/BBox [0 0 (x) 10] /Matrix [1 0 0]", "0 0 1 1 re f")},
      {15, Stream("/Type /XObject /Subtype /PS", "0 0 moveto")},
      {16, Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8"
                  " /ColorSpace /DeviceGray",
                  "abcd")},
      {17, Stream(form + "/BBox [0 0 10 10] /Resources << /ExtGState << /Ln 21 0 R >> >>",
                  "/Ln gs /Tr gs 0 0 m 1 1 l S")},
      {20, "<< /LW 2 /LC 1 /LJ 2 /ML 4 /D [[3 1] 0] /FL 1.5 /SA true >>"},
      {21, "<< /BM /Multiply /ca 0.5 /CA 0.7 /op true /OP false /OPM 1 >>"},
      {22, "<< /TR << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >> >>"},
      {23, "<< /TR2 [/Identity /Identity /Identity 22 0 R] >>"},
      {24, "<< /SMask << /S /Luminosity /G 11 0 R /BC [0.5 0.5 0.5] >> >>"},
      {25, "<< /SMask << /S /Alpha /G 11 0 R /TR 33 0 R >> >>"},
      {26, "<< /SMask /None >>"},
      {27, "<< /SMask << /G 28 0 R >> >>"},
      {28, Stream(form + "/BBox [0 0 10 10] /Group << /S /Transparency >>", "/SMself gs f")},
      {30, Stream("/N 3", "")},
      {31, "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>"},
      {32, "<< /FunctionType 2 /Domain [0 1 0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>"},
      {33, "<< /FunctionType 2 /Domain [0 1] /Range [0 1] /C0 [1] /C1 [0] /N 1 >>"},
      {40, Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4"
                  " /Resources << >>",
                  "0 0 2 2 re f")},
      {41, "<< /PatternType 2 /Shading 42 0 R >>"},
      {42, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 32 0 R >>"},
      {43, Stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 3 3] /XStep 3 /YStep 3",
                  "0 0 2 2 re f /U scn")},
      {44, Stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerFlag 8 /BitsPerCoordinate 8"
                  " /BitsPerComponent 8 /Decode [0 10 0 10 0 1] /Filter /ASCIIHexDecode",
                  "00000000 00FF00FF 0000FF80 01FFFF40>")},
      {50, "<< /Type /OCG /Name (On) >>"},
      {51, "<< /Type /OCG /Name (Off) >>"},
      {52, "<< /Type /OCMD /OCGs [50 0 R 51 0 R] /P /AllOn >>"},
      {60,
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 40"
       " /Widths [250 300 350 400 450 500 550 600 650] >>"},
      {61,
       "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H"
       " /DescendantFonts [62 0 R] >>"},
      {62,
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Cid /CIDSystemInfo << /Registry"
       " (Adobe) /Ordering (Identity) /Supplement 0 >> /W [1 [500 600] 10 20 700] >>"},
      {63,
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000]"
       " /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 64 0 R /b 66 0 R >>"
       " /Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98"
       " /Widths [1000 500] /Resources << /Font << /T3 63 0 R /U3 65 0 R >> >> >>"},
      {64, Stream("", "1000 0 d0 1 0 0 rg 0 0 1000 1000 re f BT /U3 1 Tf (ab) Tj ET")},
      {65,
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0]"
       " /CharProcs << /a 66 0 R >> /Encoding << /Differences [97 /a] >>"
       " /FirstChar 97 /LastChar 97 /Widths [1] /Resources << /Font << /T3 63 0 R >> >> >>"},
      {66, Stream("", "1 0 0 0 1 1 d1 BT /T3 1 Tf (a) Tj ET 0 0 1 1 re f")},
      {70, Stream("/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB"
                  " /Mask [0 10 0 10 0 10]",
                  "abcdefghijkl")},
      {71, Stream("/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray"
                  " /Mask 73 0 R",
                  "abcd")},
      {72, Stream("/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray"
                  " /SMask 16 0 R /Filter /ASCIIHexDecode",
                  "00112233>")},
      {73, Stream("/Subtype /Image /ImageMask true /Width 9 /Height 2 /Decode [1 0]", "abcd")},
  };
}

// Lays the file out in object-number order, since the map is ordered: the header, each object, a
// cross-reference section covering 0 up to the highest number, then the trailer.
std::string FileBytes() {
  const std::map<int, std::string> objects = Objects();
  std::string file = "%PDF-1.5\n";
  std::map<int, std::size_t> offsets;
  for (const auto& [number, text] : objects) {
    // The offset is taken before the object is appended, so it points at its "N 0 obj" line;
    // object 1 lands at 9, the length of the header line.
    offsets[number] = file.size();
    file += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
  }
  // The highest number plus one: with 73 as the top object, the table has 74 rows, 0 to 73.
  const int size = objects.rbegin()->first + 1;
  const std::size_t xref = file.size();
  file += "xref\n0 " + std::to_string(size) + "\n";
  for (int number = 0; number < size; ++number) {
    // Ten digits, a space, five digits, a space, a letter, a space and a newline make 20
    // characters; the 24-byte buffer also holds the terminator.
    char row[24];
    const auto found = offsets.find(number);
    // Numbers with no object, such as 0 and 3 to 9, become free entries so that the rows stay
    // contiguous.
    if (found == offsets.end()) {
      std::snprintf(row, sizeof row, "0000000000 65535 f \n");
    } else {
      // Offsets are zero-padded to ten digits: offset 9 prints as 0000000009.
      std::snprintf(row, sizeof row, "%010zu 00000 n \n", found->second);
    }
    file += row;
  }
  // startxref holds the offset of the xref keyword, recorded before the table was appended.
  file += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return file;
}

// The document, read once.
struct Document {
  // Members are built in declaration order, and this list relies on it. Source is handed bytes'
  // buffer, table reads through source, and resources and optionalContent are fetched through
  // table, so reordering the fields would use one before it exists.
  Document()
      : bytes(FileBytes()),
        source(tv::MakeStream<tv::MemoryDataStream>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), 0,
            static_cast<std::int64_t>(bytes.size()), tv::PdfObject::MakeNull())),
        table(source.get(), false),
        resources(table.Fetch(1, 0, 0)),
        optionalContent(table.Fetch(2, 0, 0), &table) {}

  std::string bytes;
  tv::StreamHolder<tv::SourceStream> source;
  tv::CrossRefTable table;
  tv::PdfObject resources;
  tv::OptionalContentConfig optionalContent;
};

// Answers the interpreter's capability questions from the flags byte and adds something from every
// callback into calls, so the data each callback is handed gets read.
class CountingTarget : public tv::DrawingTarget {
 public:
  explicit CountingTarget(std::uint8_t flags) : flags_(flags) {}

  bool UsesCharacterDrawing() override { return (flags_ & 1) != 0; }
  bool DrawsTilingPatterns() override { return (flags_ & 2) != 0; }
  bool DrawsShadings() override { return (flags_ & 4) != 0; }
  bool DrawsFormsByReference() override { return (flags_ & 8) != 0; }
  bool InterpretsType3Glyphs() override { return (flags_ & 16) != 0; }
  // Bit 5 is inverted: a clear bit means images and patterns are drawn, so flags 0 turns image
  // drawing on and every other option off.
  bool DrawsImagesAndPatterns() override { return (flags_ & 32) == 0; }
  bool ProcessesHiddenContent() override { return (flags_ & 64) != 0; }

  void SaveState(const tv::GraphicsState&) override { ++calls; }
  void RestoreState(const tv::GraphicsState&) override { ++calls; }
  void Fill(const tv::GraphicsState& state) override { Paint(state); }
  void EvenOddFill(const tv::GraphicsState& state) override { Paint(state); }
  void Stroke(const tv::GraphicsState& state) override { Paint(state); }
  void Clip(const tv::GraphicsState& state) override { Paint(state); }
  void EvenOddClip(const tv::GraphicsState& state) override { Paint(state); }
  void UpdateFillColour(const tv::GraphicsState& state) override {
    // Reads what a renderer reads: the colour through its space.
    calls += state.fillColourSpace->GetRgb(state.fillColour).r & 1;
  }
  void UpdateStrokeColour(const tv::GraphicsState& state) override {
    // The stroke colour is read through its space as CMYK, keeping the low bit of k.
    calls += state.strokeColourSpace->GetCmyk(state.strokeColour).k & 1;
  }
  void UpdateLineDash(const tv::GraphicsState& state) override { calls += state.DashCount(); }
  // Each present transfer function is evaluated at 0.5 in its first input; empty entries are
  // skipped.
  void UpdateTransfer(const tv::GraphicsState& state) override {
    for (const auto& function : state.transferFunctions) {
      if (function) {
        tv::FunctionValues in{};
        tv::FunctionValues out{};
        in[0] = 0.5;
        function->Evaluate(in, out);
      }
    }
  }
  void Flush() override { ++calls; }

  void UpdateFont(const tv::GraphicsState& state) override {
    // A missing font adds nothing; otherwise the tag's length is added.
    calls += state.font != nullptr ? state.font->Tag().Length() : 0;
  }
  void DrawCharacter(const tv::GraphicsState&, double, double, double, double, double, double,
                     std::uint32_t code, std::int32_t byteCount,
                     std::span<const std::uint32_t> unicode) override {
    calls += (code & 1) + byteCount + static_cast<long long>(unicode.size());
  }
  void DrawWholeString(const tv::GraphicsState&, const tv::EngineString& text) override {
    calls += text.Length();
  }
  void CountHiddenCharacters(std::int32_t length) override { calls += length; }

  // Images: their data read as far as the image reaches (an inline image's
  // stream goes on into the content).
  void DrawStencilMask(const tv::GraphicsState&, const tv::PdfObject*, tv::DataStream& stream,
                       std::int32_t width, std::int32_t height, bool, bool) override {
    // A stencil mask has one bit per pixel.
    Read(stream, Bytes(1, width, height));
  }
  void DrawImage(const tv::GraphicsState&, const tv::PdfObject*, tv::DataStream& stream,
                 std::int32_t width, std::int32_t height, const tv::SampleColourMap& colourMap,
                 const std::int32_t* colourKey, bool) override {
    // Bits per pixel are components times bits per component: a 2×2 RGB image at 8 bits gives
    // (24×2+7)/8 = 6 bytes a row, 12 in all.
    Read(stream, Bytes(colourMap.componentCount * colourMap.bitsPerComponent, width, height));
    // The key holds two values per component, so index 2n−1 is the last of them; with /Mask [0 10
    // 0 10 0 10] and three components, that is the final 10.
    if (colourKey != nullptr) calls += colourKey[2 * colourMap.componentCount - 1] & 1;
  }
  void DrawImageWithMask(const tv::GraphicsState&, const tv::PdfObject*, tv::DataStream& stream,
                         std::int32_t width, std::int32_t height,
                         const tv::SampleColourMap& colourMap, tv::DataStream& maskStream,
                         std::int32_t maskWidth, std::int32_t maskHeight, bool) override {
    Read(stream, Bytes(colourMap.componentCount * colourMap.bitsPerComponent, width, height));
    // The hard mask is read as one bit per pixel.
    Read(maskStream, Bytes(1, maskWidth, maskHeight));
  }
  void DrawImageWithSoftMask(const tv::GraphicsState&, const tv::PdfObject*, tv::DataStream& stream,
                             std::int32_t width, std::int32_t height,
                             const tv::SampleColourMap& colourMap, tv::DataStream& maskStream,
                             std::int32_t maskWidth, std::int32_t maskHeight,
                             const tv::SampleColourMap& maskColourMap) override {
    Read(stream, Bytes(colourMap.componentCount * colourMap.bitsPerComponent, width, height));
    // The soft mask's bits per pixel come from its own map's bits per component alone.
    Read(maskStream, Bytes(maskColourMap.bitsPerComponent, maskWidth, maskHeight));
  }

  // Public so the entry point can read it; a negative total makes the target return 1.
  long long calls = 0;

 private:
  // Walks the path as a renderer would.
  void Paint(const tv::GraphicsState& state) {
    const tv::Path& path = state.CurrentPath();
    for (std::int32_t i = 0; i < path.SubpathCount(); ++i) {
      const tv::Subpath subpath = path.SubpathAt(i);
      for (std::int32_t j = 0; j < subpath.PointCount(); ++j) {
        calls += subpath.IsCurvePoint(j) ? 1 : 0;
      }
    }
    state.GetUserClipBox();
    ++calls;
  }

  // The bytes an image of these dimensions needs, with rows rounded up to whole bytes and the
  // total capped at 1 MiB; a 9×2 one-bit mask needs (9+7)/8 = 2 bytes a row, 4 in all. Zero or
  // negative sizes, or sizes over 2^20, give 0, so nothing is read.
  static std::int64_t Bytes(std::int64_t bitsPerPixel, std::int64_t width, std::int64_t height) {
    // Mask sizes are taken without a range test: keep the product small.
    if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20)) return 0;
    return std::min<std::int64_t>((bitsPerPixel * width + 7) / 8 * height, 1 << 20);
  }
  // Resets the stream before reading and closes it after, reading at most the given number of
  // characters and stopping at the first negative result.
  void Read(tv::DataStream& stream, std::int64_t bytes) {
    stream.Reset();
    for (std::int64_t i = 0; i < bytes; ++i) {
      const int c = stream.GetChar();
      if (c < 0) break;
      calls += c & 1;
    }
    stream.Close();
  }

  // The byte of capability bits given at construction.
  std::uint8_t flags_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first call and kept for every later input, so objects fetched from its table stay
  // shared between runs.
  static Document document;
  if (size == 0) return 0;
  // The first byte sets the target's answers; the rest is the content stream, which is empty when
  // the input is one byte.
  CountingTarget target(data[0]);
  const tv::PdfObject contents = tv::PdfObject::HoldStream(
      tv::MakeStream<tv::MemoryDataStream>(data, 1, static_cast<std::int64_t>(size - 1),
                                           tv::PdfObject::MakeNull())
          .release());
  auto state = std::make_unique<tv::GraphicsState>();
  // The matrix flips y about a 792-unit page height: user point (0,0) maps to (0,792) and (0,792)
  // maps to (0,0). The clip box covers the 612×792 page.
  state->SetCtm(1, 0, 0, -1, 0, 792);
  state->clipBox = {0, 0, 612, 792};
  // Names in the content resolve through object 1, the shared resources dictionary.
  tv::ContentInterpreter interpreter(&document.table, &document.optionalContent, target,
                                     document.resources.GetDict(), std::move(state));
  interpreter.Run(contents, true);
  return target.calls < 0 ? 1 : 0;
}
