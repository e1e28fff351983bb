// The writer's built-in encodings, encoding files and the /Encoding object.
#include <cstdio>
#include <string>

#include "engine/reader/FilePaths.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/WriterEncoding.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/engine/writer/fonts/FontTestSupport.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

using testing::WriterFixture;

class WriterEncodingTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
  }
  // Each call writes a new file, "e0", "e1" and so on, so a path returned earlier keeps its
  // contents.
  std::string WriteFile(const std::string& text) {
    return folder.Write("e" + std::to_string(files++), text);
  }
  TempFolder folder;
  int files = 0;
};

TEST_F(WriterEncodingTest, BuiltinGlyphNames) {
  struct Case {
    std::int32_t encoding;
    int code;
    const char* glyph;  // "" for no glyph
  };
  // Built-in indices 0, 1 and 2; the comments below name 1 as macroman and 2 as ebcdic. An empty
  // glyph means the code has no glyph. Encoding 0 gives "bullet" to 127, 129 and 157, and repeats
  // "space" and "hyphen" at 160 and 173.
  const Case cases[] = {
      {0, 31, ""},
      {0, 32, "space"},
      {0, 127, "bullet"},
      {0, 128, "Euro"},
      {0, 129, "bullet"},
      {0, 142, "Zcaron"},
      {0, 157, "bullet"},
      {0, 158, "zcaron"},
      {0, 160, "space"},
      {0, 173, "hyphen"},
      {0, 181, "mu"},
      // macroman: the standard Latin set only
      {1, 127, ""},
      {1, 173, ""},
      {1, 176, ""},
      {1, 189, ""},
      {1, 240, ""},
      {1, 202, "space"},
      {1, 219, "currency"},
      {1, 222, "fi"},
      {1, 181, "mu"},
      // ebcdic: IBM 1047 with five glyph exceptions
      {2, 63, ""},
      {2, 64, "space"},
      {2, 65, "space"},
      {2, 96, "minus"},
      {2, 160, "mu"},
      {2, 179, "dotaccent"},
      {2, 193, "A"},
      {2, 202, "hyphen"},
      {2, 240, "zero"},
      {2, 255, ""},
  };
  for (const Case& c : cases) {
    const WriterEncoding* encoding = pdfw_encoding_at(ctx, c.encoding);
    ASSERT_NE(encoding, nullptr);
    // Comparing with a std::string shows that unused codes hold an empty name rather than
    // ".notdef".
    EXPECT_EQ(encoding->glyphs[static_cast<std::size_t>(c.code)], c.glyph)
        << encoding->keyword << " " << c.code;
  }
  // Encoding 2 has no PDF name, so fonts using it get a /Differences object. Index 3 is past the
  // three built-ins, so no built-in exists there.
  EXPECT_EQ(BuiltinWriterEncoding(2)->pdfName, nullptr);
  EXPECT_EQ(BuiltinWriterEncoding(3), nullptr);
}

TEST_F(WriterEncodingTest, BuiltinUnicodeValues) {
  struct Case {
    std::int32_t encoding;
    int code;
    std::uint16_t unicode;
  };
  // A unicode of 0 marks a code with no value. Codes with no glyph in the table above also map to
  // 0 here.
  const Case cases[] = {
      {0, 31, 0},       {0, 65, 0x41},    {0, 127, 0x2022}, {0, 128, 0x20AC}, {0, 144, 0x2022},
      {0, 146, 0x2019}, {0, 160, 0x20},   {0, 173, 0x2D},   {0, 181, 0x3BC},  {0, 255, 0xFF},
      {1, 127, 0},      {1, 128, 0xC4},   {1, 173, 0},      {1, 181, 0x3BC},  {1, 202, 0x20},
      {1, 219, 0xA4},   {1, 222, 0xFB01}, {1, 240, 0},      {2, 63, 0},       {2, 64, 0x20},
      {2, 65, 0x20},    {2, 96, 0x2212},  {2, 160, 0x3BC},  {2, 179, 0x2D9},  {2, 193, 0x41},
      {2, 202, 0x2D},   {2, 255, 0},
  };
  for (const Case& c : cases) {
    const WriterEncoding* encoding = pdfw_encoding_at(ctx, c.encoding);
    // Every built-in carries a full 256-entry unicode table. A glyph-name file, tested below,
    // leaves this table empty.
    ASSERT_EQ(encoding->unicode.size(), 256u);
    EXPECT_EQ(encoding->unicode[static_cast<std::size_t>(c.code)], c.unicode)
        << encoding->keyword << " " << c.code;
  }
}

