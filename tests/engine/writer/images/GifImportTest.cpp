// The GIF importer: the first image's LZW codes re-packed for LZWDecode with
// /EarlyChange 0, decoded here by the reader's own LZW decoder back to the
// GIF's colour indices; the colour table as the palette stream.
#include <gtest/gtest.h>

#include <string>

#include "ImageTestSupport.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/LzwDecoder.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv {
namespace {

using testing::ImageFixture;
using testing::ObjectText;
using testing::StreamBody;
using testing::WriterFixture;

class GifImportTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    // Compression is off so the palette stream can be compared with the file's colour table byte
    // for byte. No document is opened here, because each test opens its own.
    pdfw_set_value(ctx, "compress", 0);  // the palette stream as it is
  }
  std::int32_t Open(const std::string& name, const char* option = "", std::int32_t parameter = 0) {
    return pdfw_open_image(ctx, "gif", ImageFixture(name).c_str(), option, parameter);
  }
};

// Feeds the coded bytes through the reader's LzwDecoder and collects bytes until GetChar returns a
// negative value.
std::string DecodeLzw(const std::string& coded) {
  auto source =
      MakeStream<MemoryDataStream>(reinterpret_cast<const std::uint8_t*>(coded.data()), 0,
                                   static_cast<std::int64_t>(coded.size()), PdfObject::MakeNull());
  StreamPtr decoder = MakeStream<LzwDecoder>(std::move(source), 1, 0, 1, 8, 0);
  decoder->Reset();
  std::string out;
  for (int c; (c = decoder->GetChar()) >= 0;) out += static_cast<char>(c);
  return out;
}

TEST_F(GifImportTest, ATransparentGifIsWrittenAsTheDictionaryTheCodesAndThePalette) {
  OpenInMemory();
  // The first image opened in a document gets handle 0.
  ASSERT_EQ(Open("transparent.gif"), 0);
  const std::string output = Output();
  const std::string image = ObjectText(output, 1);
  const std::string codes = StreamBody(image);
  // The image's length is the indirect object 3 and its palette is object 2. The codes sit between
  // "stream\r\n" and a CR before "endstream".
  EXPECT_EQ(image,
            "1 0 obj  <</Width 24 /Height 16 /BitsPerComponent 8 /Subtype /Image /Type /XObject "
            "/Mask[5 5] /ColorSpace[/Indexed/DeviceRGB 255 2 0 R] /Length 3 0 R "
            "/Filter[/LZWDecode] /DecodeParms[<</EarlyChange 0>>] >>  stream\r\n" +
                codes + "\rendstream endobj ");
  EXPECT_EQ(ObjectText(output, 3), "3 0 obj " + std::to_string(codes.size()) + " endobj ");
  // The palette follows, the colour table of the file.
  const std::vector<std::uint8_t> gif = testing::ReadBytes(ImageFixture("transparent.gif"));
  // The GIF header is 6 bytes and the screen descriptor 7, so the global colour table starts at
  // offset 13. 256 entries of 3 bytes make 768 bytes, which matches the Indexed high value 255.
  EXPECT_EQ(ObjectText(output, 2), "2 0 obj  <</Length 4 0 R >>  stream\r\n" +
                                       std::string(gif.begin() + 13, gif.begin() + 13 + 768) +
                                       "\rendstream endobj ");
  // The length object 3 is written before the palette object 2, which starts right where object 3
  // ends.
  EXPECT_EQ(output.find("2 0 obj"), output.find("3 0 obj") + ObjectText(output, 3).size());
  const std::vector<std::uint8_t> indices = testing::ReadBytes(ImageFixture("transparent.idx"));
  EXPECT_EQ(DecodeLzw(codes), std::string(indices.begin(), indices.end()));
}

