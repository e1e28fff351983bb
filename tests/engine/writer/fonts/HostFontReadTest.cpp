// Installed fonts read into slots: faces made field by field, hostile tables,
// and the installed DejaVu Sans, IPAGothic and WenQuanYi faces measured
// against FreeType.
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/HostFontData.h"
#include "engine/writer/fonts/WriterEncoding.h"
#include "platform/HostFonts.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/engine/writer/fonts/HostFontTestSupport.h"
#include "tests/support/FreeTypeYardstick.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TestFontConfig.h"

namespace tv {
namespace {

using testing::BigEndianWriter;
using testing::BuildSfnt;
using testing::BuildTestFace;
using testing::LoadFaceBytes;
using testing::SfntTables;
using testing::TestFace;
using testing::TestFaceTables;
using testing::WriterFixture;

// Fixture for reading faces into the writer's font table. Each test starts from the base fixture's
// setup and then an in-memory document, so faces load into an empty table. In that table the first
// handle is 0 and each new face takes the next one.
class HostFontReadTest : public WriterFixture {
 protected:
  // The base fixture's setup has to run before OpenInMemory, which uses the context it prepares.
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
  }
  // The handle is used directly as an index into slots with no bounds check, so callers assert
  // that the handle is not -1 before calling this.
  const WriterFontSlot& Slot(std::int32_t handle) {
    return pdfw_font_table(ctx).slots[static_cast<std::size_t>(handle)];
  }
  // Dereferences hostFont without a check; use it only on slots that a host face filled (the first
  // test asserts it is non-null).
  const HostFontData& Data(std::int32_t handle) { return *Slot(handle).hostFont; }
};

// 16.16 fixed-point degrees.
std::int32_t Fixed(double degrees) { return static_cast<std::int32_t>(degrees * 65536); }

TEST_F(HostFontReadTest, AUnicodeFaceFillsTheSlot) {
  const std::int32_t handle = LoadFaceBytes(ctx, BuildTestFace(TestFace{}));
  // The first load into an empty table gets handle 0.
  ASSERT_EQ(handle, 0);
  const WriterFontSlot& slot = Slot(handle);
  EXPECT_EQ(slot.kind, kFontKindTrueType);
  EXPECT_EQ(slot.name, "Test Sans");
  EXPECT_EQ(slot.baseFont, "TestSans");
  EXPECT_EQ(slot.encoding, 0);
  EXPECT_EQ(slot.encodingName, "AdobeStandardEncoding");
  EXPECT_EQ(slot.flags, kDescriptorNonsymbolic);
  EXPECT_EQ(slot.charset, 0);
  EXPECT_EQ(slot.stemV, 87);  // weight 400
  EXPECT_EQ(slot.bbox, (std::array<float, 4>{0, -200, 1000, 800}));
  EXPECT_EQ(slot.capHeight, 700);
  EXPECT_EQ(slot.xHeight, 500);
  EXPECT_EQ(slot.ascender, 800);
  EXPECT_EQ(slot.descender, -200);
  EXPECT_EQ(slot.underlinePosition, -100);
  EXPECT_EQ(slot.underlineThickness, 50);
  EXPECT_TRUE(slot.fontData.empty());  // without embedding only the signature is read
  EXPECT_EQ(slot.widths['A'], 600);
  EXPECT_EQ(slot.widths['B'], 700);
  EXPECT_EQ(slot.widths['C'], 500);  // no glyph: the width of glyph 0
  ASSERT_NE(slot.hostFont, nullptr);
  EXPECT_EQ(Data(handle).face, "Test Sans");
  EXPECT_TRUE(Data(handle).source.bytes != nullptr);
  // The sfnt header fields follow from 10 tables. The largest power of two at most 10 is 8, so
  // searchRange is 8*16 = 128, entrySelector is log2(8) = 3, and rangeShift is 10*16 - 128 = 32.
  EXPECT_EQ(Data(handle).numTables, 10);
  EXPECT_EQ(Data(handle).searchRange, 128);
  EXPECT_EQ(Data(handle).entrySelector, 3);
  EXPECT_EQ(Data(handle).rangeShift, 32);
  // HostFindTable returns an index of at least 0 for a table that is present and -1 for one that
  // is absent.
  EXPECT_GE(HostFindTable(Data(handle), platform::SfntTag("glyf")), 0);
  EXPECT_EQ(HostFindTable(Data(handle), platform::SfntTag("fpgm")), -1);
  // Four loca offsets bound three glyphs, each 34 bytes long.
  EXPECT_EQ(Data(handle).loca, (std::vector<std::uint32_t>{0, 34, 68, 102}));
  EXPECT_TRUE(Data(handle).fpgm.empty());
}

// Faces that differ from the default in one way, and what the slot shows of it.
TEST_F(HostFontReadTest, FacesMadeFieldByField) {
  // Each case names one difference from the default TestFace, applies it to the face before the
  // build, and checks the resulting slot.
  struct Case {
    const char* what;
    std::function<void(TestFace&)> make;
    std::function<void(const WriterFontSlot&)> check;
  };
  const Case cases[] = {
      {"(3,0) at 0xF020: symbolic, code c measures 0xF000 + c",
       [](TestFace& f) {
         // The (3,0) map puts glyphs at 0xF041 and 0xF042. With firstCharIndex 0xF020, code 0x41
         // looks up 0xF041, gets glyph 1 and measures 600. Code 0x20 looks up 0xF020, which has no
         // glyph, so it falls to glyph 0 and measures 500.
         f.cmaps = {{3, 0, 4, {{0xF041, 1}, {0xF042, 2}}}};
         f.firstCharIndex = 0xF020;
       },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.encoding, kFontEncodingBuiltin);
         EXPECT_EQ(s.encodingName, "FontSpecific");
         EXPECT_EQ(s.flags, kDescriptorSymbolic);
         EXPECT_EQ(s.widths[0x41], 600);
         EXPECT_EQ(s.widths[0x42], 700);
         EXPECT_EQ(s.widths[0x20], 500);
       }},
      {"(3,0) before (3,1): the first record wins",
       [](TestFace& f) {
         // Had the (3,1) record been taken, 'A' would map to glyph 2 and measure 700; 600 shows
         // glyph 1 from the (3,0) record.
         f.cmaps = {{3, 0, 4, {{0xF041, 1}}}, {3, 1, 4, {{'A', 2}}}};
         f.firstCharIndex = 0xF020;
       },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.encoding, kFontEncodingBuiltin);
         EXPECT_EQ(s.widths['A'], 600);
       }},
      {"a Macintosh map before the Windows one is passed over",
       [](TestFace& f) {
         // The Macintosh map sends 'A' to glyph 2 (700); the expected 600 is glyph 1 from the
         // Windows map after it.
         f.cmaps = {{1, 0, 6, {{'A', 2}}}, {3, 1, 4, {{'A', 1}}}};
       },
       [](const WriterFontSlot& s) { EXPECT_EQ(s.widths['A'], 600); }},
      {"glyphs from the glyph index array, with a hole",
       [](TestFace& f) {
         f.advances = {500, 600, 700, 800};
         // The trailing true makes the builder route the codes through the glyph index array. 'C'
         // is absent, so it gets glyph 0 (500), while 'D' gets glyph 3 (800).
         f.cmaps = {{3, 1, 4, {{'A', 1}, {'B', 2}, {'D', 3}}, true}};
       },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.widths['A'], 600);
         EXPECT_EQ(s.widths['B'], 700);
         EXPECT_EQ(s.widths['C'], 500);
         EXPECT_EQ(s.widths['D'], 800);
       }},
      {"OS/2 version 0: no cap height (666) and no x-height", [](TestFace& f) { f.os2Version = 0; },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.capHeight, 666);
         EXPECT_EQ(s.xHeight, 0);
         EXPECT_EQ(s.ascender, 800);
       }},
      {"OS/2 version 1 likewise", [](TestFace& f) { f.os2Version = 1; },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.capHeight, 666);
         EXPECT_EQ(s.xHeight, 0);
       }},
      {"OS/2 version 2: its heights",
       [](TestFace& f) {
         f.os2Version = 2;
         f.capHeight = 650;
         f.xHeight = 480;
       },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.capHeight, 650);
         EXPECT_EQ(s.xHeight, 480);
       }},
      {"one long metric: every code as wide", [](TestFace& f) { f.numberOfHMetrics = 1; },
       [](const WriterFontSlot& s) {
         // With one long metric, every glyph after glyph 0 reuses its advance of 500.
         EXPECT_EQ(s.widths['A'], 500);
         EXPECT_EQ(s.widths['B'], 500);
       }},
      {"2048 units: advances truncated, metrics rounded",
       [](TestFace& f) {
         // Traced at 1000/2048. Advance 1229 gives 600.1, truncated to 600, and advance 1 gives
         // 0.49, truncated to 0. For the bbox, -1000 gives -488.3 and becomes -488, -1025 gives
         // -500.5 and becomes -500, 1023 gives 499.5 and rounds up to 500, and 1024 gives exactly
         // 500.
         f.unitsPerEm = 2048;
         f.advances = {1000, 1229, 1};
         f.bbox = {-1000, -1025, 1023, 1024};
       },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.widths['A'], 600);  // 600.1
         EXPECT_EQ(s.widths['B'], 0);    // 0.49
         EXPECT_EQ(s.bbox, (std::array<float, 4>{-488, -500, 500, 500}));
       }},
      {"halves away from zero",
       [](TestFace& f) {
         // At 2000 units, -1 gives -0.5 and becomes -1, and 3 gives 1.5 and becomes 2. The
         // underline at -5 gives -2.5 and becomes -3, so halves move away from zero on both sides.
         f.unitsPerEm = 2000;
         f.bbox = {-1, -3, 1, 3};
         f.underlinePosition = -5;
       },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.bbox, (std::array<float, 4>{-1, -2, 1, 2}));
         EXPECT_EQ(s.underlinePosition, -3);
       }},
      {"-0.4 is 0",
       [](TestFace& f) {
         // At 2500 units, ±1 gives ±0.4, and both round to 0.
         f.unitsPerEm = 2500;
         f.bbox = {-1, -1, 1, 1};
       },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.bbox, (std::array<float, 4>{0, 0, 0, 0}));
       }},
      {"italic, bold and fixed pitch",
       [](TestFace& f) {
         // Fixed stores -12.5 degrees as -819200 in 16.16 form; the slot reads it back as -12.5.
         f.italicAngle = Fixed(-12.5);
         f.weightClass = 700;
         f.isFixedPitch = 1;
       },
       [](const WriterFontSlot& s) {
         EXPECT_FLOAT_EQ(s.italicAngle, -12.5f);
         EXPECT_EQ(s.stemV, 165);
         EXPECT_EQ(s.fixedPitch, 1);
         EXPECT_EQ(s.flags, kDescriptorFixedPitch | kDescriptorNonsymbolic | kDescriptorItalic |
                                kDescriptorForceBold);
       }},
      {"Japanese code page", [](TestFace& f) { f.codePageRange1 = 1u | 1u << 17; },
       [](const WriterFontSlot& s) { EXPECT_EQ(s.charset, 128); }},
      {"traditional Chinese code page", [](TestFace& f) { f.codePageRange1 = 1u << 20; },
       [](const WriterFontSlot& s) { EXPECT_EQ(s.charset, 136); }},
      {"symbol code page", [](TestFace& f) { f.codePageRange1 = 1u << 31; },
       [](const WriterFontSlot& s) { EXPECT_EQ(s.charset, 2); }},
      {"no PostScript name: the full name", [](TestFace& f) { f.postScriptName.clear(); },
       [](const WriterFontSlot& s) { EXPECT_EQ(s.baseFont, "Test Sans"); }},
  };
  // Each case starts from a fresh default face and loads into the same table, so handles grow
  // across cases. A failed load stops the whole test through ASSERT_GE.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFace face;
    c.make(face);
    const std::int32_t handle = LoadFaceBytes(ctx, BuildTestFace(face));
    ASSERT_GE(handle, 0);
    c.check(Slot(handle));
  }
}