// A font in "ebcdic" names its encoding object, which lists all 256 codes.
TEST_F(WriterEncodingTest, EncodingWithoutPdfNameIsWrittenAsDifferences) {
  const std::int32_t handle = pdfw_load_font(ctx, "Courier", "host", 0);
  // The first font loaded in this document is row 0, the row of handle.
  testing::FontSlotRow(ctx, 0).encoding = 2;
  pdfw_write_type1_font(ctx, handle);
  const std::string out = Output();
  // The font refers to its encoding as object 2, and /Differences starts at code 0, so the array
  // covers codes 0 to 255 in order.
  const std::string head =
      "1 0 obj  <</Type /Font /Subtype /Type1 /Encoding 2 0 R /BaseFont /Courier >> endobj "
      "2 0 obj  <</Type /Encoding /Differences[0 ";
  ASSERT_EQ(out.substr(0, head.size()), head);
  std::string notdefs;
  // Codes 0 to 63 have no ebcdic glyph, so 64 ".notdef" names come first; 64 and 65 are both
  // "space".
  for (int i = 0; i < 64; ++i) notdefs += "/.notdef ";
  EXPECT_EQ(out.substr(head.size(), notdefs.size()), notdefs);
  EXPECT_EQ(out.substr(head.size() + notdefs.size(), 13), "/space /space");
  EXPECT_TRUE(out.ends_with("/.notdef ] >> endobj ")) << out;
  // Every '/' after head starts one glyph name, since the output ends with the array's last name
  // and " ] >> endobj ". 256 of them means one name per code.
  std::size_t names = 0;
  for (std::size_t at = out.find('/', head.size()); at != std::string::npos;
       at = out.find('/', at + 1))
    ++names;
  EXPECT_EQ(names, 256u);
}

TEST_F(WriterEncodingTest, GlyphNameFileGivesOnlyItsCodes) {
  // Format: a glyph name and then a code. A "%" starts a comment, and blank lines are skipped.
  // 0x80 is code 128.
  const std::string path = WriteFile("% only the euro\nEuro 0x80\n\n");
  const std::int32_t index = pdfw_load_encoding_file(ctx, path.c_str(), "euro-only");
  // The first loaded file takes index 3, right after the built-ins.
  ASSERT_EQ(index, 3);
  const WriterEncoding* encoding = pdfw_encoding_at(ctx, index);
  EXPECT_EQ(encoding->keyword, "euro-only");
  // A glyph-name file fills only the glyphs; its unicode table stays empty.
  EXPECT_TRUE(encoding->unicode.empty());
  EXPECT_EQ(encoding->glyphs[128], "Euro");
  EXPECT_EQ(std::count_if(encoding->glyphs.begin(), encoding->glyphs.end(),
                          [](const std::string& g) { return !g.empty(); }),
            1);
  // A font asks for it by its keyword; the encoding object lists Euro at 128 only.
  const std::int32_t handle = pdfw_load_font(ctx, "Courier", "host", 0);
  testing::FontSlotRow(ctx, handle).encoding = index;
  pdfw_write_type1_font(ctx, handle);
  const std::string out = Output();
  std::string differences = "/Differences[0 ";
  for (int code = 0; code < 256; ++code) differences += code == 128 ? "/Euro " : "/.notdef ";
  EXPECT_NE(out.find(differences + "] >> endobj "), std::string::npos) << out;
}

TEST_F(WriterEncodingTest, FileLinesJoinAndLaterCodesWin) {
  // Traced: line one is "A" at 65 once the comment and CR LF are gone. The backslash joins "B "
  // and "0x42" into "B" at 66. Then "100\%" also claims 66, and the later line wins. Finally "A
  // 0x41" sets 65 again.
  const std::string path = WriteFile(
      "A 65 % decimal code\r\n"
      "B \\\n"
      "0x42\n"
      "100\\% 66\n"
      "A 0x41\n");
  const std::int32_t index = pdfw_load_encoding_file(ctx, path.c_str(), "mine");
  ASSERT_GE(index, 3);
  const WriterEncoding* encoding = pdfw_encoding_at(ctx, index);
  EXPECT_EQ(encoding->glyphs[65], "A");
  EXPECT_EQ(encoding->glyphs[66], "100\\%");  // an escaped "%" is no comment
}

// Continued lines stop growing at the logical-line limit.
TEST_F(WriterEncodingTest, JoinedLinesAreBounded) {
  std::string text;
  const std::string piece(1000, 'g');
  // Whole 1000-byte pieces are appended, each followed by a backslash-newline, until the joined
  // length passes kLogicalLineMax, so the joined line is longer than the limit.
  for (std::size_t joined = 0; joined <= kLogicalLineMax; joined += piece.size()) {
    text += piece + "\\\n";
  }
  text += piece + "\n";
  const std::string path = WriteFile(text);
  FilePtr file = OpenFileUtf8(path.c_str(), "r");
  std::string line;
  ASSERT_TRUE(pdfw_read_logical_line(file.get(), line));
  // The joined line is cut to exactly the limit.
  EXPECT_EQ(line.size(), kLogicalLineMax);
  // The rest of the over-long line is used up, not returned as a second line.
  EXPECT_FALSE(pdfw_read_logical_line(file.get(), line));
}

