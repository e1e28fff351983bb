/*
 * Tests the reader's small helpers: how bytes are classed for PDF, hex digit values, how
 * PointerList grows and shrinks, the HashKey function, and StringHashTable with its owning
 * variant. The table tests add several entries under one key and check which entry Lookup, Remove
 * and cursor iteration see, also after the bucket array has grown. The owning table is checked
 * through shared_ptr use counts, which show when it takes and gives back each value.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "engine/reader/CharClasses.h"
#include "engine/reader/PointerList.h"
#include "engine/reader/StringHashTable.h"
#include "engine/reader/settings/OwningStringTable.h"

namespace tv {
namespace {

// Every byte is in exactly one class; values that are no byte are in none.
TEST(CharClassesTest, EveryByteIsWhiteADelimiterOrRegular) {
  // The explicit length of 6 keeps the leading NUL. A bare literal would end at it, and byte 0
  // would be tested as not white.
  const std::string white("\0\t\n\f\r ", 6);
  const std::string delimiters = "()<>[]{}/%";
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    EXPECT_EQ(IsPdfWhiteSpace(byte), white.find(c) != std::string::npos) << byte;
    EXPECT_EQ(IsPdfDelimiter(byte), delimiters.find(c) != std::string::npos) << byte;
    // The three bools add up as integers, so a sum of exactly 1 means one class and only one
    // claims the byte.
    EXPECT_EQ(IsPdfWhiteSpace(byte) + IsPdfDelimiter(byte) + IsPdfRegular(byte), 1) << byte;
  }
  // -1 is the EOF value, 256 lies just past the byte range, and -128 is what a signed char 0x80
  // becomes. None of them may land in a class.
  for (const int outside : {-1, 256, -128}) {
    EXPECT_FALSE(IsPdfWhiteSpace(outside) || IsPdfDelimiter(outside) || IsPdfRegular(outside));
  }
  EXPECT_FALSE(IsPdfWhiteSpace('\v'));  // C's white space, not PDF's
}

TEST(CharClassesTest, HexDigitsInEitherCase) {
  // Each pair is an input and the expected value, with -1 for not a hex digit. '/' and ':' sit
  // right before '0' and right after '9' in ASCII, 'g' and 'G' come just past the letter digits,
  // and 0xE0 is a high byte.
  const std::pair<int, int> cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'F', 15}, {'g', -1},
                                       {'G', -1}, {'/', -1}, {':', -1}, {-1, -1},  {0xE0, -1}};
  for (const auto& [byte, value] : cases) EXPECT_EQ(HexDigitValue(byte), value) << byte;
}

TEST(PointerListTest, DoublesWhenFullAndHalvesWhenEmptying) {
  std::array<int, 16> values{};
  PointerList<int> list;
  // Eight slots by default. The sixteen appends below fill them and double them once, at the ninth
  // append.
  EXPECT_EQ(list.Capacity(), 8);
  for (int& value : values) list.Append(&value);
  EXPECT_EQ(list.Capacity(), 16);
  struct Step {
    int remaining;
    int capacity;
  };
  // Removing one by one from 16: 8 slots when 8 remain, then 4, 2 and 1.
  const Step steps[] = {{15, 16}, {9, 16}, {8, 8}, {5, 8}, {4, 4}, {3, 4}, {2, 2}, {1, 1}, {0, 1}};
  // Each step removes items from the front until the given count remains, then checks capacity.
  // With 9 left the list keeps 16 slots; at 8 it halves to 8.
  for (const Step& step : steps) {
    while (list.Count() > step.remaining) list.RemoveAt(0);
    EXPECT_EQ(list.Capacity(), step.capacity) << step.remaining << " remaining";
  }
}

TEST(PointerListTest, RemoveAtKeepsOrderAndReturnsTheItem) {
  int a = 1, b = 2, c = 3;
  PointerList<int> list;
  list.Append(&a);
  list.Append(&b);
  // Append returns the count after the append, here 3.
  EXPECT_EQ(list.Append(&c), 3);
  // RemoveAt returns the pointer it took out and closes the gap, so c moves to index 1.
  EXPECT_EQ(list.RemoveAt(1), &b);
  EXPECT_EQ(list.Get(0), &a);
  EXPECT_EQ(list.Get(1), &c);
}

TEST(PointerListTest, AppendAllGrowsAsOftenAsNeeded) {
  std::array<int, 20> values{};
  PointerList<int> source;
  for (int& value : values) source.Append(&value);
  PointerList<int> target;
  int first = 0;
  target.Append(&first);
  // AppendAll returns how many it added (20). The target goes from 1 to 21 items, and its capacity
  // doubles twice, 8 to 16 to 32, within the one call.
  EXPECT_EQ(target.AppendAll(source), 20);
  EXPECT_EQ(target.Count(), 21);
  EXPECT_EQ(target.Capacity(), 32);
  EXPECT_EQ(target.Get(20), &values[19]);
}

TEST(PointerListTest, FixedIncrementGrowsAndShrinksByIt) {
  std::array<int, 9> values{};
  // With a fixed increment of 4, nine appends end at 12 slots. Removing four leaves 5 items and
  // shrinks the list by one step of 4, to 8.
  PointerList<int> list(4);
  for (int& value : values) list.Append(&value);
  EXPECT_EQ(list.Capacity(), 12);
  for (int i = 0; i < 4; ++i) list.RemoveAt(0);
  EXPECT_EQ(list.Capacity(), 8);
}

TEST(HashKeyTest, MultipliesBySeventeenWithUnsignedBytes) {
  EXPECT_EQ(HashKey(""), 0u);
  EXPECT_EQ(HashKey("a"), 97u);
  // 97 * 17 + 98 = 1747: each byte is added after the running value is multiplied by 17.
  EXPECT_EQ(HashKey("ab"), 97u * 17 + 98);
  // 255 rather than a negative value shows that bytes are read as unsigned.
  EXPECT_EQ(HashKey("\xff"), 255u);
}

TEST(StringHashTableTest, NewestEntryForAKeyWinsAlsoAcrossGrowth) {
  int first = 1, second = 2, other = 3;
  StringHashTable<int> table;
  table.Add(EngineString("a"), &first);
  table.Add(EngineString("b"), &other);
  // The second add for "a" does not drop the first. Lookup gives the newest.
  table.Add(EngineString("a"), &second);
  EXPECT_EQ(table.Lookup(EngineString("a")), &second);

  std::array<int, 40> fillers{};
  for (std::size_t i = 0; i < fillers.size(); ++i) {
    table.Add(EngineString(("k" + std::to_string(i)).c_str()), &fillers[i]);
  }
  // Growth happens when Count equals BucketCount before an add: 7 becomes 15 at the 8th entry, 31
  // at the 16th and 63 at the 32nd. The 43 entries fit in 63.
  EXPECT_EQ(table.BucketCount(), 63);
  EXPECT_EQ(table.LookupCString("a"), &second);
  EXPECT_EQ(table.Remove(EngineString("a")), &second);
  // Remove takes only the newest entry for the key.
  EXPECT_EQ(table.Lookup(EngineString("a")), &first);  // the older entry shows again
  EXPECT_EQ(table.LookupCString("k39"), &fillers[39]);
}

TEST(StringHashTableTest, GrowsWhenFullBeforeAnAdd) {
  std::array<int, 8> values{};
  StringHashTable<int> table;
  // Seven one-letter keys make Count equal the initial seven buckets, so the next add triggers
  // growth.
  for (int i = 0; i < 7; ++i) table.Add(EngineString(std::string(1, char('a' + i))), &values[i]);
  EXPECT_EQ(table.BucketCount(), 7);
  table.Add(EngineString("h"), &values[7]);  // the eighth add
  EXPECT_EQ(table.BucketCount(), 15);
  EXPECT_EQ(table.Count(), 8);
}

TEST(StringHashTableTest, KeysAreByteStrings) {
  int with_nul = 1, without = 2;
  StringHashTable<int> table;
  // A key of length 3 with an embedded NUL stays distinct from "a", which is its C-string prefix.
  table.Add(EngineString("a\0b", 3), &with_nul);
  table.Add(EngineString("a"), &without);
  EXPECT_EQ(table.Lookup(EngineString("a\0b", 3)), &with_nul);
  EXPECT_EQ(table.LookupCString("a"), &without);
  EXPECT_EQ(table.LookupCString("b"), nullptr);
  EXPECT_EQ(table.Remove(EngineString("zz")), nullptr);
}

TEST(StringHashTableTest, IterationVisitsEveryEntryOnce) {
  std::array<int, 30> values{};
  StringHashTable<int> table;
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<int>(i);
    table.Add(EngineString(std::to_string(i)), &values[i]);
  }
  // A default-built cursor starts before the first entry.
  StringHashTable<int>::Cursor cursor;
  const EngineString* key = nullptr;
  int* value = nullptr;
  int seen = 0, sum = 0;
  while (table.NextEntry(cursor, key, value)) {
    EXPECT_EQ(std::to_string(*value), key->View());
    ++seen;
    sum += *value;
  }
  EXPECT_EQ(seen, 30);
  // 0 + 1 + ... + 29 = 435, so each value was visited exactly once.
  EXPECT_EQ(sum, 435);
  EXPECT_FALSE(table.NextEntry(cursor, key, value));  // stays at the end
}

TEST(StringHashTableTest, EmptyTableIteratesNothing) {
  StringHashTable<int> table;
  StringHashTable<int>::Cursor cursor;
  const EngineString* key = nullptr;
  int* value = nullptr;
  EXPECT_FALSE(table.NextEntry(cursor, key, value));
}

// The owning table holds its values: a replaced value and, when the table
// goes, every value it holds are given back.
TEST(OwningStringTableTest, ReplacedAndRemainingValuesAreReleased) {
  // use_count starts at 1, and each copy the table stores adds one.
  const auto value = std::make_shared<int>(7);
  {
    OwningStringTable<std::shared_ptr<int>> table;
    table.Add(EngineString("a"), value);
    table.Add(EngineString("a"), value);  // older entries for a key stay
    table.Add(EngineString("b"), value);
    // 1 held here plus 3 table entries (two for "a", one for "b") = 4.
    EXPECT_EQ(value.use_count(), 4);
    // Replace drops both "a" entries and stores one, a net loss of one copy. That gives 3 uses and
    // 2 entries.
    table.Replace(EngineString("a"), value);
    EXPECT_EQ(value.use_count(), 3);
    EXPECT_EQ(table.Count(), 2);
    ASSERT_NE(table.LookupCString("a"), nullptr);
    EXPECT_EQ(**table.LookupCString("a"), 7);
  }
  // Destroying the table releases every stored copy, leaving only the local one.
  EXPECT_EQ(value.use_count(), 1);
}

}  // namespace
}  // namespace tv
