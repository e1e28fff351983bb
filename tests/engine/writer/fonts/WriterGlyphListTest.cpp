// The writer's glyph list: its two arrays and the lookups over them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/writer/fonts/WriterGlyphList.h"

namespace tv {
namespace {

TEST(WriterGlyphListTest, TheValueArrayHoldsEveryRowOnceInOrder) {
  std::size_t corporateUse = 0;
  std::map<std::string, std::set<std::uint16_t>> valuesOfName;
  // Strictly rising values also prove that no value appears twice in the value array.
  for (std::size_t i = 0; i < kWriterGlyphValueRows; ++i) {
    const WriterGlyphRow& row = WriterGlyphsByValue[i];
    if (i > 0) {
      EXPECT_LT(WriterGlyphsByValue[i - 1].unicode, row.unicode) << i;
    }
    // Counts values in the Private Use Area, U+E000 to U+F8FF; 171 of them are expected.
    corporateUse += row.unicode >= 0xE000 && row.unicode <= 0xF8FF;
    valuesOfName[row.name].insert(row.unicode);
  }
  EXPECT_EQ(WriterGlyphsByValue[0].unicode, 0x0020);
  EXPECT_EQ(WriterGlyphsByValue[kWriterGlyphValueRows - 1].unicode, 0xFB4B);
  EXPECT_EQ(corporateUse, 171u);
  // The number of distinct names equals the name array's row count, so that array can hold each
  // name just once.
  EXPECT_EQ(valuesOfName.size(), kWriterGlyphNameRows);
  // Only names with two values are collected, and they must be exactly these twelve pairs.
  std::map<std::string, std::set<std::uint16_t>> doubles;
  for (const auto& [name, values] : valuesOfName) {
    if (values.size() > 1) doubles[name] = values;
  }
  const std::map<std::string, std::set<std::uint16_t>> expected = {
      {"space", {0x0020, 0x00A0}},          {"hyphen", {0x002D, 0x00AD}},
      {"macron", {0x00AF, 0x02C9}},         {"mu", {0x00B5, 0x03BC}},
      {"periodcentered", {0x00B7, 0x2219}}, {"Scedilla", {0x015E, 0xF6C1}},
      {"scedilla", {0x015F, 0xF6C2}},       {"Tcommaaccent", {0x0162, 0x021A}},
      {"tcommaaccent", {0x0163, 0x021B}},   {"Delta", {0x0394, 0x2206}},
      {"Omega", {0x03A9, 0x2126}},          {"fraction", {0x2044, 0x2215}}};
  EXPECT_EQ(doubles, expected);
}

TEST(WriterGlyphListTest, TheNameArrayHoldsEachNameOnceInByteOrder) {
  std::set<std::uint16_t> values;
  for (std::size_t i = 0; i < kWriterGlyphNameRows; ++i) {
    const WriterGlyphRow& row = WriterGlyphsByName[i];
    if (i > 0) {
      // strcmp compares by byte, so uppercase names sort before lowercase ones and "A" comes
      // first.
      EXPECT_LT(std::strcmp(WriterGlyphsByName[i - 1].name, row.name), 0) << row.name;
    }
    // Values are unique in the name array too, so a name with two values keeps only one of them
    // there.
    EXPECT_TRUE(values.insert(row.unicode).second) << row.name;
    // Every row is a row of the value array, and shares its name text.
    bool found = false;
    for (const WriterGlyphRow& other : WriterGlyphsByValue) {
      if (other.unicode == row.unicode) {
        // EXPECT_EQ on two const char* compares the pointers. Both arrays must therefore point at
        // the same string storage, not just equal text.
        EXPECT_EQ(other.name, row.name) << row.name;
        found = true;
      }
    }
    EXPECT_TRUE(found) << row.name;
  }
  EXPECT_STREQ(WriterGlyphsByName[0].name, "A");
}

TEST(WriterGlyphListTest, Lookups) {
  struct Name {
    std::uint32_t value;
    const char* name;  // null: none
  };
  // Both values of a doubled name give the same name, for example 0x0020 and 0x00A0 give "space".
  // Values that are unlisted, 0, or above 16 bits give null.
  const Name names[] = {
      {0x0020, "space"},     {0x00A0, "space"},    {0x2206, "Delta"},  {0x0394, "Delta"},
      {0x0070, "p"},         {0x0041, "A"},        {0x00B5, "mu"},     {0xFB01, "fi"},
      {0xFB4B, "afii57700"}, {0xF6C1, "Scedilla"}, {0, nullptr},       {0x0019, nullptr},
      {0x007F, nullptr},     {0xFFFF, nullptr},    {0x10041, nullptr}, {0xFFFFFFFF, nullptr},
  };
  for (const Name& c : names) {
    const char* found = UnicodeToGlyphName(c.value);
    if (c.name == nullptr) {
      EXPECT_EQ(found, nullptr) << std::hex << c.value;
    } else {
      ASSERT_NE(found, nullptr) << std::hex << c.value;
      EXPECT_STREQ(found, c.name);
    }
  }
  struct Value {
    const char* name;
    std::uint16_t value;
  };
  // Lookup by name is exact and case-sensitive, and it yields the name array's value for doubled
  // names: "mu" gives 0x03BC, not 0x00B5. "uni0041" is not parsed and gives 0, like any unknown
  // name.
  const Value values[] = {
      {"Delta", 0x0394},     {"Omega", 0x03A9},
      {"mu", 0x03BC},        {"space", 0x0020},
      {"hyphen", 0x002D},    {"fraction", 0x2044},
      {"delta", 0x03B4},     {"A", 0x0041},
      {"afii57700", 0xFB4B}, {"SPACE", 0},
      {"Space", 0},          {"spac", 0},
      {"spacex", 0},         {"", 0},
      {"uni0041", 0},
  };
  for (const Value& c : values) EXPECT_EQ(GlyphNameToUnicode(c.name), c.value) << c.name;
  EXPECT_EQ(GlyphNameToUnicode(nullptr), 0);
}

}  // namespace
}  // namespace tv
