/*
 * Turns test bitmaps into JBIG2 segment bytes, with pixel helpers, an MQ arithmetic encoder, an
 * MSB-first bit writer with Huffman table coding, T.6 MMR coding, generic and refinement context
 * coding, and segment and region header builders. A TestBitmap either goes through EncodeGeneric
 * or EncodeRefinement into an MqEncoder, whose Finish yields the coded bytes, or through EncodeMmr
 * into a BitWriter. The *RegionData functions put region info and flag bytes before those bytes,
 * and Segment wraps any data in a segment header. Callers own the context state vectors and pass
 * them to every Encode call. Finish resets the encoder so that it can start a new code.
 */
#include "tests/support/jbig2/Jbig2TestEncoder.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>

#include "engine/decoders/MqDecoder.h"

namespace tv::test {

// ---------------------------------------------------------------- bitmaps

void TestBitmap::Combine(const TestBitmap& src, std::int64_t x, std::int64_t y, int op) {
  // Source pixels that land outside this bitmap are skipped, so src may hang over any edge or lie
  // wholly outside.
  for (std::int64_t i = 0; i < src.height; ++i) {
    for (std::int64_t j = 0; j < src.width; ++j) {
      const std::int64_t dx = x + j, dy = y + i;
      if (dx < 0 || dy < 0 || dx >= width || dy >= height) continue;
      const int s = src.Get(j, i);
      const int d = Get(dx, dy);
      int r = d;
      // Ops 0 to 4 are OR, AND, XOR, XNOR and REPLACE on 0/1 pixels; any other op leaves the
      // destination pixel unchanged.
      switch (op) {
        case 0:
          r = d | s;
          break;
        case 1:
          r = d & s;
          break;
        case 2:
          r = d ^ s;
          break;
        case 3:
          // XNOR for single bits: d=1, s=1 gives 1-0=1, and d=0, s=1 gives 1-1=0.
          r = 1 - (d ^ s);
          break;
        case 4:
          r = s;
          break;
        default:
          break;
      }
      Set(dx, dy, r);
    }
  }
}

// Get reads 0 outside this bitmap, so a slice reaching past an edge is padded with white pixels.
TestBitmap TestBitmap::Slice(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const {
  TestBitmap out(w, h);
  for (std::int32_t i = 0; i < h; ++i)
    for (std::int32_t j = 0; j < w; ++j) out.Set(j, i, Get(x + j, y + i));
  return out;
}

ByteVector TestBitmap::Packed() const {
  // Rows round up to whole bytes; a width of 10 gives a stride of 2, with 6 unused low bits in
  // each row's last byte.
  const std::int32_t stride = (width + 7) / 8;
  ByteVector out(static_cast<std::size_t>(stride) * height, 0);
  // Pixel x goes to bit 7-(x&7) of byte x/8; for example x=9 sets mask 0x40 in byte 1 of its row.
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      if (Get(x, y))
        out[static_cast<std::size_t>(y * stride + x / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (x & 7));
  return out;
}

// Reads a binary PBM: the magic word, then width and height, each possibly preceded by '#' comment
// lines, then packed rows in the same layout Packed writes.
TestBitmap ReadPbm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  if (magic != "P4") throw std::runtime_error("not a P4 PBM: " + path);
  // Skips whitespace and whole comment lines before each header number, so a comment may stand
  // between the magic word, width and height.
  auto number = [&] {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    std::int32_t value;
    in >> value;
    return value;
  };
  const std::int32_t width = number();
  const std::int32_t height = number();
  // Consumes the single whitespace byte after the height, which separates the header from the
  // raster; without it the first row would start one byte early.
  in.get();
  TestBitmap bitmap(width, height);
  const std::int32_t stride = (width + 7) / 8;
  std::vector<char> row(static_cast<std::size_t>(stride));
  for (std::int32_t y = 0; y < height; ++y) {
    in.read(row.data(), stride);
    // Pixels are unpacked MSB first, and the padding bits of each row's last byte are ignored.
    for (std::int32_t x = 0; x < width; ++x)
      bitmap.Set(
          x, y,
          (static_cast<std::uint8_t>(row[static_cast<std::size_t>(x / 8)]) >> (7 - (x & 7))) & 1);
  }
  return bitmap;
}

void WritePbm(const std::string& path, const TestBitmap& bitmap) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << bitmap.width << " " << bitmap.height << "\n";
  const ByteVector packed = bitmap.Packed();
  out.write(reinterpret_cast<const char*>(packed.data()),
            static_cast<std::streamsize>(packed.size()));
}

TestBitmap MakeTextPage(std::int32_t width, std::int32_t height, std::uint32_t seed) {
  std::mt19937 random(seed);
  TestBitmap page(width, height);
  // Line pitch is about 1/40 of the page height but at least 8, and glyph height is two thirds of
  // it but at least 3; a height of 400 gives pitch 10 and glyph 6.
  const std::int32_t lineHeight = std::max(8, height / 40);
  const std::int32_t glyph = std::max(3, lineHeight * 2 / 3);
  for (std::int32_t top = lineHeight / 2; top + lineHeight < height; top += lineHeight) {
    for (std::int32_t left = glyph; left + glyph < width - glyph;) {
      // On average one position in seven becomes a blank of one glyph width.
      if (random() % 7 == 0) {
        left += glyph;  // a space
        continue;
      }
      // Blob sides lie in [glyph/2, glyph/2 + glyph/2]; with glyph 6 that is 3 to 6 pixels.
      const std::int32_t w = glyph / 2 + static_cast<std::int32_t>(random() % (glyph / 2 + 1));
      const std::int32_t h = glyph / 2 + static_cast<std::int32_t>(random() % (glyph / 2 + 1));
      const std::uint32_t shape = random();
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
          // Every blob has its two left columns and two top rows set; bits 0, 1 and 2 of shape add
          // a bottom bar, a right bar and a diagonal.
          const bool stroke = x < 2 || y < 2 || ((shape & 1) && y >= h - 2) ||
                              ((shape & 2) && x >= w - 2) || ((shape & 4) && x == y * w / h);
          // Blobs are bottom-aligned on the baseline top+glyph; Set drops any pixel past the page
          // edge.
          if (stroke) page.Set(left + x, top + glyph - h + y, 1);
        }
      left += w + 2;
    }
  }
  return page;
}

