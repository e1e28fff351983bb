// Installed CJK faces embedded as subsets, on faces made in the test: the
// characters' rows and codes, the four objects byte for byte, the program's
// tables, and faces that try to break it (composite cycles, glyph locations
// past glyf, more glyphs than a subset holds).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterParameters.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/HostFontSubset.h"
#include "engine/writer/fonts/TrueTypeSubset.h"
#include "tests/engine/writer/ContentTestSupport.h"
#include "tests/engine/writer/fonts/HostFontTestSupport.h"
#include "tests/engine/writer/fonts/SubsetTestSupport.h"
#include "tests/support/FreeTypeYardstick.h"
#include "tests/support/SfntBuilder.h"

namespace tv {
namespace {

using testing::BuildTestFace;
using testing::FreeTypeFace;
using testing::LoadFaceBytes;
using testing::OutlineOf;
using testing::TestFace;
using testing::WriterFixture;

constexpr std::uint32_t kJapanese = 1u << 17;  // OS/2 code page bit: character set 128

// Four glyphs: 'A', 'B' and 日 (U+65E5) mapped to 1, 2 and 3.
TestFace CjkFace() {
  TestFace face;
  face.codePageRange1 = kJapanese;
  face.advances = {500, 600, 700, 800};
  face.cmaps = {{3, 1, 4, {{'A', 1}, {'B', 2}, {0x65E5, 3}}}};
  return face;
}

// A face of `count` glyphs mapped from U+4E00 on (glyph i + 1 for U+4E00 + i).
TestFace ManyGlyphFace(std::uint32_t count) {
  TestFace face = CjkFace();
  face.advances.assign(count + 1, 500);
  face.cmaps[0].codes.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    face.cmaps[0].codes[0x4E00 + i] = static_cast<std::uint16_t>(i + 1);
  }
  face.cmaps[0].glyphIdArray = true;
  return face;
}

// UTF-8 of the characters from `first`, `count` of them.
std::string Characters(std::uint32_t first, std::uint32_t count) {
  std::string text;
  for (std::uint32_t c = first; c < first + count; ++c) {
    if (c < 0x800) {
      text += static_cast<char>(0xC0 | c >> 6);
    } else {
      text += static_cast<char>(0xE0 | c >> 12);
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    }
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

class HostFontSubsetTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
    pdfw_set_value(ctx, "compress", 0);
  }
  WriterFontSlot& Slot(std::int32_t handle) { return testing::FontSlotRow(ctx, handle); }
  std::int32_t Load(const std::string& font) {
    const std::int32_t handle = LoadFaceBytes(ctx, font, 1);
    EXPECT_GE(handle, 0);
    if (handle >= 0) Slot(handle).usedList.reserve(kInitialUsedCharacters);
    return handle;
  }
  std::string Codes(std::int32_t handle, const std::string& text) {
    return pdfw_text_to_font_codes(ctx, handle, text).value_or("(none)");
  }
  // The fonts written, and the program of the one subset among them.
  std::string WriteFonts(std::string* program = nullptr) {
    pdfw_write_fonts(ctx);
    const std::string out = Output();
    if (program != nullptr) {
      const std::size_t file = out.find("/FontFile2 ");
      EXPECT_NE(file, std::string::npos) << out;
      if (file != std::string::npos) {
        *program = testing::StreamBody(out, std::stoi(out.substr(file + 11))).value_or("");
      }
    }
    return out;
  }
};

TEST_F(HostFontSubsetTest, CharactersTakeRowsInTheOrderTheyComeRowZeroStaysNotdef) {
  const std::int32_t handle = Load(BuildTestFace(CjkFace()));
  EXPECT_EQ(Codes(handle, "BAB"), std::string("\0\1\0\2\0\1", 6));
  EXPECT_EQ(Codes(handle,
                  "\xE6\x97\xA5"
                  "A"),
            std::string("\0\3\0\2", 4));  // 日A
  EXPECT_EQ(Codes(handle, ""), "");
  EXPECT_EQ(Slot(handle).usedList, (std::vector<std::uint16_t>{0, 'B', 'A', 0x65E5}));
  // Measured by each glyph's advance: B 700, A 600, 日 800.
  EXPECT_FLOAT_EQ(pdfw_stringwidth_len(ctx, "\0\1\0\2\0\3", 6, handle, 10), 21.0f);
}

TEST_F(HostFontSubsetTest, TextThatCannotBeShownAddsNoRows) {
  const std::int32_t handle = Load(BuildTestFace(CjkFace()));
  struct Case {
    const char* text;
    int code;
  };
  const Case cases[] = {
      {"A\xF0\x9F\x98\x80", kWriterErrArgument},  // U+1F600 lies beyond 16 bits
      {"A\xFF", kWriterErrArgument},              // no UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Reports reports;
    EXPECT_FALSE(pdfw_text_to_font_codes(ctx, handle, c.text).has_value());
    EXPECT_EQ(reports.codes, std::vector<int>{c.code});
    EXPECT_TRUE(Slot(handle).usedList.empty());
  }
}

// A subset holds 65,535 glyphs, rows and their components together. Text
// cannot take that many rows (there are fewer 16-bit characters), but a
// caller may fill the rows itself: one row more and the program is
// refused; at the limit a component finds no room and becomes glyph 0.
TEST_F(HostFontSubsetTest, SixtyFiveThousandFiveHundredThirtyFiveGlyphsAndNoMore) {
  TestFace face = CjkFace();
  face.composites[3] = {1};  // 日 is a composite of A's glyph
  const std::string font = BuildTestFace(face);
  const std::int32_t over = Load(font);
  const std::int32_t full = Load(font);
  for (const auto& [handle, rows] :
       {std::pair{over, kSubsetMaxGlyphs + 1}, std::pair{full, kSubsetMaxGlyphs}}) {
    std::vector<std::uint16_t>& list = Slot(handle).usedList;
    list.assign(rows, 'B');
    list[0] = 0;
    list[1] = 0x65E5;
  }
  Reports reports;
  pdfw_write_fonts(ctx);
  const std::string out = Output();
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrInternal});
  const std::size_t file = out.find("/FontFile2 ");
  ASSERT_NE(file, std::string::npos);
  EXPECT_EQ(out.find("/FontFile2 ", file + 1), std::string::npos);  // the second font only
  const std::string program = testing::StreamBody(out, std::stoi(out.substr(file + 11))).value();
  const FreeTypeFace subset(testing::Bytes(program));
  ASSERT_TRUE(subset.Ok());
  EXPECT_EQ(subset.Face()->num_glyphs, 65535);
  // The format 6 subtable's 16-bit length holds no more than 32,762 entries.
  const std::string cmap = testing::TableOf(program, "cmap");
  EXPECT_EQ(testing::sfnt_detail::Read16(cmap, 14), 65534u);
  EXPECT_EQ(testing::sfnt_detail::Read16(cmap, 20), 32762u);
  // Row 1 (日) is the composite; its component is glyph 0.
  const std::string glyf = testing::TableOf(program, "glyf");
  const std::string loca = testing::TableOf(program, "loca");
  const std::uint32_t composite = testing::sfnt_detail::Read32(loca, 4);
  EXPECT_EQ(testing::sfnt_detail::Read16(glyf, composite + 12), 0u);
}

