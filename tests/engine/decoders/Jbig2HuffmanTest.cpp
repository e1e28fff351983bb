// The standard Huffman tables against the codes the standard prints, the
// reader's bit handling and decoding, canonical code assignment and code
// table segments.
#include <gtest/gtest.h>

#include "engine/decoders/jbig2/Jbig2Huffman.h"
#include "tests/engine/decoders/Jbig2TestSupport.h"

namespace tv {
namespace {

// One printed line. It is matched to the engine's line by value and range length together, because
// a table can hold two lines of the same value, as B.2 does with 0 and its out-of-band line.
struct Printed {
  std::int32_t value;
  std::uint32_t prefixLength;
  std::int32_t rangeLength;  // -2 out-of-band, -3 lower range, 32 upper range
  std::uint32_t code;
};

// Short names for the out-of-band and lower-range markers, so that the printed rows fit their
// rangeLength column.
constexpr std::int32_t O = kJbig2HuffmanOob;
constexpr std::int32_t L = kJbig2HuffmanLower;

// Tables B.1 to B.15 line by line: first value, prefix length, range length
// and the prefix code as printed.
const std::vector<std::vector<Printed>> kPrinted = {
    {{0, 1, 4, 0x0}, {16, 2, 8, 0x2}, {272, 3, 16, 0x6}, {65808, 3, 32, 0x7}},
    {{0, 1, 0, 0x0},
     {1, 2, 0, 0x2},
     {2, 3, 0, 0x6},
     {3, 4, 3, 0xE},
     {11, 5, 6, 0x1E},
     {75, 6, 32, 0x3E},
     {0, 6, O, 0x3F}},
    {{-256, 8, 8, 0xFE},
     {0, 1, 0, 0x0},
     {1, 2, 0, 0x2},
     {2, 3, 0, 0x6},
     {3, 4, 3, 0xE},
     {11, 5, 6, 0x1E},
     {-257, 8, L, 0xFF},
     {75, 7, 32, 0x7E},
     {0, 6, O, 0x3E}},
    {{1, 1, 0, 0x0},
     {2, 2, 0, 0x2},
     {3, 3, 0, 0x6},
     {4, 4, 3, 0xE},
     {12, 5, 6, 0x1E},
     {76, 5, 32, 0x1F}},
    {{-255, 7, 8, 0x7E},
     {1, 1, 0, 0x0},
     {2, 2, 0, 0x2},
     {3, 3, 0, 0x6},
     {4, 4, 3, 0xE},
     {12, 5, 6, 0x1E},
     {-256, 7, L, 0x7F},
     {76, 6, 32, 0x3E}},
    {{-2048, 5, 10, 0x1C},
     {-1024, 4, 9, 0x8},
     {-512, 4, 8, 0x9},
     {-256, 4, 7, 0xA},
     {-128, 5, 6, 0x1D},
     {-64, 5, 5, 0x1E},
     {-32, 4, 5, 0xB},
     {0, 2, 7, 0x0},
     {128, 3, 7, 0x2},
     {256, 3, 8, 0x3},
     {512, 4, 9, 0xC},
     {1024, 4, 10, 0xD},
     {-2049, 6, L, 0x3E},
     {2048, 6, 32, 0x3F}},
    {{-1024, 4, 9, 0x8},
     {-512, 3, 8, 0x0},
     {-256, 4, 7, 0x9},
     {-128, 5, 6, 0x1A},
     {-64, 5, 5, 0x1B},
     {-32, 4, 5, 0xA},
     {0, 4, 5, 0xB},
     {32, 5, 5, 0x1C},
     {64, 5, 6, 0x1D},
     {128, 4, 7, 0xC},
     {256, 3, 8, 0x1},
     {512, 3, 9, 0x2},
     {1024, 3, 10, 0x3},
     {-1025, 5, L, 0x1E},
     {2048, 5, 32, 0x1F}},
    {{-15, 8, 3, 0xFC}, {-7, 9, 1, 0x1FC},  {-5, 8, 1, 0xFD},   {-3, 9, 0, 0x1FD},
     {-2, 7, 0, 0x7C},  {-1, 4, 0, 0xA},    {0, 2, 1, 0x0},     {2, 5, 0, 0x1A},
     {3, 6, 0, 0x3A},   {4, 3, 4, 0x4},     {20, 6, 1, 0x3B},   {22, 4, 4, 0xB},
     {38, 4, 5, 0xC},   {70, 5, 6, 0x1B},   {134, 5, 7, 0x1C},  {262, 6, 7, 0x3C},
     {390, 7, 8, 0x7D}, {646, 6, 10, 0x3D}, {-16, 9, L, 0x1FE}, {1670, 9, 32, 0x1FF},
     {0, 2, O, 0x1}},
    {{-31, 8, 4, 0xFC},    {-15, 9, 2, 0x1FC}, {-11, 8, 2, 0xFD},   {-7, 9, 1, 0x1FD},
     {-5, 7, 1, 0x7C},     {-3, 4, 1, 0xA},    {-1, 3, 1, 0x2},     {1, 3, 1, 0x3},
     {3, 5, 1, 0x1A},      {5, 6, 1, 0x3A},    {7, 3, 5, 0x4},      {39, 6, 2, 0x3B},
     {43, 4, 5, 0xB},      {75, 4, 6, 0xC},    {139, 5, 7, 0x1B},   {267, 5, 8, 0x1C},
     {523, 6, 8, 0x3C},    {779, 7, 9, 0x7D},  {1291, 6, 11, 0x3D}, {-32, 9, L, 0x1FE},
     {3339, 9, 32, 0x1FF}, {0, 2, O, 0x0}},
    {{-21, 7, 4, 0x7A},   {-5, 8, 0, 0xFC},    {-4, 7, 0, 0x7B},  {-3, 5, 0, 0x18},
     {-2, 2, 2, 0x0},     {2, 5, 0, 0x19},     {3, 6, 0, 0x36},   {4, 7, 0, 0x7C},
     {5, 8, 0, 0xFD},     {6, 2, 6, 0x1},      {70, 5, 5, 0x1A},  {102, 6, 5, 0x37},
     {134, 6, 6, 0x38},   {198, 6, 7, 0x39},   {326, 6, 8, 0x3A}, {582, 6, 9, 0x3B},
     {1094, 6, 10, 0x3C}, {2118, 7, 11, 0x7D}, {-22, 8, L, 0xFE}, {4166, 8, 32, 0xFF},
     {0, 2, O, 0x2}},
    {{1, 1, 0, 0x0},
     {2, 2, 1, 0x2},
     {4, 4, 0, 0xC},
     {5, 4, 1, 0xD},
     {7, 5, 1, 0x1C},
     {9, 5, 2, 0x1D},
     {13, 6, 2, 0x3C},
     {17, 7, 2, 0x7A},
     {21, 7, 3, 0x7B},
     {29, 7, 4, 0x7C},
     {45, 7, 5, 0x7D},
     {77, 7, 6, 0x7E},
     {141, 7, 32, 0x7F}},
    {{1, 1, 0, 0x0},
     {2, 2, 0, 0x2},
     {3, 3, 1, 0x6},
     {5, 5, 0, 0x1C},
     {6, 5, 1, 0x1D},
     {8, 6, 1, 0x3C},
     {10, 7, 0, 0x7A},
     {11, 7, 1, 0x7B},
     {13, 7, 2, 0x7C},
     {17, 7, 3, 0x7D},
     {25, 7, 4, 0x7E},
     {41, 8, 5, 0xFE},
     {73, 8, 32, 0xFF}},
    {{1, 1, 0, 0x0},
     {2, 3, 0, 0x4},
     {3, 4, 0, 0xC},
     {4, 5, 0, 0x1C},
     {5, 4, 1, 0xD},
     {7, 3, 3, 0x5},
     {15, 6, 1, 0x3A},
     {17, 6, 2, 0x3B},
     {21, 6, 3, 0x3C},
     {29, 6, 4, 0x3D},
     {45, 6, 5, 0x3E},
     {77, 7, 6, 0x7E},
     {141, 7, 32, 0x7F}},
    {{-2, 3, 0, 0x4}, {-1, 3, 0, 0x5}, {0, 1, 0, 0x0}, {1, 3, 0, 0x6}, {2, 3, 0, 0x7}},
    {{-24, 7, 4, 0x7C},
     {-8, 6, 2, 0x3C},
     {-4, 5, 1, 0x1C},
     {-2, 4, 0, 0xC},
     {-1, 3, 0, 0x4},
     {0, 1, 0, 0x0},
     {1, 3, 0, 0x5},
     {2, 4, 0, 0xD},
     {3, 5, 1, 0x1D},
     {5, 6, 2, 0x3D},
     {9, 7, 4, 0x7D},
     {-25, 7, L, 0x7E},
     {25, 7, 32, 0x7F}},
};

TEST(Jbig2Huffman, StandardTablesHoldThePrintedCodes) {
  // kPrinted holds one entry a table, indexed from 0, so table number n is kPrinted[n - 1].
  for (int number = 1; number <= kJbig2StandardTableCount; ++number) {
    const std::vector<Printed>& printed = kPrinted[static_cast<std::size_t>(number - 1)];
    const Jbig2HuffmanLine* table = Jbig2StandardTable(number);
    std::size_t lines = 0;
    // A table ends at the line whose range length is kJbig2HuffmanEnd. Counting the lines first
    // makes an extra engine line fail even when every printed line is found.
    for (const Jbig2HuffmanLine* line = table; line->rangeLength != kJbig2HuffmanEnd; ++line)
      ++lines;
    EXPECT_EQ(lines, printed.size()) << "B." << number;
    for (const Printed& p : printed) {
      const Jbig2HuffmanLine* found = nullptr;
      // This searches by value and range length. The ASSERT below ends the test at the first
      // printed line that has no match.
      for (const Jbig2HuffmanLine* line = table; line->rangeLength != kJbig2HuffmanEnd; ++line) {
        if (line->value == p.value && line->rangeLength == p.rangeLength) found = line;
      }
      ASSERT_NE(found, nullptr) << "B." << number << " line " << p.value;
      EXPECT_EQ(found->prefixLength, p.prefixLength) << "B." << number << " line " << p.value;
      EXPECT_EQ(found->code, p.code) << "B." << number << " line " << p.value;
    }
  }
}

// One decoding example: each value is written in its given number of bits, and found is false
// where the code read is the out-of-band line.
struct DecodeCase {
  const char* name;
  int table;
  std::vector<std::pair<std::uint32_t, int>> bits;  // value, bit count
  bool found;
  std::int32_t value;
};

TEST(Jbig2Huffman, DecodesValuesOutOfBandAndRanges) {
  const DecodeCase cases[] = {
      {"B.1 second line", 1, {{0b10, 2}, {3, 8}}, true, 19},
      {"B.2 out-of-band", 2, {{0b111111, 6}}, false, 0},
      {"B.3 upper range", 3, {{0b1111110, 7}, {5, 32}}, true, 80},
      {"B.3 lower range", 3, {{0b11111111, 8}, {3, 32}}, true, -260},
      {"B.1 upper range adds 32 bits", 1, {{0b111, 3}, {0x7FFFFFFF - 65808, 32}}, true, 0x7FFFFFFF},
      {"B.15 negative", 15, {{0b100, 3}}, true, -1},
  };
  for (const DecodeCase& c : cases) {
    test::BitWriter writer;
    for (const auto& [value, count] : c.bits) writer.Put(value, count);
    StreamPtr source = test::MemoryStream(test::AsText(writer.Take()));
    Jbig2HuffmanReader reader;
    reader.source = source.get();
    // The sentinel shows that an out-of-band result leaves out untouched.
    std::int32_t out = -12345;
    EXPECT_EQ(reader.DecodeValue(out, Jbig2StandardTable(c.table)), c.found) << c.name;
    EXPECT_EQ(out, c.found ? c.value : -12345) << c.name;
  }
}

TEST(Jbig2Huffman, ReadsBitsAcrossBytesAndResetsToABoundary) {
  // 0xA5 is 1010 0101, so ReadBit gives 1 and ReadBits(3) gives 010. The 32 bits after that are
  // 0101, then 0x12, 0x34 and 0x56, then 0111, the top nibble of 0x78, which together make
  // 0x51234567.
  StreamPtr source = test::MemoryStream("\xA5\x12\x34\x56\x78\x9A\xFF");
  Jbig2HuffmanReader reader;
  reader.source = source.get();
  EXPECT_EQ(reader.ReadBit(), 1u);
  EXPECT_EQ(reader.ReadBits(3), 0b010u);
  EXPECT_EQ(reader.ReadBits(32), 0x51234567u);
  reader.Reset();  // drops the low half of 0x78
  // After the reset, reading starts at 0x9A. ReadBits(0) reads nothing, and six bytes, 0xA5 to
  // 0x9A, have been consumed.
  EXPECT_EQ(reader.ReadBits(8), 0x9Au);
  EXPECT_EQ(reader.ReadBits(0), 0u);
  EXPECT_EQ(reader.byteCounter, 6);
  // Past the end the bits are ones, and more than a few such bytes mark the
  // reader as exhausted.
  EXPECT_EQ(reader.ReadBits(32), 0xFFFFFFFFu);
  // Those 32 ones came from the last byte, 0xFF, and three bytes past the end, which is not yet
  // exhaustion; the twelve further bytes past the end read below are.
  EXPECT_FALSE(reader.Exhausted());
  for (int i = 0; i < 3; ++i) reader.ReadBits(32);
  EXPECT_TRUE(reader.Exhausted());
}

TEST(Jbig2Huffman, CanonicalCodesKeepOrderAndDropEmptyLines) {
  // The prefix lengths are 3, 0, 2, 3 and 2, and the line of length 0 gets no code.
  std::vector<Jbig2HuffmanLine> lines = {{10, 3, 0, 0}, {11, 0, 0, 0}, {12, 2, 0, 0},
                                         {13, 3, 0, 0}, {14, 2, 0, 0}, {0, 0, kJbig2HuffmanEnd, 0}};
  // Codes go shortest first and, within a length, in input order. 12 and 14 take 00 and 01, and
  // the length-3 codes start at (01 + 1) shifted left, 100, for 10, then 101 for 13.
  BuildHuffmanCodes(lines.data(), 5);
  const std::vector<std::pair<std::int32_t, std::uint32_t>> expected = {
      {12, 0b00}, {14, 0b01}, {10, 0b100}, {13, 0b101}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines[i].value, expected[i].first);
    EXPECT_EQ(lines[i].code, expected[i].second);
  }
  // With value 11 dropped, the lines move up and the end marker sits at index 4, after the four
  // coded lines.
  EXPECT_EQ(lines[4].rangeLength, kJbig2HuffmanEnd);
}

// A code table segment's lines: one range line of prefix length 1 and range
// length 2 covers 0 to 3; the lower- and upper-range lines follow.
TEST(Jbig2Huffman, CodeTableSegmentLines) {
  test::BitWriter writer;
  // Prefix lengths in 2 bits, range lengths in 2 bits (flags 0x12).
  writer.Put(1, 2);
  writer.Put(2, 2);
  writer.Put(2, 2);  // lower range
  writer.Put(2, 2);  // upper range
  StreamPtr source = test::MemoryStream(test::AsText(writer.Take()));
  Jbig2HuffmanReader reader;
  reader.source = source.get();
  std::vector<Jbig2HuffmanLine> lines;
  // From prefix lengths 1, 2 and 2 the codes are 0 for the range line, then 10 and 11 for the
  // lower- and upper-range lines. The lower line's value is the 0 passed in less 1, and the upper
  // line's value is the 4 passed in.
  ASSERT_TRUE(ReadJbig2CodeTableLines(reader, 0x12, 0, 4, lines));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].value, 0);
  EXPECT_EQ(lines[0].code, 0b0u);
  EXPECT_EQ(lines[1].rangeLength, kJbig2HuffmanLower);
  EXPECT_EQ(lines[1].value, -1);
  EXPECT_EQ(lines[1].code, 0b10u);
  EXPECT_EQ(lines[2].rangeLength, 32);
  EXPECT_EQ(lines[2].value, 4);
  EXPECT_EQ(lines[2].code, 0b11u);

  // With it, 1 then 10 decodes to 2.
  test::BitWriter data;
  // Prefix bit 0 picks the line for 0 to 3, and its two range bits 10 add 2 to 0.
  data.Put(0b0, 1);
  data.Put(0b10, 2);
  StreamPtr values = test::MemoryStream(test::AsText(data.Take()));
  Jbig2HuffmanReader valueReader;
  valueReader.source = values.get();
  std::int32_t out = 0;
  ASSERT_TRUE(valueReader.DecodeValue(out, lines.data()));
  EXPECT_EQ(out, 2);
}

TEST(Jbig2Huffman, CodeTableWithALengthPast32IsRefused) {
  // Range lengths in 8 bits: one line of range length 40.
  test::BitWriter writer;
  // Prefix lengths take 1 bit each. The line reads prefix length 1 and range length 40, then lower
  // and upper prefix lengths of 1, and a range of 40 bits, past 32, makes the reader return false.
  writer.Put(1, 1);
  writer.Put(40, 8);
  writer.Put(1, 1);
  writer.Put(1, 1);
  StreamPtr source = test::MemoryStream(test::AsText(writer.Take()));
  Jbig2HuffmanReader reader;
  reader.source = source.get();
  std::vector<Jbig2HuffmanLine> lines;
  EXPECT_FALSE(ReadJbig2CodeTableLines(reader, 0x70, 0, 1, lines));
}

}  // namespace
}  // namespace tv