// ---------------------------------------------------------------- MQ

namespace {

// The table's qe entries keep the estimate in their upper 16 bits, while the A register here works
// with the 16-bit value.
std::uint32_t Qe(std::uint32_t state) { return kMqProbabilityTable.qe[state] >> 16; }

}  // namespace

// CT starts at 12, so the first byte is not emitted until C has been shifted 12 times.
MqEncoder::MqEncoder() : out_{0}, a_(0x8000), c_(0), ct_(12) {}

// Moves the top bits of C into the output and handles a carry into the byte before. After a 0xFF
// byte only 7 bits go out (bit stuffing), so a later carry can never reach the 0xFF.
void MqEncoder::ByteOut() {
  std::uint8_t& b = out_.back();
  if (b == 0xFF) {
    out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
    c_ &= 0xFFFFF;
    ct_ = 7;
  } else if (c_ < 0x8000000) {
    out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
    c_ &= 0x7FFFF;
    ct_ = 8;
  } else {
    // Carry: the previous byte is incremented; if that turns it into 0xFF, the next byte must be
    // stuffed.
    ++b;
    if (b == 0xFF) {
      // Clears the carry bit that was just added into b, so that it is not emitted a second time.
      c_ &= 0x7FFFFFF;
      out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
      c_ &= 0xFFFFF;
      ct_ = 7;
    } else {
      out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
      c_ &= 0x7FFFF;
      ct_ = 8;
    }
  }
}

// Doubles A and C until A's 0x8000 bit is set again; each time CT runs out, a byte is emitted.
void MqEncoder::RenormE() {
  do {
    a_ <<= 1;
    c_ <<= 1;
    if (--ct_ == 0) ByteOut();
  } while ((a_ & 0x8000) == 0);
}

// Each state entry packs the probability state index in its upper 7 bits and the MPS value in bit
// 0; a zeroed vector means state 0 with MPS 0 for every context.
void MqEncoder::Encode(std::uint32_t context, int bit, std::vector<std::uint8_t>& states) {
  std::uint8_t& entry = states.at(context);
  const std::uint32_t state = entry >> 1;
  const int mps = entry & 1;
  const std::uint32_t qe = Qe(state);
  const MqProbabilityTable& t = kMqProbabilityTable;
  // A is reduced to the MPS subinterval, and the Qe part is kept for the LPS.
  a_ -= qe;
  // MPS path: if A still has its 0x8000 bit set, there is no renormalisation and no state change,
  // only C += Qe.
  if (bit == mps) {
    if ((a_ & 0x8000) == 0) {
      // Conditional exchange: when the remaining interval is smaller than Qe, the MPS takes the Qe
      // part instead.
      if (a_ < qe) {
        a_ = qe;
      } else {
        c_ += qe;
      }
      entry = static_cast<std::uint8_t>((t.nmps[state] << 1) | mps);
      RenormE();
    } else {
      c_ += qe;
    }
  } else {
    // LPS path, with the same conditional exchange the other way round: the LPS takes the larger
    // part when A < Qe.
    if (a_ < qe) {
      c_ += qe;
    } else {
      a_ = qe;
    }
    // The MPS sense flips only when the state's switch flag is 1; the state always moves to its
    // NLPS successor.
    entry = static_cast<std::uint8_t>((t.nlps[state] << 1) | (mps ^ t.switchMps[state]));
    RenormE();
  }
}

