// Huffman coding of JBIG2 symbol dictionaries and text regions: the table
// lines, the fifteen standard tables, canonical code assignment and the bit
// reader that decodes with a table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "engine/reader/streams/DataStream.h"

namespace tv {

// Marks in the range length of a line.
inline constexpr std::int32_t kJbig2HuffmanEnd = -1;
inline constexpr std::int32_t kJbig2HuffmanOob = -2;
inline constexpr std::int32_t kJbig2HuffmanLower = -3;
// A code table whose prefix or range lengths pass this is refused: codes and
// offsets are read into 32-bit values.
inline constexpr std::uint32_t kJbig2MaxHuffmanLength = 32;

// One line of a table; a table is an array of lines ending with an end line,
// sorted by prefix length once its codes are built.
struct Jbig2HuffmanLine {
  std::int32_t value = 0;  // first value of the range (lower range: its top)
  std::uint32_t prefixLength = 0;
  std::int32_t rangeLength = 0;  // offset bits, or a mark above
  std::uint32_t code = 0;        // right-aligned
};

// Sorts the first count lines by prefix length (stably, dropping lines of
// length 0), moves the end line at index count after them and gives them
// their canonical codes. Runs at compile time for the standard tables; at
// run time it sorts in O(n log n), since a symbol-id table has a line per
// symbol.
constexpr void BuildHuffmanCodes(Jbig2HuffmanLine* lines, std::size_t count) {
  std::size_t kept = 0;
  if (std::is_constant_evaluated()) {
    for (;; ++kept) {
      std::size_t first = kept;
      while (first < count && lines[first].prefixLength == 0) ++first;
      if (first >= count) break;
      std::size_t best = first;
      for (std::size_t k = first + 1; k < count; ++k) {
        if (lines[k].prefixLength != 0 && lines[k].prefixLength < lines[best].prefixLength) {
          best = k;
        }
      }
      const Jbig2HuffmanLine chosen = lines[best];
      for (std::size_t k = best; k > kept; --k) lines[k] = lines[k - 1];
      lines[kept] = chosen;
    }
  } else {
    const Jbig2HuffmanLine end = lines[count];
    Jbig2HuffmanLine* last = std::stable_partition(
        lines, lines + count, [](const Jbig2HuffmanLine& line) { return line.prefixLength != 0; });
    std::stable_sort(lines, last, [](const Jbig2HuffmanLine& a, const Jbig2HuffmanLine& b) {
      return a.prefixLength < b.prefixLength;
    });
    kept = static_cast<std::size_t>(last - lines);
    lines[count] = end;
  }
  lines[kept] = lines[count];
  if (kept > 0) {
    lines[0].code = 0;
    for (std::size_t k = 1; k < kept; ++k) {
      const std::uint32_t grow = lines[k].prefixLength - lines[k - 1].prefixLength;
      lines[k].code = grow >= 32 ? 0 : (lines[k - 1].code + 1) << grow;
    }
  }
}

// The standard tables B.1 to B.15, index 0 to 14.
inline constexpr int kJbig2StandardTableCount = 15;
const Jbig2HuffmanLine* Jbig2StandardTable(int number);  // number 1..15

class Jbig2HuffmanReader {
 public:
  // Bytes past the end of the data read as ones; a reader that has been fed
  // more than this many such bytes is reading nothing but fill.
  static constexpr std::int32_t kMaxFillBytes = 8;

  // Empties the bit buffer: reading goes on at the next whole byte. Keeps the
  // byte counter.
  void Reset() { bitsLeft_ = 0; }
  // A new run over the source: empty buffer, no fill counted.
  void Start() {
    bitsLeft_ = 0;
    fillBytes_ = 0;
  }
  std::uint32_t ReadBit();
  // n from 0 to 32 bits, most significant first.
  std::uint32_t ReadBits(int n);
  // true with the value, or false (nothing stored) for out-of-band or when
  // no line matches.
  bool DecodeValue(std::int32_t& out, const Jbig2HuffmanLine* table);
  bool Exhausted() const { return fillBytes_ > kMaxFillBytes; }

  DataStream* source = nullptr;  // not owned
  std::int32_t byteCounter = 0;

 private:
  std::uint32_t FetchByte();

  std::uint32_t buffer_ = 0;
  int bitsLeft_ = 0;
  std::int32_t fillBytes_ = 0;
};

// Reads the lines of a code table segment (after its flags byte, lowest and
// highest value) from the reader, which stands at the table's first bit, and
// gives them their codes. False when the data run out or a prefix or range
// length passes kJbig2MaxHuffmanLength.
bool ReadJbig2CodeTableLines(Jbig2HuffmanReader& reader, std::uint32_t flags, std::int32_t lowest,
                             std::int32_t highest, std::vector<Jbig2HuffmanLine>& lines);

}  // namespace tv