// A face written with short loca offsets, which store half the byte offset.
TEST_F(HostFontReadTest, ShortLocaOffsetsAreDoubled) {
  TestFace face;
  face.shortLoca = true;
  const std::int32_t handle = LoadFaceBytes(ctx, BuildTestFace(face));
  ASSERT_GE(handle, 0);
  // The short form stores 0, 17, 34, 51; doubled, these give the same byte offsets as the long
  // form.
  EXPECT_EQ(Data(handle).loca, (std::vector<std::uint32_t>{0, 34, 68, 102}));
  EXPECT_EQ(Data(handle).head->indexToLocFormat, 1);
}

// The tables every metric needs; a face without one divided by zero or read
// arrays that are not there. FreeType opens all but three of these faces (no
// hhea, no hmtx, unitsPerEm 0): the reader's own checks refuse them.
TEST_F(HostFontReadTest, FacesWithoutWhatTheMetricsNeedAreRefused) {
  // make edits the face before it is built; damage edits the built tables before they are packed
  // into an sfnt.
  struct Case {
    const char* what;
    std::function<void(TestFace&)> make;
    std::function<void(SfntTables&)> damage;
  };
  // No-op steps, for cases that need only a face edit or only table damage.
  const auto none = [](SfntTables&) {};
  const auto keep = [](TestFace&) {};
  const Case cases[] = {
      {"format 12 only",
       [](TestFace& f) {
         // A face whose only map is a (3,10) format 12 map is refused.
         f.cmaps = {{3, 10, 12, {{'A', 1}}}};
       },
       none},
      {"no Windows map",
       [](TestFace& f) {
         // A face with only a Macintosh (1,0) map is refused.
         f.cmaps = {{1, 0, 6, {{'A', 1}}}};
       },
       none},
      {"no OS/2", [](TestFace& f) { f.os2Version = -1; }, none},
      {"unitsPerEm 0", keep,
       [](SfntTables& t) {
         // Bytes 18 and 19 of head hold unitsPerEm; they are replaced with two zero bytes.
         testing::SetTable(t, "head",
                           FindTable(t, "head")->substr(0, 18) + std::string(2, '\0') +
                               FindTable(t, "head")->substr(20));
       }},
      {"numberOfHMetrics 0", keep,
       [](SfntTables& t) {
         // numberOfHMetrics is the last field of hhea, at offset 34; the table is cut there and
         // two zero bytes are appended.
         testing::SetTable(t, "hhea", FindTable(t, "hhea")->substr(0, 34) + std::string(2, '\0'));
       }},
      {"no hmtx", keep, [](SfntTables& t) { testing::RemoveTable(t, "hmtx"); }},
      {"hmtx shorter than its long metrics", keep,
       [](SfntTables& t) { testing::SetTable(t, "hmtx", FindTable(t, "hmtx")->substr(0, 10)); }},
      {"no post", keep, [](SfntTables& t) { testing::RemoveTable(t, "post"); }},
      {"post cut short", keep,
       [](SfntTables& t) { testing::SetTable(t, "post", FindTable(t, "post")->substr(0, 20)); }},
      {"OS/2 cut short", keep,
       [](SfntTables& t) { testing::SetTable(t, "OS/2", FindTable(t, "OS/2")->substr(0, 60)); }},
      {"no hhea", keep, [](SfntTables& t) { testing::RemoveTable(t, "hhea"); }},
      {"not a TrueType or OpenType signature", keep, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFace face;
    c.make(face);
    SfntTables tables = TestFaceTables(face);
    c.damage(tables);
    // Only the case whose description starts with "not a" is packed with the version tag "true";
    // every other case passes 0.
    const std::uint32_t version =
        std::string_view(c.what).starts_with("not a") ? platform::SfntTag("true") : 0;
    const std::string font = BuildSfnt(tables, version);
    // A refused face returns -1 and takes no slot, so the count stays 0 through every case.
    EXPECT_EQ(LoadFaceBytes(ctx, font), -1);
    EXPECT_EQ(pdfw_font_table(ctx).count, 0);
  }
}

// Lying counts and offsets inside the character map: the face is refused or
// a code gets glyph 0; nothing is read outside the table.
TEST_F(HostFontReadTest, HostileCharacterMaps) {
  // Builds a cmap with version 0 and `records` encoding records, all (3,1), that point at one
  // subtable. The subtable follows the 4-byte header and the 8-byte records, so one record gives
  // offset 12.
  const auto cmapWith = [](const std::function<void(BigEndianWriter&)>& subtable,
                           std::uint16_t records = 1) {
    BigEndianWriter cmap;
    cmap.U16(0).U16(records);
    for (std::uint16_t i = 0; i < records; ++i) cmap.U16(3).U16(1).U32(4 + 8u * records);
    subtable(cmap);
    return cmap.Text();
  };
  // One real segment ('A' to 'B', array-mapped) and the final one.
  const auto segments = [](BigEndianWriter& w, std::uint16_t length, std::uint16_t segCountX2,
                           std::uint16_t rangeOffset) {
    // The format 4 header: format, length, language 0, segCountX2, then searchRange 4,
    // entrySelector 1 and rangeShift 0, which fit two segments.
    w.U16(4).U16(length).U16(0).U16(segCountX2).U16(4).U16(1).U16(0);
    // In order: the end codes ('B', 0xFFFF), the pad, the start codes ('A', 0xFFFF), the deltas
    // (0, 1) and the range offsets (rangeOffset, 0). A range offset of 4 from the first segment's
    // slot lands on glyphIdArray[0]. With the 32 bytes of header and arrays plus two array
    // entries, length 36 is exact.
    w.U16('B').U16(0xFFFF).U16(0).U16('A').U16(0xFFFF).U16(0).U16(1).U16(rangeOffset).U16(0);
  };
  // widthA and widthB are checked only when loads is true.
  struct Case {
    const char* what;
    std::string cmap;
    bool loads;
    int widthA;
    int widthB;
  };
  const Case cases[] = {
      {"sound", cmapWith([&](BigEndianWriter& w) {
         segments(w, 36, 4, 4);
         // Sound map: 'A' gets glyph 1 (600) and 'B' gets glyph 2 (700).
         w.U16(1).U16(2);
       }),
       true, 600, 700},
      {"the array cut off by the table's end: what is missing gives glyph 0",
       cmapWith([&](BigEndianWriter& w) {
         segments(w, 36, 4, 4);
         // Only the entry for 'A' is written, so the entry for 'B' would lie past the table's end,
         // and 'B' gets glyph 0 (500).
         w.U16(1);
       }),
       true, 600, 500},
      {"a range offset past the array", cmapWith([&](BigEndianWriter& w) {
         // An offset of 400 points far beyond the two array entries, so both codes get glyph 0 and
         // measure 500.
         segments(w, 36, 4, 400);
         w.U16(1).U16(2);
       }),
       true, 500, 500},
      {"a subtable length shorter than its arrays", cmapWith([&](BigEndianWriter& w) {
         // The declared length of 16 ends inside the end codes. The face still loads, but neither
         // code finds a glyph.
         segments(w, 16, 4, 4);
         w.U16(1).U16(2);
       }),
       true, 500, 500},
      {"an odd segment count", cmapWith([&](BigEndianWriter& w) {
         // A segCountX2 of 5 is odd and cannot be twice a count, so the face is refused.
         segments(w, 36, 5, 4);
         w.U16(1).U16(2);
       }),
       false, 0, 0},
      {"a huge segment count", cmapWith([&](BigEndianWriter& w) {
         // 0xFFFE declares 32767 segments, whose arrays run far past the table, so the face is
         // refused.
         segments(w, 36, 0xFFFE, 4);
         w.U16(1).U16(2);
       }),
       false, 0, 0},
      {"a subtable offset past the table",
       [] {
         BigEndianWriter w;
         // A single record whose offset of 4000 lies beyond the 12-byte table.
         w.U16(0).U16(1).U16(3).U16(1).U32(4000);
         return w.Text();
       }(),
       false, 0, 0},
      {"more encoding records than the limit",
       cmapWith(
           [&](BigEndianWriter& w) {
             segments(w, 36, 4, 4);
             w.U16(1).U16(2);
           },
           kHostCmapMaxRecords + 1),
       false, 0, 0},
      {"as many records as the limit",
       cmapWith(
           [&](BigEndianWriter& w) {
             // Exactly kHostCmapMaxRecords records, all pointing at the one subtable, still load;
             // the case before shows that one more is refused.
             segments(w, 36, 4, 4);
             w.U16(1).U16(2);
           },
           kHostCmapMaxRecords),
       true, 600, 700},
  };
  // Only the cmap is replaced; every other table is the default face's.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SfntTables tables = TestFaceTables(TestFace{});
    testing::SetTable(tables, "cmap", c.cmap);
    const std::int32_t handle = LoadFaceBytes(ctx, BuildSfnt(tables));
    if (!c.loads) {
      EXPECT_EQ(handle, -1);
      continue;
    }
    ASSERT_GE(handle, 0);
    EXPECT_EQ(Slot(handle).widths['A'], c.widthA);
    EXPECT_EQ(Slot(handle).widths['B'], c.widthB);
  }
}