// Sets as many low bits of C as it can while staying inside [C, C+A), which keeps the flushed code
// short.
ByteVector MqEncoder::Finish() {
  const std::uint32_t temp = c_ + a_;
  c_ |= 0xFFFF;
  // If setting all 16 low bits would leave the interval, bit 15 is taken back.
  if (c_ >= temp) c_ -= 0x8000;
  c_ <<= ct_;
  ByteOut();
  c_ <<= ct_;
  ByteOut();
  // The marker always ends the code; a trailing 0xFF already emitted serves as the marker's first
  // byte.
  if (out_.back() != 0xFF) out_.push_back(0xFF);
  out_.push_back(0xAC);
  // out_[0] is dropped here, and the encoder is then reset so that the next code starts from the
  // initial registers.
  ByteVector bytes(out_.begin() + 1, out_.end());
  *this = MqEncoder();
  return bytes;
}

// The coded context is prev_ before this bit is shifted in.
void MqEncoder::IntegerBit(int bit, std::vector<std::uint8_t>& states) {
  Encode(prev_, bit, states);
  // Below 256, prev_ simply gains the bit; from 256 on, it keeps its low 8 bits with bit 8 forced,
  // so contexts stay within 1..511. For example, prev 300 with bit 1 gives (601 & 511) | 256 =
  // 345.
  prev_ = prev_ < 256 ? (prev_ << 1) | static_cast<std::uint32_t>(bit)
                      : (((prev_ << 1) | static_cast<std::uint32_t>(bit)) & 511) | 256;
}

// Emits the sign bit, a run of 1s naming the range, a 0 terminator (except for the last range),
// then magnitude minus the range offset in that range's bit count. For -10: 10 < 4+16 picks range
// 1, giving bits 1, 1, 0, then 6 as 0110.
void MqEncoder::EncodeInteger(std::int64_t value, std::vector<std::uint8_t>& states) {
  prev_ = 1;
  const int sign = value < 0 ? 1 : 0;
  const std::uint64_t magnitude = static_cast<std::uint64_t>(sign ? -value : value);
  struct Range {
    int prefix;
    int bits;
    std::uint64_t offset;
  };
  static const Range ranges[] = {{0, 2, 0},  {1, 4, 4},    {2, 6, 20},
                                 {3, 8, 84}, {4, 12, 340}, {5, 32, 4436}};
  // Falls back to the widest range when the magnitude exceeds every listed range.
  const Range* range = &ranges[5];
  for (const Range& r : ranges) {
    if (magnitude < r.offset + (std::uint64_t{1} << r.bits)) {
      range = &r;
      break;
    }
  }
  IntegerBit(sign, states);
  for (int i = 0; i < range->prefix; ++i) IntegerBit(1, states);
  if (range->prefix < 5) IntegerBit(0, states);
  const std::uint64_t v = magnitude - range->offset;
  for (int i = range->bits - 1; i >= 0; --i) IntegerBit(static_cast<int>((v >> i) & 1), states);
}

// Codes a sign of 1 with range 0 and value bits 00, a negative zero that EncodeInteger never
// writes for 0.
void MqEncoder::EncodeOob(std::vector<std::uint8_t>& states) {
  prev_ = 1;
  IntegerBit(1, states);
  IntegerBit(0, states);
  IntegerBit(0, states);
  IntegerBit(0, states);
}

// Codes codeLength bits MSB first; the context is a leading 1 followed by the bits so far. Id 5
// with length 3 codes 1, 0, 1 in contexts 1, 3, 6, so states needs at least 2^codeLength entries.
void MqEncoder::EncodeSymbolId(std::uint32_t id, int codeLength,
                               std::vector<std::uint8_t>& states) {
  std::uint32_t prev = 1;
  for (int i = codeLength - 1; i >= 0; --i) {
    const int bit = static_cast<int>((id >> i) & 1);
    Encode(prev, bit, states);
    prev = (prev << 1) | static_cast<std::uint32_t>(bit);
  }
}

// ---------------------------------------------------------------- bits, Huffman

