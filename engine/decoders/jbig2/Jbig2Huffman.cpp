/*
 * Builds the fifteen standard JBIG2 Huffman tables at compile time, hands them out by number, and
 * decodes values from a byte source with any table, whether standard or read from a code table
 * segment. Jbig2HuffmanReader keeps a partial byte in buffer_ with bitsLeft_ unread bits. ReadBit
 * and ReadBits both draw from that buffer, so calls to them can be mixed, and bits always come out
 * most significant first. DecodeValue walks a table whose lines BuildHuffmanCodes has sorted by
 * prefix length and coded canonically, reading one more bit whenever the next line's prefix is
 * longer. ReadJbig2CodeTableLines turns a custom table segment into the same line layout, so
 * DecodeValue treats both kinds of table alike.
 */
#include "engine/decoders/jbig2/Jbig2Huffman.h"

namespace tv {
namespace {

using Line = Jbig2HuffmanLine;
// Range length of each standard table's upper-range line: DecodeValue adds 32 offset bits to that
// line's value.
constexpr std::int32_t kUpper = 32;

// A table as the standard prints it (value, prefix length, range length; the
// out-of-band, lower- and upper-range lines last), with its codes built at
// compile time.
template <std::size_t N>
constexpr std::array<Line, N + 1> Table(const Line (&lines)[N]) {
  std::array<Line, N + 1> table{};
  for (std::size_t i = 0; i < N; ++i) table[i] = lines[i];
  // BuildHuffmanCodes moves the end line at index N to just after the kept lines, and DecodeValue
  // stops on it. Without it, a lookup that matches nothing would run off the array.
  table[N] = Line{0, 0, kJbig2HuffmanEnd, 0};
  // Being constexpr, this call takes the constant-evaluated branch, a selection sort by prefix
  // length. For example, B.1's lengths 1, 2, 3, 3 get the codes 0, 10, 110 and 111.
  BuildHuffmanCodes(table.data(), N);
  return table;
}

// Short names for the marks, so the tables below read like the printed ones.
constexpr std::int32_t kLow = kJbig2HuffmanLower;
constexpr std::int32_t kOob = kJbig2HuffmanOob;

// Decoding with B.1: the bits 10 match the second line, then the 8 offset bits 00000101 give 16 +
// 5 = 21.
constexpr auto kB1 = Table<4>({{0, 1, 4}, {16, 2, 8}, {272, 3, 16}, {65808, 3, kUpper}});
// DecodeValue returns false when a kOob line's code is read. Here the stable sort keeps the
// upper-range line ahead of it, so the upper-range line gets 111110 and OOB gets 111111.
constexpr auto kB2 = Table<7>(
    {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 3}, {11, 5, 6}, {75, 6, kUpper}, {0, 6, kOob}});
// Lines need not be listed by prefix length: the 8-bit first line is moved behind the shorter ones
// when codes are built. The kLow line decodes as -257 minus a 32-bit offset.
constexpr auto kB3 = Table<9>({{-256, 8, 8},
                               {0, 1, 0},
                               {1, 2, 0},
                               {2, 3, 0},
                               {3, 4, 3},
                               {11, 5, 6},
                               {-257, 8, kLow},
                               {75, 7, kUpper},
                               {0, 6, kOob}});
constexpr auto kB4 =
    Table<6>({{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {76, 5, kUpper}});
constexpr auto kB5 = Table<8>({{-255, 7, 8},
                               {1, 1, 0},
                               {2, 2, 0},
                               {3, 3, 0},
                               {4, 4, 3},
                               {12, 5, 6},
                               {-256, 7, kLow},
                               {76, 6, kUpper}});
constexpr auto kB6 = Table<14>({{-2048, 5, 10},
                                {-1024, 4, 9},
                                {-512, 4, 8},
                                {-256, 4, 7},
                                {-128, 5, 6},
                                {-64, 5, 5},
                                {-32, 4, 5},
                                {0, 2, 7},
                                {128, 3, 7},
                                {256, 3, 8},
                                {512, 4, 9},
                                {1024, 4, 10},
                                {-2049, 6, kLow},
                                {2048, 6, kUpper}});
constexpr auto kB7 = Table<15>({{-1024, 4, 9},
                                {-512, 3, 8},
                                {-256, 4, 7},
                                {-128, 5, 6},
                                {-64, 5, 5},
                                {-32, 4, 5},
                                {0, 4, 5},
                                {32, 5, 5},
                                {64, 5, 6},
                                {128, 4, 7},
                                {256, 3, 8},
                                {512, 3, 9},
                                {1024, 3, 10},
                                {-1025, 5, kLow},
                                {2048, 5, kUpper}});
constexpr auto kB8 = Table<21>(
    {{-15, 8, 3},    {-7, 9, 1},        {-5, 8, 1},  {-3, 9, 0},  {-2, 7, 0},  {-1, 4, 0},
     {0, 2, 1},      {2, 5, 0},         {3, 6, 0},   {4, 3, 4},   {20, 6, 1},  {22, 4, 4},
     {38, 4, 5},     {70, 5, 6},        {134, 5, 7}, {262, 6, 7}, {390, 7, 8}, {646, 6, 10},
     {-16, 9, kLow}, {1670, 9, kUpper}, {0, 2, kOob}});
constexpr auto kB9 = Table<22>(
    {{-31, 8, 4},   {-15, 9, 2},    {-11, 8, 2},       {-7, 9, 1},  {-5, 7, 1},  {-3, 4, 1},
     {-1, 3, 1},    {1, 3, 1},      {3, 5, 1},         {5, 6, 1},   {7, 3, 5},   {39, 6, 2},
     {43, 4, 5},    {75, 4, 6},     {139, 5, 7},       {267, 5, 8}, {523, 6, 8}, {779, 7, 9},
     {1291, 6, 11}, {-32, 9, kLow}, {3339, 9, kUpper}, {0, 2, kOob}});
constexpr auto kB10 = Table<21>(
    {{-21, 7, 4},    {-5, 8, 0},        {-4, 7, 0},  {-3, 5, 0},  {-2, 2, 2},    {2, 5, 0},
     {3, 6, 0},      {4, 7, 0},         {5, 8, 0},   {6, 2, 6},   {70, 5, 5},    {102, 6, 5},
     {134, 6, 6},    {198, 6, 7},       {326, 6, 8}, {582, 6, 9}, {1094, 6, 10}, {2118, 7, 11},
     {-22, 8, kLow}, {4166, 8, kUpper}, {0, 2, kOob}});
constexpr auto kB11 = Table<13>({{1, 1, 0},
                                 {2, 2, 1},
                                 {4, 4, 0},
                                 {5, 4, 1},
                                 {7, 5, 1},
                                 {9, 5, 2},
                                 {13, 6, 2},
                                 {17, 7, 2},
                                 {21, 7, 3},
                                 {29, 7, 4},
                                 {45, 7, 5},
                                 {77, 7, 6},
                                 {141, 7, kUpper}});
constexpr auto kB12 = Table<13>({{1, 1, 0},
                                 {2, 2, 0},
                                 {3, 3, 1},
                                 {5, 5, 0},
                                 {6, 5, 1},
                                 {8, 6, 1},
                                 {10, 7, 0},
                                 {11, 7, 1},
                                 {13, 7, 2},
                                 {17, 7, 3},
                                 {25, 7, 4},
                                 {41, 8, 5},
                                 {73, 8, kUpper}});
constexpr auto kB13 = Table<13>({{1, 1, 0},
                                 {2, 3, 0},
                                 {3, 4, 0},
                                 {4, 5, 0},
                                 {5, 4, 1},
                                 {7, 3, 3},
                                 {15, 6, 1},
                                 {17, 6, 2},
                                 {21, 6, 3},
                                 {29, 6, 4},
                                 {45, 6, 5},
                                 {77, 7, 6},
                                 {141, 7, kUpper}});
constexpr auto kB14 = Table<5>({{-2, 3, 0}, {-1, 3, 0}, {0, 1, 0}, {1, 3, 0}, {2, 3, 0}});
constexpr auto kB15 = Table<13>({{-24, 7, 4},
                                 {-8, 6, 2},
                                 {-4, 5, 1},
                                 {-2, 4, 0},
                                 {-1, 3, 0},
                                 {0, 1, 0},
                                 {1, 3, 0},
                                 {2, 4, 0},
                                 {3, 5, 1},
                                 {5, 6, 2},
                                 {9, 7, 4},
                                 {-25, 7, kLow},
                                 {25, 7, kUpper}});

// Pointers into constexpr arrays with static storage, so they stay valid for the whole run. Each
// index is the table number minus one.
constexpr const Line* kStandardTables[kJbig2StandardTableCount] = {
    kB1.data(),  kB2.data(),  kB3.data(),  kB4.data(),  kB5.data(),
    kB6.data(),  kB7.data(),  kB8.data(),  kB9.data(),  kB10.data(),
    kB11.data(), kB12.data(), kB13.data(), kB14.data(), kB15.data()};

}  // namespace

const Jbig2HuffmanLine* Jbig2StandardTable(int number) {
  // Numbers outside 1..15 give nullptr, which must not reach DecodeValue, since it dereferences
  // the table.
  if (number < 1 || number > kJbig2StandardTableCount) return nullptr;
  return kStandardTables[number - 1];
}

std::uint32_t Jbig2HuffmanReader::FetchByte() {
  // Every byte, fill included, counts in byteCounter. A negative GetChar result counts as fill and
  // is masked to its low 8 bits, so -1 reads as 0xFF, all ones.
  const int byte = source->GetChar();
  ++byteCounter;
  if (byte < 0) ++fillBytes_;
  return static_cast<std::uint32_t>(byte) & 0xFF;
}

std::uint32_t Jbig2HuffmanReader::ReadBit() {
  // Refills only when the buffered byte is spent, so a partial byte left by ReadBits is finished
  // first.
  if (bitsLeft_ == 0) {
    buffer_ = FetchByte();
    bitsLeft_ = 8;
  }
  --bitsLeft_;
  // Bits come out most significant first: with buffer_ 0xA0 and 8 bits left, the first two reads
  // give 1 then 0.
  return (buffer_ >> bitsLeft_) & 1;
}

std::uint32_t Jbig2HuffmanReader::ReadBits(int n) {
  // An n of 0 or less reads nothing. Up to 32 bits fit in the 64-bit value without overflow.
  if (n <= 0) return 0;
  std::uint64_t value = 0;
  int wanted = n;
  // Fast path: all wanted bits are already in buffer_, and the 64-bit mask keeps the shift defined
  // even for 8 bits.
  if (bitsLeft_ >= wanted) {
    bitsLeft_ -= wanted;
    return static_cast<std::uint32_t>((buffer_ >> bitsLeft_) & ((std::uint64_t{1} << wanted) - 1));
  }
  // Slow path, e.g. with bitsLeft_ 3 and n 12: the 3 buffered bits, then one whole byte (wanted
  // goes from 9 to 1), then the top bit of a new byte, leaving 7 bits in buffer_.
  value = buffer_ & ((1u << bitsLeft_) - 1);
  wanted -= bitsLeft_;
  bitsLeft_ = 0;
  while (wanted >= 8) {
    value = (value << 8) | FetchByte();
    wanted -= 8;
  }
  if (wanted > 0) {
    buffer_ = FetchByte();
    bitsLeft_ = 8 - wanted;
    value = (value << wanted) | (buffer_ >> bitsLeft_);
  }
  return static_cast<std::uint32_t>(value);
}

bool Jbig2HuffmanReader::DecodeValue(std::int32_t& out, const Jbig2HuffmanLine* table) {
  std::uint32_t code = 0;
  std::uint32_t length = 0;
  // Lines are in prefix-length order with canonical codes, so code only ever needs extending by
  // the difference in length. The end line's mark stops the scan.
  for (const Jbig2HuffmanLine* line = table; line->rangeLength != kJbig2HuffmanEnd; ++line) {
    // A longer prefix could not be held and compared in the 32-bit code, so the lookup fails
    // instead.
    if (line->prefixLength > kJbig2MaxHuffmanLength) return false;
    while (length < line->prefixLength) {
      code = (code << 1) | ReadBit();
      ++length;
    }
    // A mismatch keeps the bits read so far; the next line, whose prefix is at least as long,
    // extends them.
    if (code != line->code) continue;
    // Out-of-band gives the same false result as a failed match, and out is left untouched.
    if (line->rangeLength == kJbig2HuffmanOob) return false;
    if (line->rangeLength == 0) {
      out = line->value;
    } else if (line->rangeLength == kJbig2HuffmanLower) {
      // Lower-range line: value minus a 32-bit offset, computed unsigned so it wraps instead of
      // overflowing. For example, B.3's -257 with offset 3 gives -260.
      out = static_cast<std::int32_t>(static_cast<std::uint32_t>(line->value) - ReadBits(32));
    } else {
      // Upper-range and ordinary lines add rangeLength offset bits to the first value, again
      // computed unsigned.
      out = static_cast<std::int32_t>(static_cast<std::uint32_t>(line->value) +
                                      ReadBits(line->rangeLength));
    }
    return true;
  }
  // Reached only when every line's code differed. The bits read up to the longest prefix stay
  // consumed.
  return false;
}

bool ReadJbig2CodeTableLines(Jbig2HuffmanReader& reader, std::uint32_t flags, std::int32_t lowest,
                             std::int32_t highest, std::vector<Jbig2HuffmanLine>& lines) {
  // Flags layout: bit 0 adds an out-of-band line, and bits 1-3 and 4-6 hold the prefix and range
  // field widths minus one. For example, flags 0x13 give OOB, 2-bit prefixes and 2-bit ranges.
  const bool outOfBand = (flags & 1) != 0;
  const int prefixBits = static_cast<int>((flags >> 1) & 7) + 1;
  const int rangeBits = static_cast<int>((flags >> 4) & 7) + 1;
  lines.clear();
  bool sound = true;
  // Records a line and clears sound if one of its lengths passes kJbig2MaxHuffmanLength; marks,
  // which are negative range lengths, are exempt. The check is deferred so that all lines are
  // still read.
  auto add = [&](std::int32_t value, std::uint32_t prefixLength, std::int32_t rangeLength) {
    lines.push_back(Jbig2HuffmanLine{value, prefixLength, rangeLength, 0});
    sound = sound && prefixLength <= kJbig2MaxHuffmanLength &&
            (rangeLength < 0 || static_cast<std::uint32_t>(rangeLength) <= kJbig2MaxHuffmanLength);
  };
  // current is 64-bit, so stepping past a highest near the top of the int32 range cannot overflow.
  // Each line covers 2^rangeLength values starting at current.
  for (std::int64_t current = lowest; current < highest;) {
    const std::uint32_t prefixLength = reader.ReadBits(prefixBits);
    const auto rangeLength = static_cast<std::int32_t>(reader.ReadBits(rangeBits));
    // Stops once the reader is feeding only fill, since a wide lowest..highest span could
    // otherwise keep adding lines for a very long time.
    if (reader.Exhausted()) return false;
    add(static_cast<std::int32_t>(current), prefixLength, rangeLength);
    // The & 31 keeps the shift in range for 8-bit range fields, and each step is at least 1, so
    // the loop ends. Lengths over the limit are refused later through sound.
    current += std::int64_t{1} << (rangeLength & 31);
  }
  // The lower-range line tops out at lowest - 1, computed unsigned so that lowest = INT32_MIN
  // wraps instead of overflowing.
  add(static_cast<std::int32_t>(static_cast<std::uint32_t>(lowest) - 1),
      reader.ReadBits(prefixBits), kJbig2HuffmanLower);
  // The upper-range line starts at highest and takes 32 offset bits.
  add(highest, reader.ReadBits(prefixBits), 32);
  if (outOfBand) add(0, reader.ReadBits(prefixBits), kJbig2HuffmanOob);
  // Checked once all lines are read: a length over the limit or data that ran out refuses the
  // table.
  if (!sound || reader.Exhausted()) return false;
  const std::size_t count = lines.size();
  // The end line goes at index count, where BuildHuffmanCodes expects it.
  lines.push_back(Jbig2HuffmanLine{0, 0, kJbig2HuffmanEnd, 0});
  BuildHuffmanCodes(lines.data(), count);
  return true;
}

}  // namespace tv
