// TrueType and OpenType fonts read whole into slots: faces made field by
// field, damaged and hostile files, and DejaVu Sans measured against FreeType.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/TrueTypeFontFile.h"
#include "engine/writer/fonts/WriterEncoding.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/engine/writer/fonts/FontTestSupport.h"
#include "tests/support/FreeTypeYardstick.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFontConfig.h"

namespace tv {
namespace {

using testing::BigEndianWriter;
using testing::BuildSfnt;
using testing::BuildTestFace;
using testing::CmapSubtable;
using testing::SfntTables;
using testing::TestFace;
using testing::TestFaceTables;
using testing::WriterFixture;

// kEbcdic stands for any encoding other than winansi and macroman in the cases below; its code for
// "A" is 193.
constexpr std::int32_t kBuiltin = kFontEncodingBuiltin;
constexpr std::int32_t kWinAnsi = 0;
constexpr std::int32_t kMacRoman = 1;
constexpr std::int32_t kEbcdic = 2;

// Faces by their character maps.
TestFace UnicodeFace() { return TestFace{}; }
// This face has a (3,0) symbol map in format 4, with glyph 1 for 0xF041 and glyph 2 for 0xF042,
// and an OS/2 first character index of 0xF020.
TestFace SymbolFace() {
  TestFace face;
  face.cmaps = {{3, 0, 4, {{0xF041, 1}, {0xF042, 2}}}};
  face.firstCharIndex = 0xF020;
  return face;
}
// This face's only map is a (1,0) format 6 byte map sending 'A' to glyph 1 and 'B' to glyph 2. In
// the default face 'A', 'B' and an unmapped code measure 600, 700 and 500.
TestFace MacFace() {
  TestFace face;
  face.cmaps = {{1, 0, 6, {{'A', 1}, {'B', 2}}}};
  return face;
}

class TrueTypeFontFileTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
  }
  // Loads the font bytes as a font file into the next slot: 1 or 0.
  int Load(const std::string& font, std::int32_t encoding = kWinAnsi, std::int32_t embed = 0,
           const char* name = "Requested") {
    // Each call writes a new file (font0.ttf, font1.ttf and so on). Every load targets slot row 0,
    // replacing what the previous load left there.
    const std::string path = folder.Write("font" + std::to_string(files++) + ".ttf", font);
    return pdfw_load_truetype_font(ctx, Slot(), name, encoding, path.c_str(), embed);
  }
  WriterFontSlot& Slot() { return testing::FontSlotRow(ctx, 0); }

  TempFolder folder;
  int files = 0;
};

// 16.16 fixed-point degrees.
std::int32_t Fixed(double degrees) { return static_cast<std::int32_t>(degrees * 65536); }

// The font with the directory's length of a table changed.
std::string WithTableLength(std::string font, std::string_view tag, std::uint32_t length) {
  // numTables is big-endian at bytes 4-5. Directory rows of 16 bytes start at 12 and hold tag,
  // checksum, offset and length, so only the length at row + 12 is rewritten and the checksum is
  // left as it was.
  const std::size_t count =
      static_cast<unsigned char>(font[4]) << 8 | static_cast<unsigned char>(font[5]);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row = 12 + 16 * i;
    if (font.compare(row, 4, tag) != 0) continue;
    font.replace(row + 12, 4, BigEndianWriter().U32(length).Text());
  }
  return font;
}