void BitWriter::Put(std::uint32_t value, int count) {
  // Takes the low count bits of value, MSB first, and emits a byte each time 8 bits have gathered.
  for (int i = count - 1; i >= 0; --i) {
    buffer_ = (buffer_ << 1) | ((value >> i) & 1);
    if (++bits_ == 8) {
      out_.push_back(static_cast<std::uint8_t>(buffer_));
      buffer_ = 0;
      bits_ = 0;
    }
  }
}

void BitWriter::Align() {
  // Pads a partial byte with zero bits; it does nothing when already aligned.
  if (bits_ > 0) Put(0, 8 - bits_);
}

// After Align both buffer_ and bits_ are zero, and the swap leaves out_ empty, so the writer is
// ready for reuse.
ByteVector BitWriter::Take() {
  Align();
  ByteVector out;
  out.swap(out_);
  return out;
}

// Walks the table lines up to the end marker; the first line whose range holds the value supplies
// the prefix code and offset bits, so the order of lines decides overlaps.
void HuffmanEncode(BitWriter& writer, const Jbig2HuffmanLine* table, std::int64_t value) {
  for (const Jbig2HuffmanLine* line = table; line->rangeLength != kJbig2HuffmanEnd; ++line) {
    const std::int64_t low = line->value;
    // The out-of-band line holds no values, so it never matches here.
    if (line->rangeLength == kJbig2HuffmanOob) continue;
    // Lower range line: covers every value at or below its value and writes the distance below it
    // in 32 bits.
    if (line->rangeLength == kJbig2HuffmanLower) {
      if (value <= low) {
        writer.Put(line->code, static_cast<int>(line->prefixLength));
        writer.Put(static_cast<std::uint32_t>(low - value), 32);
        return;
      }
      continue;
    }
    // Width-32 line: treated as open-ended upward, with value minus low in 32 bits.
    if (line->rangeLength == 32) {
      if (value >= low) {
        // An upper range; a 32-bit range line that is no upper range covers
        // the same values the same way.
        writer.Put(line->code, static_cast<int>(line->prefixLength));
        writer.Put(static_cast<std::uint32_t>(value - low), 32);
        return;
      }
      continue;
    }
    // Ordinary line covering [low, low + 2^rangeLength); with low 4 and range length 2, the value
    // 6 writes the prefix, then 10.
    if (value >= low && value < low + (std::int64_t{1} << line->rangeLength)) {
      writer.Put(line->code, static_cast<int>(line->prefixLength));
      writer.Put(static_cast<std::uint32_t>(value - low), line->rangeLength);
      return;
    }
  }
  // A value that no line covers is a test setup error and throws.
  throw std::runtime_error("value not in the Huffman table");
}

// Writes the prefix of the table's first out-of-band line.
void HuffmanEncodeOob(BitWriter& writer, const Jbig2HuffmanLine* table) {
  for (const Jbig2HuffmanLine* line = table; line->rangeLength != kJbig2HuffmanEnd; ++line) {
    if (line->rangeLength == kJbig2HuffmanOob) {
      writer.Put(line->code, static_cast<int>(line->prefixLength));
      return;
    }
  }
  throw std::runtime_error("table without out-of-band");
}

// ---------------------------------------------------------------- MMR