// The four objects of a subset font, byte for byte; the CIDs are the rows.
TEST_F(HostFontSubsetTest, TheFourObjects) {
  const std::int32_t handle = Load(BuildTestFace(CjkFace()));
  ASSERT_EQ(Codes(handle, "BA\xE6\x97\xA5"), std::string("\0\1\0\2\0\3", 6));
  std::string program;
  const std::string out = WriteFonts(&program);
  const std::string size = std::to_string(program.size());
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin  12 dict begin begincmap /CIDSystemInfo << "
      "/Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /ABCDEF+Test#20Sans def "
      "/CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange 3 beginbfrange "
      "<0001> <0001> <0042>  <0002> <0002> <0041>  <0003> <0003> <65E5>  endbfrange endcmap "
      "CMapName currentdict /CMap defineresource pop end end ";
  EXPECT_EQ(out,
            "1 0 obj  <</Type /Font /Subtype /Type0 /Name /F0 /BaseFont /ABCDEF+Test#20Sans "
            "/DescendantFonts [3 0 R] /Encoding /Identity-H /ToUnicode 5 0 R >> endobj "
            "3 0 obj  <</Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Test#20Sans "
            "/FontDescriptor 2 0 R /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
            "/Supplement 0 >> /DW 1000 /W [0 [ 500 700 600 800]] >> endobj "
            "2 0 obj  <</Type /FontDescriptor /FontName /ABCDEF+Test#20Sans /Flags 4 "
            "/FontBBox [0 -200 1000 800] /MissingWidth 500 /ItalicAngle 0 /StemV 87 "
            "/XHeight 500 /CapHeight 700 /Ascent 800 /Descent -200 /FontFile2 4 0 R >> endobj "
            "4 0 obj  <</Length 6 0 R /Length1 7 0 R >>  stream\r\n" +
                program + "\rendstream endobj 6 0 obj " + size + " endobj 7 0 obj " + size +
                " endobj 5 0 obj  <</Length 8 0 R >>  stream\r\n" + cmap +
                "\rendstream endobj 8 0 obj " + std::to_string(cmap.size()) + " endobj ");
  EXPECT_EQ(Slot(handle).hostFont, nullptr);
}