TEST_F(TrueTypeFontFileTest, AFontFileFillsTheSlot) {
  TestFace face;
  face.fullName = "Test Sans Book";
  // -12.5 degrees is -819200 in 16.16.
  face.italicAngle = Fixed(-12.5);
  face.weightClass = 700;
  face.isFixedPitch = 1;
  const std::string font = BuildTestFace(face);
  ASSERT_EQ(Load(font, kWinAnsi), 1);
  const WriterFontSlot& slot = Slot();
  EXPECT_EQ(slot.kind, kFontKindTrueType);
  EXPECT_EQ(slot.name, "Test Sans Book");  // a file's own full name
  // The PostScript name becomes the /BaseFont, while the slot's name is the full name.
  EXPECT_EQ(slot.baseFont, "TestSans");
  EXPECT_EQ(slot.encoding, kWinAnsi);
  EXPECT_EQ(slot.encodingName, "AdobeStandardEncoding");
  // Fixed pitch, italic from the nonzero angle and force bold from weight 700 join the nonsymbolic
  // flag.
  EXPECT_EQ(slot.flags, kDescriptorFixedPitch | kDescriptorNonsymbolic | kDescriptorItalic |
                            kDescriptorForceBold);
  // Weight 700 gives 165, the same value the PFM tests expect.
  EXPECT_EQ(slot.stemV, 165);
  EXPECT_EQ(slot.stemH, 0);
  EXPECT_EQ(slot.italicAngle, -12.5f);
  EXPECT_EQ(slot.fixedPitch, 1);
  EXPECT_EQ(slot.bbox, (std::array<float, 4>{0, -200, 1000, 800}));
  EXPECT_EQ(slot.capHeight, 700);
  EXPECT_EQ(slot.xHeight, 500);
  EXPECT_EQ(slot.ascender, 800);
  EXPECT_EQ(slot.descender, -200);
  EXPECT_EQ(slot.underlinePosition, -100);
  EXPECT_EQ(slot.underlineThickness, 50);
  EXPECT_EQ(slot.charMetricCount, 256);
  EXPECT_TRUE(slot.charMetrics.empty());
  EXPECT_EQ(slot.widths['A'], 600);
  EXPECT_EQ(slot.widths['B'], 700);
  EXPECT_EQ(slot.widths['C'], 500);  // no glyph: glyph 0
  EXPECT_EQ(slot.widths[0], 500);
  // The program stays with the slot, as it was read.
  EXPECT_EQ(slot.fontData, testing::Bytes(font));
  EXPECT_EQ(slot.hostFont, nullptr);
}