namespace {

// Code bits are right-aligned in bits, with length giving how many of them are written.
struct RunCode {
  std::uint16_t bits;
  int length;
};

// Terminating codes 0-63 and make-up codes 64-1728 (by 64) of each colour,
// and the shared extended make-up codes 1792-2560.
const RunCode kWhiteTerm[64] = {
    {0x35, 8}, {0x7, 6},  {0x7, 4},  {0x8, 4},  {0xB, 4},  {0xC, 4},  {0xE, 4},  {0xF, 4},
    {0x13, 5}, {0x14, 5}, {0x7, 5},  {0x8, 5},  {0x8, 6},  {0x3, 6},  {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0xC, 7},  {0x8, 7},  {0x17, 7}, {0x3, 7},  {0x4, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x2, 8},  {0x3, 8},  {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x4, 8},  {0x5, 8},  {0xA, 8},
    {0xB, 8},  {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8}};
const RunCode kWhiteMakeUp[27] = {{0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8},
                                  {0x64, 8}, {0x65, 8}, {0x68, 8}, {0x67, 8}, {0xCC, 9}, {0xCD, 9},
                                  {0xD2, 9}, {0xD3, 9}, {0xD4, 9}, {0xD5, 9}, {0xD6, 9}, {0xD7, 9},
                                  {0xD8, 9}, {0xD9, 9}, {0xDA, 9}, {0xDB, 9}, {0x98, 9}, {0x99, 9},
                                  {0x9A, 9}, {0x18, 6}, {0x9B, 9}};
const RunCode kBlackTerm[64] = {
    {0x37, 10}, {0x2, 3},   {0x3, 2},   {0x2, 2},   {0x3, 3},   {0x3, 4},   {0x2, 4},   {0x3, 5},
    {0x5, 6},   {0x4, 6},   {0x4, 7},   {0x5, 7},   {0x7, 7},   {0x4, 8},   {0x7, 8},   {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x8, 10},  {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12},
    {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12},
    {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12}};
const RunCode kBlackMakeUp[27] = {
    {0xF, 10},  {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12},
    {0x6C, 13}, {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13},
    {0x73, 13}, {0x74, 13}, {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13},
    {0x54, 13}, {0x55, 13}, {0x5A, 13}, {0x5B, 13}, {0x64, 13}, {0x65, 13}};
const RunCode kExtendedMakeUp[13] = {{0x8, 11},  {0xC, 11},  {0xD, 11},  {0x12, 12}, {0x13, 12},
                                     {0x14, 12}, {0x15, 12}, {0x16, 12}, {0x17, 12}, {0x1C, 12},
                                     {0x1D, 12}, {0x1E, 12}, {0x1F, 12}};

// Runs of 2560 or more repeat the 2560 code, then at most one make-up code, then a terminating
// code for 0 to 63. A white run of 2700 gives 2560, then make-up 128, then terminating 12.
void PutRun(BitWriter& writer, std::int32_t run, int colour) {
  while (run >= 2560) {
    writer.Put(kExtendedMakeUp[12].bits, kExtendedMakeUp[12].length);
    run -= 2560;
  }
  if (run >= 64) {
    const std::int32_t makeUp = run / 64 * 64;
    const RunCode code = makeUp >= 1792 ? kExtendedMakeUp[(makeUp - 1792) / 64]
                         : colour == 0  ? kWhiteMakeUp[makeUp / 64 - 1]
                                        : kBlackMakeUp[makeUp / 64 - 1];
    writer.Put(code.bits, code.length);
    run -= makeUp;
  }
  const RunCode code = colour == 0 ? kWhiteTerm[run] : kBlackTerm[run];
  writer.Put(code.bits, code.length);
}

// The first changing element after position `after` on the row whose
// colour differs from the pixel before it (the pixel at -1 is white).
std::int32_t NextChange(const TestBitmap& bitmap, std::int32_t y, std::int32_t after, int colour) {
  for (std::int32_t x = std::max(after + 1, 0); x < bitmap.width; ++x) {
    // Row -1 stands for an imaginary all-white line, and pixel -1 is white.
    const int left = x == 0 ? 0 : (y < 0 ? 0 : bitmap.Get(x - 1, y));
    const int here = y < 0 ? 0 : bitmap.Get(x, y);
    if (here != left && here == colour) return x;
  }
  // Width stands for the imaginary changing element just past the row's end.
  return bitmap.width;
}

}  // namespace

// Two-dimensional coding of each row against the row above, with a0 starting at -1 (an imaginary
// white pixel) and the coding colour starting at white.
ByteVector EncodeMmr(const TestBitmap& bitmap, bool endOfBlock) {
  BitWriter writer;
  const std::int32_t width = bitmap.width;
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    std::int32_t a0 = -1;
    int colour = 0;
    auto pixel = [&](std::int32_t row, std::int32_t x) {
      return row < 0 || x < 0 ? 0 : bitmap.Get(x, row);
    };
    // Each mode moves a0 strictly right, and the row ends once a0 reaches width.
    while (a0 < width) {
      const std::int32_t a1 = NextChange(bitmap, y, a0, 1 - colour);
      // b1: the first change on the reference line right of a0 whose colour
      // is opposite to the colour of a0.
      std::int32_t b1 = width;
      for (std::int32_t x = std::max(a0 + 1, 0); x < width; ++x) {
        if (pixel(y - 1, x) != pixel(y - 1, x - 1) && pixel(y - 1, x) != colour) {
          b1 = x;
          break;
        }
      }
      std::int32_t b2 = width;
      for (std::int32_t x = b1 + 1; x < width; ++x) {
        if (pixel(y - 1, x) != pixel(y - 1, x - 1)) {
          b2 = x;
          break;
        }
      }
      // Pass mode: b2 lies left of a1, so a0 jumps to b2 and the colour stays the same.
      if (b2 < a1) {
        writer.Put(0x1, 4);  // pass
        a0 = b2;
      } else if (std::abs(a1 - b1) <= 3) {
        static const RunCode vertical[7] = {{0x2, 7}, {0x2, 6}, {0x2, 3}, {0x1, 1},
                                            {0x3, 3}, {0x3, 6}, {0x3, 7}};
        const RunCode code = vertical[a1 - b1 + 3];
        writer.Put(code.bits, code.length);
        a0 = a1;
        colour = 1 - colour;
      } else {
        const std::int32_t a2 = NextChange(bitmap, y, a1, colour);
        writer.Put(0x1, 3);  // horizontal
        // At a row's start a0 is -1, so the first run is measured from 0.
        PutRun(writer, a1 - std::max(a0, 0), colour);
        PutRun(writer, a2 - a1, 1 - colour);
        a0 = a2;
      }
    }
  }
  // The end-of-block is two 12-bit EOL codes.
  if (endOfBlock) {
    writer.Put(0x001, 12);
    writer.Put(0x001, 12);
  }
  return writer.Take();
}