// Damage in tables that only embedding reads leaves the face usable.
TEST_F(HostFontReadTest, AShortLocaOrNameTableIsLeftOut) {
  SfntTables tables = TestFaceTables(TestFace{});
  // Six bytes hold fewer than the four offsets the three glyphs need.
  testing::SetTable(tables, "loca", FindTable(tables, "loca")->substr(0, 6));
  std::string name = *FindTable(tables, "name");
  name.resize(name.size() - 4);  // the last string runs past the end
  testing::SetTable(tables, "name", name);
  const std::int32_t handle = LoadFaceBytes(ctx, BuildSfnt(tables));
  ASSERT_GE(handle, 0);
  // The short loca is dropped rather than failing the load.
  EXPECT_TRUE(Data(handle).loca.empty());
  EXPECT_EQ(Slot(handle).baseFont, "Test Sans");  // the PostScript name was the cut one
  // Widths come from hmtx, so the damage leaves them intact.
  EXPECT_EQ(Slot(handle).widths['A'], 600);
}

TEST_F(HostFontReadTest, EmbeddingReadsTheWholeProgram) {
  const std::string font = BuildTestFace(TestFace{});
  // Loading with embedding set to 1 copies the whole file into fontData.
  const std::int32_t handle = LoadFaceBytes(ctx, font, 1);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Slot(handle).fontData, testing::Bytes(font));
}

