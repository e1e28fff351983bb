/*
 * Checks the fourteen built-in font records and their glyph-width indexes. It covers the
 * glyph-name hash, how one index treats duplicate rows and misses, the record order and row
 * counts, and single widths. It also checks that each built-in encoding's glyph names have widths,
 * that the indexes are built once under concurrent calls, and the fallback chosen by style flags.
 * RecordOf finds a record by name and Width turns a lookup into a number or -1, so most checks
 * read as a font, a glyph and an expected width.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/tables/BuiltinEncodingTables.h"
#include "engine/tables/StandardFontTable.h"

namespace tv {
namespace {

// Linear search over the records by exact, case-sensitive name, giving -1 when no name matches.
int RecordOf(const std::string& name) {
  for (int i = 0; i < kStandardFontCount; ++i) {
    if (name == StandardFontTable[i].name) return i;
  }
  return -1;
}

// The width of a glyph, or -1 when the font has none.
int Width(const std::string& font, const char* glyph) {
  // 0xFFFF works as a marker: Lookup leaves the width alone on a miss, so the check below holds
  // only if every hit writes a width and no stored width is 0xFFFF.
  std::uint16_t width = 0xFFFF;
  const bool found = StandardFontWidths(RecordOf(font)).Lookup(glyph, width);
  EXPECT_EQ(found, width != 0xFFFF);
  return found ? width : -1;
}

TEST(HashGlyphNameTest, FormulaWrapsAndTakesBytesUnsigned) {
  // The expected values match the hash reduced by the second argument: "A" is byte 65, and 65 mod
  // 31 is 3.
  EXPECT_EQ(HashGlyphName("A", 31), 3u);
  EXPECT_EQ(HashGlyphName("ab", 31), 11u);  // h = 1747
  EXPECT_EQ(HashGlyphName("", 31), 0u);
  EXPECT_EQ(HashGlyphName("\xE9", 31), 16u);       // 233, not negative
  EXPECT_EQ(HashGlyphName("zzzzzzzzzz", 31), 3u);  // 28 without the wrap at 2^32
  EXPECT_EQ(HashGlyphName("zzzzzzzzzz", 0xFFFFFFFFu), 265538532u);
}

TEST(StandardFontWidthHashTest, LaterDuplicateWinsAndMissesLeaveTheWidth) {
  // Two rows are named "a", so the test can show that the later row, with width 3, is the one
  // found.
  const StandardFontWidthRow rows[] = {{"a", 1}, {"b", 2}, {"a", 3}};
  const StandardFontWidthHash hash(rows, 3);
  std::uint16_t width = 77;
  EXPECT_FALSE(hash.Lookup("c", width));
  EXPECT_EQ(width, 77);
  EXPECT_FALSE(hash.Lookup("A", width));  // case-sensitive
  ASSERT_TRUE(hash.Lookup("a", width));
  EXPECT_EQ(width, 3);
  const StandardFontWidthRow wide[] = {{"w", 40000}};
  ASSERT_TRUE(StandardFontWidthHash(wide, 1).Lookup("w", width));
  EXPECT_EQ(width, 40000);  // unsigned 16 bits
  std::uint16_t untouched = 5;
  // A hash over zero rows finds nothing and leaves the output value untouched.
  EXPECT_FALSE(StandardFontWidthHash(rows, 0).Lookup("a", untouched));
  EXPECT_EQ(untouched, 5);
}

TEST(StandardFontTableTest, RecordsAreSortedWithTheirRowCounts) {
  // One count per record, in name order. Helvetica-Bold has 316 because it holds dbldaggerumlaut,
  // which plain Helvetica lacks. Eleven counts of 315 plus 316, 190 and 202 make 4173.
  const int counts[] = {315, 315, 315, 315, 315, 316, 315, 315, 190, 315, 315, 315, 315, 202};
  int total = 0;
  for (int i = 0; i < kStandardFontCount; ++i) {
    if (i > 0) {
      // Strictly increasing names also rule out duplicates; std::string compares byte by byte, so
      // Courier sorts before Courier-Bold.
      EXPECT_LT(std::string(StandardFontTable[i - 1].name), StandardFontTable[i].name);
    }
    EXPECT_EQ(StandardFontTable[i].widthRowCount, counts[i]);
    // The built index must hold exactly as many entries as the record lists rows, so no row is
    // lost or doubled.
    EXPECT_EQ(StandardFontWidths(i).Size(), counts[i]);
    total += counts[i];
  }
  EXPECT_EQ(total, 4173);
  const StandardFontRecord& times = StandardFontTable[RecordOf("Times-Roman")];
  EXPECT_EQ(times.ascent, 683);
  EXPECT_EQ(times.descent, -217);
  EXPECT_EQ(times.bbox[3], 898);
  EXPECT_EQ(times.builtinEncoding, StandardEncodingTable);
  const StandardFontRecord& symbol = StandardFontTable[RecordOf("Symbol")];
  EXPECT_EQ(symbol.ascent, 1010);
  EXPECT_EQ(symbol.descent, -293);
  EXPECT_EQ(symbol.builtinEncoding, SymbolEncodingTable);
  EXPECT_EQ(StandardFontTable[RecordOf("ZapfDingbats")].builtinEncoding, ZapfDingbatsEncodingTable);
  EXPECT_EQ(RecordOf("courier"), -1);  // names match case-sensitively
}

TEST(StandardFontTableTest, TellingWidths) {
  struct Row {
    const char* font;
    const char* glyph;
    int width;  // -1: absent
  };
  const Row rows[] = {
      {"Courier-BoldOblique", "space", 600},
      {"Helvetica-Oblique", "space", 278},
      {"ZapfDingbats", "space", 278},
      {"Times-Bold", "space", 250},
      {"Symbol", "space", 250},
      {"Helvetica-Bold", "dbldaggerumlaut", 556},
      {"Helvetica", "dbldaggerumlaut", -1},
      {"Courier", "Euro", 600},
      {"Helvetica-Bold", "Euro", 556},
      {"Times-Italic", "Euro", 500},
      {"Symbol", "Euro", 750},
      {"ZapfDingbats", "Euro", -1},
      {"Symbol", "Alpha", 722},
      {"Times-Roman", "Alpha", -1},
      {"Times-Italic", "Lcaron", 611},
      {"Times-Italic", "L", 556},
      {"Helvetica", "quotesingle", 191},
      {"Times-Roman", "a", 444},
      {"Times-BoldItalic", "AE", 944},
      {"Helvetica-Bold", "lozenge", 494},
      {"Symbol", "arrowboth", 1042},
      {"Symbol", "apple", 790},
      {"ZapfDingbats", "a82", 138},
      {"ZapfDingbats", "a206", 410},
      {"ZapfDingbats", "a80", -1},
      {"ZapfDingbats", "a113", -1},
      {"ZapfDingbats", "a116", -1},
      {"ZapfDingbats", "a79", 784},
      {"ZapfDingbats", "a117", 690},
  };
  // Most glyphs appear in a font that has them and one that does not, so a mixed-up record index
  // shows up as a wrong width or a wrong -1.
  for (const Row& row : rows)
    EXPECT_EQ(Width(row.font, row.glyph), row.width) << row.font << " " << row.glyph;
}

TEST(StandardFontTableTest, EncodingsHaveWidthsInTheirFonts) {
  for (int record = 0; record < kStandardFontCount; ++record) {
    const StandardFontRecord& font = StandardFontTable[record];
    for (int code = 0; code < 256; ++code) {
      std::uint16_t width = 0;
      // Codes with no glyph in an encoding hold null and are skipped.
      if (font.builtinEncoding[code] == nullptr) continue;
      EXPECT_TRUE(StandardFontWidths(record).Lookup(font.builtinEncoding[code], width))
          << font.name << " " << font.builtinEncoding[code];
      // Fonts whose built-in encoding is the standard one must also have a width for every named
      // WinAnsi code.
      if (font.builtinEncoding == StandardEncodingTable && WinAnsiEncodingTable[code]) {
        EXPECT_TRUE(StandardFontWidths(record).Lookup(WinAnsiEncodingTable[code], width));
      }
    }
  }
  // MacRoman is checked only against Helvetica, and exactly seven of its names must be missing
  // there.
  int missing = 0;
  for (int code = 0; code < 256; ++code) {
    std::uint16_t width = 0;
    if (MacRomanEncodingTable[code] &&
        !StandardFontWidths(RecordOf("Helvetica")).Lookup(MacRomanEncodingTable[code], width)) {
      ++missing;  // Omega, apple, approxequal, infinity, integral, pi, product
    }
  }
  EXPECT_EQ(missing, 7);
}

// Eight threads call the build at once. Each must see the index at the address taken beforehand,
// so a repeated build never replaces an index already handed out.
TEST(StandardFontTableTest, IndexesAreBuiltOncePerProcess) {
  const StandardFontWidthHash* first = &StandardFontWidths(0);
  std::vector<std::thread> threads;
  std::vector<const StandardFontWidthHash*> seen(8);
  for (int i = 0; i < 8; ++i) {
    // Each thread writes only its own slot of seen, and every thread is joined before seen is
    // read.
    threads.emplace_back([&seen, i] {
      BuildStandardFontWidths();
      seen[static_cast<std::size_t>(i)] = &StandardFontWidths(0);
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto* index : seen) EXPECT_EQ(index, first);
  // The index still answers correctly after the repeated builds.
  EXPECT_EQ(Width("Courier", "space"), 600);
}

TEST(StandardFontTableTest, FallbackByStyle) {
  struct Row {
    std::uint32_t flags;
    const char* font;
  };
  // Fixed pitch picks the Courier family, serif picks Times and neither picks Helvetica; bold and
  // italic then pick the face within that family.
  const Row rows[] = {
      {kFontFlagFixedPitch | kFontFlagSerif | kFontFlagForceBold | kFontFlagItalic,
       "Courier-BoldOblique"},
      {kFontFlagSerif | kFontFlagItalic, "Times-Italic"},
      {0, "Helvetica"},
      {kFontFlagForceBold, "Helvetica-Bold"},
      {kFontFlagSerif, "Times-Roman"},
  };
  for (const Row& row : rows) {
    // StandardFontFallbackIndex maps the flags to a slot of the fallback table, and that slot
    // holds a record index whose name is compared.
    EXPECT_STREQ(
        StandardFontTable[StandardFontFallbackTable[StandardFontFallbackIndex(row.flags)]].name,
        row.font);
  }
}

}  // namespace
}  // namespace tv