// ---------------------------------------------------------------- generic

namespace {

// A pixel of the bitmap as the decoder sees it while decoding (x, y):
// pixels not yet decoded count as 0.
int Seen(const TestBitmap& b, std::int64_t px, std::int64_t py, std::int64_t x, std::int64_t y) {
  if (py > y || (py == y && px >= x)) return 0;
  return b.Get(px, py);
}

// Shifts in one bit per template pixel in a fixed order, so the first pixel ends up most
// significant. The sizes are 16 bits for template 0, 13 for 1, 10 for 2 and 10 otherwise, all
// within the 1<<16 contexts.
std::uint32_t GenericContext(const TestBitmap& b, std::int64_t x, std::int64_t y, int templateId,
                             const AtPixels& at) {
  std::uint32_t c = 0;
  auto add = [&](std::int64_t dx, std::int64_t dy) {
    c = (c << 1) | static_cast<std::uint32_t>(Seen(b, x + dx, y + dy, x, y));
  };
  // Seen makes AT pixels at or right of the current pixel on its row, or below it, read as 0.
  switch (templateId) {
    case 0:
      for (int dx = -1; dx <= 1; ++dx) add(dx, -2);
      for (int dx = -2; dx <= 2; ++dx) add(dx, -1);
      for (int dx = -4; dx <= -1; ++dx) add(dx, 0);
      for (int i = 0; i < 4; ++i) add(at[i][0], at[i][1]);
      break;
    case 1:
      for (int dx = -1; dx <= 2; ++dx) add(dx, -2);
      for (int dx = -2; dx <= 2; ++dx) add(dx, -1);
      for (int dx = -3; dx <= -1; ++dx) add(dx, 0);
      add(at[0][0], at[0][1]);
      break;
    case 2:
      for (int dx = -1; dx <= 1; ++dx) add(dx, -2);
      for (int dx = -2; dx <= 1; ++dx) add(dx, -1);
      for (int dx = -2; dx <= -1; ++dx) add(dx, 0);
      add(at[0][0], at[0][1]);
      break;
    default:
      for (int dx = -3; dx <= 1; ++dx) add(dx, -1);
      for (int dx = -4; dx <= -1; ++dx) add(dx, 0);
      add(at[0][0], at[0][1]);
      break;
  }
  return c;
}

}  // namespace

// With typical prediction, each row first codes a flag in a fixed per-template context, and rows
// found typical code no pixels.
void EncodeGeneric(MqEncoder& mq, std::vector<std::uint8_t>& contexts, const TestBitmap& bitmap,
                   int templateId, bool typicalPrediction, const AtPixels& at,
                   const TestBitmap* skip) {
  static const std::uint32_t kTypical[4] = {0x3953, 0x079A, 0x0E3, 0x18A};
  int ltp = 0;
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    if (typicalPrediction) {
      bool same = true;
      for (std::int32_t x = 0; x < bitmap.width && same; ++x)
        same = bitmap.Get(x, y) == bitmap.Get(x, y - 1);
      const int typical = same ? 1 : 0;
      // The coded bit marks a change of LTP, not its value; two typical rows in a row code 1, then
      // 0.
      mq.Encode(kTypical[templateId], typical != ltp ? 1 : 0, contexts);
      ltp = typical;
      // A typical row equals the row above, so none of its pixels are coded.
      if (ltp) continue;
    }
    for (std::int32_t x = 0; x < bitmap.width; ++x) {
      // Pixels set in skip are not coded, yet they still feed the contexts of later pixels through
      // bitmap.
      if (skip != nullptr && skip->Get(x, y)) continue;
      mq.Encode(GenericContext(bitmap, x, y, templateId, at), bitmap.Get(x, y), contexts);
    }
  }
}

