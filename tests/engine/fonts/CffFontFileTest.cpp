/*
 * Checks CffFontFile::Load against CFF programs that BuildCff lays out, plus one fixture file:
 * DICT operand forms, Top and Private DICT defaults and values, encodings, charsets and SIDs,
 * FDSelect and FDArray handling, the global subroutine bias, and refusal of malformed input. Most
 * tests fill a CffParts with only the fields under test, serialise it and load the bytes through
 * the local Load helper. A null result means the load failed. A non-null font is then inspected
 * through TopDict, PrivateDicts, the encoding names, GlyphName and SidString.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/fonts/files/CffFontFile.h"
#include "engine/fonts/files/FontFileTables.h"
#include "tests/engine/fonts/CffTestBuilder.h"
#include "tests/engine/fonts/FontTestFiles.h"

namespace tv {
namespace {

using test::BuildCff;
using test::Bytes;
using test::CffParts;
using test::Esc;
using test::Int;
using test::Op;
using test::operator+;

// Load takes a pointer and an int32 length, so the vector size is narrowed here for every test.
std::unique_ptr<CffFontFile> Load(const Bytes& bytes) {
  return CffFontFile::Load(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// A plain 8-bit font with the given Top DICT entries.
std::unique_ptr<CffFontFile> LoadWithTopDict(const Bytes& topDict, const Bytes& after = {}) {
  // Top DICT entries in topDict come before the offset entries BuildCff appends and those in after
  // come behind them. Tests that must override an offset, or that check which operator comes
  // first, depend on that position.
  CffParts parts;
  parts.topDict = topDict;
  parts.topDictAfter = after;
  return Load(BuildCff(parts));
}

TEST(CffFontFileTest, DictOperandForms) {
  struct Row {
    Bytes operand;
    double value;
  };
  // Each row is one operand followed by ItalicAngle (12 2), so the parsed value lands in
  // italicAngle. In the standard forms 0x8B is 139 - 139 = 0, and 0xF7 0x00 is (247 - 247) * 256 +
  // 0 + 108 = 108. 0x1C takes a signed 16-bit value, so FF FF is -1, and 0x1D takes a 32-bit one,
  // so 00 01 00 00 is 65536. 0x1E starts a real read as nibbles: 1A 5F is "1", ".", "5", end,
  // giving 1.5.
  const Row rows[] = {
      {{0x8B}, 0},
      {{0xF7, 0x00}, 108},
      {{0xFB, 0x00}, -108},
      {{0x1C, 0xFF, 0xFF}, -1},
      {{0x1D, 0x00, 0x01, 0x00, 0x00}, 65536},
      {{0x1E, 0x1A, 0x5F}, 1.5},
      {{0x1E, 0xE2, 0xA2, 0x5F}, -2.25},
      {{0x1E, 0x1C, 0x3F}, 0.001},
      {{0x1E, 0x1B, 0x99, 0x9F}, std::numeric_limits<double>::infinity()},  // 1e999
      {{0x1E, 0x1C, 0x99, 0x9F}, 0},                                        // 1e-999
      {{0x1E, 0xBF}, 0},                                                    // "e": no number
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    // Every row builds its own program, so one row's operand bytes never reach another row.
    const auto font = LoadWithTopDict(row.operand + Op(Esc(2)));  // ItalicAngle
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->TopDict().italicAngle, row.value);
  }
}

TEST(CffFontFileTest, RealsIgnoreTheProcessLocale) {
  // de_DE uses a comma as decimal separator, so a real parser built on locale-dependent conversion
  // such as strtod would read the "1.5" nibbles wrongly. The ASSERT stops the test when that
  // locale is absent.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "scripts/install-deps.sh generates de_DE.UTF-8";
  const auto font = LoadWithTopDict(Bytes{0x1E, 0x1A, 0x5F} + Op(Esc(2)));
  // The default locale is restored before the null check, so a failed load cannot leave later
  // tests running under de_DE.
  std::setlocale(LC_ALL, "C");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->TopDict().italicAngle, 1.5);
}

TEST(CffFontFileTest, ARealEndsAtSixtyFourCharactersAndTheRestAreTokens) {
  // 40 bytes of the digit pair "11": the first 32 make a 64-digit number,
  // the other 8 are operands (0x11 is no operand byte: they are operators
  // 17, CharStrings, with the real as operand).
  Bytes real{0x1E};
  // 32 bytes of 0x11 give 64 digit nibbles of 1, exactly the length a real may reach.
  for (int i = 0; i < 32; ++i) real.push_back(0x11);
  const auto font = LoadWithTopDict(real + Op(Esc(2)));
  ASSERT_NE(font, nullptr);
  // A double near 1.1e63 has a spacing of roughly 1e47, so a tolerance of 1e49 absorbs any
  // rounding from assembling 64 digits.
  EXPECT_NEAR(font->TopDict().italicAngle, 1.111111111111111e63, 1e49);

  Bytes longer{0x1E};
  for (int i = 0; i < 33; ++i) longer.push_back(0x11);  // one byte past the limit
  CffParts parts;
  // The over-long real goes in topDictAfter so that its stray operator 17 follows, and replaces,
  // the CharStrings offset BuildCff writes.
  parts.topDictAfter = longer + Op(Esc(2));
  const auto lost = Load(BuildCff(parts));
  // The byte after the limit is operator 17 (CharStrings) with the real as
  // its operand: an offset far outside the program.
  EXPECT_EQ(lost, nullptr);
}

TEST(CffFontFileTest, TopAndPrivateDefaults) {
  CffParts parts;
  // An empty CffParts gives a Top DICT holding only the CharStrings entry. That is why
  // firstOperator is 17, and with no Private operator the single private dictionary holds only
  // defaults.
  const auto font = Load(BuildCff(parts));  // no Private operator
  ASSERT_NE(font, nullptr);
  const CffTopDict& top = font->TopDict();
  // hasFontMatrix stays false while fontMatrix still holds the 0.001 default, so callers must use
  // the flag to tell a written matrix from the default.
  EXPECT_FALSE(top.hasFontMatrix);
  EXPECT_EQ(top.fontMatrix, (std::array<double, 6>{0.001, 0, 0, 0.001, 0, 0}));
  EXPECT_EQ(top.underlinePosition, -100);
  EXPECT_EQ(top.underlineThickness, 50);
  EXPECT_EQ(top.charstringType, 2);
  EXPECT_EQ(top.firstOperator, 17);  // CharStrings comes first here
  ASSERT_EQ(font->FdCount(), 1);
  const CffPrivateDict& priv = font->PrivateDicts()[0];
  EXPECT_EQ(priv.blueScale, 0.039625);
  EXPECT_EQ(priv.blueShift, 7);
  EXPECT_EQ(priv.blueFuzz, 1);
  EXPECT_EQ(priv.expansionFactor, 0.06);
  EXPECT_EQ(priv.blueValueCount, 0);
  EXPECT_FALSE(priv.hasStdVW);
}

TEST(CffFontFileTest, TopDictValuesAndMissingOperands) {
  const auto font =
      LoadWithTopDict(Int(391) + Op(0) + Int(1) + Op(Esc(1)) + Int(-150) + Op(Esc(3)) + Int(2) +
                      Int(0) + Int(0) + Int(2) + Op(Esc(7)) +  // FontMatrix of four numbers
                      Int(-10) + Int(-20) + Int(300) + Int(400) + Op(5) + Int(77) + Op(13));
  ASSERT_NE(font, nullptr);
  const CffTopDict& top = font->TopDict();
  EXPECT_EQ(top.firstOperator, 0);
  EXPECT_EQ(top.versionSid, 391);
  EXPECT_EQ(top.isFixedPitch, 1);
  EXPECT_EQ(top.underlinePosition, -150);
  EXPECT_TRUE(top.hasFontMatrix);
  EXPECT_EQ(top.fontMatrix, (std::array<double, 6>{2, 0, 0, 2, 0, 0}));  // missing ones read 0
  EXPECT_EQ(top.fontBBox, (std::array<double, 4>{-10, -20, 300, 400}));
  EXPECT_EQ(top.uniqueId, 77);
}

TEST(CffFontFileTest, PrivateDictValues) {
  CffParts parts;
  // BlueValues and OtherBlues are delta lists, so -10, 10 becomes -10, 0 and 500, 10 becomes 500,
  // 510. 2147483647 + 1 wraps to INT32_MIN instead of failing. StemSnapH 1.5, 2 becomes 1.5, 3.5,
  // and ForceBold's operand 3 reads as true. defaultWidthX is the real 5 . 5 and keeps its real
  // flag, while nominalWidthX 600 is an integer.
  parts.privateDict = Int(-10) + Int(10) + Int(500) + Int(10) + Op(6) +  // BlueValues
                      Int(2147483647) + Int(1) + Op(7) +                 // OtherBlues wrap
                      Bytes{0x1E, 0x1A, 0x5F} + Int(2) + Op(Esc(12)) +   // StemSnapH
                      Int(80) + Op(11) + Int(3) + Op(Esc(14)) +          // StdVW, ForceBold
                      Int(40) + Op(19) +                                 // Subrs
                      Bytes{0x1E, 0x5A, 0x5F} + Op(20) + Int(600) + Op(21);
  const auto font = Load(BuildCff(parts));
  ASSERT_NE(font, nullptr);
  const CffPrivateDict& priv = font->PrivateDicts()[0];
  ASSERT_EQ(priv.blueValueCount, 4);
  EXPECT_EQ((std::vector<int>(priv.blueValues.begin(), priv.blueValues.begin() + 4)),
            (std::vector<int>{-10, 0, 500, 510}));
  ASSERT_EQ(priv.otherBlueCount, 2);
  EXPECT_EQ(priv.otherBlues[1], std::numeric_limits<std::int32_t>::min());
  ASSERT_EQ(priv.stemSnapHCount, 2);
  EXPECT_EQ(priv.stemSnapH[1], 3.5);
  EXPECT_TRUE(priv.hasStdVW);
  EXPECT_EQ(priv.stdVW, 80);
  EXPECT_TRUE(priv.hasForceBold);
  EXPECT_TRUE(priv.forceBold);
  EXPECT_EQ(priv.defaultWidthX, 5.5);
  EXPECT_TRUE(priv.defaultWidthXIsReal);
  EXPECT_EQ(priv.nominalWidthX, 600);
  EXPECT_FALSE(priv.nominalWidthXIsReal);
  // Subrs counts from the Private DICT's own position.
  const Bytes bytes = BuildCff(parts);
  const std::int64_t privateAt =
      static_cast<std::int64_t>(bytes.size() - parts.privateDict->size());
  EXPECT_EQ(priv.subrsOffset, privateAt + 40);
}

TEST(CffFontFileTest, ARunOfFortyNineOperandsLosesTheRestOfTheDict) {
  Bytes run;
  // 48 operands fit on the stack: FontBBox takes the first four (1, 2, 3, 4) and ItalicAngle 7 is
  // still read. The run goes after the CharStrings offset so that offset is parsed before any
  // loss.
  for (int i = 0; i < 48; ++i) run = run + Int(i + 1);
  const auto kept = LoadWithTopDict({}, run + Op(5) + Int(7) + Op(Esc(2)));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->TopDict().fontBBox, (std::array<double, 4>{1, 2, 3, 4}));
  EXPECT_EQ(kept->TopDict().italicAngle, 7);

  // A 49th operand drops the rest of the Top DICT without failing the load: FontBBox and
  // ItalicAngle keep their zero defaults.
  const auto lost = LoadWithTopDict({}, run + Int(49) + Op(5) + Int(7) + Op(Esc(2)));
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(lost->TopDict().fontBBox, (std::array<double, 4>{0, 0, 0, 0}));
  EXPECT_EQ(lost->TopDict().italicAngle, 0);
}

TEST(CffFontFileTest, CidKeyedAndSyntheticFontsHaveNoEncoding) {
  // ROS (12 30) as the first operator makes the font CID-keyed. It then has no encoding names, and
  // without an FDArray it has one font dictionary of defaults. FdSelect holds one entry for each
  // of the 4 default glyphs.
  const auto cid = LoadWithTopDict(Int(391) + Int(392) + Int(0) + Op(Esc(30)));
  ASSERT_NE(cid, nullptr);
  EXPECT_TRUE(cid->IsCidKeyed());
  EXPECT_EQ(cid->GetEncodingNames(), nullptr);
  EXPECT_EQ(cid->FdCount(), 1);  // no FDArray: one dictionary of defaults
  EXPECT_EQ(cid->FdSelect().size(), 4u);

  // SyntheticBase (12 20) also leaves the encoding unset, but it does not make the font CID-keyed.
  const auto synthetic = LoadWithTopDict(Int(0) + Op(Esc(20)));
  ASSERT_NE(synthetic, nullptr);
  EXPECT_FALSE(synthetic->IsCidKeyed());
  EXPECT_EQ(synthetic->GetEncodingNames(), nullptr);

  // ROS that is not the first operator does not make a font CID-keyed.
  const auto late =
      LoadWithTopDict(Int(0) + Op(Esc(2)) + Int(391) + Int(392) + Int(0) + Op(Esc(30)));
  ASSERT_NE(late, nullptr);
  EXPECT_FALSE(late->IsCidKeyed());
  // A name-keyed font with no Encoding entry falls back to the Standard encoding table itself; the
  // check compares the pointer.
  EXPECT_EQ(late->GetEncodingNames(), Type1StandardEncoding);
}

TEST(CffFontFileTest, PredefinedEncodingsAndCharsetsAreAdopted) {
  struct Row {
    std::int32_t encodingId;
    std::int32_t charsetId;
    const char* const* encoding;
    std::size_t charsetSize;
  };
  // Encoding ids 0 and 1 and charset ids 0, 1 and 2 select predefined tables. The check compares
  // the encoding by pointer, and the charset size matches the predefined table even though the
  // program has only 4 glyphs.
  const Row rows[] = {{0, 0, Type1StandardEncoding, kCffIsoAdobeCharsetSize},
                      {1, 1, Type1ExpertEncoding, kCffExpertCharsetSize},
                      {0, 2, Type1StandardEncoding, kCffExpertSubsetCharsetSize}};
  for (const Row& row : rows) {
    CffParts parts;
    parts.encodingId = row.encodingId;
    parts.charsetId = row.charsetId;
    const auto font = Load(BuildCff(parts));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetEncodingNames(), row.encoding);
    EXPECT_EQ(font->Charset().size(), row.charsetSize);
  }
}

TEST(CffFontFileTest, GlyphsPastAPredefinedCharsetHaveNoName) {
  CffParts parts;
  parts.glyphs = 90;
  // 90 glyphs against a charset of 87 leaves glyphs from 87 on without a SID.
  parts.charsetId = 2;  // ExpertSubset: 87 glyphs
  parts.encoding = Bytes{0, 90};
  // In a format 0 encoding the code for glyph g sits at byte g + 1, after the format and count
  // bytes. Glyph 88 gets code 65, and at(2) gives glyph 1 code 66.
  for (int glyph = 1; glyph < 90; ++glyph) parts.encoding->push_back(glyph == 88 ? 65 : 0);
  parts.encoding->at(2) = 66;  // glyph 1 (space) at code 66
  const auto font = Load(BuildCff(parts));
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->GetEncodingNames()[66], "space");
  // Code 65 names glyph 88, which lies past the charset, so the encoding leaves it null instead of
  // failing.
  EXPECT_EQ(font->GetEncodingNames()[65], nullptr);
  EXPECT_EQ(font->GlyphName(86), font->SidString(CffExpertSubsetCharset[86]));
  EXPECT_EQ(font->GlyphName(88), std::nullopt);
}

TEST(CffFontFileTest, EncodingFormatZeroStopsAtTheGlyphCountAndTheRestIsTheSupplement) {
  CffParts parts;
  parts.glyphs = 3;
  // A format 0 charset lists SIDs for the glyphs after .notdef: 34 and 35 are the standard strings
  // A and B.
  parts.charset = Bytes{0, 0, 34, 0, 35};  // A, B
  // Five codes listed, but only two glyphs after .notdef: the bytes after
  // them are read as the supplement (code 100 to SID 1, space).
  parts.encoding = Bytes{0x80, 4, 65, 66, 1, 100, 0, 1};
  const auto font = Load(BuildCff(parts));
  ASSERT_NE(font, nullptr);
  const char* const* names = font->GetEncodingNames();
  EXPECT_STREQ(names[65], "A");
  EXPECT_STREQ(names[66], "B");
  EXPECT_STREQ(names[100], "space");
  EXPECT_EQ(names[67], nullptr);
}

// Each supplement maps a code to a SID. SIDs up to 390 are standard strings (0 is .notdef, 390 is
// Semibold), and 391 on index the String INDEX. So 391 is "first", 392 is the 300-byte string cut
// to 255 characters, and 393 ends at its embedded NUL.
TEST(CffFontFileTest, SidsResolveToStandardStringsOrTheStringIndex) {
  CffParts parts;
  parts.strings = {"first", std::string(300, 'x'), std::string("nul\0inside", 10)};
  const auto sid = [](int v) {
    return Bytes{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  };
  parts.encoding = Bytes{0x80, 0, 5} + Bytes{1} + sid(0) + Bytes{2} + sid(390) + Bytes{3} +
                   sid(391) + Bytes{4} + sid(392) + Bytes{5} + sid(393);
  const auto font = Load(BuildCff(parts));
  ASSERT_NE(font, nullptr);
  const char* const* names = font->GetEncodingNames();
  EXPECT_STREQ(names[1], ".notdef");
  EXPECT_STREQ(names[2], "Semibold");
  EXPECT_STREQ(names[3], "first");
  EXPECT_EQ(std::string(names[4]), std::string(255, 'x'));
  EXPECT_STREQ(names[5], "nul");
  // SID 394 is past the three strings, so SidString gives nullopt.
  EXPECT_EQ(font->SidString(394), std::nullopt);

  // A SID past the String INDEX fails the load.
  parts.encoding = Bytes{0x80, 0, 1, 7} + sid(394);
  EXPECT_EQ(Load(BuildCff(parts)), nullptr);
}

// A single byte in front of the header is skipped, and two make the load fail.
TEST(CffFontFileTest, OneStrayByteBeforeTheHeaderIsSkipped) {
  const Bytes program = BuildCff(CffParts());
  const auto once = Load(Bytes{'\n'} + program);
  ASSERT_NE(once, nullptr);
  EXPECT_STREQ(once->GetFontName(), "TestFont");
  EXPECT_EQ(Load(Bytes{'\r', '\n'} + program), nullptr);
}

TEST(CffFontFileTest, MalformedPrograms) {
  const Bytes good = BuildCff(CffParts());
  ASSERT_NE(Load(good), nullptr);
  // with copies the good program and changes one byte, so each row differs from a loadable font in
  // just that place.
  const auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes bytes = good;
    bytes[at] = value;
    return bytes;
  };
  CffParts noCharStrings;
  noCharStrings.charStrings = false;
  CffParts negativeCharStrings;
  // The trailing CharStrings entry replaces the offset BuildCff placed with -5.
  negativeCharStrings.topDictAfter = Int(-5) + Op(17);
  CffParts noName;
  noName.name.reset();
  struct Row {
    const char* what;
    Bytes bytes;
  };
  // After the 4-byte header and the 2-byte count of the Name INDEX, byte 6 is its offset size.
  // With offset size 1, byte 8 is the second offset, the end of the name, and 0xF0 points it past
  // the program.
  const Row rows[] = {
      {"empty", {}},
      {"header only", {1, 0, 4, 1}},
      {"name INDEX offset size 0", with(6, 0)},
      {"name INDEX offset size 5", with(6, 5)},
      {"name INDEX end past the program", with(8, 0xF0)},
      {"cut in the Top DICT", Bytes(good.begin(), good.begin() + 25)},
      {"cut before the CharStrings", Bytes(good.begin(), good.end() - 4)},
      {"no CharStrings", BuildCff(noCharStrings)},
      {"negative CharStrings offset", BuildCff(negativeCharStrings)},
      {"empty Name INDEX", BuildCff(noName)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Load(row.bytes), nullptr) << row.what;
  }
}

TEST(CffFontFileTest, GlobalSubrBias) {
  // The bias is 107 below 1240 subroutines, 1131 below 33900 and 32768 from there on. Each pair
  // sits at one side of those bounds.
  for (const auto& [count, bias] : std::vector<std::pair<int, int>>{
           {0, 107}, {1239, 107}, {1240, 1131}, {33899, 1131}, {33900, 32768}}) {
    CffParts parts;
    parts.globalSubrs = count;
    const auto font = Load(BuildCff(parts));
    ASSERT_NE(font, nullptr) << count;
    EXPECT_EQ(font->GlobalSubrBias(), bias) << count;
    EXPECT_EQ(font->GlobalSubrIndex().count, count);
  }
}

CffParts CidParts() {
  // Six glyphs, with ROS first naming "Adobe" and "Identity" (SIDs 391 and 392), and two font
  // dictionaries whose Private DICTs differ only in StdVW (80 and 90). That difference shows which
  // dictionary a glyph or test picked.
  CffParts parts;
  parts.glyphs = 6;
  parts.topDict = Int(391) + Int(392) + Int(0) + Op(Esc(30));
  parts.strings = {"Adobe", "Identity"};
  parts.fdArray = {{{}, Int(80) + Op(11), {}, {}}, {{}, Int(90) + Op(11), {}, {}}};
  return parts;
}

TEST(CffFontFileTest, FdSelectFormats) {
  const auto fdSelect = [](const Bytes& table) -> std::vector<int> {
    CffParts parts = CidParts();
    parts.fdSelect = table;
    const auto font = Load(BuildCff(parts));
    // {-1} marks a failed load, so a failure cannot match any real FD list.
    if (!font) return {-1};
    return std::vector<int>(font->FdSelect().begin(), font->FdSelect().end());
  };
  // Format 0 gives one FD byte for each of the 6 glyphs.
  EXPECT_EQ(fdSelect({0, 0, 1, 1, 0, 1, 1}), (std::vector<int>{0, 1, 1, 0, 1, 1}));
  {
    // Format 0 at the program's end, two glyph bytes short.
    CffParts parts = CidParts();
    parts.topDictAfter = test::Wide(0) + Op(Esc(37));
    // The first build only measures the program. Wide keeps the offset's length fixed, so pointing
    // FDSelect at size - 5 leaves the size unchanged.
    const std::int64_t size = static_cast<std::int64_t>(BuildCff(parts).size());
    parts.topDictAfter = test::Wide(size - 5) + Op(Esc(37));
    Bytes bytes = BuildCff(parts);
    ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), size);
    // A format 0 byte there leaves 4 bytes for 6 glyph entries, so the load fails, and 2 more zero
    // bytes make it fit.
    bytes[static_cast<std::size_t>(size - 5)] = 0;
    EXPECT_EQ(Load(bytes), nullptr);
    bytes.insert(bytes.end(), {0, 0});
    EXPECT_NE(Load(bytes), nullptr);
  }
  // Format 3, ranges from glyph 1: glyph 0 and the glyphs past the sentinel keep FD 0.
  EXPECT_EQ(fdSelect({3, 0, 2, 0, 1, 1, 0, 3, 2, 0, 5}), (std::vector<int>{0, 1, 1, 2, 2, 0}));
  EXPECT_EQ(fdSelect({3, 0, 0, 0, 0}), (std::vector<int>{0, 0, 0, 0, 0, 0}));  // no ranges
  EXPECT_EQ(fdSelect({3, 0, 1, 0, 4, 1, 0, 2}), (std::vector<int>{-1}));       // backwards
  EXPECT_EQ(fdSelect({3, 0, 1, 0, 0, 1, 0, 7}), (std::vector<int>{-1}));       // past the glyphs
  // A range from glyph 0 with a sentinel equal to the glyph count covers every glyph.
  EXPECT_EQ(fdSelect({3, 0, 1, 0, 0, 1, 0, 6}), (std::vector<int>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(fdSelect({4, 9, 9, 9}), (std::vector<int>{0, 0, 0, 0, 0, 0}));  // unknown format
}

TEST(CffFontFileTest, FontDictionariesOfTheFdArray) {
  CffParts parts = CidParts();
  const Bytes matrix = Bytes{0x1E, 0x1C, 0x3F} + Int(0) + Int(0) + Bytes{0x1E, 0x1C, 0x3F} +
                       Int(0) + Int(0) + Op(Esc(7));
  // The reals 1C 3F read as 0.001, so the matrix is {0.001, 0, 0, 0.001, 0, 0}.
  parts.fdArray[0].before = matrix;  // FontMatrix before Private: kept
  parts.fdArray[1].after = matrix;   // after Private: never read
  const auto font = Load(BuildCff(parts));
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->FdCount(), 2);
  EXPECT_TRUE(font->PrivateDicts()[0].hasFontMatrix);
  EXPECT_EQ(font->PrivateDicts()[0].fontMatrix[3], 0.001);
  EXPECT_EQ(font->PrivateDicts()[0].stdVW, 80);
  EXPECT_FALSE(font->PrivateDicts()[1].hasFontMatrix);
  EXPECT_EQ(font->PrivateDicts()[1].stdVW, 90);

  // Private with one operand fails the load.
  CffParts oneOperand = CidParts();
  oneOperand.fdArray[1].before = Int(5) + Op(18);
  EXPECT_EQ(Load(BuildCff(oneOperand)), nullptr);
}

TEST(CffFontFileTest, FontDictionariesSharingABigPrivateDictStopAtTheScanBound) {
  // One Private DICT near the bound's share per dictionary, named by every
  // font dictionary of the FDArray.
  Bytes big;
  // Every font dictionary that names the shared Private DICT counts its bytes again against
  // kMaxDictScanBytes. A Private DICT near the bound divided by kMaxFontDicts therefore brings the
  // total near the bound.
  const std::int64_t share = CffFontFile::kMaxDictScanBytes / CffFontFile::kMaxFontDicts;
  // (The font dictionaries themselves count too: a few bytes each.)
  const Bytes pair = Int(1) + Op(10);
  while (static_cast<std::int64_t>(big.size()) < share - 64)
    big.insert(big.end(), pair.begin(), pair.end());
  const auto program = [&](std::size_t bytes) {
    CffParts parts = CidParts();
    parts.fdArray = {
        {{}, Bytes(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(bytes)), {}, {}}};
    // Font dictionaries 1 onward have no Private of their own and set sharedPrivate to 0, so all
    // point at the one big Private DICT.
    for (int i = 1; i < CffFontFile::kMaxFontDicts; ++i) parts.fdArray.push_back({{}, {}, {}, 0});
    return BuildCff(parts);
  };
  EXPECT_NE(Load(program(big.size())), nullptr);
  // Growing the Private DICT from below share - 64 to above share + 8 moves the total past the
  // bound, and the load then fails.
  while (static_cast<std::int64_t>(big.size()) <= share + 8)
    big.insert(big.end(), pair.begin(), pair.end());
  EXPECT_EQ(Load(program(big.size())), nullptr);
}

TEST(CffFontFileTest, AnFdArrayPastTheLargestFdIndexFails) {
  const auto program = [](int dictionaries) {
    CffParts parts = CidParts();
    parts.fdArray.resize(static_cast<std::size_t>(dictionaries), {{}, Int(80) + Op(11), {}, {}});
    return BuildCff(parts);
  };
  // kMaxFontDicts font dictionaries still load, and one more makes the load fail.
  const auto font = Load(program(CffFontFile::kMaxFontDicts));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->FdCount(), CffFontFile::kMaxFontDicts);
  EXPECT_EQ(Load(program(CffFontFile::kMaxFontDicts + 1)), nullptr);
}

TEST(CffFontFileTest, TheCallersBytesMayGoRightAfterLoad) {
  auto bytes =
      std::make_unique<Bytes>(test::ReadFileBytes(test::FontFixturePath("charset0-enc0.cff")));
  const auto font = CffFontFile::Load(bytes->data(), static_cast<std::int32_t>(bytes->size()));
  ASSERT_NE(font, nullptr);
  // The caller's buffer is freed before any query, so the answers below come from what the font
  // keeps after Load.
  bytes.reset();
  EXPECT_STREQ(font->GetFontName(), "TestCharset0");
  EXPECT_STREQ(font->GetEncodingNames()[200], "Alpha.alt");
  EXPECT_EQ(font->GlyphName(4), "Alpha.alt");
  EXPECT_EQ(font->SidString(font->TopDict().fullNameSid), "Test Charset Zero");
}

}  // namespace
}  // namespace tv
