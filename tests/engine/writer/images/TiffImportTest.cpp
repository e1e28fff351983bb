// The TIFF importer: strips PDF decodes copied one XObject each with their
// filter and decode parameters, everything else decoded by libtiff; the
// kinds it refuses, and the limits that keep a lying file from costing
// memory or objects without bound.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "ImageTestSupport.h"

namespace tv {
namespace {

using testing::ImageFixture;
using testing::ObjectText;
using testing::StreamBody;
using testing::WriterFixture;

class TiffImportTest : public WriterFixture {
 protected:
  // Each test gets the writer fixture's context. SetUp turns "compress" off so that written stream
  // bodies can be compared byte for byte with libtiff's raw strips.
  void SetUp() override {
    WriterFixture::SetUp();
    pdfw_set_value(ctx, "compress", 0);
  }
  // Returns the image number the writer assigns, counting up from 0 within one output, or -1 when
  // the file is refused. The option and its parameter pass straight through, e.g. "page" with a
  // page number.
  std::int32_t Open(const std::string& path, const char* option = "", std::int32_t parameter = 0) {
    return pdfw_open_image(ctx, "tiff", path.c_str(), option, parameter);
  }
  // Placed strips are named "/I" followed by this prefix and the XObject's table index, as the
  // drawing test expects.
  std::string Prefix() const { return std::string(pdfw_resource_prefix(ctx)); }
};

// The raw bytes of a strip, as libtiff reads them.
std::string RawStrip(const std::string& path, std::uint32_t strip) {
  // Reads the strip's stored, still-compressed bytes with TIFFReadRawStrip. These are the bytes
  // the importer is expected to copy unchanged into each stream.
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  std::string bytes(static_cast<std::size_t>(TIFFGetStrileByteCount(tiff, strip)), '\0');
  TIFFReadRawStrip(tiff, strip, bytes.data(), static_cast<tmsize_t>(bytes.size()));
  TIFFClose(tiff);
  return bytes;
}

// A little-endian TIFF header and one directory of (tag, type, value)
// entries with single values, written by hand for files libtiff would not
// write: sizes and counts that lie.
std::string HandMadeTiff(const std::vector<std::array<std::uint32_t, 3>>& entries,
                         const std::string& data = std::string(16, '\0')) {
  // le writes the low n bytes of v, least significant first; e.g. le(8, 4) gives 08 00 00 00.
  auto le = [](std::uint32_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  // The data follow the directory: 8 header bytes, a 2-byte entry count, 12 bytes per entry and
  // the 4-byte next-directory offset. Nine entries put the data at 8 + 2 + 108 + 4 = 122.
  const std::uint32_t dataAt = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  std::string out =
      "II*" + std::string(1, '\0') + le(8, 4) + le(static_cast<std::uint32_t>(entries.size()), 2);
  for (const auto& [tag, type, value] : entries) {
    // Tag 273 (StripOffsets) always points at that data, whatever value the entry gives, so
    // callers pass 0 for it.
    const std::uint32_t v = tag == 273 ? dataAt : value;
    // Every entry claims a count of one. A type 3 (SHORT) value fills the first two bytes of the
    // 4-byte value field, padded with two zero bytes.
    out += le(tag, 2) + le(type, 2) + le(1, 4) + (type == 3 ? le(v, 2) + le(0, 2) : le(v, 4));
  }
  // A zero next-directory offset ends the chain after this one directory. The data bytes follow,
  // 16 zeros by default.
  return out + le(0, 4) + data;
}

// A Group 4 file of 10 strips, each 100 rows of 2480 columns. Each strip becomes its own image
// object, whose Length is the indirect object numbered one after it and whose stream body is the
// strip's raw bytes.
TEST_F(TiffImportTest, AGroup4FaxIsOneXObjectPerStripStackedFromTheTop) {
  const std::string path = ImageFixture("g4-2480.tif");
  OpenInMemory();
  const std::int32_t image = Open(path);
  ASSERT_EQ(image, 0);
  const std::string output = Output();
  ASSERT_EQ(pdfw_image_table(ctx).xobjects.size(), 10u);
  for (std::uint32_t strip = 0; strip < 10; ++strip) {
    SCOPED_TRACE(strip);
    // Table entry k holds strip k's object number.
    const std::int32_t object = pdfw_image_table(ctx).xobjects[strip].objectNumber;
    const std::string text = ObjectText(output, object);
    const std::string raw = RawStrip(path, strip);
    EXPECT_EQ(text, std::to_string(object) +
                        " 0 obj  <</Width 2480 /Height 100 /BitsPerComponent 1 /Subtype /Image "
                        "/Type /XObject /ColorSpace/DeviceGray /Length " +
                        std::to_string(object + 1) +
                        " 0 R /Filter[/CCITTFaxDecode] /DecodeParms[<</K -1/Columns 2480/Rows "
                        "100>>] >>  stream\r\n" +
                        raw + "\rendstream endobj ");
  }
  // The slot spans all the strips, 10 × 100 = 1000 rows, and its XObjects start at table entry 0.
  EXPECT_EQ(pdfw_image_slot(ctx, image)->height, 1000);
  EXPECT_EQ(pdfw_image_slot(ctx, image)->xobjectEntry, 0);
  // A page stream is opened and the bytes so far are drained, so that drawn holds only what the
  // placement writes.
  pdfw_set_scope(ctx, kScopePage);
  pdfw_begin_page_state(ctx);
  pdfw_begin_stream(ctx);
  Output();
  pdfw_place_image(ctx, image, 0, 0, 1);
  const std::string drawn = Output();
  // Placed at the origin at scale 1, strip k sits at y = 900 − 100k. Strip 0 at 900 is the top
  // band and strip 9 at 0 the bottom, since PDF's y grows upward.
  for (int strip = 0; strip < 10; ++strip) {
    EXPECT_NE(drawn.find("q 2480 0 0 100 0 " + std::to_string(900 - 100 * strip) + " cm /I" +
                         Prefix() + std::to_string(strip) + " Do Q "),
              std::string::npos)
        << drawn;
  }
}

// Each file opens in a fresh output where the image is object 1. An expected string ending in ">>
// " also proves nothing follows it, e.g. no /Decode array for decoded samples.
TEST_F(TiffImportTest, DecodeParametersFollowTheStrips) {
  struct Case {
    const char* file;
    const char* parameters;
  };
  const Case cases[] = {
      {"g4-1728.tif", "/DecodeParms[<</K -1/Rows 100>>] "},  // 1728 is the default width
      {"g4-miniblack.tif", "/DecodeParms[<</K -1/BlackIs1 true/Rows 37>>] "},
      {"g3-1d.tif", "/DecodeParms[<</Rows 64>>] "},
      {"g3-2d.tif", "/DecodeParms[<</K 1/Rows 64>>] "},
      {"lzw-pred2.tif", "/Filter[/LZWDecode] /DecodeParms[<</Predictor 2/Columns 45/Colors 3>>] "},
      {"lzw-pred2-4bit.tif",
       "/Filter[/LZWDecode] "
       "/DecodeParms[<</Predictor 2/Columns 45/BitsPerComponent 4>>] "},
      {"lzw-grey.tif", "/Filter[/LZWDecode] /DecodeParms[<<>>] >> "},
      {"cmyk-lzw.tif", "/ColorSpace/DeviceCMYK /Length 2 0 R /Filter[/LZWDecode] "},
      // White is zero: data copied as they are get a decode array.
      {"lzw-miniswhite.tif", "/DecodeParms[<<>>] /Decode[1 0] >> "},
      {"deflate-miniswhite.tif", "/Filter[/FlateDecode] /DecodeParms[<<>>] /Decode[1 0] >> "},
      {"packbits-miniswhite.tif", "/Filter[/RunLengthDecode] /DecodeParms[<<>>] /Decode[1 0] >> "},
      // Decoded samples hold the interpretation already.
      {"plain-miniswhite.tif", "/ColorSpace/DeviceGray /Length 2 0 R >> "},
      {"tiled-packbits.tif", "/ColorSpace/DeviceRGB /Length 2 0 R >> "},
      {"rgba.tif", "/ColorSpace/DeviceRGB /Length 2 0 R >> "},
      {"cmyk-plain.tif", "/ColorSpace/DeviceCMYK /Length 2 0 R >> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OpenInMemory();
    ASSERT_EQ(Open(ImageFixture(c.file)), 0);
    const std::string image = ObjectText(Output(), 1);
    EXPECT_NE(image.find(c.parameters), std::string::npos) << image;
    // Closing and draining the output leaves the context ready for the next case's OpenInMemory.
    pdfw_close(ctx);
    Output();
  }
}

TEST_F(TiffImportTest, FillOrderLsbFirstIsReversedIntoTheStream) {
  OpenInMemory();
  const std::string path = ImageFixture("g4-lsb.tif");
  ASSERT_EQ(Open(path), 0);
  std::string raw = RawStrip(path, 0);
  // LSB-first strips have each byte's bits stored reversed, and the stream must hold them turned
  // back. So the expected bytes are the raw strip passed through TIFFReverseBits.
  TIFFReverseBits(reinterpret_cast<std::uint8_t*>(raw.data()), static_cast<tmsize_t>(raw.size()));
  EXPECT_EQ(StreamBody(ObjectText(Output(), 1)), raw);
}

// A 256-entry colour map becomes an Indexed space with highest index 255. Its palette is object 2,
// holding 3 × 256 = 768 bytes, red, green and blue per entry.
TEST_F(TiffImportTest, ASixteenBitColourMapGivesEightBitPaletteBytes) {
  OpenInMemory();
  ASSERT_EQ(Open(ImageFixture("palette16.tif")), 0);
  const std::string output = Output();
  EXPECT_NE(ObjectText(output, 1).find("/ColorSpace[/Indexed/DeviceRGB 255 2 0 R] "),
            std::string::npos);
  const std::string palette = StreamBody(ObjectText(output, 2));
  ASSERT_EQ(palette.size(), 768u);
  // Red rises, green falls, blue's last entry is 65535: white.
  EXPECT_EQ(static_cast<std::uint8_t>(palette[3 * 7]), 7);
  EXPECT_EQ(static_cast<std::uint8_t>(palette[3 * 7 + 1]), 248);
  EXPECT_EQ(static_cast<std::uint8_t>(palette[3 * 255 + 2]), 255);
}

TEST_F(TiffImportTest, PagesCountFromOne) {
  OpenInMemory();
  const std::string path = ImageFixture("three-pages.tif");
  // Page numbers 1 to 3 pick the file's three directories, told apart by their widths 20, 30 and
  // 40.
  for (const auto& [page, width] : {std::pair{1, 20}, {2, 30}, {3, 40}}) {
    const std::int32_t image = Open(path, "page", page);
    ASSERT_GE(image, 0);
    EXPECT_EQ(pdfw_image_slot(ctx, image)->width, width);
  }
  // The three images' bytes are drained before the collector is made, so the report count and the
  // empty output below concern only the two refused pages.
  Output();
  Reports reports;
  // Page 4 lies past the last directory and page 0 below the first; each returns -1 and adds one
  // report.
  EXPECT_EQ(Open(path, "page", 4), -1);
  EXPECT_EQ(Open(path, "page", 0), -1);
  EXPECT_EQ(reports.codes.size(), 2u);
  EXPECT_TRUE(Output().empty());
}

// The unit decides what the slot's resolution holds. Inch values stay as given; centimetre values
// are multiplied by 2.54 (300 → 762, 200 → 508); with no unit the values are negated.
TEST_F(TiffImportTest, ResolutionFollowsItsUnit) {
  const TempFolder folder;
  struct Case {
    std::uint16_t unit;
    float x;
    float y;
  };
  const Case cases[] = {
      {RESUNIT_INCH, 300, 200},
      {RESUNIT_CENTIMETER, 762, 508},
      {RESUNIT_NONE, -300, -200},
  };
  OpenInMemory();
  for (const Case& c : cases) {
    const std::string path = (folder / ("res" + std::to_string(c.unit) + ".tif")).string();
    // The callback sets the resolution tags before the file is written.
    ASSERT_TRUE(testing::WriteTestTiff(path, 16, 8, 8, COMPRESSION_LZW, 8, [&](TIFF* tiff) {
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 200.0f);
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, c.unit);
    }));
    const std::int32_t image = Open(path);
    ASSERT_GE(image, 0);
    EXPECT_FLOAT_EQ(pdfw_image_slot(ctx, image)->resolutionX, c.x);
    EXPECT_FLOAT_EQ(pdfw_image_slot(ctx, image)->resolutionY, c.y);
  }
}

// Each case must return -1, report at least once and write no bytes. The option cases are refused
// because of the kind of data, as their trailing notes say.
TEST_F(TiffImportTest, KindsThatAreRefusedWriteNothing) {
  struct Case {
    const char* file;
    const char* option;
  };
  const Case cases[] = {
      {"jpeg.tif", ""},
      {"ycbcr.tif", ""},
      {"sixteen-bit.tif", ""},
      {"tiled-lzw.tif", ""},
      {"lzw-grey.tif", "mask"},       // 8 bits: no image mask
      {"lzw-pred2.tif", "colorize"},  // three components
      {"lzw-pred2.tif", "masked"},    // four strips
      {"lzw-grey.tif", "emboss"},
      {"rgb.png", ""},
      {"missing.tif", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.option);
    OpenInMemory();
    Reports reports;
    EXPECT_EQ(Open(ImageFixture(c.file), c.option, 0), -1);
    EXPECT_FALSE(reports.codes.empty());
    EXPECT_TRUE(Output().empty());
    // Closing and draining between cases keeps one refusal from leaking into the next case's
    // output.
    pdfw_close(ctx);
    Output();
  }
}

TEST_F(TiffImportTest, OptionsMaskAndInvert) {
  OpenInMemory();
  // On 1-bit fax data, "mask" writes an image mask with no colour space.
  ASSERT_EQ(Open(ImageFixture("g4-1728.tif"), "mask"), 0);
  std::string output = Output();
  EXPECT_NE(output.find("/Type /XObject /ImageMask true "), std::string::npos);
  EXPECT_EQ(output.find("/ColorSpace"), std::string::npos);
  // Image numbers keep counting within one output: 0, 1, 2. On black-is-zero grey, "invert" adds
  // /Decode[1 0].
  ASSERT_EQ(Open(ImageFixture("lzw-grey.tif"), "invert"), 1);
  EXPECT_NE(Output().find("/Decode[1 0] "), std::string::npos);
  // On white-is-zero data the option turns the decode array round again.
  ASSERT_EQ(Open(ImageFixture("lzw-miniswhite.tif"), "invert"), 2);
  EXPECT_EQ(Output().find("/Decode["), std::string::npos);
}

TEST_F(TiffImportTest, ADecodedRasterAboveTheLimitIsNeverAllocated) {
  // Uncompressed grey, decoded through RGBA words: one pixel more each way
  // than the square that fills the limit. The file holds 16 bytes of data.
  const auto side =
      static_cast<std::uint32_t>(std::sqrt(static_cast<double>(kMaxImageRasterBytes) / 4)) + 1;
  const TempFolder folder;
  // The tags give width and height side, 8 bits in one sample, no compression, black-is-zero, and
  // a single strip of side rows whose byte count claims 16.
  const std::string path = folder.Write("huge.tif", HandMadeTiff({{256, 4, side},
                                                                  {257, 4, side},
                                                                  {258, 3, 8},
                                                                  {259, 3, 1},
                                                                  {262, 3, 1},
                                                                  {273, 4, 0},
                                                                  {277, 3, 1},
                                                                  {278, 4, side},
                                                                  {279, 4, 16}}));
  OpenInMemory();
  Reports reports;
  // The refusal must come from the declared size alone, before any raster is allocated or any
  // object is written.
  EXPECT_EQ(Open(path), -1);
  EXPECT_FALSE(reports.codes.empty());
  EXPECT_TRUE(Output().empty());
}

TEST_F(TiffImportTest, MoreStripsThanTheLimitAreRefused) {
  const TempFolder folder;
  const std::string beyond = (folder / "beyond.tif").string();
  const auto strips = static_cast<std::uint32_t>(kMaxImageStrips);
  // The file has one strip more than kMaxImageStrips and must be refused before anything is
  // written.
  ASSERT_TRUE(testing::WriteTestTiff(beyond, 8, strips + 1, 1, COMPRESSION_CCITTFAX4, 1));
  OpenInMemory();
  Reports reports;
  EXPECT_EQ(Open(beyond), -1);
  EXPECT_FALSE(reports.codes.empty());
  EXPECT_TRUE(Output().empty());
}

TEST_F(TiffImportTest, SizesAndStripsThatLieAreRefused) {
  const TempFolder folder;
  const std::uint32_t wide = static_cast<std::uint32_t>(kMaxImageSide) + 1;
  // fax builds a one-strip Group 4 file (compression 4, white-is-zero) with the given width,
  // height and strip byte count.
  auto fax = [](std::uint32_t width, std::uint32_t height, std::uint32_t bytes) {
    return HandMadeTiff({{256, 4, width},
                         {257, 4, height},
                         {258, 3, 1},
                         {259, 3, 4},
                         {262, 3, 0},
                         {273, 4, 0},
                         {277, 3, 1},
                         {278, 4, height},
                         {279, 4, bytes}});
  };
  // Nine entries put the data at byte 122, so the file ends at 138 bytes. A strip claiming 1 << 30
  // = 1,073,741,824 bytes therefore runs past its end. The other two files exceed kMaxImageSide by
  // one.
  const std::string cases[] = {
      folder.Write("wide.tif", fax(wide, 8, 16)),  // wider than a float holds exactly
      folder.Write("tall.tif", fax(8, wide, 16)),
      folder.Write("bytes.tif", fax(8, 8, 1u << 30)),  // a strip past the end of the file
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    OpenInMemory();
    Reports reports;
    EXPECT_EQ(Open(path), -1);
    EXPECT_FALSE(reports.codes.empty());
    EXPECT_TRUE(Output().empty());
    pdfw_close(ctx);
    Output();
  }
  // The same file with honest sizes is taken.
  OpenInMemory();
  // Only the sizes differ from the refused files, so the refusals came from those sizes.
  EXPECT_EQ(Open(folder.Write("fine.tif", fax(8, 8, 16))), 0);
}

}  // namespace
}  // namespace tv
