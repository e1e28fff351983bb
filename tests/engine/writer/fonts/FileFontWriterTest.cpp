// Fonts read from TrueType and OpenType files as PDF objects, byte for byte,
// and the dispatcher of updates made by raw scanning.
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/writer/WriterParameters.h"
#include "engine/writer/fonts/FileFontWriter.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/TrueTypeFontFile.h"
#include "engine/writer/fonts/WriterEncoding.h"
#include "tests/engine/writer/ContentTestSupport.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

using testing::BuildTestFace;
using testing::TestFace;
using testing::WriterFixture;

class FileFontWriterTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
  }
  // The font read from a file into the next slot and committed as the
  // loader does; its handle.
  std::int32_t Load(const std::string& font, std::int32_t encoding, std::int32_t embed) {
    const std::string path = folder.Write("f" + std::to_string(files++) + ".ttf", font);
    WriterFontSlot& slot = pdfw_next_font_slot(ctx);
    EXPECT_EQ(pdfw_load_truetype_font(ctx, slot, "Requested", encoding, path.c_str(), embed), 1);
    return pdfw_commit_font_slot(ctx, slot, embed);
  }
  TempFolder folder;
  int files = 0;
};

// 600 for 'A', 700 for 'B', 500 elsewhere, sixteen to a group with one more
// blank after each, as the file font writer spells the array.
std::string Widths() {
  std::string widths = "/Widths[ ";
  for (int code = 0; code < 256; ++code) {
    widths += " " + std::to_string(code == 'A' ? 600 : code == 'B' ? 700 : 500);
    if (code % 16 == 15) widths += " ";
  }
  return widths + "] ";
}

const std::string kDescriptor =
    "/Type /FontDescriptor /Ascent 800 /CapHeight 700 /Descent -200 /Flags 32 "
    "/FontBBox[0 -200 1000 800] /FontName /Test#20Sans /ItalicAngle 0 /StemV 87 /XHeight 500 ";

TEST_F(FileFontWriterTest, ATrueTypeFontWithoutProgramIsTwoObjects) {
  TestFace face;
  face.postScriptName = "";  // the full name, with its blank, is the /BaseFont
  const std::int32_t handle = Load(BuildTestFace(face), 0, 0);
  pdfw_write_file_font(ctx, handle);
  EXPECT_EQ(Output(), "1 0 obj  <</Type /Font /Subtype /TrueType /FirstChar 0 /LastChar 255 " +
                          Widths() +
                          "/Encoding/WinAnsiEncoding /BaseFont/Test#20Sans "
                          "/FontDescriptor 2 0 R >> endobj "
                          "2 0 obj  <<" +
                          kDescriptor + ">> endobj ");
}

// An encoding without a PDF name gets an object of its own, after the
// descriptor; the font's own encoding gets no entry at all.
TEST_F(FileFontWriterTest, EncodingEntries) {
  const std::string file = folder.Write("names.enc", "A 65\nB 66\n");
  const std::int32_t encoding = pdfw_load_encoding_file(ctx, file.c_str(), "names");
  ASSERT_EQ(encoding, 3);
  pdfw_write_file_font(ctx, Load(BuildTestFace(TestFace{}), encoding, 0));
  std::string out = Output();
  EXPECT_NE(out.find("] /Encoding 2 0 R /BaseFont/TestSans /FontDescriptor 3 0 R >> endobj "
                     "3 0 obj  <<"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(">> endobj 2 0 obj  <</Type /Encoding /Differences[0 /.notdef"),
            std::string::npos)
      << out;
  TestFace symbol;
  symbol.cmaps = {{3, 0, 4, {{0xF041, 1}}}};
  pdfw_write_file_font(ctx, Load(BuildTestFace(symbol), kFontEncodingBuiltin, 0));
  out = Output();
  EXPECT_EQ(out.find("/Encoding"), std::string::npos) << out;
}

TEST_F(FileFontWriterTest, AnEmbeddedTrueTypeProgramIsTheWholeFile) {
  pdfw_set_value(ctx, "compress", 0);
  const std::string font = BuildTestFace(TestFace{});
  pdfw_write_file_font(ctx, Load(font, 0, 1));
  const std::string size = std::to_string(font.size());
  EXPECT_EQ(Output(), "1 0 obj  <</Type /Font /Subtype /TrueType /FirstChar 0 /LastChar 255 " +
                          Widths() +
                          "/Encoding/WinAnsiEncoding /BaseFont/TestSans "
                          "/FontDescriptor 2 0 R >> endobj "
                          "2 0 obj  <<" +
                          kDescriptor +
                          "/FontFile2 3 0 R >> endobj "
                          "3 0 obj  <</Length 4 0 R /Length1 5 0 R >>  stream\r\n" +
                          font + "\rendstream endobj 4 0 obj " + size + " endobj 5 0 obj " + size +
                          " endobj ");
}

// With compression the program is deflated; /Length1 still gives its size.
TEST_F(FileFontWriterTest, ACompressedProgramKeepsItsLength1) {
  const std::string font = BuildTestFace(TestFace{});
  pdfw_write_file_font(ctx, Load(font, 0, 1));
  const std::string out = Output();
  const std::string head = "3 0 obj  <</Length 4 0 R /Length1 5 0 R /Filter /FlateDecode >> ";
  const std::size_t at = out.find(head + " stream\r\n");
  ASSERT_NE(at, std::string::npos) << out;
  const std::size_t body = at + head.size() + 9;
  const std::size_t end = out.find("\rendstream ", body);
  std::string inflated(font.size() + 16, '\0');
  uLongf size = inflated.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                       reinterpret_cast<const Bytef*>(out.data() + body), end - body),
            Z_OK);
  inflated.resize(size);
  EXPECT_EQ(inflated, font);
  EXPECT_NE(out.find("4 0 obj " + std::to_string(end - body) + " endobj 5 0 obj " +
                     std::to_string(font.size()) + " endobj "),
            std::string::npos);
}

