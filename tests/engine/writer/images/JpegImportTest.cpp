// The JPEG importer: the file's bytes from its SOI on, unchanged, behind the
// dictionary its markers describe; the variants it refuses write nothing.
#include <gtest/gtest.h>

#include <string>

#include "ImageTestSupport.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/images/ImageImporters.h"

namespace tv {
namespace {

using testing::DctFixture;
using testing::ImageFixture;
using testing::ObjectText;
using testing::StreamBody;
using testing::WriterFixture;

// Fixture whose Open passes "jpeg" as the importer type. Handles count up from 0 within one
// document, so a second accepted Open returns 1, and a refused one returns -1.
class JpegImportTest : public WriterFixture {
 protected:
  std::int32_t Open(const std::string& path, const char* option = "", std::int32_t parameter = 0) {
    return pdfw_open_image(ctx, "jpeg", path.c_str(), option, parameter);
  }
};

// The whole in-memory output is pinned. Object 1 holds the dictionary and then the file's bytes
// unchanged, so the fixture bytes appear in it verbatim. Its /Length is an indirect reference to
// object 2, written afterwards with the byte count.
TEST_F(JpegImportTest, TheStampPictureIsWrittenAsItsBytesBehindTheDictionary) {
  OpenInMemory();
  const std::string path = DctFixture("baseline-420.jpg");
  ASSERT_EQ(Open(path), 0);
  const std::vector<std::uint8_t> bytes = testing::ReadBytes(path);
  const std::string file(bytes.begin(), bytes.end());
  EXPECT_EQ(Output(),
            "1 0 obj  <</Width 61 /Height 45 /BitsPerComponent 8 /Subtype /Image /Type /XObject "
            "/ColorSpace/DeviceRGB /Length 2 0 R /Filter[/DCTDecode] /DecodeParms[<<>>] >> "
            " stream\r\n" +
                file + "\rendstream endobj 2 0 obj " + std::to_string(bytes.size()) + " endobj ");
}

// The stream equals the plain baseline fixture byte for byte, so whatever precedes the SOI in
// junk-128.jpg is left out.
TEST_F(JpegImportTest, AHeaderOfAnotherProgramStaysOutOfTheStream) {
  OpenInMemory();
  ASSERT_EQ(Open(ImageFixture("junk-128.jpg")), 0);
  const std::vector<std::uint8_t> base = testing::ReadBytes(DctFixture("baseline-420.jpg"));
  EXPECT_EQ(StreamBody(ObjectText(Output(), 1)), std::string(base.begin(), base.end()));
}

TEST_F(JpegImportTest, VariantsThatAreRefusedWriteNothing) {
  struct Case {
    const char* name;
    std::string path;
    std::int32_t version;
    const char* option;
    bool accepted;
  };
  // The 768 and 769 pair marks how far the SOI search reaches: an SOI starting at offset 768 is
  // found and one at 769 is not. The progressive file is accepted at level 13 but refused at 12.
  const Case cases[] = {
      {"SOI at offset 768", ImageFixture("soi-at-768.jpg"), 14, "", true},
      {"SOI at offset 769", ImageFixture("soi-at-769.jpg"), 14, "", false},
      {"12-bit samples", ImageFixture("precision-12.jpg"), 14, "", false},
      {"two components", ImageFixture("two-components.jpg"), 14, "", false},
      {"segment length 0", ImageFixture("length-0.jpg"), 14, "", false},
      {"no frame header", ImageFixture("no-frame.jpg"), 14, "", false},
      {"no scan", ImageFixture("no-scan.jpg"), 14, "", false},
      {"arithmetic coding", DctFixture("arithmetic.jpg"), 14, "", false},
      {"progressive", DctFixture("progressive.jpg"), 13, "", true},
      {"progressive at PDF 1.2", DctFixture("progressive.jpg"), 12, "", false},
      {"a lying Photoshop block", ImageFixture("photoshop-lying-size.jpg"), 14, "", true},
      {"not a JPEG file", ImageFixture("rgb.png"), 14, "", false},
      {"a missing file", ImageFixture("missing.jpg"), 14, "", false},
      {"as a mask", DctFixture("grey.jpg"), 14, "mask", false},
      {"an unknown option", DctFixture("grey.jpg"), 14, "sharpen", false},
      {"masked by a missing mask", DctFixture("grey.jpg"), 14, "masked", false},
  };
  // Each case opens a fresh in-memory output and ends with pdfw_close and Output(). That leaves
  // nothing behind for the next case's Output().empty() check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteAtPdfLevel(ctx, c.version);
    OpenInMemory();
    Reports reports;
    // Parameter 3 goes to every case; for the "masked" option it names a mask handle that no image
    // occupies.
    const std::int32_t handle = Open(c.path, c.option, 3);
    if (c.accepted) {
      EXPECT_EQ(handle, 0);
      EXPECT_TRUE(reports.codes.empty());
    } else {
      EXPECT_EQ(handle, -1);
      EXPECT_TRUE(Output().empty());
      EXPECT_FALSE(reports.codes.empty());
      // A refused import leaves no slot behind at handle 0.
      EXPECT_EQ(pdfw_image_slot(ctx, 0), nullptr);
    }
    pdfw_close(ctx);
    Output();
  }
}

// Only cmyk-adobe.jpg gets a /Decode pair of 1 0 for each of the four components, inverting them.
// The plain CMYK file keeps the default decoding.
TEST_F(JpegImportTest, CmykIsInvertedOnlyWithAnAdobeSegment) {
  OpenInMemory();
  ASSERT_EQ(Open(DctFixture("cmyk-adobe.jpg")), 0);
  std::string output = Output();
  EXPECT_NE(output.find("/ColorSpace/DeviceCMYK "), std::string::npos);
  EXPECT_NE(output.find("/Decode[1 0 1 0 1 0 1 0] >> "), std::string::npos);
  // Output() has taken the first image's text, so the /Decode search below sees only the second
  // image.
  ASSERT_EQ(Open(DctFixture("cmyk-plain.jpg")), 1);
  output = Output();
  EXPECT_NE(output.find("/ColorSpace/DeviceCMYK "), std::string::npos);
  EXPECT_EQ(output.find("/Decode["), std::string::npos);
}

TEST_F(JpegImportTest, ResolutionComesFromTheLastJfifOrPhotoshopSegment) {
  struct Case {
    const char* file;
    float x;
    float y;
  };
  // A resolution of -1 means the file gave none.
  const Case cases[] = {
      {"jfif-aspect.jpg", -1, -1},            // units 0: an aspect ratio only
      {"jfif-dpcm.jpg", 299.72f, 299.72f},    // dots per centimetre
      {"jfif-then-photoshop.jpg", 300, 150},  // the later segment wins
      {"photoshop-then-jfif.jpg", 96, 96},
      {"photoshop-lying-size.jpg", -1, -1},  // the block is not read past its segment
  };
  // All five files go into one document, so the handles count up and each one is looked up in its
  // own slot.
  OpenInMemory();
  for (const Case& c : cases) {
    const std::int32_t handle = Open(ImageFixture(c.file));
    ASSERT_GE(handle, 0) << c.file;
    const WriterImageSlot& slot = *pdfw_image_slot(ctx, handle);
    EXPECT_NEAR(slot.resolutionX, c.x, 1e-3) << c.file;
    EXPECT_NEAR(slot.resolutionY, c.y, 1e-3) << c.file;
  }
}

// The markers are reached as follows. The leading 0x12 is skipped, and the extra 0xFF before D8 is
// fill. The 0xFF 0x00 pair is stuffed data, so the next marker is C0. The u16 is read big-endian
// as 0xABCD. With only the final 0xFF left, the u16 read gives -1. After that, the end of input
// yields 256 in place of a marker code.
TEST(JpegMarkerTest, MarkersSkipFillAndStuffedBytes) {
  const std::string bytes("\x12\xFF\xFF\xD8\xFF\x00\x34\xFF\xC0\xAB\xCD\xFF", 12);
  // fmemopen lets the byte string be read as a FILE*.
  std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(pdfw_jpeg_next_marker(file), 0xD8);
  EXPECT_EQ(pdfw_jpeg_next_marker(file), 0xC0);  // after a stuffed 0xFF 0x00
  EXPECT_EQ(pdfw_jpeg_read_u16(file), 0xABCD);
  EXPECT_EQ(pdfw_jpeg_read_u16(file), -1);  // one byte left
  EXPECT_EQ(pdfw_jpeg_next_marker(file), 256);
  std::fclose(file);
}

}  // namespace
}  // namespace tv