// An update made by raw scanning writes its TrueType fonts from their
// files, but a subset font's text shows rows: it is still the subset font.
TEST_F(HostFontSubsetTest, AnUpdateFromFilesWritesTheSubsetFontToo) {
  const std::int32_t handle = Load(BuildTestFace(CjkFace()));
  ASSERT_TRUE(pdfw_text_to_font_codes(ctx, handle, "A").has_value());
  pdfw_write_fonts_from_files(ctx);
  const std::string out = Output();
  EXPECT_NE(out.find("/Subtype /Type0 /Name /F0 /BaseFont /ABCDEF+Test#20Sans "), std::string::npos)
      << out;
  EXPECT_NE(out.find("/FontFile2 4 0 R "), std::string::npos) << out;
}

// The CIDSystemInfo strings of an encrypted document are encrypted; the
// ToUnicode text is encrypted with its stream.
TEST_F(HostFontSubsetTest, EncryptedStringsAndStreams) {
  testing::EncryptWithZeroKey(ctx, kWriterCryptRc4, 5);
  const std::int32_t handle = Load(BuildTestFace(CjkFace()));
  ASSERT_TRUE(pdfw_text_to_font_codes(ctx, handle, "A").has_value());
  pdfw_write_fonts(ctx);
  const std::string out = Output();
  EXPECT_NE(out.find("/CIDSystemInfo << /Registry <"), std::string::npos) << out;
  EXPECT_NE(out.find("> /Ordering <"), std::string::npos) << out;
  EXPECT_EQ(out.find("(Identity)"), std::string::npos);
  EXPECT_EQ(out.find("beginbfrange"), std::string::npos);
}

struct ProgramRow {
  const char* tag;
  std::uint32_t length;
};

// The program's directory: twelve rows in a fixed order, no checksums, each
// table after the one before, from offset 204.
void ExpectDirectory(const std::string& program, const std::vector<ProgramRow>& expected) {
  ASSERT_GE(program.size(), 204u);
  EXPECT_EQ(program.substr(4, 8), std::string("\0\x0C\0\x80\0\x03\0\x40", 8));
  const std::vector<testing::DirectoryRow> rows = testing::DirectoryOf(program);
  ASSERT_EQ(rows.size(), expected.size());
  std::uint32_t offset = 204;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].tag);
    EXPECT_EQ(rows[i].tag, expected[i].tag);
    EXPECT_EQ(rows[i].checksum, 0u);
    EXPECT_EQ(rows[i].offset, offset);
    EXPECT_EQ(rows[i].length, expected[i].length);
    offset += rows[i].length;
  }
  EXPECT_EQ(offset, program.size());
}

