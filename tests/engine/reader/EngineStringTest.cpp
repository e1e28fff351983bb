/*
 * Checks EngineString's buffer sizing and editing. SizeClass gives the smallest power of two above
 * a length, at least 8, up to one mebibyte, and whole mebibytes past that. An edit replaces the
 * buffer only when the new length's class differs from the old length's class, and the buffer may
 * then grow or shrink. The text may hold NUL bytes and stays terminated. Append and insert accept
 * pointers into the string itself, and comparisons treat bytes as signed.
 */
#include "engine/reader/EngineString.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tv {
namespace {

TEST(EngineStringTest, SizeClassesDoubleUpToSteps) {
  struct Case {
    std::int64_t length;
    std::int32_t size;
  };
  // Worked: length 8 needs room for its terminator, so it gets 16. 1048576 gets 2097152, and past
  // a mebibyte the size rounds up to whole mebibytes: 2000000 gives 2097152, and 3145728 gives
  // 4194304.
  const Case cases[] = {
      {0, 8},       {7, 8},        {8, 16},       {15, 16},      {16, 32},
      {100, 128},   {1048575, 1048576}, {1048576, 2097152}, {2000000, 2097152},
      {3145728, 4194304},
  };
  for (const Case& c : cases) EXPECT_EQ(EngineString::SizeClass(c.length), c.size) << c.length;
}

TEST(EngineStringTest, GrowsOnlyWhenTheSizeClassChanges) {
  EngineString text;
  EXPECT_EQ(text.BufferSize(), 8);
  // The length goes from 0 to 8, which moves the class from 8 to 16, so the buffer is replaced.
  text.AppendBytes("12345678", 8);
  EXPECT_EQ(text.BufferSize(), 16);
  const char* buffer = text.Text();
  // Length 9 stays in class 16, so the same buffer is kept, as the pointer check shows.
  text.AppendChar('9');
  EXPECT_EQ(text.Text(), buffer);
  EXPECT_EQ(text.View(), "123456789");
}

TEST(EngineStringTest, ClearKeepsTheBufferUntilTheClassChanges) {
  EngineString text(std::string(100, 'x'));
  EXPECT_EQ(text.BufferSize(), 128);
  text.Clear();
  EXPECT_EQ(text.Length(), 0);
  EXPECT_EQ(text.BufferSize(), 128);
  text.AppendCString("abc");  // classes of 0 and 3 are both 8
  EXPECT_EQ(text.BufferSize(), 128);
  text.AppendCString("01234567890123456789");  // 8 against 32 for length 23
  // The buffer follows the new class and so shrinks from 128 to 32.
  EXPECT_EQ(text.BufferSize(), 32);
  EXPECT_EQ(text.View(), "abc01234567890123456789");
}

TEST(EngineStringTest, HoldsNulBytesAndStaysTerminated) {
  // The constructor that takes a length copies all three bytes, NUL included, and adds a
  // terminator after them.
  EngineString text("a\0b", 3);
  EXPECT_EQ(text.Length(), 3);
  EXPECT_EQ(text.Text()[3], '\0');
  text.AppendChar('\0');
  EXPECT_EQ(text.View(), std::string_view("a\0b\0", 4));
  EXPECT_EQ(text.Text()[4], '\0');
}

TEST(EngineStringTest, LargeStringsGrowInWholeMebibytes) {
  EngineString text(std::string(2000000, 'z'));
  EXPECT_EQ(text.BufferSize(), 2097152);
}

TEST(EngineStringTest, InsertShiftsTheTail) {
  EngineString text("acd");
  // Each insert returns the string, so the calls chain; position 6 equals the length at that
  // point, so that insert appends.
  text.InsertChar(1, 'b').InsertCString(0, ">>").InsertCString(6, "!");
  EXPECT_EQ(text.View(), ">>abcd!");
  text.InsertChar(2, '\0');
  EXPECT_EQ(text.View(), std::string_view(">>\0abcd!", 8));
}

TEST(EngineStringTest, AppendAndInsertOfItsOwnText) {
  EngineString text("abcdefg");
  text.AppendBytes(text.Text(), text.Length());  // moves to a bigger buffer meanwhile
  EXPECT_EQ(text.View(), "abcdefgabcdefg");
  // Text() + 12 points at the last two bytes, "fg", inside the string itself; they must land at
  // the front unharmed while the rest shifts.
  text.InsertCString(0, text.Text() + 12);
  EXPECT_EQ(text.View(), "fgabcdefgabcdefg");
}

TEST(EngineStringTest, EraseCutsAndIgnoresEmptyRanges) {
  struct Case {
    std::int32_t position;
    std::int32_t count;
    const char* result;
  };
  const Case cases[] = {
      {2, 100, "ab"},   // cut at the end
      {-1, 3, "abcdef"},  // negative position
      {2, 0, "abcdef"},   // empty count
      {1, 2, "adef"},
      {6, 1, "abcdef"},  // at the end: nothing to remove
  };
  for (const Case& c : cases) {
    EngineString text("abcdef");
    text.Erase(c.position, c.count);
    EXPECT_EQ(text.View(), c.result) << c.position << "," << c.count;
    // Every case, including the ignored ones, must leave a terminator at the resulting length.
    EXPECT_EQ(text.Text()[text.Length()], '\0');
  }
}

TEST(EngineStringTest, CaseChangesOnlyTouchAsciiLetters) {
  EngineString text("aZ\xe9-q");
  text.ToUpper();
  EXPECT_EQ(text.View(), "AZ\xe9-Q");
  text.ToLower();
  EXPECT_EQ(text.View(), "az\xe9-q");
}

TEST(EngineStringTest, ComparisonsUseSignedBytes) {
  EXPECT_EQ(EngineString("ab").Compare(EngineString("abc")), -1);
  EXPECT_EQ(EngineString("b").Compare(EngineString("a")), 1);
  EXPECT_EQ(EngineString("same").Compare(EngineString("same")), 0);
  EXPECT_LT(EngineString("\xe9").Compare(EngineString("A")), 0);  // 0xE9 counts as negative

  // CompareCString stops only at the C string's terminator, not at a NUL inside the EngineString,
  // so "a\0b" is longer than "a" and compares greater.
  EXPECT_EQ(EngineString("a\0b", 3).CompareCString("a"), 1);
  EXPECT_EQ(EngineString("ab").CompareCString("abc"), -1);
  EXPECT_EQ(EngineString("abc").CompareCString("abc"), 0);
  EXPECT_EQ(EngineString("abd").CompareCString("abc"), 1);

  EXPECT_EQ(EngineString("abcdef").CompareCStringN("abcx", 3), 0);
  // At a mismatching byte CompareCStringN returns the byte difference, here 'd' - 'x'. When one
  // side ends within n bytes and the other does not, it returns 1 or -1, and it returns 0 when
  // both end together.
  EXPECT_EQ(EngineString("abcdef").CompareCStringN("abcx", 4), 'd' - 'x');
  EXPECT_EQ(EngineString("abcdef").CompareCStringN("abc", 5), 1);
  EXPECT_EQ(EngineString("abc").CompareCStringN("abcdef", 5), -1);
  EXPECT_EQ(EngineString("abc").CompareCStringN("abc", 5), 0);
}

TEST(EngineStringTest, CopiesAreIndependentAndMovedFromStringsAreEmpty) {
  EngineString original("text");
  EngineString copy(original);
  copy.AppendChar('!');
  EXPECT_EQ(original.View(), "text");
  EngineString moved(std::move(original));
  EXPECT_EQ(moved.View(), "text");
  EXPECT_EQ(original.Length(), 0);  // NOLINT(bugprone-use-after-move): defined as empty
  EXPECT_STREQ(original.Text(), "");
  // The moved-from string stays usable and grows again from empty.
  original.AppendCString("again");
  EXPECT_EQ(original.View(), "again");
}

}  // namespace
}  // namespace tv
