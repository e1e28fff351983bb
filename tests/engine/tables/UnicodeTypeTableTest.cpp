/*
 * Checks the map from a 16-bit code point to one of the letters L, R, # and N. LookupUnicodeType
 * reads one row per 256 code points. A row either gives one letter for all of its code points or,
 * when marked X, points at 256 letters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "engine/tables/UnicodeTypeTable.h"

namespace tv {
namespace {

TEST(UnicodeTypeTableTest, Anchors) {
  struct Row {
    std::uint32_t code;
    char letter;
  };
  const Row rows[] = {
      {0x0000, 'N'}, {0x0009, 'N'},  {0x000A, 'N'}, {0x0020, 'N'}, {0x0023, '#'},
      {0x0025, '#'}, {0x002B, '#'},  {0x0035, '#'}, {0x003A, '#'}, {0x0041, 'L'},
      {0x00A0, '#'}, {0x00D7, 'N'},  {0x05D0, 'R'}, {0x0627, 'R'}, {0x0660, '#'},
      {0x06F0, '#'}, {0x200E, 'L'},  {0x200F, 'R'}, {0x202A, 'L'}, {0x202D, 'L'},
      {0x202B, 'R'}, {0x202E, 'R'},  {0x202C, 'N'}, {0x2044, '#'}, {0x2460, 'N'},
      {0x2488, '#'}, {0x2800, 'L'},  {0x2C00, 'N'}, {0x0800, 'N'}, {0x08FF, 'N'},
      {0x4E00, 'L'}, {0xFC00, 'R'},  {0xFCFF, 'R'}, {0xD800, 'L'}, {0xDFFF, 'L'},
      {0xFB1D, 'R'}, {0xFEFF, 'N'},  {0xFF10, '#'}, {0xFFFD, 'N'}, {0xFFFE, 'L'},
      {0xFFFF, 'L'}, {0x10000, 'N'},  // beyond the table
  };
  for (const Row& row : rows) EXPECT_EQ(LookupUnicodeType(row.code), row.letter) << row.code;
}

TEST(UnicodeTypeTableTest, ShapeAndLetterCounts) {
  std::map<char, int> letters, rowLetters;
  for (const UnicodeTypeRow& row : UnicodeTypeTable) {
    ++rowLetters[row.rowLetter];
    // Page letters are present exactly when the row letter is X.
    EXPECT_EQ(row.pageLetters != nullptr, row.rowLetter == 'X');
    if (row.pageLetters) {
      ASSERT_EQ(std::strlen(row.pageLetters), 256u);
      EXPECT_EQ(std::strspn(row.pageLetters, "LR#N"), 256u);
    }
  }
  // 256 rows in all, one for each high byte.
  EXPECT_EQ(rowLetters, (std::map<char, int>{{'X', 34}, {'L', 210}, {'N', 11}, {'R', 1}}));
  for (std::uint32_t code = 0; code <= 0xFFFF; ++code) ++letters[LookupUnicodeType(code)];
  // The four totals add up to 65536, covering every code point once.
  EXPECT_EQ(letters, (std::map<char, int>{{'L', 58778}, {'N', 5300}, {'R', 1257}, {'#', 201}}));
}

}  // namespace
}  // namespace tv