TEST_F(HostFontSubsetTest, TheProgramsTables) {
  TestFace face = CjkFace();
  face.shortLoca = true;
  face.fpgm = std::string("\xB0\x00\x21", 3);  // PUSHB 0, POP
  face.cvt = std::string("\0\0\0\x64\0\xC8", 6);
  face.prep = "\x4B";  // MPPEM
  face.italicAngle = -12 << 16;
  const std::int32_t handle = Load(BuildTestFace(face));
  ASSERT_TRUE(pdfw_text_to_font_codes(ctx, handle,
                                      "\xE6\x97\xA5"
                                      "A")
                  .has_value());
  std::string program;
  WriteFonts(&program);
  // The box glyphs are 34 bytes each.
  ExpectDirectory(program,
                  {{"head", 56},
                   {"hhea", 36},
                   {"maxp", 32},
                   {"fpgm", 4},
                   {"cvt ", 8},
                   {"prep", 4},
                   {"post", 32},
                   {"loca", 16},
                   {"hmtx", 12},
                   {"cmap", 28},
                   {"name", static_cast<std::uint32_t>(
                                testing::FindTable(testing::TestFaceTables(face), "name")->size())},
                   {"glyf", 102}});
  using testing::sfnt_detail::Read16;
  using testing::sfnt_detail::Read32;
  const std::string head = testing::TableOf(program, "head");
  EXPECT_EQ(Read16(head, 50), 1u);                   // long locations, whatever the face had
  EXPECT_EQ(head.substr(54), std::string(2, '\0'));  // 54 bytes and 2 of padding
  EXPECT_EQ(Read16(testing::TableOf(program, "hhea"), 34), 3u);  // numberOfHMetrics
  EXPECT_EQ(Read16(testing::TableOf(program, "maxp"), 4), 3u);   // numGlyphs
  EXPECT_EQ(testing::TableOf(program, "fpgm"), face.fpgm + std::string(1, '\0'));
  EXPECT_EQ(testing::TableOf(program, "cvt "), face.cvt + std::string(2, '\0'));
  const std::string post = testing::TableOf(program, "post");
  EXPECT_EQ(Read32(post, 0), 0x00030000u);  // no glyph names follow
  EXPECT_EQ(Read32(post, 4), static_cast<std::uint32_t>(-12 << 16));
  const std::string loca = testing::TableOf(program, "loca");
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Read32(loca, 4 * i), 34 * i) << i;
  const std::string hmtx = testing::TableOf(program, "hmtx");
  EXPECT_EQ(hmtx.substr(0, 12), std::string("\x01\xF4\0\x32\x03\x20\0\x32\x02\x58\0\x32", 12));
  // One Macintosh subtable in format 6: code i is glyph i.
  EXPECT_EQ(testing::TableOf(program, "cmap"),
            std::string("\0\0\0\1\0\1\0\0\0\0\0\x0C\0\x06\0\x10\0\0\0\0\0\x03\0\0\0\1\0\2", 28));

  const FreeTypeFace subset(testing::Bytes(program));
  const FreeTypeFace full(testing::Bytes(BuildTestFace(face)));
  ASSERT_TRUE(subset.Ok());
  ASSERT_TRUE(full.Ok());
  EXPECT_EQ(subset.Face()->num_glyphs, 3);
  const unsigned sources[] = {0, 3, 1};
  for (unsigned glyph = 0; glyph < 3; ++glyph) {
    EXPECT_EQ(OutlineOf(subset, glyph), OutlineOf(full, sources[glyph])) << glyph;
  }
}

