// Installed fonts as PDF objects: the simple TrueType font, the CJK Type0
// font with its code page's CMap, the embedded program, byte for byte; the
// dispatcher and the text codes of CJK faces.
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterParameters.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/HostFontWriter.h"
#include "tests/engine/writer/ContentTestSupport.h"
#include "tests/engine/writer/fonts/HostFontTestSupport.h"
#include "tests/support/SfntBuilder.h"

namespace tv {
namespace {

using testing::BuildTestFace;
using testing::LoadFaceBytes;
using testing::TestFace;
using testing::WriterFixture;

// Each test opens the writer in memory and keeps compression at its default. Tests that compare
// stream bytes directly set "compress" to 0 themselves.
class HostFontWriterTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
  }
  WriterFontSlot& Slot(std::int32_t handle) { return testing::FontSlotRow(ctx, handle); }
  // Builds the face's bytes and loads them into the next slot, unembedded unless `embed` is given.
  // A refused face fails the test, but its -1 handle is still returned.
  std::int32_t Load(const TestFace& face, std::int32_t embed = 0) {
    const std::int32_t handle = LoadFaceBytes(ctx, BuildTestFace(face), embed);
    EXPECT_GE(handle, 0);
    return handle;
  }
};

// The widths of the test face: 600 for 'A', 700 for 'B', 500 elsewhere,
// sixteen to a group with one more blank after each.
std::string TestFaceWidths() {
  // Each width is preceded by a blank, and after every sixteenth code (15, 31, … 255) one more
  // blank follows. So the array opens "/Widths [  500" and closes " 500 ] ".
  std::string widths = "/Widths [ ";
  for (int code = 0; code < 256; ++code) {
    widths += " " + std::to_string(code == 'A' ? 600 : code == 'B' ? 700 : 500);
    if (code % 16 == 15) widths += " ";
  }
  return widths + "] ";
}

// Two objects only: the font at the object number taken when the face was loaded (1) and its
// descriptor (2). An unembedded Latin face's descriptor carries /Flags 32.
TEST_F(HostFontWriterTest, ALatinFaceIsASimpleTrueTypeFontOfTwoObjects) {
  const std::int32_t handle = Load(TestFace{});
  pdfw_write_fonts(ctx);
  EXPECT_EQ(Output(),
            "1 0 obj  <</Type /Font /Subtype /TrueType /Name /F0 /BaseFont /Test#20Sans  "
            "/FirstChar 0 /LastChar 255 " +
                TestFaceWidths() +
                "/Encoding /WinAnsiEncoding /FontDescriptor 2 0 R >> endobj "
                "2 0 obj  <</Type /FontDescriptor /Ascent 800 /CapHeight 700 /Descent -200 "
                "/Flags 32 /FontBBox[0 -200 1000 800] /FontName /Test#20Sans /ItalicAngle 0 "
                "/StemV 87 /XHeight 500 >> endobj ");
  // The tables go once the objects are written.
  EXPECT_EQ(Slot(handle).hostFont, nullptr);
}

