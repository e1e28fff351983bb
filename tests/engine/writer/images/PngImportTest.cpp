// The PNG importer: IDAT data copied with the PNG predictors where
// FlateDecode reads them, libpng's decoding otherwise; transparency as a
// colour key; damaged files refused without a write, libpng's errors
// returning to the import.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <string>

#include "ImageTestSupport.h"

namespace tv {
namespace {

using testing::ImageFixture;
using testing::ObjectText;
using testing::StreamBody;
using testing::WriterFixture;

// Fixture whose Open passes "png" as the importer type. ImageObject takes the pending output and
// returns the text of object 1.
class PngImportTest : public WriterFixture {
 protected:
  std::int32_t Open(const std::string& path, const char* option = "", std::int32_t parameter = 0) {
    return pdfw_open_image(ctx, "png", path.c_str(), option, parameter);
  }
  std::string ImageObject() { return ObjectText(Output(), 1); }
};

// The data of every IDAT chunk of a PNG file, joined.
std::string IdatData(const std::string& path) {
  // IdatData walks the chunks that follow the 8-byte signature. Each chunk is a 4-byte big-endian
  // length, a 4-byte type, the data and a 4-byte CRC. For example, a 13-byte IHDR at offset 8 puts
  // the next chunk at 8+12+13=33. CRCs are not checked.
  const std::vector<std::uint8_t> png = testing::ReadBytes(path);
  std::string data;
  // The walk stops once fewer than 8 bytes remain for a length and a type.
  for (std::size_t pos = 8; pos + 8 <= png.size();) {
    const std::size_t length =
        (std::size_t{png[pos]} << 24) | (png[pos + 1] << 16) | (png[pos + 2] << 8) | png[pos + 3];
    if (std::string(png.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                    png.begin() + static_cast<std::ptrdiff_t>(pos + 8)) == "IDAT") {
      data.append(png.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                  png.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length));
    }
    pos += 12 + length;
  }
  return data;
}

// Chunk builds a PNG chunk: the length of the body, the type and body, then zlib's crc32, seeded
// with 0, over the type and body together.
std::string Chunk(const std::string& type, const std::string& body) {
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  const std::string typed = type + body;
  return be32(static_cast<std::uint32_t>(body.size())) + typed +
         be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                               static_cast<uInt>(typed.size()))));
}

// Header writes the signature and an IHDR. The IHDR holds the big-endian width and height, then
// the bit depth and colour type, compression and filter both 0, and the interlace flag. Its 13
// data bytes make Header(33, 21, 8, 2, 0) 33 bytes long.
std::string Header(std::uint32_t width, std::uint32_t height, int depth, int colour,
                   int interlace) {
  std::string ihdr;
  for (std::uint32_t v : {width, height}) {
    ihdr += {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
             static_cast<char>(v)};
  }
  ihdr += {static_cast<char>(depth), static_cast<char>(colour), 0, 0, static_cast<char>(interlace)};
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr);
}

// A file split across several IDATs gives the same kind of stream, because the joined IDAT data is
// the stream. Columns 33 is the width and Colors 3 is RGB.
TEST_F(PngImportTest, AnRgbPngIsCopiedWithThePngPredictors) {
  for (const char* name : {"rgb.png", "rgb-idats.png"}) {
    SCOPED_TRACE(name);
    OpenInMemory();
    ASSERT_EQ(Open(ImageFixture(name)), 0);
    const std::string image = ImageObject();
    EXPECT_NE(image.find("/ColorSpace/DeviceRGB /Length 2 0 R /Filter[/FlateDecode] "
                         "/DecodeParms[<</Predictor 15/Columns 33/Colors 3>>] >> "),
              std::string::npos)
        << image;
    // Every IDAT chunk's data, in order, is the stream.
    EXPECT_EQ(StreamBody(image), IdatData(ImageFixture(name)));
    // Closing and taking the output lets the next file start a document of its own.
    pdfw_close(ctx);
    Output();
  }
}