// CFF outlines: a /Type1 font whose program is exactly the CFF table, as
// FontFile3 of subtype Type1C, without /Length1.
TEST_F(FileFontWriterTest, ACffProgramIsTheCffTableAlone) {
  pdfw_set_value(ctx, "compress", 0);
  TestFace face;
  face.cff = true;
  const testing::SfntTables tables = testing::TestFaceTables(face);
  const std::string& cff = *testing::FindTable(tables, "CFF ");
  pdfw_write_file_font(ctx, Load(testing::BuildSfnt(tables), 0, 1));
  const std::string out = Output();
  EXPECT_EQ(out.find("1 0 obj  <</Type /Font /Subtype /Type1 /FirstChar 0 "), 0u) << out;
  EXPECT_NE(out.find("/FontFile3 3 0 R >> endobj 3 0 obj  <</Length 4 0 R /Subtype/Type1C >>  "
                     "stream\r\n" +
                     cff + "\rendstream endobj 4 0 obj " + std::to_string(cff.size()) + " endobj "),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Length1"), std::string::npos);
  EXPECT_TRUE(out.ends_with(" endobj "));
}

// The program copied is the one read when the font loaded: a file changed
// since then cannot contradict its /Length1.
TEST_F(FileFontWriterTest, TheProgramIsTheOneReadAtLoading) {
  pdfw_set_value(ctx, "compress", 0);
  const std::string font = BuildTestFace(TestFace{});
  const std::int32_t handle = Load(font, 0, 1);
  folder.Write("f0.ttf", "changed");
  testing::FontSlotRow(ctx, 0).fontFile = (folder / "f0.ttf").c_str();
  pdfw_write_file_font(ctx, handle);
  const std::string out = Output();
  EXPECT_NE(out.find("stream\r\n" + font + "\rendstream"), std::string::npos);
  testing::FontSlotRow(ctx, 0).fontFile = nullptr;
}

// Updates made by raw scanning write TrueType and OpenType slots with the
// file font writer, every other kind as the other pass does; the output
// is flushed after each font when the context asks for it.
TEST_F(FileFontWriterTest, TheRawUpdatePassUsesTheFileFontWriter) {
  const std::int32_t truetype = Load(BuildTestFace(TestFace{}), 0, 0);
  ASSERT_EQ(pdfw_load_font(ctx, "Courier", "host", 0), 1);
  ASSERT_EQ(truetype, 0);
  pdfw_write_fonts_from_files(ctx);
  const std::string out = Output();
  EXPECT_NE(out.find("1 0 obj  <</Type /Font /Subtype /TrueType /FirstChar 0 "), std::string::npos);
  EXPECT_NE(out.find("/Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding /BaseFont /Courier "),
            std::string::npos);
  static std::size_t flushed = 0;
  testing::FlushEachFontThrough(ctx, [](PdfWriter*, const void*, std::size_t count) {
    flushed += count;
    return count;
  });
  pdfw_write_file_font(ctx, truetype);
  EXPECT_GT(flushed, 0u);
  EXPECT_EQ(testing::HeldOutputBytes(ctx), 0u);
  testing::FlushEachFontThrough(ctx, nullptr);
}

}  // namespace
}  // namespace tv