TEST_F(GifImportTest, TheCodesDecodeToTheGifsIndices) {
  // Each fixture gets its own document, so its image is object 1 again. The close and the Output
  // call at the end of each pass finish the previous document before the next one opens.
  for (const char* name : {"full-table", "magick", "two-images", "no-table", "local-table"}) {
    SCOPED_TRACE(name);
    OpenInMemory();
    ASSERT_EQ(Open(std::string(name) + ".gif"), 0);
    const std::vector<std::uint8_t> indices =
        testing::ReadBytes(ImageFixture(std::string(name) + ".idx"));
    EXPECT_EQ(DecodeLzw(StreamBody(ObjectText(Output(), 1))),
              std::string(indices.begin(), indices.end()));
    pdfw_close(ctx);
    Output();
  }
}

TEST_F(GifImportTest, AFileWithoutColourTableGetsABlackPalette) {
  OpenInMemory();
  ASSERT_EQ(Open("no-table.gif"), 0);
  // The screen descriptor's table size 0 stands for two entries.
  const std::string output = Output();
  // A high value of 1 means two entries; 2 times 3 zero bytes gives the black palette.
  EXPECT_NE(output.find("/ColorSpace[/Indexed/DeviceRGB 1 2 0 R] "), std::string::npos);
  EXPECT_EQ(StreamBody(ObjectText(output, 2)), std::string(6, '\0'));
}

TEST_F(GifImportTest, IgnoremaskDropsTheTransparentColourOnly) {
  OpenInMemory();
  ASSERT_EQ(Open("transparent.gif", "ignoremask"), 0);
  EXPECT_EQ(Output().find("/Mask"), std::string::npos);
  // Without a transparent colour in the file there is no key either.
  ASSERT_EQ(Open("magick.gif", "ignoremask"), 1);
  EXPECT_EQ(Output().find("/Mask"), std::string::npos);
}

TEST_F(GifImportTest, TheAspectByteIsAPixelAspectRatio) {
  OpenInMemory();
  const std::int32_t handle = Open("aspect-49.gif");
  ASSERT_EQ(handle, 0);
  // The aspect byte is not turned into a resolution; both axes keep -1.
  EXPECT_EQ(pdfw_image_slot(ctx, handle)->resolutionX, -1);
  EXPECT_EQ(pdfw_image_slot(ctx, handle)->resolutionY, -1);
}

TEST_F(GifImportTest, RefusedFilesWriteNothing) {
  // A "GIF88a" signature fails the version check. The 14-byte file is a 2 by 2 screen with no
  // table, followed at once by the trailer.
  const std::string notGif = "GIF88a" + std::string(20, '\0');
  const TempFolder folder;
  const std::string wrongVersion = folder.Write("wrong.gif", notGif);
  const std::string onlyTrailer =
      folder.Write("trailer.gif", std::string("GIF89a\x02\x00\x02\x00\x00\x00\x00\x3B", 14));
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"interlaced", ImageFixture("interlaced.gif")},
      {"code size 4", ImageFixture("code-size-4.gif")},
      {"truncated", ImageFixture("truncated.gif")},
      {"codes past a full table", ImageFixture("full-table-kept.gif")},
      {"version 88a", wrongVersion},
      {"trailer before any image", onlyTrailer},
      {"a JPEG file", testing::DctFixture("grey.jpg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenInMemory();
    Reports reports;
    // Each refused file gives -1, writes no output and leaves at least one report.
    EXPECT_EQ(pdfw_open_image(ctx, "gif", c.path.c_str(), "", 0), -1);
    EXPECT_TRUE(Output().empty());
    EXPECT_FALSE(reports.codes.empty());
    pdfw_close(ctx);
    Output();
  }
}

TEST_F(GifImportTest, OptionsAGifCannotTakeAreReported) {
  OpenInMemory();
  Reports reports;
  // A GIF is no mask: reported, the image is opened.
  EXPECT_EQ(Open("magick.gif", "mask"), 0);
  // An option a GIF cannot take is reported, but the image still opens, as handle 1.
  EXPECT_EQ(Open("magick.gif", "blur"), 1);
  EXPECT_EQ(reports.codes, std::vector<int>(2, kWriterErrArgument));
  // A handle that names no mask refuses the image before the file is read.
  EXPECT_EQ(Open("missing.gif", "masked", 0), -1);
  EXPECT_EQ(reports.codes.size(), 3u);
}

}  // namespace
}  // namespace tv