void EncodeRefinement(MqEncoder& mq, std::vector<std::uint8_t>& contexts, const TestBitmap& bitmap,
                      int templateId, bool typicalPrediction, const TestBitmap& reference,
                      std::int32_t dx, std::int32_t dy,
                      const std::array<std::array<int, 2>, 2>& at) {
  // Only the reference pixel under the one being coded set, in the bit
  // order of each template.
  static const std::uint32_t kTypical[2] = {0x0040, 0x0008};
  // LTP carries over between rows; it starts at 0 as in the generic coder.
  int ltp = 0;
  // True when the 3x3 reference neighbourhood around (rx, ry) has a single colour, returned in
  // value; reference pixels outside read as 0.
  auto uniform = [&](std::int64_t rx, std::int64_t ry, int& value) {
    const int first = reference.Get(rx - 1, ry - 1);
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        if (reference.Get(rx + i, ry + j) != first) return false;
    value = first;
    return true;
  };
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    if (typicalPrediction) {
      bool typical = true;
      for (std::int32_t x = 0; x < bitmap.width && typical; ++x) {
        int value;
        // A row is typical when every pixel with a uniform reference neighbourhood matches that
        // uniform colour.
        if (uniform(x - dx, y - dy, value) && value != bitmap.Get(x, y)) typical = false;
      }
      mq.Encode(kTypical[templateId], (typical ? 1 : 0) != ltp ? 1 : 0, contexts);
      ltp = typical ? 1 : 0;
    }
    for (std::int32_t x = 0; x < bitmap.width; ++x) {
      const std::int64_t rx = x - dx, ry = y - dy;
      int value;
      // Unlike the generic coder, a typical row still codes its pixels; only those with a uniform
      // neighbourhood are left out.
      if (ltp && uniform(rx, ry, value)) continue;
      std::uint32_t c = 0;
      auto addNew = [&](std::int64_t px, std::int64_t py) {
        c = (c << 1) | static_cast<std::uint32_t>(Seen(bitmap, px, py, x, y));
      };
      auto addRef = [&](std::int64_t px, std::int64_t py) {
        c = (c << 1) | static_cast<std::uint32_t>(reference.Get(px, py));
      };
      // Template 0 takes 3 new and 8 reference pixels plus 2 AT pixels, 13 bits in all; template 1
      // takes 10 bits, so 1<<13 contexts cover both.
      if (templateId == 0) {
        addNew(x, y - 1);
        addNew(x + 1, y - 1);
        addNew(x - 1, y);
        addRef(rx, ry - 1);
        addRef(rx + 1, ry - 1);
        for (int i = -1; i <= 1; ++i) addRef(rx + i, ry);
        for (int i = -1; i <= 1; ++i) addRef(rx + i, ry + 1);
        addNew(x + at[0][0], y + at[0][1]);
        addRef(rx + at[1][0], ry + at[1][1]);
      } else {
        for (int i = -1; i <= 1; ++i) addNew(x + i, y - 1);
        addNew(x - 1, y);
        addRef(rx, ry - 1);
        for (int i = -1; i <= 1; ++i) addRef(rx + i, ry);
        addRef(rx, ry + 1);
        addRef(rx + 1, ry + 1);
      }
      mq.Encode(c, bitmap.Get(x, y), contexts);
    }
  }
}

// ---------------------------------------------------------------- segments