// Interlaced, 16-bit and alpha files are decoded and deflated again. Their dictionaries therefore
// carry no /DecodeParms.
TEST_F(PngImportTest, WhatFlateDecodeCannotReadIsDecodedAndCompressedAgain) {
  struct Case {
    const char* name;
    const char* dictionary;
  };
  const Case cases[] = {
      {"rgb-interlaced.png",
       "/BitsPerComponent 8 /Subtype /Image /Type /XObject "
       "/ColorSpace/DeviceRGB /Length 2 0 R /Filter[/FlateDecode] >> "},
      {"grey16.png",
       "/BitsPerComponent 8 /Subtype /Image /Type /XObject "
       "/ColorSpace/DeviceGray /Length 2 0 R /Filter[/FlateDecode] >> "},
      {"rgba.png",
       "/BitsPerComponent 8 /Subtype /Image /Type /XObject "
       "/ColorSpace/DeviceRGB /Length 2 0 R /Filter[/FlateDecode] >> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenInMemory();
    ASSERT_EQ(Open(ImageFixture(c.name)), 0);
    const std::string image = ImageObject();
    EXPECT_NE(image.find(c.dictionary), std::string::npos) << image;
    // The reference always comes back as 8-bit RGB: grey is expanded to three equal samples and
    // alpha is dropped. For grey16.png, every third reference byte is therefore the grey high
    // byte.
    const testing::Rgb source = testing::DecodeWithLibpng(ImageFixture(c.name));
    // The raw samples, deflated: 3 or 1 bytes per pixel.
    const std::string body = StreamBody(image);
    std::vector<std::uint8_t> samples(source.bytes.size());
    uLongf size = static_cast<uLongf>(samples.size());
    // The buffer is sized for RGB. A grey image fills only a third of it, which the size check
    // below expects.
    ASSERT_EQ(uncompress(samples.data(), &size, reinterpret_cast<const Bytef*>(body.data()),
                         static_cast<uLong>(body.size())),
              Z_OK);
    if (std::string(c.name) == "grey16.png") {
      ASSERT_EQ(size, samples.size() / 3);
      for (std::size_t i = 0; i < size; ++i) EXPECT_EQ(samples[i], source.bytes[3 * i]);
    } else {
      ASSERT_EQ(size, samples.size());
      EXPECT_EQ(samples, source.bytes);
    }
    pdfw_close(ctx);
    Output();
  }
}

// The palette image is written as /Indexed with hival 15, a 16-entry palette in object 2. It uses
// 4 bits per index, and the key range [3 3] masks that index. The ignoremask option drops the
// /Mask.
TEST_F(PngImportTest, TransparencyBecomesAColourKey) {
  OpenInMemory();
  // Index 3 is the first entry below half alpha.
  ASSERT_EQ(Open(ImageFixture("palette-trns.png")), 0);
  std::string image = ImageObject();
  EXPECT_NE(image.find("/Mask[3 3] /ColorSpace[/Indexed/DeviceRGB 15 2 0 R] "), std::string::npos)
      << image;
  EXPECT_NE(image.find("/Predictor 15/Columns 33/BitsPerComponent 4>>] "), std::string::npos);
  // This is the second image of the document, so its handle is 1.
  ASSERT_EQ(Open(ImageFixture("palette-trns.png"), "ignoremask"), 1);
  EXPECT_EQ(Output().find("/Mask"), std::string::npos);
  // 16-bit samples keep their high byte, and so does the key: 0x1234.
  ASSERT_EQ(Open(ImageFixture("grey16-trns.png")), 2);
  EXPECT_NE(Output().find("/Mask[18 18] "), std::string::npos);
}

// A 1-bit grey PNG opened with "mask" becomes an /ImageMask with no colour space. The four refused
// opens below each report kWriterErrArgument and write nothing.
TEST_F(PngImportTest, OneBitGreyServesAsAMask) {
  OpenInMemory();
  ASSERT_EQ(Open(ImageFixture("grey1.png"), "mask"), 0);
  const std::string image = ImageObject();
  EXPECT_NE(image.find("/BitsPerComponent 1 /Subtype /Image /Type /XObject /ImageMask true "),
            std::string::npos)
      << image;
  EXPECT_EQ(image.find("/ColorSpace"), std::string::npos);
  Reports reports;
  EXPECT_EQ(Open(ImageFixture("rgb.png"), "mask"), -1);
  EXPECT_EQ(Open(ImageFixture("grey16.png"), "mask"), -1);
  EXPECT_EQ(Open(ImageFixture("rgb.png"), "colorize", 0), -1);  // no colour space row
  EXPECT_EQ(Open(ImageFixture("rgb.png"), "emboss"), -1);
  EXPECT_EQ(reports.codes, std::vector<int>(4, kWriterErrArgument));
  EXPECT_TRUE(Output().empty());
}

// The pixel size from the PNG gives the same resolution on both axes.
TEST_F(PngImportTest, PhysicalPixelSizeGivesTheResolution) {
  OpenInMemory();
  const std::int32_t handle = Open(ImageFixture("rgb.png"));
  ASSERT_EQ(handle, 0);
  EXPECT_NEAR(pdfw_image_slot(ctx, handle)->resolutionX, 72.009, 1e-3);
  EXPECT_NEAR(pdfw_image_slot(ctx, handle)->resolutionY, 72.009, 1e-3);
}

// In badCrc, the 8-byte signature, 4-byte length, 4-byte type and 13 IHDR bytes put the IHDR's
// first CRC byte at index 29. XOR with 0x40 flips one bit there.
TEST_F(PngImportTest, DamagedFilesAreRefusedWithoutAWrite) {
  const TempFolder folder;
  const std::string rgbData = IdatData(ImageFixture("rgb.png"));
  const std::string iend = Chunk("IEND", "");
  std::string badCrc = Header(33, 21, 8, 2, 0) + Chunk("IDAT", rgbData) + iend;
  badCrc[29] ^= 0x40;  // the IHDR's CRC
  // Interlaced, so decoded: libpng meets the damage inside the data.
  std::string damagedData = rgbData;
  damagedData[damagedData.size() / 2] ^= 0x5A;
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"IDAT data cut short", ImageFixture("rgb-cut.png")},
      {"a wrong IHDR CRC", folder.Write("crc.png", badCrc)},
      {"damaged image data",
       folder.Write("data.png", Header(33, 21, 8, 2, 1) + Chunk("IDAT", damagedData) + iend)},
      {"no IDAT chunk", folder.Write("empty.png", Header(33, 21, 8, 2, 0) + iend)},
      {"a GIF file", ImageFixture("magick.gif")},
      {"a missing file", ImageFixture("missing.png")},
  };
  // Every case must return -1, report at least one code and leave the output empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenInMemory();
    Reports reports;
    EXPECT_EQ(Open(c.path), -1);
    EXPECT_FALSE(reports.codes.empty());
    EXPECT_TRUE(Output().empty());
    pdfw_close(ctx);
    Output();
  }
}

// side is floor(sqrt(limit/3)) + 1, so side*side*3 exceeds kMaxImageRasterBytes. The 33x21 IDAT
// data never gets decoded: the size alone refuses the file with a single kWriterErrArgument.
TEST_F(PngImportTest, ADecodedImageLargerThanTheLimitIsNeverAllocated) {
  // An interlaced RGB image one pixel wider and higher than the square whose
  // decoded rows fill the limit. The data are a token: the size decides first.
  const TempFolder folder;
  const std::string data = IdatData(ImageFixture("rgb.png"));
  const std::uint32_t side =
      static_cast<std::uint32_t>(std::sqrt(static_cast<double>(kMaxImageRasterBytes) / 3)) + 1;
  const std::string path = folder.Write(
      "huge.png", Header(side, side, 8, 2, 1) + Chunk("IDAT", data) + Chunk("IEND", ""));
  OpenInMemory();
  Reports reports;
  EXPECT_EQ(Open(path), -1);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument});
  EXPECT_TRUE(Output().empty());
}

}  // namespace
}  // namespace tv