// The symbol face takes object 1 and the CFF face object 2, both at load. So the symbol font's
// descriptor, allocated when writing, is object 3, with /Flags 4.
TEST_F(HostFontWriterTest, ASymbolFaceHasNoEncodingAndACffFaceIsType1) {
  TestFace symbol;
  symbol.cmaps = {{3, 0, 4, {{0xF041, 1}, {0xF042, 2}}}};
  symbol.firstCharIndex = 0xF020;
  Load(symbol);
  TestFace cff;
  cff.cff = true;
  Load(cff);
  pdfw_write_fonts(ctx);
  const std::string out = Output();
  EXPECT_EQ(out.substr(0, out.find("/FirstChar")),
            "1 0 obj  <</Type /Font /Subtype /TrueType /Name /F0 /BaseFont /Test#20Sans  ");
  EXPECT_NE(out.find("] /FontDescriptor 3 0 R >> endobj 3 0 obj  <</Type /FontDescriptor "
                     "/Ascent 800 /CapHeight 700 /Descent -200 /Flags 4 "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("2 0 obj  <</Type /Font /Subtype /Type1 /Name /F1 /BaseFont /Test#20Sans  "),
            std::string::npos)
      << out;
  // The first /Encoding in the output is /WinAnsiEncoding.
  EXPECT_EQ(out.find("/Encoding", out.find("1 0 obj")), out.find("/Encoding /WinAnsi"));
}

// Each case starts from empty slots and renumbers objects from 1, so every case's output can be
// compared whole. The font is object 1, its descriptor 2 and the CIDFont 3, written in the order
// 1, 3, 2.
TEST_F(HostFontWriterTest, CjkFacesAreType0FontsWithTheirCodePagesCMap) {
  struct Case {
    int bit;
    const char* cmap;
    const char* ordering;
  };
  const Case cases[] = {{17, "90ms-RKSJ-H", "Japan1"},
                        {19, "KSCms-UHC-H", "Korea1"},
                        {18, "GBK-EUC-H", "GB1"},
                        {20, "ETen-B5-H", "CNS1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmap);
    pdfw_free_fonts(ctx);
    pdfw_init_fonts(ctx);
    testing::NumberObjectsFromOneAgain(ctx);
    TestFace face;
    // Bit 0 is set along with the CJK bit; the CJK bit alone decides the Type0 writer. The
    // expected /WinCharSet 134 is the same in every case.
    face.codePageRange1 = 1u | 1u << c.bit;
    const std::int32_t handle = Load(face);
    ASSERT_EQ(handle, 0);
    pdfw_write_fonts(ctx);
    EXPECT_EQ(Output(),
              std::string("1 0 obj  <</Type /Font /Subtype /Type0 /BaseFont /Test#20Sans "
                          "/DescendantFonts [3 0 R] /Encoding /") +
                  c.cmap +
                  " >> endobj "
                  "3 0 obj  <</Type /Font /Subtype /CIDFontType2 /BaseFont /Test#20Sans "
                  "/WinCharSet 134/FontDescriptor 2 0 R /CIDSystemInfo << /Registry(Adobe) "
                  "/Ordering(" +
                  c.ordering +
                  ") /Supplement 2 >> /DW 1000 >> endobj "
                  "2 0 obj  <</Type /FontDescriptor /FontName /Test#20Sans /Flags 32 "
                  "/FontBBox [0 -200 1000 800] /MissingWidth 500 /ItalicAngle 0 /StemV 87 "
                  "/StdVW 87 /XHeight 500 /CapHeight 700 /Ascent 800 /Descent -200 "
                  "/Leading 141 /MaxWidth 1000 /AvgWidth 500 /Style << /Panose "
                  "<000000000000000000000000> >> >> endobj ");
  }
}

// A CJK face written without its program: every code shown is as wide as
// the face's glyph for its character, in the layout and in the font's /W,
// which gives the widths by the CIDs the CMap turns the codes into.
TEST_F(HostFontWriterTest, CjkCodesAreAsWideAsTheirGlyphsInTheLayoutAndInW) {
  TestFace face;
  face.codePageRange1 = 1u << 17;  // Japanese: 90ms-RKSJ-H
  face.advances = {500, 600, 700, 800};
  face.cmaps = {{3, 1, 4, {{'A', 1}, {'B', 2}, {0x65E5, 2}, {0xFF71, 3}}}};
  const std::int32_t handle = Load(face);
  // "AB日 ｱ": the blank has no glyph and takes .notdef's advance.
  const std::optional<std::string> codes =
      pdfw_text_to_font_codes(ctx, handle, "AB\xE6\x97\xA5 \xEF\xBD\xB1");
  // In CP932 日 is the two bytes 93 FA and the halfwidth ｱ the single byte B1, while ASCII and the
  // blank pass through unchanged.
  ASSERT_EQ(codes, std::string("AB\x93\xFA \xB1"));
  // Advances are A 600, B 700, 日 700 (glyph 2), the blank 500 (.notdef) and ｱ 800 (glyph 3). Their
  // sum, 3300, times size 10 over 1000 gives 33.0.
  EXPECT_FLOAT_EQ(
      pdfw_stringwidth_len(ctx, codes->data(), static_cast<int>(codes->size()), handle, 10),
      (600 + 700 + 700 + 500 + 800) * 0.01f);
  // /W groups consecutive CIDs into one array: 264 and 265 share [600 700], while 231, 343 and
  // 3284 stand alone.
  pdfw_write_fonts(ctx);
  // CIDs: the blank 231, A and B 264 and 265, the halfwidth ｱ 343, 日 3284.
  EXPECT_NE(Output().find("/Supplement 2 >> /DW 1000 /W [231 [500] 264 [600 700] 343 [800] "
                          "3284 [700]] >> endobj "),
            std::string::npos)
      << Output();
}

// Johab (bit 21) is no CJK character set here: the simple writer runs.
TEST_F(HostFontWriterTest, AJohabFaceIsASimpleFont) {
  TestFace face;
  // Bit 21 is set alone, so no CJK bit is present to choose the Type0 writer.
  face.codePageRange1 = 1u << 21;
  Load(face);
  pdfw_write_fonts(ctx);
  EXPECT_NE(Output().find("/Subtype /TrueType "), std::string::npos);
}

TEST_F(HostFontWriterTest, EncryptedCjkStringsAreHex) {
  // RC4 with a 5-byte key: the font's strings become hex strings, encrypted, so no literal (Adobe)
  // remains.
  testing::EncryptWithZeroKey(ctx, kWriterCryptRc4, 5);
  TestFace face;
  face.codePageRange1 = 1u << 17;
  Load(face);
  pdfw_write_fonts(ctx);
  const std::string out = Output();
  EXPECT_NE(out.find("/CIDSystemInfo << /Registry<"), std::string::npos) << out;
  EXPECT_NE(out.find("> /Ordering<"), std::string::npos) << out;
  EXPECT_EQ(out.find("(Adobe)"), std::string::npos) << out;
  const std::size_t panose = out.find("/Style << /Panose <");
  ASSERT_NE(panose, std::string::npos) << out;
  // The 19 characters of "/Style << /Panose <" are skipped. The twelve Panose bytes then show as
  // 24 hex digits followed by '>'.
  const std::string digits = out.substr(panose + 19, 25);
  EXPECT_EQ(digits.back(), '>');  // twelve bytes, encrypted: 24 digits
  // The Panose bytes are all zero before encryption, so 24 zero digits would mean the string went
  // out unencrypted.
  EXPECT_NE(digits.substr(0, 24), std::string(24, '0'));
}

std::string Inflate(const std::string& packed) {
  // The buffer is 1 MiB. Output larger than that, or any other zlib failure, returns an empty
  // string, which then fails the comparison.
  std::string out(1 << 20, '\0');
  uLongf size = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

TEST_F(HostFontWriterTest, AnEmbeddedFaceCarriesItsWholeProgram) {
  const std::string program = BuildTestFace(TestFace{});
  // With compression off, the stream body is the face's bytes exactly. Both /Length (object 4) and
  // /Length1 (object 5) then hold the same size.
  pdfw_set_value(ctx, "compress", 0);
  Load(TestFace{}, 1);
  pdfw_write_fonts(ctx);
  const std::string size = std::to_string(program.size());
  EXPECT_EQ(Output(),
            "1 0 obj  <</Type /Font /Subtype /TrueType /Name /F0 /BaseFont /Test#20Sans "
            "/FirstChar 0 /LastChar 255 " +
                TestFaceWidths() +
                "/Encoding /WinAnsiEncoding /FontDescriptor 2 0 R >> endobj "
                "2 0 obj  <</Type /FontDescriptor /Ascent 800 /CapHeight 700 /Descent -200 "
                "/Flags 4 /FontBBox[0 -200 1000 800] /FontName /Test#20Sans /ItalicAngle 0 "
                "/StemV 87 /XHeight 500 /FontFile2 3 0 R >> endobj "
                "3 0 obj  <</Length 4 0 R /Length1 5 0 R >>  stream\r\n" +
                program + "\rendstream endobj 4 0 obj " + size + " endobj 5 0 obj " + size +
                " endobj ");
}

TEST_F(HostFontWriterTest, ACompressedProgramGivesItsSizeBeforeCompressionInLength1) {
  const std::string program = BuildTestFace(TestFace{});
  Load(TestFace{}, 1);
  pdfw_write_fonts(ctx);
  const std::string out = Output();
  const std::string head =
      "3 0 obj  <</Length 4 0 R /Length1 5 0 R /Filter /FlateDecode >>  stream\r\n";
  const std::size_t start = out.find(head);
  ASSERT_NE(start, std::string::npos) << out;
  const std::size_t body = start + head.size();
  const std::size_t end = out.find("\rendstream ", body);
  EXPECT_EQ(Inflate(out.substr(body, end - body)), program);
  // /Length holds the compressed byte count between "stream\r\n" and "\rendstream". /Length1 holds
  // the program's size before compression.
  EXPECT_NE(out.find("4 0 obj " + std::to_string(end - body) + " endobj "), std::string::npos);
  EXPECT_NE(out.find("5 0 obj " + std::to_string(program.size()) + " endobj "), std::string::npos);
}

TEST_F(HostFontWriterTest, AnEmbeddedCffFaceCarriesItsCffTableAsType1C) {
  TestFace face;
  face.cff = true;
  pdfw_set_value(ctx, "compress", 0);
  Load(face, 1);
  pdfw_write_fonts(ctx);
  const std::string out = Output();
  // The stream body is the face's "CFF " table alone, not the whole sfnt. It has only an indirect
  // /Length and a /Subtype /Type1C.
  const std::string cff = *testing::FindTable(testing::TestFaceTables(face), "CFF ");
  EXPECT_NE(out.find("/Subtype /Type1 /Name /F0 "), std::string::npos) << out;
  EXPECT_NE(out.find("/FontFile3 3 0 R >> endobj "), std::string::npos) << out;
  EXPECT_NE(out.find("3 0 obj  <</Length 4 0 R /Subtype /Type1C >>  stream\r\n" + cff +
                     "\rendstream endobj 4 0 obj " + std::to_string(cff.size()) + " endobj "),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("5 0 obj"), std::string::npos);  // no /Length1 for a CFF program
}

// An unknown kind is reported and the slots after it are still written.
TEST_F(HostFontWriterTest, AnUnknownKindDoesNotEndThePass) {
  Load(TestFace{});
  // Kind 4 is known to no writer. The middle slot is reported as internal, and its object 2 is
  // never written.
  Slot(Load(TestFace{})).kind = 4;
  Load(TestFace{});
  Reports reports;
  pdfw_write_fonts(ctx);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrInternal});
  const std::string out = Output();
  EXPECT_NE(out.find("1 0 obj "), std::string::npos);
  EXPECT_EQ(out.find("2 0 obj "), std::string::npos);
  // The third slot is still written as /F2 at its own object 3, so the failed slot left no gap in
  // naming.
  EXPECT_NE(out.find("3 0 obj  <</Type /Font /Subtype /TrueType /Name /F2 "), std::string::npos);
}

// Text in an installed CJK face is shown in the code page of its character set.
TEST_F(HostFontWriterTest, TextCodesFollowTheCharacterSet) {
  struct Case {
    // With -1 the face keeps the test face's default code page range and the text is shown as a
    // Latin font. For example, é becomes E9 and € becomes 80.
    int bit;  // -1: none
    const char* text;
    const char* codes;  // null: not representable
  };
  const Case cases[] = {
      {-1, "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},
      {17, "\xE6\x97\xA5\xE6\x9C\xAC", "\x93\xFA\x96\x7B"},  // 日本 in CP932
      {19, "\xED\x95\x9C", "\xC7\xD1"},                      // 한 in CP949
      {18, "\xE4\xB8\xAD", "\xD6\xD0"},                      // 中 in CP936
      {20, "\xE4\xB8\xAD", "\xA4\xA4"},                      // 中 in CP950
      {17, "\xED\x95\x9C", nullptr},                         // no Hangul in CP932
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestFace face;
    if (c.bit >= 0) face.codePageRange1 = 1u << c.bit;
    // Slots are not freed between cases, so each case loads its face into a new slot with a new
    // handle.
    const std::int32_t handle = Load(face);
    Reports reports;
    const std::optional<std::string> codes = pdfw_text_to_font_codes(ctx, handle, c.text);
    // A character missing from the code page (Hangul in CP932) makes the whole text
    // unrepresentable. The call returns no value and reports an argument error.
    if (c.codes == nullptr) {
      EXPECT_FALSE(codes.has_value());
      EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument});
    } else {
      EXPECT_EQ(codes, std::string(c.codes));
    }
  }
}

}  // namespace
}  // namespace tv