// The edge cases of the layout, each opened by FreeType.
TEST_F(HostFontSubsetTest, LayoutEdgeCases) {
  struct Case {
    const char* name;
    TestFace face;
    std::string text;
    std::string (*damage)(const TestFace&);  // the face's bytes, changed
  };
  const auto oddName = [](const TestFace& face) {
    testing::SfntTables tables = testing::TestFaceTables(face);
    testing::SetTable(tables, "name", *testing::FindTable(tables, "name") + '\0');
    return testing::BuildSfnt(tables);
  };
  const Case cases[] = {
      {"no characters", CjkFace(), "", nullptr},
      {"no hinting tables", CjkFace(), "A", nullptr},
      {"a name table of odd length", CjkFace(), "AB", +oddName},
      {"300 characters", ManyGlyphFace(300), Characters(0x4E00, 300), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdfw_free_fonts(ctx);
    pdfw_init_fonts(ctx);
    const std::int32_t handle =
        Load(c.damage != nullptr ? c.damage(c.face) : BuildTestFace(c.face));
    ASSERT_TRUE(pdfw_text_to_font_codes(ctx, handle, c.text).has_value());
    // With no characters, .notdef alone.
    const std::size_t glyphs = std::max<std::size_t>(Slot(handle).usedList.size(), 1);
    std::string program;
    const std::string out = WriteFonts(&program);
    const std::vector<testing::DirectoryRow> rows = testing::DirectoryOf(program);
    ASSERT_EQ(rows.size(), 12u);
    // Absent hinting tables take no room: fpgm, cvt and prep share post's offset.
    EXPECT_EQ(rows[3].length + rows[4].length + rows[5].length, 0u);
    EXPECT_EQ(rows[3].offset, rows[6].offset);
    EXPECT_EQ(rows[5].offset, rows[6].offset);
    EXPECT_EQ(rows[7].length, 4 * (glyphs + 1));  // loca
    EXPECT_EQ(rows[8].length, 4 * glyphs);        // hmtx
    // glyf follows name unpadded.
    EXPECT_EQ(rows[11].offset, rows[10].offset + rows[10].length);
    const std::string cmap = testing::TableOf(program, "cmap");
    EXPECT_EQ(testing::sfnt_detail::Read16(cmap, 14), 10 + 2 * glyphs);  // length
    EXPECT_EQ(testing::sfnt_detail::Read16(cmap, 20), glyphs);           // entryCount
    // Entries repeat by 256: entry 256 is 0.
    if (glyphs > 256) {
      EXPECT_EQ(testing::sfnt_detail::Read16(cmap, 22 + 2 * 256), 0u);
    }
    const FreeTypeFace subset(testing::Bytes(program));
    EXPECT_TRUE(subset.Ok());
    if (Slot(handle).usedList.empty()) {
      EXPECT_EQ(testing::TableOf(program, "loca"), std::string("\0\0\0\0\0\0\0\x22", 8));
      EXPECT_NE(out.find("0 beginbfrange endbfrange "), std::string::npos) << out;
      EXPECT_EQ(out.find("/W "), std::string::npos) << out;
    }
  }
}

// More than 100 characters: blocks of 100 ranges at most.
TEST_F(HostFontSubsetTest, ToUnicodeBlocksHoldAHundredRanges) {
  const std::int32_t handle = Load(BuildTestFace(ManyGlyphFace(250)));
  ASSERT_TRUE(pdfw_text_to_font_codes(ctx, handle, Characters(0x4E00, 250)).has_value());
  const std::string out = WriteFonts();
  const std::size_t first = out.find("100 beginbfrange <0001> <0001> <4E00>  ");
  const std::size_t second = out.find("endbfrange 100 beginbfrange <0065> <0065> <4E64>  ");
  const std::size_t third = out.find("endbfrange 50 beginbfrange <00C9> <00C9> <4EC8>  ");
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_NE(second, std::string::npos);
  EXPECT_NE(third, std::string::npos);
  EXPECT_NE(out.find("<00FA> <00FA> <4EF9>  endbfrange endcmap "), std::string::npos);
}

// Composite glyphs bring their components, appended after the rows and
// renumbered; outlines stay those of the full face.
TEST_F(HostFontSubsetTest, CompositesBringTheirComponents) {
  TestFace face = CjkFace();
  face.advances = {500, 600, 700, 800, 900, 950};
  face.composites = {{3, {1, 2}}, {4, {3, 5}}};
  face.cmaps = {{3, 1, 4, {{'A', 1}, {'C', 4}}}};
  const std::int32_t handle = Load(BuildTestFace(face));
  ASSERT_TRUE(pdfw_text_to_font_codes(ctx, handle, "CA").has_value());
  std::string program;
  WriteFonts(&program);
  // Rows .notdef, C (glyph 4), A (glyph 1); then 3 and 5 from glyph 4, then 2 from 3.
  const unsigned sources[] = {0, 4, 1, 3, 5, 2};
  const FreeTypeFace subset(testing::Bytes(program));
  const FreeTypeFace full(testing::Bytes(BuildTestFace(face)));
  ASSERT_TRUE(subset.Ok());
  ASSERT_EQ(subset.Face()->num_glyphs, 6);
  for (unsigned glyph = 0; glyph < 6; ++glyph) {
    const testing::Outline outline = OutlineOf(subset, glyph);
    EXPECT_TRUE(outline.loaded) << glyph;
    EXPECT_EQ(outline, OutlineOf(full, sources[glyph])) << glyph;
  }
  const std::string glyf = testing::TableOf(program, "glyf");
  const std::string loca = testing::TableOf(program, "loca");
  using testing::sfnt_detail::Read16;
  using testing::sfnt_detail::Read32;
  const std::uint32_t c = Read32(loca, 4);
  EXPECT_EQ(Read16(glyf, c + 12), 3u);      // glyph 3 of the face is the subset's 3
  EXPECT_EQ(Read16(glyf, c + 12 + 8), 4u);  // and glyph 5 its 4
  const std::uint32_t three = Read32(loca, 12);
  EXPECT_EQ(Read16(glyf, three + 12), 2u);      // glyph 1 is already row 2
  EXPECT_EQ(Read16(glyf, three + 12 + 8), 5u);  // glyph 2 comes last
}

// Faces that would make the copy loop or grow without end, or read outside
// glyf: the subset is written, bounded, and opens in FreeType.
TEST_F(HostFontSubsetTest, HostileGlyphs) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::vector<std::uint16_t>>> composites;
    std::vector<std::pair<std::uint16_t, std::string>> bytes;
    std::vector<std::uint32_t> expectedLengths;  // of the subset's glyphs
  };
  std::vector<std::pair<std::uint16_t, std::vector<std::uint16_t>>> chain;
  for (std::uint16_t g = 1; g < 20; ++g) chain.push_back({g, {static_cast<std::uint16_t>(g + 1)}});
  std::vector<std::uint32_t> chainLengths(2 + kSubsetMaxComponentDepth, 18);
  chainLengths[0] = 34;
  const Case cases[] = {
      // 1 -> 2 -> 1: each glyph once.
      {"a cycle of components", {{1, {2}}, {2, {1}}}, {}, {34, 18, 18}},
      // 1 -> 2 -> ... -> 20: followed 16 levels, then glyph 0.
      {"a chain deeper than the limit", chain, {}, chainLengths},
      // A component record cut short: the glyph is dropped.
      {"a composite cut short",
       {},
       {{1, std::string("\xFF\xFF\0\0\0\0\0\0\0\0\0\x03\0\x02", 14)}},
       {34, 0}},
      // Shorter than a glyph's header: dropped.
      {"a glyph of 6 bytes", {}, {{1, std::string(6, '\0')}}, {34, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdfw_free_fonts(ctx);
    pdfw_init_fonts(ctx);
    TestFace face = CjkFace();
    face.advances.assign(21, 500);
    face.composites = {c.composites.begin(), c.composites.end()};
    face.glyphBytes = {c.bytes.begin(), c.bytes.end()};
    const std::int32_t handle = Load(BuildTestFace(face));
    ASSERT_TRUE(pdfw_text_to_font_codes(ctx, handle, "A").has_value());
    std::string program;
    WriteFonts(&program);
    const std::string loca = testing::TableOf(program, "loca");
    ASSERT_EQ(loca.size(), 4 * (c.expectedLengths.size() + 1));
    for (std::size_t i = 0; i < c.expectedLengths.size(); ++i) {
      EXPECT_EQ(
          testing::sfnt_detail::Read32(loca, 4 * i + 4) - testing::sfnt_detail::Read32(loca, 4 * i),
          c.expectedLengths[i])
          << i;
    }
    EXPECT_TRUE(FreeTypeFace(testing::Bytes(program)).Ok());
  }
}

// Glyph locations past glyf's end or running backwards give empty glyphs.
TEST_F(HostFontSubsetTest, LocationsOutsideGlyfGiveEmptyGlyphs) {
  testing::SfntTables tables = testing::TestFaceTables(CjkFace());
  testing::BigEndianWriter loca;
  loca.U32(0).U32(34).U32(9000).U32(68).U32(34);  // 1 past the end, 2 and 3 backwards
  testing::SetTable(tables, "loca", loca.Text());
  const std::int32_t handle = Load(testing::BuildSfnt(tables));
  ASSERT_TRUE(pdfw_text_to_font_codes(ctx, handle, "AB\xE6\x97\xA5").has_value());
  std::string program;
  WriteFonts(&program);
  EXPECT_EQ(testing::TableOf(program, "loca"),
            std::string("\0\0\0\0\0\0\0\x22\0\0\0\x22\0\0\0\x22\0\0\0\x22", 20));
  EXPECT_TRUE(FreeTypeFace(testing::Bytes(program)).Ok());
}

// A face that cannot be opened again when its subset is written (gone,
// or changed): the font is written without a program, and the failed read
// is reported.
TEST_F(HostFontSubsetTest, AFailedReadWritesNoProgram) {
  const std::int32_t handle = Load(BuildTestFace(CjkFace()));
  ASSERT_TRUE(pdfw_text_to_font_codes(ctx, handle, "A").has_value());
  Slot(handle).hostFont->source.bytes =
      std::make_shared<const std::vector<std::uint8_t>>(testing::Bytes("no font"));
  Reports reports;
  const std::string out = WriteFonts();
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrIO});
  EXPECT_EQ(out.find("/FontFile2"), std::string::npos) << out;
  EXPECT_EQ(out.find("/Length1"), std::string::npos) << out;
  // Descriptor 2, CIDFont 3, then the ToUnicode map 4 and its length 5.
  EXPECT_NE(out.find("/ToUnicode 4 0 R "), std::string::npos) << out;
  EXPECT_NE(out.find("/W [0 [ 500 600]] "), std::string::npos) << out;
  EXPECT_NE(out.find("5 0 obj "), std::string::npos);
  EXPECT_EQ(out.find("6 0 obj "), std::string::npos);
}