void PutU32(ByteVector& out, std::uint32_t v) {
  // Big-endian, most significant byte first.
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU16(ByteVector& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void PutU8(ByteVector& out, std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
void Append(ByteVector& out, const ByteVector& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// Builds a segment header and appends data: the number, a flags byte, the referred-to list, the
// page association and the data length.
ByteVector Segment(const SegmentHeader& h, const ByteVector& data) {
  ByteVector out;
  PutU32(out, h.number);
  // The type goes in the low bits; 0x40 marks the 4-byte page association field.
  PutU8(out, static_cast<std::uint32_t>(h.type) | (h.longPageField ? 0x40 : 0));
  const auto count = static_cast<std::uint32_t>(h.referred.size());
  // Up to four referred segments fit the short form, with the count in the top 3 bits of one byte;
  // otherwise a 4-byte count is tagged with 0xE0000000.
  if (count > 4 || h.longReferredForm) {
    PutU32(out, 0xE0000000u | count);
    // The long form is followed by (count+8)/8 zero retain bytes: count 5 gives 1 byte, count 8
    // gives 2.
    for (std::uint32_t i = 0; i < (count + 8) / 8; ++i) PutU8(out, 0);
  } else {
    PutU8(out, count << 5);
  }
  for (const std::uint32_t r : h.referred) {
    // Each referred number takes 1, 2 or 4 bytes depending on this segment's own number, not on
    // the referred value.
    if (h.number <= 256) {
      PutU8(out, r);
    } else if (h.number <= 65536) {
      PutU16(out, r);
    } else {
      PutU32(out, r);
    }
  }
  if (h.longPageField) {
    PutU32(out, h.page);
  } else {
    PutU8(out, h.page);
  }
  // 0xFFFFFFFF marks an unknown data length.
  PutU32(out, h.unknownLength ? 0xFFFFFFFFu : static_cast<std::uint32_t>(data.size()));
  Append(out, data);
  return out;
}

// Page information: width, height, the two resolution fields, a flags byte and the 16-bit striping
// field.
ByteVector PageInfo(std::uint32_t width, std::uint32_t height, int defaultPixel,
                    int defaultCombination, std::uint16_t striping) {
  ByteVector data;
  PutU32(data, width);
  PutU32(data, height);
  PutU32(data, 300);
  PutU32(data, 300);
  // The default pixel goes in bit 2 and the combination operator from bit 3 upward; pixel 1 with
  // operator 2 gives 0x14.
  PutU8(data, static_cast<std::uint32_t>((defaultPixel << 2) | (defaultCombination << 3)));
  PutU16(data, striping);
  return data;
}

// Region information of 17 bytes: four 32-bit fields and the combination operator byte.
ByteVector RegionInfo(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y,
                      int combination) {
  ByteVector data;
  PutU32(data, width);
  PutU32(data, height);
  PutU32(data, x);
  PutU32(data, y);
  PutU8(data, static_cast<std::uint32_t>(combination));
  return data;
}

ByteVector GenericRegionData(const TestBitmap& bitmap, std::uint32_t x, std::uint32_t y,
                             int combination, int templateId, bool typicalPrediction,
                             const AtPixels& at) {
  ByteVector data = RegionInfo(static_cast<std::uint32_t>(bitmap.width),
                               static_cast<std::uint32_t>(bitmap.height), x, y, combination);
  // MMR bit 0 is clear, the template goes in bits 1 and 2, and typical prediction sets bit 3.
  PutU8(data, static_cast<std::uint32_t>((templateId << 1) | (typicalPrediction ? 8 : 0)));
  // Template 0 has four AT pairs and the others one; each signed offset is written as one two's
  // complement byte, so -1 becomes 0xFF.
  for (int i = 0; i < (templateId == 0 ? 4 : 1); ++i) {
    PutU8(data, static_cast<std::uint32_t>(at[i][0] & 0xFF));
    PutU8(data, static_cast<std::uint32_t>(at[i][1] & 0xFF));
  }
  MqEncoder mq;
  // 1<<16 zeroed contexts cover the 16-bit template 0 context, and every context starts in state 0
  // with MPS 0.
  std::vector<std::uint8_t> contexts(std::size_t{1} << 16, 0);
  EncodeGeneric(mq, contexts, bitmap, templateId, typicalPrediction, at);
  Append(data, mq.Finish());
  return data;
}

ByteVector MmrRegionData(const TestBitmap& bitmap, std::uint32_t x, std::uint32_t y,
                         int combination, const ByteVector& mmr) {
  ByteVector data = RegionInfo(static_cast<std::uint32_t>(bitmap.width),
                               static_cast<std::uint32_t>(bitmap.height), x, y, combination);
  // Flags byte 1 selects MMR; the caller supplies the coded bytes (for example from EncodeMmr),
  // and bitmap gives only the region size.
  PutU8(data, 1);
  Append(data, mmr);
  return data;
}

ByteVector RefinementRegionData(const TestBitmap& bitmap, std::uint32_t x, std::uint32_t y,
                                int combination, int templateId, bool typicalPrediction,
                                const TestBitmap& reference,
                                const std::array<std::array<int, 2>, 2>& at) {
  ByteVector data = RegionInfo(static_cast<std::uint32_t>(bitmap.width),
                               static_cast<std::uint32_t>(bitmap.height), x, y, combination);
  // The refinement template goes in bit 0 and typical prediction in bit 1.
  PutU8(data, static_cast<std::uint32_t>(templateId | (typicalPrediction ? 2 : 0)));
  // Only template 0 uses the two AT pairs, so only it writes them.
  if (templateId == 0) {
    for (int i = 0; i < 2; ++i) {
      PutU8(data, static_cast<std::uint32_t>(at[i][0] & 0xFF));
      PutU8(data, static_cast<std::uint32_t>(at[i][1] & 0xFF));
    }
  }
  MqEncoder mq;
  // The reference is placed at offset (0, 0), and 1<<13 contexts cover the 13-bit template 0
  // context.
  std::vector<std::uint8_t> contexts(std::size_t{1} << 13, 0);
  EncodeRefinement(mq, contexts, bitmap, templateId, typicalPrediction, reference, 0, 0, at);
  Append(data, mq.Finish());
  return data;
}

}  // namespace tv::test