// Unicode values are named through the writer's glyph list; a value the list
// does not name keeps its value, has no glyph and is reported.
TEST_F(WriterEncodingTest, UnicodeFormNamesItsGlyphs) {
  // Unicode form: a value and then a code. 0x00A0 is named "space" by the glyph list. 0xE000 has
  // no name, so it keeps its value, gets no glyph, and causes the one kWriterErrRange report. Code
  // 66 is not listed and stays 0.
  const std::string path = WriteFile("0x41 65\n0x20AC 0x80\n0x00A0 0xA0\n0xE000 1\n");
  Reports reports;
  const std::int32_t index = pdfw_load_encoding_file(ctx, path.c_str(), "uni");
  ASSERT_GE(index, 3);
  const WriterEncoding* encoding = pdfw_encoding_at(ctx, index);
  ASSERT_EQ(encoding->unicode.size(), 256u);
  EXPECT_EQ(encoding->unicode[65], 0x41);
  EXPECT_EQ(encoding->glyphs[65], "A");
  EXPECT_EQ(encoding->unicode[128], 0x20AC);
  EXPECT_EQ(encoding->glyphs[128], "Euro");
  EXPECT_EQ(encoding->glyphs[0xA0], "space");
  EXPECT_EQ(encoding->unicode[1], 0xE000);
  EXPECT_EQ(encoding->glyphs[1], "");
  EXPECT_EQ(encoding->unicode[66], 0);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrRange});
}

// A glyph name of an encoding file is written as a PDF name: a delimiter in
// it cannot end the name and shift the /Differences array.
TEST_F(WriterEncodingTest, GlyphNamesAreWrittenAsNames) {
  // The glyph names contain '/', '(' and ')', and one starts with '#'. These are written as #2F,
  // #28, #29 and #23 escapes. Code 68, absent from the file, follows as "/.notdef".
  const std::int32_t index =
      pdfw_load_encoding_file(ctx, WriteFile("a/b 65\n(x) 66\n#1 67\n").c_str(), "odd");
  ASSERT_GE(index, 3);
  pdfw_write_encoding(ctx, *pdfw_encoding_at(ctx, index), 9);
  const std::string out = Output();
  EXPECT_NE(out.find(" /a#2Fb /#28x#29 /#231 /.notdef "), std::string::npos) << out;
}

TEST_F(WriterEncodingTest, BadFilesFailWholeAndLeaveTheTable) {
  // Each bad file fails as a whole: the last report is kWriterErrIO and slot 3 stays empty, so no
  // partly read table is kept.
  const std::string tooLong(kEncodingGlyphNameMax + 1, 'g');
  const std::string cases[] = {
      "A 256\n",          // code out of range
      "A 65\nB\n",        // a line without a code
      "A 6x\n",           // not a number
      "0x41 65\nA 66\n",  // a glyph line in a Unicode-form file
      tooLong + " 65\n",  // glyph name longer than the format allows
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    Reports reports;
    EXPECT_EQ(pdfw_load_encoding_file(ctx, WriteFile(text).c_str(), "bad"), kEncodingLoadFailed);
    ASSERT_FALSE(reports.codes.empty());
    EXPECT_EQ(reports.codes.back(), kWriterErrIO);
    EXPECT_EQ(pdfw_encoding_at(ctx, 3), nullptr);
  }
  Reports reports;
  // A missing file gives exactly one IO report.
  EXPECT_EQ(pdfw_load_encoding_file(ctx, (folder / "missing").c_str(), "x"), kEncodingLoadFailed);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrIO});
}

TEST_F(WriterEncodingTest, TheTableHoldsAtMost125LoadedEncodings) {
  const std::string path = WriteFile("A 65\n");
  // Every slot from 3 up to kWriterEncodingSlots - 1 is filled in turn, and each load returns the
  // next index.
  for (int i = 3; i < kWriterEncodingSlots; ++i) {
    ASSERT_EQ(pdfw_load_encoding_file(ctx, path.c_str(), ("e" + std::to_string(i)).c_str()), i);
  }
  Reports reports;
  EXPECT_EQ(pdfw_load_encoding_file(ctx, path.c_str(), "one-too-many"), kEncodingLoadFailed);
  // A full table is reported as an internal error, not an IO error.
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrInternal});
  // The next document starts with the built-ins only.
  pdfw_end_document(ctx);
  pdfw_set_scope(ctx, kScopeObject);
  OpenInMemory();
  EXPECT_EQ(pdfw_load_encoding_file(ctx, path.c_str(), "again"), 3);
}

}  // namespace
}  // namespace tv
