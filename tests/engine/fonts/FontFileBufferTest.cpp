/*
 * Exercises FontFileBuffer's bounds-checked reads over an eight-byte buffer. Each read takes a
 * position and an ok flag. A read that reaches outside the bytes returns 0 and clears the flag,
 * while a read inside returns the value and leaves the flag alone. Rows pair a captureless lambda
 * with its expected value and flag. The second test covers ContainsSpan, a flag that stays
 * cleared, and empty or negative lengths.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/fonts/files/FontFileBuffer.h"

namespace tv {
namespace {

TEST(FontFileBufferTest, ReadsInsideTheBytesAndFailsOutside) {
  const std::vector<std::uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF};
  const FontFileBuffer buffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  struct Row {
    const char* what;
    // Captureless lambdas convert to this plain function pointer, so each row can hold its read.
    std::int64_t (*read)(const FontFileBuffer&, bool&);
    std::int64_t value;
    bool ok;
  };
  const Row rows[] = {
      {"byte at length - 1",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t { return b.ReadByte(7, ok); }, 0xFF,
       true},
      {"byte at length",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t { return b.ReadByte(8, ok); }, 0,
       false},
      {"byte at -1",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t { return b.ReadByte(-1, ok); }, 0,
       false},
      {"16 bits at length - 2",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t { return b.ReadBigEndian16(6, ok); },
       0xFFFF, true},
      {"16 bits at length - 1",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t { return b.ReadBigEndian16(7, ok); },
       0, false},
      {"16 bits near 2^31",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t {
         // Position 2^31 − 1 plus two bytes would pass the 32-bit range, and the check must fail
         // rather than wrap.
         return b.ReadBigEndian16(2147483647, ok);
       },
       0, false},
      {"little-endian 32",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t {
         return b.ReadLittleEndian32(0, ok);
       },
       0x04030201, true},
      {"little-endian 32 of FF FF FF FF",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t {
         // The four 0xFF bytes come back as −1, a signed 32-bit value widened to 64 bits.
         return b.ReadLittleEndian32(4, ok);
       },
       -1, true},
      {"little-endian 32 past the end",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t {
         // Positions 5–8 reach one byte past the length of 8.
         return b.ReadLittleEndian32(5, ok);
       },
       0, false},
      {"big-endian size 3",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t { return b.ReadBigEndian(0, 3, ok); },
       0x010203, true},
      {"big-endian size 0",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t { return b.ReadBigEndian(8, 0, ok); },
       0, true},
      {"big-endian size -1",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t { return b.ReadBigEndian(0, -1, ok); },
       0, false},
      {"big-endian size 6 keeps the last four bytes",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t { return b.ReadBigEndian(0, 6, ok); },
       0x0304FFFF, true},
      {"big-endian past the end",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t { return b.ReadBigEndian(6, 3, ok); },
       0, false},
      {"big-endian at a position that would wrap 32 bits",
       [](const FontFileBuffer& b, bool& ok) -> std::int64_t {
         return b.ReadBigEndian(2147483647, 2, ok);
       },
       0, false},
  };
  for (const Row& row : rows) {
    // Reset for each row, because a failure is never undone by a later read.
    bool ok = true;
    EXPECT_EQ(row.read(buffer, ok), row.value) << row.what;
    EXPECT_EQ(ok, row.ok) << row.what;
  }
}

TEST(FontFileBufferTest, SpansAndAClearedFlagThatStaysCleared) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  const FontFileBuffer buffer(bytes.data(), 3);
  // An empty span at the end fits. An extent of INT64_MAX must be refused without its sum
  // overflowing.
  EXPECT_TRUE(buffer.ContainsSpan(3, 0));
  EXPECT_TRUE(buffer.ContainsSpan(0, 3));
  EXPECT_FALSE(buffer.ContainsSpan(0, 4));
  EXPECT_FALSE(buffer.ContainsSpan(-1, 1));
  EXPECT_FALSE(buffer.ContainsSpan(1, INT64_MAX));

  bool ok = true;
  // The failed read clears ok. The good read that follows returns its byte but leaves ok false, so
  // a caller can check once after a series of reads.
  buffer.ReadByte(3, ok);
  EXPECT_EQ(buffer.ReadByte(0, ok), 1);  // a good read after a failure
  EXPECT_FALSE(ok);

  const FontFileBuffer empty(nullptr, 0);
  ok = true;
  EXPECT_EQ(empty.ReadByte(0, ok), 0);
  EXPECT_FALSE(ok);
  // A negative length is treated as an empty buffer.
  const FontFileBuffer negative(bytes.data(), -5);
  EXPECT_EQ(negative.Length(), 0);
}

}  // namespace
}  // namespace tv