// "OTTO" faces are kind 1 with their CFF table's place in the program.
TEST_F(HostFontReadTest, ACffFaceIsKindOneWithItsCffRange) {
  TestFace face;
  face.cff = true;
  const std::string font = BuildTestFace(face);
  // Without embedding, the face is kind OpenTypeCff, fontData stays empty, and widths still come
  // from hmtx.
  const std::int32_t plain = LoadFaceBytes(ctx, font, 0);
  ASSERT_GE(plain, 0);
  EXPECT_EQ(Slot(plain).kind, kFontKindOpenTypeCff);
  EXPECT_TRUE(Slot(plain).fontData.empty());
  EXPECT_EQ(Slot(plain).widths['B'], 700);
  EXPECT_EQ(Data(plain).maxp->numGlyphs, 3);
  // Loaded under another name, because the same name would return the existing slot (as
  // InstalledFacesByName shows).
  const std::int32_t embedded = LoadFaceBytes(ctx, font, 1, "Test Sans CFF");
  ASSERT_GE(embedded, 0);
  const WriterFontSlot& slot = Slot(embedded);
  EXPECT_EQ(slot.kind, kFontKindOpenTypeCff);
  // cffOffset and cffLength must frame exactly the CFF table's bytes within the file.
  const std::string cff = *FindTable(TestFaceTables(face), "CFF ");
  EXPECT_EQ(font.substr(static_cast<std::size_t>(slot.cffOffset),
                        static_cast<std::size_t>(slot.cffLength)),
            cff);
}