// Characters sharing one large glyph would copy it for each: past the limit
// the program is refused.
TEST_F(HostFontSubsetTest, GlyphBytesPastTheLimitAreRefused) {
  // One glyph of 65,000 bytes of instructions, mapped from 1,100 characters.
  TestFace face = ManyGlyphFace(1);
  testing::BigEndianWriter glyph;
  glyph.I16(1).I16(0).I16(0).I16(100).I16(100).U16(0).U16(64980).Zeros(64980);
  glyph.U8(1).I16(0).I16(0);
  face.glyphBytes[1] = glyph.Text();
  face.cmaps[0].codes.clear();
  for (std::uint32_t i = 0; i < 1100; ++i) face.cmaps[0].codes[0x4E00 + i] = 1;
  const std::int32_t handle = Load(BuildTestFace(face));
  ASSERT_GT(1100 * glyph.Size(), kSubsetMaxGlyphBytes);
  ASSERT_TRUE(pdfw_text_to_font_codes(ctx, handle, Characters(0x4E00, 1100)).has_value());
  Reports reports;
  const std::string out = WriteFonts();
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrInternal});
  EXPECT_EQ(out.find("/FontFile2"), std::string::npos);
}

// A CJK face with CFF outlines cannot be embedded as a subset; without
// embedding it loads.
TEST_F(HostFontSubsetTest, ACjkCffFaceIsRefusedForEmbedding) {
  TestFace face = CjkFace();
  face.cff = true;
  Reports reports;
  EXPECT_EQ(LoadFaceBytes(ctx, BuildTestFace(face), 1), -1);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrNesting});
  EXPECT_GE(LoadFaceBytes(ctx, BuildTestFace(face), 0), 0);
}

}  // namespace
}  // namespace tv