// The requested encoding against the font's maps: every row of the rules.
TEST_F(TrueTypeFontFileTest, TheRequestedEncodingMeetsTheFontsMaps) {
  struct Case {
    const char* what;
    TestFace face;
    std::int32_t requested;
    std::optional<std::int32_t> encoding;  // nothing: refused
    bool symbolic;
    std::vector<int> reports;
    int widthOfA;  // by the encoding's code for "A"
  };
  // This face has the Unicode map plus a byte map sending 'A' to glyph 2, so widthOfA shows which
  // map was read: 700 through the byte map, 600 through the Unicode map.
  TestFace both = UnicodeFace();
  both.cmaps.push_back({1, 0, 6, {{'A', 2}}});
  // Report 11 marks a request replaced by what the maps allow, and the load goes on. Report 3
  // comes with a refusal.
  const Case cases[] = {
      {"own encoding, symbol map", SymbolFace(), kBuiltin, kBuiltin, true, {}, 600},
      {"own encoding, Unicode map", UnicodeFace(), kBuiltin, kWinAnsi, false, {11}, 600},
      {"own encoding, only a byte map", MacFace(), kBuiltin, kMacRoman, true, {11}, 600},
      {"winansi without a format 4 map", MacFace(), kWinAnsi, std::nullopt, false, {3}, 0},
      {"winansi, symbol map", SymbolFace(), kWinAnsi, kBuiltin, true, {11}, 600},
      {"winansi, Unicode map", UnicodeFace(), kWinAnsi, kWinAnsi, false, {}, 600},
      {"macroman without a byte map", UnicodeFace(), kMacRoman, std::nullopt, false, {3}, 0},
      {"macroman, byte map", both, kMacRoman, kMacRoman, false, {}, 700},
      {"another encoding without a format 4 map", MacFace(), kEbcdic, std::nullopt, false, {3}, 0},
      // Symbolic all the same: a symbol map's encoding name is FontSpecific.
      {"another encoding, symbol map", SymbolFace(), kEbcdic, kEbcdic, true, {}, 500},
      {"another encoding, Unicode map", UnicodeFace(), kEbcdic, kEbcdic, false, {}, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reports reports;
    const int loaded = Load(BuildTestFace(c.face), c.requested);
    EXPECT_EQ(reports.codes, c.reports);
    // A refused font leaves no program bytes in the slot.
    if (!c.encoding) {
      EXPECT_EQ(loaded, 0);
      EXPECT_TRUE(Slot().fontData.empty());
      continue;
    }
    ASSERT_EQ(loaded, 1);
    const WriterFontSlot& slot = Slot();
    EXPECT_EQ(slot.encoding, *c.encoding);
    EXPECT_EQ((slot.flags & kDescriptorSymbolic) != 0, c.symbolic);
    const int codeOfA = *c.encoding == kEbcdic ? 193 : 'A';
    EXPECT_EQ(slot.widths[codeOfA], c.widthOfA);
  }
}

TEST_F(TrueTypeFontFileTest, WhichCharacterMapIsRead) {
  struct Case {
    const char* what;
    std::vector<CmapSubtable> cmaps;
    int loaded;
    std::vector<int> reports;
    int widthOfA;
  };
  // Report 2 with no load comes when both (3,0) and (3,1) appear, when the only Windows map is not
  // format 4, or when there is no Windows map. A (0,3) or (3,10) map is passed over when a (3,1)
  // map is present, which widthOfA 600 (glyph 1) confirms.
  const Case cases[] = {
      {"(3,0) and (3,1) both", {{3, 0, 4, {{0xF041, 2}}}, {3, 1, 4, {{'A', 1}}}}, 0, {2}, 0},
      {"(3,1) with (3,10): the (3,1) map",
       {{3, 1, 4, {{'A', 1}}}, {3, 10, 12, {{'A', 2}}}},
       1,
       {},
       600},
      {"the Unicode platform is passed over",
       {{0, 3, 4, {{'A', 2}}}, {3, 1, 4, {{'A', 1}}}},
       1,
       {},
       600},
      {"a Windows map in another format", {{3, 1, 12, {{'A', 1}}}}, 0, {2}, 0},
      {"no map the reader takes", {{0, 3, 4, {{'A', 1}}}}, 0, {2}, 0},
      {"a glyph index array", {{3, 1, 4, {{'A', 2}, {'C', 1}}, true}}, 1, {}, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFace face;
    face.cmaps = c.cmaps;
    Reports reports;
    EXPECT_EQ(Load(BuildTestFace(face)), c.loaded);
    EXPECT_EQ(reports.codes, c.reports);
    if (c.loaded == 1) {
      EXPECT_EQ(Slot().widths['A'], c.widthOfA);
    }
  }
}

// A format 6 map holds 16-bit glyphs; the byte map keeps their low byte.
TEST_F(TrueTypeFontFileTest, AFormat6GlyphKeepsItsLowByte) {
  TestFace face;
  // There are 0x124 glyphs, so glyph 0x123 exists. Reading only its low byte, 0x23, gives 777
  // rather than 888.
  face.advances.assign(0x124, 500);
  face.advances[0x23] = 777;
  face.advances[0x123] = 888;
  face.cmaps = {{1, 0, 6, {{'A', 0x0123}}}};
  ASSERT_EQ(Load(BuildTestFace(face), kMacRoman), 1);
  EXPECT_EQ(Slot().widths['A'], 777);
}

TEST_F(TrueTypeFontFileTest, MetricsScaleAndRoundHalfAwayFromZero) {
  TestFace face;
  face.unitsPerEm = 2048;
  // At 2048 units, -1000 → -488.28 → -488, -2048 → -1000, 1024 → 500, and 3000 → 1464.84 → 1465,
  // so the bbox rounds to the nearest unit.
  face.bbox = {-1000, -2048, 1024, 3000};
  // 2047 × 1000 / 2048 = 999.51, yet the width becomes 999, while glyph 2's 4096 gives 2000.
  face.advances = {1024, 2047, 4096};
  ASSERT_EQ(Load(BuildTestFace(face)), 1);
  EXPECT_EQ(Slot().bbox, (std::array<float, 4>{-488, -1000, 500, 1465}));
  EXPECT_EQ(Slot().widths['A'], 999);  // advances are truncated
  EXPECT_EQ(Slot().widths['B'], 2000);
  TestFace halves;
  halves.unitsPerEm = 2000;
  // At 2000 units, 25 scales to 12.5 and 1 scales to 0.5, exact halves that become 13, -13 and 1.
  halves.typoAscender = 25;
  halves.typoDescender = -25;
  halves.capHeight = 1;
  ASSERT_EQ(Load(BuildTestFace(halves)), 1);
  EXPECT_EQ(Slot().ascender, 13);
  EXPECT_EQ(Slot().descender, -13);
  EXPECT_EQ(Slot().capHeight, 1);  // 0.5 rounds away from zero
}

TEST_F(TrueTypeFontFileTest, OlderOs2TablesGiveTheDefaultCapHeight) {
  // With OS/2 versions 0 and 1 the slot gets a cap height of 666 and an x height of 0.
  for (const int version : {0, 1}) {
    SCOPED_TRACE(version);
    TestFace face;
    face.os2Version = version;
    ASSERT_EQ(Load(BuildTestFace(face)), 1);
    EXPECT_EQ(Slot().capHeight, 666);
    EXPECT_EQ(Slot().xHeight, 0);
  }
}

// A code without a glyph takes glyph 0's advance; a glyph past the long
// metrics takes the last advance.
TEST_F(TrueTypeFontFileTest, GlyphsPastTheLongMetricsTakeTheLastAdvance) {
  TestFace face;
  face.advances = {400, 600, 900};
  // There are three glyphs but only two long metrics. Glyph 2 ('B') takes glyph 1's 600, and the
  // unmapped 'Z' takes glyph 0's 400.
  face.numberOfHMetrics = 2;
  ASSERT_EQ(Load(BuildTestFace(face)), 1);
  EXPECT_EQ(Slot().widths['A'], 600);
  EXPECT_EQ(Slot().widths['B'], 600);
  EXPECT_EQ(Slot().widths['Z'], 400);
}

TEST_F(TrueTypeFontFileTest, EmbeddingAndTheLicence) {
  struct Case {
    std::uint16_t fsType;
    std::int32_t embed;
    int loaded;
  };
  // Each case is {fsType, embed, loaded}. Only fsType 2 with embedding asked is refused, with
  // report 3; fsType 2 without embedding, and 0x0102, 4 and 8 with embedding, load with no report.
  const Case cases[] = {{2, 1, 0}, {2, 0, 1}, {0x0102, 1, 1}, {4, 1, 1}, {8, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fsType);
    TestFace face;
    face.fsType = c.fsType;
    Reports reports;
    EXPECT_EQ(Load(BuildTestFace(face), kWinAnsi, c.embed), c.loaded);
    EXPECT_EQ(reports.codes, c.loaded == 1 ? std::vector<int>{} : std::vector<int>{3});
  }
}

// "OTTO" with CFF outlines: kind 1, the CFF table's range, no glyf or loca,
// and a maxp of version 0.5, six bytes long.
TEST_F(TrueTypeFontFileTest, AnOpenTypeCffFontIsKindOne) {
  TestFace face;
  face.cff = true;
  const SfntTables tables = TestFaceTables(face);
  // A CFF face's maxp is version 0.5, six bytes long.
  ASSERT_EQ(testing::FindTable(tables, "maxp")->size(), 6u);
  const std::string font = BuildSfnt(tables);
  ASSERT_EQ(font.substr(0, 4), "OTTO");
  ASSERT_EQ(Load(font), 1);
  const WriterFontSlot& slot = Slot();
  EXPECT_EQ(slot.kind, kFontKindOpenTypeCff);
  const std::string& cff = *testing::FindTable(tables, "CFF ");
  // cffOffset and cffLength locate the CFF table inside the file's bytes.
  ASSERT_EQ(slot.cffLength, static_cast<std::int32_t>(cff.size()));
  EXPECT_EQ(font.substr(static_cast<std::size_t>(slot.cffOffset), cff.size()), cff);
  EXPECT_EQ(slot.widths['B'], 700);
}

// Name records: per ID the first Macintosh one, or Windows one in US English.
TEST_F(TrueTypeFontFileTest, NamesComeFromMacintoshOrUsEnglishRecords) {
  struct Record {
    std::uint16_t platform, language, id;
    std::string text;
  };
  // This builds a format 0 name table: a header of format, count and string offset 6 + 12 × count,
  // then 12-byte records. Windows strings become UTF-16BE by putting a zero byte before each ASCII
  // character and use encoding 1, while Macintosh strings stay single bytes with encoding 0.
  const auto nameTable = [](const std::vector<Record>& records) {
    BigEndianWriter name;
    const auto count = static_cast<std::uint32_t>(records.size());
    name.U16(0).U16(count).U16(6 + 12 * count);
    std::uint32_t offset = 0;
    std::string strings;
    for (const Record& r : records) {
      std::string bytes = r.text;
      if (r.platform == 3) {
        bytes.clear();
        for (const char c : r.text) bytes += std::string(1, '\0') + c;
      }
      name.U16(r.platform).U16(r.platform == 3 ? 1 : 0).U16(r.language).U16(r.id);
      name.U16(static_cast<std::uint32_t>(bytes.size())).U16(offset);
      offset += static_cast<std::uint32_t>(bytes.size());
      strings += bytes;
    }
    return name.Text() + strings;
  };
  SfntTables tables = TestFaceTables(TestFace{});
  // For ID 4, the German Windows record is passed over and the Macintosh record wins even though a
  // US record follows. For ID 6, the empty US record and the British record are passed over in
  // favour of "WindowsPS".
  testing::SetTable(tables, "name",
                    nameTable({{3, 0x0407, 4, "Deutscher Name"},
                               {1, 0, 4, "Mac Full"},
                               {3, 0x0409, 4, "Windows Full"},
                               {3, 0x0409, 6, ""},
                               {3, 0x0809, 6, "BritishPS"},
                               {3, 0x0409, 6, "WindowsPS"}}));
  ASSERT_EQ(Load(BuildSfnt(tables)), 1);
  EXPECT_EQ(Slot().name, "Mac Full");
  EXPECT_EQ(Slot().baseFont, "WindowsPS");
  // Without a PostScript name the full name is the /BaseFont.
  testing::SetTable(tables, "name", nameTable({{3, 0x0409, 4, "Only Full"}}));
  ASSERT_EQ(Load(BuildSfnt(tables)), 1);
  EXPECT_EQ(Slot().baseFont, "Only Full");
}

// An encoding of glyph names gets its Unicode values the first time a
// TrueType font asks for them; the widths follow them.
TEST_F(TrueTypeFontFileTest, AGlyphNameEncodingGetsItsUnicodeValues) {
  // Code 65 is named B, code 66 is named A and code 128 is named Euro, so A and B swap against
  // their usual codes.
  const std::string file = folder.Write("names.enc", "B 65\nA 66\nEuro 128\n");
  const std::int32_t index = pdfw_load_encoding_file(ctx, file.c_str(), "names");
  ASSERT_GE(index, 3);
  // The encoding's Unicode values stay empty until a TrueType load needs them.
  EXPECT_TRUE(pdfw_encoding_at(ctx, index)->unicode.empty());
  ASSERT_EQ(Load(BuildTestFace(TestFace{}), index), 1);
  const WriterEncoding* encoding = pdfw_encoding_at(ctx, index);
  ASSERT_EQ(encoding->unicode.size(), 256u);
  EXPECT_EQ(encoding->unicode[65], 'B');
  EXPECT_EQ(encoding->unicode[128], 0x20AC);
  // A code the file leaves out maps to 0.
  EXPECT_EQ(encoding->unicode[67], 0);
  EXPECT_EQ(Slot().encoding, index);
  // Code 65 now means B, glyph 2, so 700; code 66 means A, so 600.
  EXPECT_EQ(Slot().widths[65], 700);
  EXPECT_EQ(Slot().widths[66], 600);
}

// Fonts the reader refuses, with the report each gets (none for the ones it
// silently passes over).
TEST_F(TrueTypeFontFileTest, DamagedFontsAreRefused) {
  const auto damaged = [](const std::function<void(SfntTables&)>& damage,
                          const TestFace& face = TestFace{}) {
    SfntTables tables = TestFaceTables(face);
    damage(tables);
    return BuildSfnt(tables);
  };
  // A format 4 map with its fields written out, for the damage the builder
  // cannot make: length, segments and end codes given.
  const auto format4 = [](std::uint16_t length, std::vector<std::uint16_t> ends,
                          std::vector<std::uint16_t> rangeOffsets) {
    // This writes one (3,1) subtable at offset 12. It has a format 4 header with the given length,
    // segCountX2 and zero search fields, then the end codes, a reserved zero, start codes ('A', or
    // 0xFFFF for a final segment), zero deltas, the range offsets, and 64 zero bytes of room.
    BigEndianWriter cmap;
    cmap.U16(0).U16(1).U16(3).U16(1).U32(12);
    const auto segments = static_cast<std::uint32_t>(ends.size());
    cmap.U16(4).U16(length).U16(0).U16(2 * segments).U16(2).U16(0).U16(0);
    for (const std::uint16_t end : ends) cmap.U16(end);
    cmap.U16(0);
    for (const std::uint16_t end : ends) cmap.U16(end == 0xFFFF ? 0xFFFF : 'A');
    for (std::uint32_t i = 0; i < segments; ++i) cmap.U16(0);
    for (const std::uint16_t offset : rangeOffsets) cmap.U16(offset);
    // Two segments need 16 + 8 × 2 = 32 bytes, so length 20 leaves (20 - 32) / 2 = -6 glyph index
    // entries, and length 34 leaves one entry, which range offset 40 points beyond. Length 16
    // holds no segment, and length 24 holds one segment ending at 'A' rather than 0xFFFF.
    cmap.Zeros(64);
    return cmap.Text();
  };
  const auto noTable = [&](const char* tag) {
    return damaged([tag](SfntTables& t) { testing::RemoveTable(t, tag); });
  };
  const auto withTable = [&](const char* tag, std::string data) {
    return damaged([tag, data](SfntTables& t) { testing::SetTable(t, tag, data); });
  };
  TestFace unitsZero;
  unitsZero.unitsPerEm = 0;
  struct Case {
    const char* what;
    std::string font;
    std::vector<int> reports;
  };
  const std::string good = BuildTestFace(TestFace{});
  BigEndianWriter hugeDirectory;
  // numTables 0xFFFF asks for a directory of 12 + 16 × 65535 bytes in a 12-byte file.
  hugeDirectory.U32(0x00010000).U16(0xFFFF).U16(0).U16(0).U16(0);
  BigEndianWriter nameFormat1;
  // This is a name table in format 1 with no records.
  nameFormat1.U16(1).U16(0).U16(6);
  BigEndianWriter oddName;
  // This holds one Windows full-name record of length 3, which is odd for UTF-16.
  oddName.U16(0).U16(1).U16(18).U16(3).U16(1).U16(0x409).U16(4).U16(3).U16(0).Bytes("abc");
  BigEndianWriter pastEnd;
  // This holds one record whose string offset, 0xFFF0, lies past the table.
  pastEnd.U16(0).U16(1).U16(18).U16(3).U16(1).U16(0x409).U16(4).U16(2).U16(0xFFF0).Bytes("ab");
  BigEndianWriter format6;
  // This is one (1,0) format 6 map with first code 250 and 7 entries, so it reaches code 256,
  // followed by 14 bytes for the seven glyph IDs.
  format6.U16(0).U16(1).U16(1).U16(0).U32(12).U16(6).U16(20).U16(0).U16(250).U16(7);
  format6.Zeros(14);
  // A missing cmap, head or hhea, and a collection, are refused with no report; every other case
  // reports 2.
  const Case cases[] = {
      {"no cmap", noTable("cmap"), {}},
      {"no head", noTable("head"), {}},
      {"no hhea", noTable("hhea"), {}},
      {"no maxp", noTable("maxp"), {2}},
      {"no hmtx", noTable("hmtx"), {2}},
      {"no name", noTable("name"), {2}},
      {"no post", noTable("post"), {2}},
      {"no OS/2", noTable("OS/2"), {2}},
      {"no loca", noTable("loca"), {2}},
      {"no glyf", noTable("glyf"), {2}},
      {"unitsPerEm 0", BuildTestFace(unitsZero), {2}},
      {"a collection", testing::BuildCollection({TestFaceTables(TestFace{})}), {}},
      {"not a font at all", std::string(64, 'x'), {2}},
      {"cut after the directory", good.substr(0, 200), {2}},
      {"a directory past the end", hugeDirectory.Text(), {2}},
      {"numberOfHMetrics 0",
       damaged([](SfntTables& t) {
         std::string hhea = *testing::FindTable(t, "hhea");
         // Bytes 34-35 of hhea hold numberOfHMetrics.
         hhea[34] = hhea[35] = 0;
         testing::SetTable(t, "hhea", hhea);
       }),
       {2}},
      {"numberOfHMetrics above numGlyphs",
       damaged([](SfntTables& t) {
         std::string hhea = *testing::FindTable(t, "hhea");
         // A low byte of 9 makes numberOfHMetrics exceed the face's glyph count.
         hhea[35] = 9;
         testing::SetTable(t, "hhea", hhea);
       }),
       {2}},
      {"more metrics than the data holds",
       damaged([](SfntTables& t) {
         std::string maxp = *testing::FindTable(t, "maxp");
         // Setting the high byte of numGlyphs to 0xFF asks for far more metric entries than hmtx
         // holds.
         maxp[4] = '\xFF';
         testing::SetTable(t, "maxp", maxp);
       }),
       {2}},
      {"a name table in format 1", withTable("name", nameFormat1.Text()), {2}},
      {"a Windows name of odd length", withTable("name", oddName.Text()), {2}},
      {"a name past the end of the data", withTable("name", pastEnd.Text()), {2}},
      {"no full name", withTable("name", BigEndianWriter().U16(0).U16(0).U16(6).Text()), {2}},
      {"a format 4 map without segments", withTable("cmap", format4(16, {}, {})), {2}},
      {"a format 4 map not ending at 0xFFFF", withTable("cmap", format4(24, {'A'}, {0})), {2}},
      {"a negative glyph index count", withTable("cmap", format4(20, {'A', 0xFFFF}, {0, 0})), {2}},
      {"a glyph index array entry out of range",
       withTable("cmap", format4(34, {'A', 0xFFFF}, {40, 0})),
       {2}},
      {"a format 6 map past code 255", withTable("cmap", format6.Text()), {2}},
      {"a CFF table past the end",
       WithTableLength(withTable("CFF ", "cccc"), "CFF ", 0x7FFFFFF0),
       {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reports reports;
    EXPECT_EQ(Load(c.font), 0);
    EXPECT_EQ(reports.codes, c.reports);
    // No refused font leaves program bytes in the slot.
    EXPECT_TRUE(Slot().fontData.empty());
  }
}

TEST_F(TrueTypeFontFileTest, FilesThatCannotBeRead) {
  Reports reports;
  WriterFontSlot& slot = Slot();
  // The missing, empty and oversized files each give report 2, three reports in all, whereas a
  // missing PFM file gives none.
  EXPECT_EQ(pdfw_load_truetype_font(ctx, slot, "X", 0, (folder / "missing.ttf").c_str(), 0), 0);
  EXPECT_EQ(pdfw_load_truetype_font(ctx, slot, "X", 0, folder.Write("empty.ttf", "").c_str(), 0),
            0);
  // A file over the limit is refused before anything is read or allocated:
  // a sparse file costs no disk.
  const std::string large = folder.Write("large.ttf", BuildTestFace(TestFace{}));
  // A file of exactly kFontFileMax loads, while one byte more fails.
  std::filesystem::resize_file(large, kFontFileMax);
  EXPECT_EQ(pdfw_load_truetype_font(ctx, slot, "X", 0, large.c_str(), 0), 1);
  std::filesystem::resize_file(large, kFontFileMax + 1);
  EXPECT_EQ(pdfw_load_truetype_font(ctx, slot, "X", 0, large.c_str(), 0), 0);
  EXPECT_TRUE(slot.fontData.empty());
  EXPECT_EQ(reports.codes, (std::vector<int>{2, 2, 2}));
}

// An installed face is read whole through the platform; it keeps the name
// it was asked for. Faces are found by the tests' own configuration.
TEST_F(TrueTypeFontFileTest, AnInstalledFaceIsReadWhole) {
  WriterFontSlot& slot = Slot();
  // A null path looks the face up by name among installed fonts. The slot keeps the requested
  // name, and the file is kept byte for byte.
  ASSERT_EQ(pdfw_load_truetype_font(ctx, slot, "dejavu sans", kWinAnsi, nullptr, 0), 1);
  EXPECT_EQ(slot.name, "dejavu sans");
  EXPECT_EQ(slot.baseFont, "DejaVuSans");
  EXPECT_EQ(slot.fontData.size(), std::filesystem::file_size(testing::kDejaVuSans));
  // A face of a collection comes as a font of its own.
  ASSERT_EQ(pdfw_load_truetype_font(ctx, slot, "WenQuanYi Micro Hei", kWinAnsi, nullptr, 0), 1);
  // A single font's first byte is zero, while a collection file begins with its tag, so the face
  // has been taken out of its collection.
  EXPECT_EQ(slot.fontData[0], 0);
  Reports reports;
  // An unknown face fails with no report.
  EXPECT_EQ(pdfw_load_truetype_font(ctx, slot, "No Such Face", kWinAnsi, nullptr, 0), 0);
  EXPECT_TRUE(reports.codes.empty());
  // No limit on the length of a face name.
  EXPECT_EQ(pdfw_load_truetype_font(ctx, slot, "A Family Name Longer Than Thirty-One Characters",
                                    kWinAnsi, nullptr, 0),
            1);
}

// The widths of every winansi code of DejaVu Sans, read from its file, are
// FreeType's advances in thousandths of the em.
TEST_F(TrueTypeFontFileTest, DejaVuSansWidthsEqualFreeTypes) {
  WriterFontSlot& slot = Slot();
  // With a path given, the slot takes the file's full name rather than the requested one.
  ASSERT_EQ(pdfw_load_truetype_font(ctx, slot, "DejaVuSans", kWinAnsi, testing::kDejaVuSans, 1), 1);
  EXPECT_EQ(slot.name, "DejaVu Sans");
  const testing::FreeTypeFace face(testing::kDejaVuSans);
  ASSERT_TRUE(face.Ok());
  const WriterEncoding& winansi = *BuiltinWriterEncoding(0);
  for (int code = 0; code < 256; ++code) {
    const long advance = face.Advance(face.GlyphOf(winansi.unicode[code]));
    // Integer division truncates here, matching the truncated advances in
    // MetricsScaleAndRoundHalfAwayFromZero.
    EXPECT_EQ(slot.widths[code], advance * 1000 / face.UnitsPerEm()) << code;
  }
}

}  // namespace
}  // namespace tv