TEST_F(HostFontReadTest, InstalledFacesByName) {
  const std::int32_t dejavu = pdfw_load_host_font(ctx, "DejaVu Sans", 0);
  ASSERT_EQ(dejavu, 0);
  EXPECT_EQ(Slot(dejavu).baseFont, "DejaVuSans");
  EXPECT_EQ(Slot(dejavu).charset, 0);
  EXPECT_EQ(Slot(dejavu).flags, kDescriptorNonsymbolic);
  EXPECT_EQ(pdfw_load_host_font(ctx, "DejaVu Sans", 0), dejavu);  // one slot per name
  // Arial gets its own slot under its own name. Its base font and widths are those of DejaVu Sans,
  // the face the tests' font configuration gives it.
  const std::int32_t arial = pdfw_load_host_font(ctx, "Arial", 0);
  ASSERT_EQ(arial, 1);
  EXPECT_EQ(Slot(arial).name, "Arial");
  EXPECT_EQ(Slot(arial).baseFont, "DejaVuSans");
  EXPECT_EQ(Slot(arial).widths, Slot(dejavu).widths);
  const std::int32_t ipa = pdfw_load_host_font(ctx, "IPAGothic", 0);
  ASSERT_EQ(ipa, 2);
  // IPAGothic gets charset 128, the value the Japanese code page case also expects.
  EXPECT_EQ(Slot(ipa).charset, 128);
  EXPECT_EQ(Slot(ipa).kind, kFontKindTrueType);
  // No 31-character limit on a face name.
  EXPECT_GE(pdfw_load_host_font(ctx, "A Family Name Longer Than Thirty-One Characters", 0), 0);
  // A name no face has takes the face fontconfig matches best to it, and
  // its name; the name asked for finds that slot again.
  const std::int32_t count = pdfw_font_table(ctx).count;
  const std::int32_t standIn = pdfw_load_host_font(ctx, "NoSuchFont", 0);
  ASSERT_EQ(standIn, count);
  EXPECT_EQ(Slot(standIn).name, "DejaVu Sans");
  EXPECT_EQ(Slot(standIn).baseFont, "DejaVuSans");
  EXPECT_EQ(Slot(standIn).widths, Slot(dejavu).widths);
  EXPECT_EQ(pdfw_load_host_font(ctx, "NoSuchFont", 0), standIn);
  // The template fallback stays in front; it has nothing to embed, and the
  // tests' fonts hold no face of that name.
  const std::int32_t symbol = pdfw_load_host_font(ctx, "Symbol", 0);
  ASSERT_GE(symbol, 0);
  // Symbol comes from the template fallback as a Type 1 slot rather than from a host face.
  EXPECT_EQ(Slot(symbol).kind, kFontKindType1);
  const std::int32_t dingbats = pdfw_load_host_font(ctx, "ZapfDingbats", 1);
  ASSERT_GE(dingbats, 0);
  EXPECT_EQ(Slot(dingbats).name, "DejaVu Sans");
}

