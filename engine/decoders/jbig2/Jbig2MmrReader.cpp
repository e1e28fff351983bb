/*
 * Decodes the bit-level codes of MMR-coded bitmaps: two-dimensional mode codes and white or black
 * run lengths. The code tables are expanded at compile time into lookup arrays indexed by the next
 * 7, 12 or 13 bits, so one array read gives a code's length and value. Jbig2MmrReader keeps unread
 * bits in the low bitCount_ bits of bits_. FetchByte appends bytes, Top peeks at the leading bits,
 * and Consume drops them once a code has matched. Byte counters track how far the bitmap and the
 * whole stream have been read, and SkipTo uses the per-bitmap count to move to a length.
 */
#include "engine/decoders/jbig2/Jbig2MmrReader.h"

#include <array>

#include "engine/decoders/jbig2/Jbig2Messages.h"
#include "engine/reader/EngineError.h"

namespace tv {
namespace {

// One code: its bits right-aligned, its length, and its run length, mode or kEndOfLine.
struct Code {
  std::uint16_t bits;
  std::uint8_t length;
  std::int16_t value;
};

// The modified Huffman run codes: terminating codes, make-up codes, the
// extended make-up codes both colours share, and end of line.
constexpr Code kWhiteCodes[] = {
    {0x35, 8, 0},    {0x7, 6, 1},     {0x7, 4, 2},     {0x8, 4, 3},     {0xB, 4, 4},
    {0xC, 4, 5},     {0xE, 4, 6},     {0xF, 4, 7},     {0x13, 5, 8},    {0x14, 5, 9},
    {0x7, 5, 10},    {0x8, 5, 11},    {0x8, 6, 12},    {0x3, 6, 13},    {0x34, 6, 14},
    {0x35, 6, 15},   {0x2A, 6, 16},   {0x2B, 6, 17},   {0x27, 7, 18},   {0xC, 7, 19},
    {0x8, 7, 20},    {0x17, 7, 21},   {0x3, 7, 22},    {0x4, 7, 23},    {0x28, 7, 24},
    {0x2B, 7, 25},   {0x13, 7, 26},   {0x24, 7, 27},   {0x18, 7, 28},   {0x2, 8, 29},
    {0x3, 8, 30},    {0x1A, 8, 31},   {0x1B, 8, 32},   {0x12, 8, 33},   {0x13, 8, 34},
    {0x14, 8, 35},   {0x15, 8, 36},   {0x16, 8, 37},   {0x17, 8, 38},   {0x28, 8, 39},
    {0x29, 8, 40},   {0x2A, 8, 41},   {0x2B, 8, 42},   {0x2C, 8, 43},   {0x2D, 8, 44},
    {0x4, 8, 45},    {0x5, 8, 46},    {0xA, 8, 47},    {0xB, 8, 48},    {0x52, 8, 49},
    {0x53, 8, 50},   {0x54, 8, 51},   {0x55, 8, 52},   {0x24, 8, 53},   {0x25, 8, 54},
    {0x58, 8, 55},   {0x59, 8, 56},   {0x5A, 8, 57},   {0x5B, 8, 58},   {0x4A, 8, 59},
    {0x4B, 8, 60},   {0x32, 8, 61},   {0x33, 8, 62},   {0x34, 8, 63},   {0x1B, 5, 64},
    {0x12, 5, 128},  {0x17, 6, 192},  {0x37, 7, 256},  {0x36, 8, 320},  {0x37, 8, 384},
    {0x64, 8, 448},  {0x65, 8, 512},  {0x68, 8, 576},  {0x67, 8, 640},  {0xCC, 9, 704},
    {0xCD, 9, 768},  {0xD2, 9, 832},  {0xD3, 9, 896},  {0xD4, 9, 960},  {0xD5, 9, 1024},
    {0xD6, 9, 1088}, {0xD7, 9, 1152}, {0xD8, 9, 1216}, {0xD9, 9, 1280}, {0xDA, 9, 1344},
    {0xDB, 9, 1408}, {0x98, 9, 1472}, {0x99, 9, 1536}, {0x9A, 9, 1600}, {0x18, 6, 1664},
    {0x9B, 9, 1728},
};
constexpr Code kBlackCodes[] = {
    {0x37, 10, 0},    {0x2, 3, 1},      {0x3, 2, 2},      {0x2, 2, 3},      {0x3, 3, 4},
    {0x3, 4, 5},      {0x2, 4, 6},      {0x3, 5, 7},      {0x5, 6, 8},      {0x4, 6, 9},
    {0x4, 7, 10},     {0x5, 7, 11},     {0x7, 7, 12},     {0x4, 8, 13},     {0x7, 8, 14},
    {0x18, 9, 15},    {0x17, 10, 16},   {0x18, 10, 17},   {0x8, 10, 18},    {0x67, 11, 19},
    {0x68, 11, 20},   {0x6C, 11, 21},   {0x37, 11, 22},   {0x28, 11, 23},   {0x17, 11, 24},
    {0x18, 11, 25},   {0xCA, 12, 26},   {0xCB, 12, 27},   {0xCC, 12, 28},   {0xCD, 12, 29},
    {0x68, 12, 30},   {0x69, 12, 31},   {0x6A, 12, 32},   {0x6B, 12, 33},   {0xD2, 12, 34},
    {0xD3, 12, 35},   {0xD4, 12, 36},   {0xD5, 12, 37},   {0xD6, 12, 38},   {0xD7, 12, 39},
    {0x6C, 12, 40},   {0x6D, 12, 41},   {0xDA, 12, 42},   {0xDB, 12, 43},   {0x54, 12, 44},
    {0x55, 12, 45},   {0x56, 12, 46},   {0x57, 12, 47},   {0x64, 12, 48},   {0x65, 12, 49},
    {0x52, 12, 50},   {0x53, 12, 51},   {0x24, 12, 52},   {0x37, 12, 53},   {0x38, 12, 54},
    {0x27, 12, 55},   {0x28, 12, 56},   {0x58, 12, 57},   {0x59, 12, 58},   {0x2B, 12, 59},
    {0x2C, 12, 60},   {0x5A, 12, 61},   {0x66, 12, 62},   {0x67, 12, 63},   {0xF, 10, 64},
    {0xC8, 12, 128},  {0xC9, 12, 192},  {0x5B, 12, 256},  {0x33, 12, 320},  {0x34, 12, 384},
    {0x35, 12, 448},  {0x6C, 13, 512},  {0x6D, 13, 576},  {0x4A, 13, 640},  {0x4B, 13, 704},
    {0x4C, 13, 768},  {0x4D, 13, 832},  {0x72, 13, 896},  {0x73, 13, 960},  {0x74, 13, 1024},
    {0x75, 13, 1088}, {0x76, 13, 1152}, {0x77, 13, 1216}, {0x52, 13, 1280}, {0x53, 13, 1344},
    {0x54, 13, 1408}, {0x55, 13, 1472}, {0x5A, 13, 1536}, {0x5B, 13, 1600}, {0x64, 13, 1664},
    {0x65, 13, 1728},
};
// Added to both the white and the black lookup, after each colour's own codes.
constexpr Code kSharedCodes[] = {
    {0x8, 11, 1792},  {0xC, 11, 1856},
    {0xD, 11, 1920},  {0x12, 12, 1984},
    {0x13, 12, 2048}, {0x14, 12, 2112},
    {0x15, 12, 2176}, {0x16, 12, 2240},
    {0x17, 12, 2304}, {0x1C, 12, 2368},
    {0x1D, 12, 2432}, {0x1E, 12, 2496},
    {0x1F, 12, 2560}, {0x1, 12, Jbig2MmrReader::kEndOfLine},
};
constexpr Code kModeCodes[] = {
    {0x1, 4, Jbig2MmrReader::kModePass},          {0x1, 3, Jbig2MmrReader::kModeHorizontal},
    {0x1, 1, Jbig2MmrReader::kModeVertical0},     {0x3, 3, Jbig2MmrReader::kModeVerticalRight1},
    {0x2, 3, Jbig2MmrReader::kModeVerticalLeft1}, {0x3, 6, Jbig2MmrReader::kModeVerticalRight2},
    {0x2, 6, Jbig2MmrReader::kModeVerticalLeft2}, {0x3, 7, Jbig2MmrReader::kModeVerticalRight3},
    {0x2, 7, Jbig2MmrReader::kModeVerticalLeft3},
};

struct Entry {
  std::int8_t length = 0;  // 0: no code starts with these bits
  std::int16_t value = 0;
};

// One entry for each possible value of the next Bits bits.
template <int Bits>
using Lookup = std::array<Entry, std::size_t{1} << Bits>;

// Every index whose top bits are a code maps to that code.
template <int Bits, std::size_t N>
constexpr void AddCodes(Lookup<Bits>& table, const Code (&codes)[N]) {
  for (const Code& code : codes) {
    // A code of length L fills the 2^(Bits-L) indices that start with it. For example, the 1-bit
    // V0 code 1 in the 7-bit mode table fills indices 64 to 127.
    const int free = Bits - code.length;
    const std::size_t first = static_cast<std::size_t>(code.bits) << free;
    for (std::size_t i = 0; i < (std::size_t{1} << free); ++i) {
      table[first + i] = Entry{static_cast<std::int8_t>(code.length), code.value};
    }
  }
}

// Each width equals the longest code in its arrays: 7 for modes, 12 for white and shared, 13 for
// black.
constexpr int kModeBits = 7;
constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;

// Built by immediately invoked constexpr lambdas, so no table is filled at run time.
constexpr Lookup<kModeBits> kModeTable = [] {
  Lookup<kModeBits> table{};
  AddCodes<kModeBits>(table, kModeCodes);
  return table;
}();
constexpr Lookup<kWhiteBits> kWhiteTable = [] {
  Lookup<kWhiteBits> table{};
  AddCodes<kWhiteBits>(table, kWhiteCodes);
  AddCodes<kWhiteBits>(table, kSharedCodes);
  return table;
}();
constexpr Lookup<kBlackBits> kBlackTable = [] {
  Lookup<kBlackBits> table{};
  AddCodes<kBlackBits>(table, kBlackCodes);
  AddCodes<kBlackBits>(table, kSharedCodes);
  return table;
}();

}  // namespace

void Jbig2MmrReader::FetchByte() {
  const int byte = source->GetChar();
  // Fill bytes are counted only up to one past kMaxFillBytes, which is enough for Exhausted and
  // never overflows.
  if (byte < 0 && fillBytes_ <= kMaxFillBytes) ++fillBytes_;
  // The new byte goes below the buffered bits; a negative read is masked to its low byte.
  bits_ = (bits_ << 8) | (static_cast<std::uint32_t>(byte) & 0xFF);
  bitCount_ += 8;
  // Counted both per bitmap (cleared by Reset) and stream-wide in runningByteCount.
  ++bitmapByteCount_;
  ++runningByteCount;
}

std::uint32_t Jbig2MmrReader::Top(int count) const {
  // With enough bits, the oldest ones are shifted down. Otherwise a left shift makes the missing
  // bits read as zeros, e.g. the 3 bits 101 asked for as 7 give 1010000.
  if (bitCount_ >= count) {
    return static_cast<std::uint32_t>(bits_ >> (bitCount_ - count)) & ((1u << count) - 1);
  }
  return static_cast<std::uint32_t>(bits_ << (count - bitCount_)) & ((1u << count) - 1);
}

int Jbig2MmrReader::GetTwoDimCode() {
  ++codesRead_;
  // At least one bit is needed before the first lookup.
  if (bitCount_ == 0) FetchByte();
  Entry entry = kModeTable[Top(kModeBits)];
  // With under 8 bits buffered, an unknown code or one longer than the buffer may just be cut
  // short, so one more byte is fetched. After that, at least 8 bits cover every 7-bit mode code,
  // and the second lookup is final.
  if (bitCount_ < 8 && (entry.length <= 0 || entry.length > bitCount_)) {
    FetchByte();
    entry = kModeTable[Top(kModeBits)];
  }
  // No bits are consumed on error; kModeError tells the caller to stop.
  if (entry.length <= 0) {
    ReportEngineError(kErrSyntaxError, source->GetPos(), kJbig2MsgBadTwoDimCode);
    return kModeError;
  }
  Consume(entry.length);
  return entry.value;
}

int Jbig2MmrReader::GetRun(bool black) {
  if (bitCount_ == 0) FetchByte();
  for (;;) {
    // Zero-padded lookup: an entry counts only once its whole length is buffered.
    const Entry entry = black ? kBlackTable[Top(kBlackBits)] : kWhiteTable[Top(kWhiteBits)];
    if (entry.length > 0 && entry.length <= bitCount_) {
      Consume(entry.length);
      return entry.value;
    }
    // Enough bits are buffered for the longest code and still nothing matches, so the data are
    // bad.
    if (bitCount_ >= (black ? kBlackBits : kWhiteBits)) {
      ReportEngineError(kErrSyntaxError, source->GetPos(),
                        black ? kJbig2MsgBadBlackCode : kJbig2MsgBadWhiteCode);
      // One bit is dropped and a run of 1 is returned, so the caller still advances.
      Consume(1);
      return 1;
    }
    FetchByte();
  }
}

int Jbig2MmrReader::GetWhiteRun() { return GetRun(false); }
int Jbig2MmrReader::GetBlackRun() { return GetRun(true); }

std::uint32_t Jbig2MmrReader::PeekBits24() {
  while (bitCount_ < 24) FetchByte();
  return Top(24);
}

void Jbig2MmrReader::SkipTo(std::int32_t length) {
  // Reads straight from the source, leaving the bit buffer untouched, and stops early at the end
  // of the data.
  while (bitmapByteCount_ < length) {
    if (source->GetChar() < 0) break;
    ++bitmapByteCount_;
    ++runningByteCount;
  }
}

}  // namespace tv
