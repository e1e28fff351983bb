/*
 * Tests GlyphNameToUnicodeHash, a table from glyph names to Unicode values that grows as names are
 * added. It checks when the table grows, that a later Add for the same name replaces the value,
 * the values loaded from GlyphNameTable, and the name-to-Unicode files that override them. A
 * lookup that finds nothing returns 0, so a name stored with 0 looks the same as a missing one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/maps/GlyphNameTable.h"
#include "engine/maps/GlyphNameToUnicodeHash.h"
#include "engine/reader/EngineError.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

TEST(GlyphNameToUnicodeHashTest, GrowsBeforeItsSixteenthAdd) {
  GlyphNameToUnicodeHash hash;
  for (int i = 0; i < 15; ++i) hash.Add(("g" + std::to_string(i)).c_str(), 100 + i);
  // Fifteen adds still fit the starting size of 31.
  EXPECT_EQ(hash.Size(), 31);
  hash.Add("g15", 115);
  // The sixteenth add grows the table to 63, that is 2 × 31 + 1.
  EXPECT_EQ(hash.Size(), 63);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(hash.Lookup(("g" + std::to_string(i)).c_str()), 100u + i);
  // Lookups match the name exactly: case counts and a prefix does not match.
  EXPECT_EQ(hash.Lookup("G1"), 0u);
  EXPECT_EQ(hash.Lookup("g"), 0u);
}

TEST(GlyphNameToUnicodeHashTest, ReplacingCountsAsAnAdd) {
  GlyphNameToUnicodeHash hash;
  for (int i = 0; i < 16; ++i) hash.Add("A", i);
  EXPECT_EQ(hash.Lookup("A"), 15u);
  EXPECT_EQ(hash.Lookup("a"), 0u);
  // The size grows on the count of adds, not of names: sixteen adds of one name still grow it to
  // 63.
  EXPECT_EQ(hash.Size(), 63);
  EXPECT_EQ(hash.NameCount(), 1);
  hash.Add("zero", 0);
  // The stored 0 cannot be told apart from a missing name.
  EXPECT_EQ(hash.Lookup("zero"), 0u);
}

TEST(GlyphNameToUnicodeHashTest, GlyphNameTable) {
  const auto hash = GlyphNameToUnicodeHash::CreateWithGlyphNameTable();
  EXPECT_EQ(hash->Size(), 16383);
  EXPECT_EQ(hash->Count(), kGlyphNameTableRows);
  EXPECT_EQ(hash->NameCount(), kGlyphNameTableRows);
  // The table ends with a row whose name is null, one past its last real row.
  EXPECT_EQ(GlyphNameTable[kGlyphNameTableRows].name, nullptr);
  struct Row {
    const char* name;
    std::uint32_t unicode;
  };
  const Row rows[] = {
      {"A", 0x41},
      {"afii10017", 0x410},
      {"Acyrillic", 0x410},
      {"0", 0x30},
      {"!", 0x21},
      {"exclamleft", 0x21},
      {"copyrightsans", 0xA9},
      {"controlSTX", 1},
      {"controlSOT", 2},
      {"lamedholamdagesh", 0},
      {"[", 0},
      {"\\", 0x5C},
      {"\"", 0x22},
  };
  // Several names may share one value, and names not in the table give 0.
  for (const Row& row : rows) EXPECT_EQ(hash->Lookup(row.name), row.unicode) << row.name;
}

TEST(GlyphNameToUnicodeHashTest, NameToUnicodeFileOverridesRows) {
  TempFolder folder;
  const std::string file =
      folder.Write("names", "E000 A\nbad\n  0041\tnewglyph  \r\nzz nonumber\n");
  auto hash = GlyphNameToUnicodeHash::CreateWithGlyphNameTable();
  std::vector<std::string> reports;
  ScopedEngineErrorObserver observer([&](const EngineErrorRecord& record) {
    reports.emplace_back(record.message);
    // Every report from this file is in the configuration category.
    EXPECT_EQ(record.category, kErrConfig);
  });
  EXPECT_TRUE(hash->AddNameToUnicodeFile(EngineString(file.c_str())));
  // A file line replaces a value from the table.
  EXPECT_EQ(hash->Lookup("A"), 0xE000u);
  EXPECT_EQ(hash->Lookup("newglyph"), 0x41u);
  EXPECT_EQ(hash->Lookup("nonumber"), 0u);
  // A replaced name such as A adds no new name.
  EXPECT_EQ(hash->NameCount(), kGlyphNameTableRows + 2);
  EXPECT_EQ(reports, std::vector<std::string>{"Bad line in 'nameToUnicode' file ({0:t}:{1:d})"});
  // A device does not open as a file; the call returns false and reports.
  EXPECT_FALSE(hash->AddNameToUnicodeFile(EngineString("/dev/zero")));
  EXPECT_EQ(reports.back(), "Couldn't open 'nameToUnicode' file '{0:t}'");
}

}  // namespace
}  // namespace tv