TEST_F(HostFontReadTest, EmbeddingAnInstalledFaceAndACollectionFace) {
  // An installed standalone face loaded for embedding carries its file byte for byte.
  const std::int32_t dejavu = pdfw_load_host_font(ctx, "DejaVu Sans Bold", 1);
  ASSERT_GE(dejavu, 0);
  std::ifstream in(testing::kDejaVuSansBold, std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
  EXPECT_EQ(Slot(dejavu).fontData, file);
  // This face comes from a collection file; FreeType opens it below as face index 1.
  const std::int32_t mono = pdfw_load_host_font(ctx, "WenQuanYi Micro Hei Mono", 1);
  ASSERT_GE(mono, 0);
  // A CJK face is embedded as a subset made from its tables: the slot holds
  // no program. The collection face's program is the platform's.
  EXPECT_TRUE(Slot(mono).fontData.empty());
  // Reopens the face through the platform from the slot's source to take out the program it would
  // embed.
  const std::unique_ptr<platform::HostFace> face =
      platform::HostFace::Open(Slot(mono).hostFont->source);
  ASSERT_NE(face, nullptr);
  // An empty vector stands for a failed Program(), so the size assertion catches it.
  const std::vector<std::uint8_t> program = face->Program().value_or(std::vector<std::uint8_t>{});
  ASSERT_GT(program.size(), 12u);
  // The first four bytes must be the TrueType sfnt version, showing a standalone program rather
  // than a collection header.
  EXPECT_EQ(std::string(program.begin(), program.begin() + 4), std::string("\0\1\0\0", 4));
  // FreeType reads the standalone program as the collection's second face.
  const testing::FreeTypeFace standalone(program);
  const testing::FreeTypeFace original(testing::kWenQuanYi, 1);
  ASSERT_TRUE(standalone.Ok());
  ASSERT_TRUE(original.Ok());
  EXPECT_STREQ(standalone.Face()->family_name, original.Face()->family_name);
  EXPECT_EQ(standalone.Face()->num_glyphs, original.Face()->num_glyphs);
  // The characters are mapped in both faces, and their glyph numbers must agree.
  for (const std::uint32_t character : {0x41u, 0x4E2Du, 0x6587u, 0xAC00u}) {
    EXPECT_EQ(standalone.GlyphOf(character), original.GlyphOf(character)) << character;
  }
}

// Every winansi code measures what FreeType says its glyph advances.
TEST_F(HostFontReadTest, WidthsEqualFreeTypeAdvances) {
  // The table for encoding 0, whose unicode array gives the character for each of the 256 codes.
  const WriterEncoding& winansi = *BuiltinWriterEncoding(0);
  for (const auto& [name, path] : {std::pair{"DejaVu Sans", testing::kDejaVuSans},
                                   std::pair{"IPAGothic", testing::kIpaGothic}}) {
    SCOPED_TRACE(name);
    const std::int32_t handle = pdfw_load_host_font(ctx, name, 0);
    ASSERT_GE(handle, 0);
    const testing::FreeTypeFace yardstick(path);
    ASSERT_TRUE(yardstick.Ok());
    for (int code = 0; code < 256; ++code) {
      // Codes the face does not map get FreeType's glyph 0, the glyph the reader also falls back
      // to.
      const unsigned glyph = yardstick.GlyphOf(winansi.unicode[static_cast<std::size_t>(code)]);
      // Integer division truncates, as the reader does with advances. For example, advance 1229 at
      // 2048 units gives 600.
      EXPECT_EQ(Slot(handle).widths[static_cast<std::size_t>(code)],
                yardstick.Advance(glyph) * 1000 / yardstick.UnitsPerEm())
          << "code " << code;
    }
  }
}

}  // namespace
}  // namespace tv
