/*
 * Decodes baseline, extended and progressive Huffman-coded DCT image data from a ByteSource into
 * rows of 8-bit samples, with the components of each pixel side by side. Reset reads the markers
 * up to the first scan. A sequential scan holding every component is then decoded lazily, one MCU
 * row at a time, into row_buffers_. Progressive or non-interleaved data is instead read scan by
 * scan into per-component coefficient planes in frame_buffers_ and transformed to samples there
 * before any byte is served. GetChar and PeekChar serve the bytes of pixel_row_, which
 * LoadPixelRow fills; FillBits and ReadMarker share pending_marker_, so a marker met inside
 * entropy data goes to the next marker read. Reset must run before reading, and Close frees the
 * buffers and stops output until the next Reset.
 */
#include "engine/reader/streams/DctCore.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/reader/EngineMemory.h"
#include "engine/reader/streams/DecodeStream.h"

namespace tv {

namespace {

// Natural-order position of each zig-zag index (T.81 figure A.6).
constexpr std::array<std::uint8_t, 64> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Returned by DecodeHuffman for a code that no table entry matches or that runs past the data; no
// real symbol exceeds 255.
constexpr int kBadCode = 9999;
// DC difference sizes above this are rejected, which keeps ReadBits at 16 bits or fewer.
constexpr int kMaxDcSize = 16;
// RST0..RST7 marker codes; CheckRestart expects them in order, wrapping back to the first.
constexpr int kFirstRestartMarker = 0xD0;
constexpr int kLastRestartMarker = 0xD7;

// Keeps coefficients, dequantized products and running DC sums within plus or minus
// kMaxCoefficient.
std::int32_t Saturate(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, -DctCore::kMaxCoefficient, DctCore::kMaxCoefficient));
}

std::uint8_t ClampSample(std::int64_t value) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

// One pass of the integer inverse DCT over 8 values spaced `step` apart.
// `round`/`shift` are 128/8 for rows and 2048/12 for columns; rows scale the
// odd inputs 3 and 5 by 16, columns do not.
void InverseDct8(std::int64_t* x, int step, std::int64_t round, int shift, std::int64_t odd_scale,
                 std::int64_t dc_round, int dc_shift) {
  const std::int64_t x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step];
  const std::int64_t x4 = x[4 * step], x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
  // With every AC input zero all eight outputs are equal, so one multiply replaces the butterfly;
  // e.g. a row pass (dc_round 512, dc_shift 10) on x0 = 100 gives (579300 + 512) >> 10 = 566 in
  // all eight places.
  if ((x1 | x2 | x3 | x4 | x5 | x6 | x7) == 0) {
    const std::int64_t value = (x0 * 5793 + dc_round) >> dc_shift;
    for (int i = 0; i < 8; ++i) x[i * step] = value;
    return;
  }
  // Even part: a and b come from inputs 0 and 4, r and s from 2 and 6; they combine into e1 and
  // e2, then o, big_a, g and l.
  const std::int64_t a = (x0 * 5793 + round) >> shift;
  const std::int64_t b = (x4 * 5793 + round) >> shift;
  const std::int64_t e1 = (a + b + 1) >> 1;
  const std::int64_t e2 = (a - b + 1) >> 1;
  const std::int64_t r = (x6 * 1567 + x2 * 3784 + round) >> shift;
  const std::int64_t s = (x2 * 1567 - x6 * 3784 + round) >> shift;
  const std::int64_t p = ((x1 - x7) * 2896 + round) >> shift;
  const std::int64_t q = ((x1 + x7) * 2896 + round) >> shift;
  // Odd part: inputs 1 and 7 enter through p and q, inputs 5 and 3 through u and v scaled by
  // odd_scale; w, big_b, c and z are the odd terms added to and subtracted from the even ones
  // below.
  const std::int64_t u = (odd_scale * x5 + p + 1) >> 1;
  const std::int64_t v = (odd_scale * x3 + q + 1) >> 1;
  const std::int64_t p2 = (p - odd_scale * x5 + 1) >> 1;
  const std::int64_t q2 = (q - odd_scale * x3 + 1) >> 1;
  const std::int64_t o = (e1 + r + 1) >> 1;
  const std::int64_t w = (u * 2276 + v * 3406 + 2048) >> 12;
  const std::int64_t big_a = (e2 + s + 1) >> 1;
  const std::int64_t big_b = (p2 * 4017 + q2 * 799 + 2048) >> 12;
  const std::int64_t g = (e2 - s + 1) >> 1;
  const std::int64_t c = (q2 * 4017 - p2 * 799 + 2048) >> 12;
  const std::int64_t l = (e1 - r + 1) >> 1;
  const std::int64_t z = (u * 3406 - v * 2276 + 2048) >> 12;
  x[0] = o + w;
  x[7 * step] = o - w;
  x[step] = big_a + big_b;
  x[6 * step] = big_a - big_b;
  x[2 * step] = g + c;
  x[5 * step] = g - c;
  x[3 * step] = l + z;
  x[4 * step] = l - z;
}

// JFIF YCbCr to RGB in place over `count` pixels of three planes; with
// `invert` (four components, YCCK) the result becomes CMY.
template <typename Sample>
void ConvertPixels(Sample* c0, Sample* c1, Sample* c2, std::size_t count, bool invert) {
  // Fixed point with 16 fraction bits and rounding; e.g. Y 100 and Cr 178 (cr = 50) give r =
  // (6553600 + 4594050 + 32768) >> 16 = 170. Results are clamped to 0..255 before any inversion,
  // so the int32 frame-buffer instantiation also stays in sample range.
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t y = c0[i];
    const std::int32_t cb = c1[i] - 128;
    const std::int32_t cr = c2[i] - 128;
    std::int32_t r = ClampSample((65536 * y + 91881 * cr + 32768) >> 16);
    std::int32_t g = ClampSample((65536 * y - 22553 * cb - 46802 * cr + 32768) >> 16);
    std::int32_t b = ClampSample((65536 * y + 116130 * cb + 32768) >> 16);
    if (invert) {
      r = 255 - r;
      g = 255 - g;
      b = 255 - b;
    }
    c0[i] = static_cast<Sample>(r);
    c1[i] = static_cast<Sample>(g);
    c2[i] = static_cast<Sample>(b);
  }
}

}  // namespace

DctParams DctParams::FromParams(const PdfObject& params) {
  // -1 stands for no value in the parameters; Reset then chooses from the markers found.
  return DctParams{FilterParamInt(params, "ColorTransform", -1)};
}

DctCore::DctCore(ByteSource& source, const DctParams& params)
    : source_(source), color_transform_(params.color_transform) {}

std::optional<std::string> DctCore::PostScriptFilter(int level) const {
  // Levels below 2 have no DCTDecode filter, so there is no PostScript form there.
  if (level < 2) return std::nullopt;
  return std::string("<< >> /DCTDecode filter\n");
}

void DctCore::Close() {
  // Swapping with empty vectors releases the memory, not only the contents; failed_ then makes
  // every read report end of data until Reset.
  for (auto& rows : row_buffers_) std::vector<std::uint8_t>().swap(rows);
  for (auto& frame : frame_buffers_) std::vector<std::int32_t>().swap(frame);
  std::vector<std::uint8_t>().swap(pixel_row_);
  pixel_pos_ = 0;
  failed_ = true;
}

// ---------------------------------------------------------------- headers

std::int32_t DctCore::Read16() {
  // Big-endian, high byte first; -1 when either byte is missing.
  const int high = Read8();
  const int low = Read8();
  if (high < 0 || low < 0) return -1;
  return (high << 8) | low;
}

bool DctCore::Skip(std::int32_t count) {
  // A zero or negative count reads nothing and succeeds.
  for (std::int32_t i = 0; i < count; ++i) {
    if (Read8() < 0) return false;
  }
  return true;
}

int DctCore::ReadMarker() {
  // A marker that FillBits stopped at inside entropy data has already been taken from the source,
  // so it is returned first.
  if (pending_marker_ >= 0) {
    const int marker = pending_marker_;
    pending_marker_ = -1;
    return marker;
  }
  // Skips bytes up to an 0xFF, then any fill 0xFF bytes; an 0xFF 0x00 pair is a stuffed data byte,
  // and the search goes on. The result is the marker code without its 0xFF prefix, or -1 at the
  // end of data.
  for (;;) {
    int byte;
    do {
      byte = Read8();
      if (byte < 0) return -1;
    } while (byte != 0xFF);
    do {
      byte = Read8();
      if (byte < 0) return -1;
    } while (byte == 0xFF);
    if (byte != 0x00) return byte;
  }
}

DctCore::Header DctCore::ReadHeader() {
  // Consumes table and application segments until the start of a scan. SOF0, SOF1 and SOF2 are the
  // frames handled; other codes below 0xE0 fail the header, including end of image, a missing
  // marker (-1) and other processes.
  for (;;) {
    const int marker = ReadMarker();
    bool ok = true;
    switch (marker) {
      case 0xC0:
      case 0xC1:
      case 0xC2:
        ok = ReadFrameHeader(marker);
        break;
      case 0xC4:
        ok = ReadHuffmanTables();
        break;
      case 0xDB:
        ok = ReadQuantTables();
        break;
      case 0xDD:
        // A restart-interval segment is exactly 4 bytes long; the interval is its last 16 bits,
        // and a truncated one fails.
        ok = Read16() == 4 && (restart_interval_ = Read16()) >= 0;
        break;
      case 0xE0:
        ok = ReadJfifMarker();
        break;
      case 0xEE:
        ok = ReadAdobeMarker();
        break;
      case 0xD8:
        break;
      case 0xDA:
        return ReadScanHeader() ? Header::kScan : Header::kFailed;
      default:
        // Codes from 0xE0 up, comments and other application segments among them, are skipped by
        // their length field.
        if (marker >= 0xE0) {
          const std::int32_t length = Read16();
          ok = length >= 0 && Skip(length - 2);
        } else {
          ok = false;  // end of image, end of data, or an unsupported process
        }
        break;
    }
    if (!ok) return Header::kFailed;
  }
}

bool DctCore::ReadFrameHeader(int marker) {
  // A second frame would change sizes that the buffers were made for.
  if (frame_seen_) return false;
  frame_seen_ = true;
  // frame_seen_ is set even when this header then fails. After the length, the sample precision
  // must be 8 bits.
  if (Read16() < 0 || Read8() != 8) return false;
  height_ = Read16();
  width_ = Read16();
  component_count_ = Read8();
  // Width and height of 0 pass here and are refused by Reset; clearing component_count_ on failure
  // makes ReadScanHeader refuse any scan.
  if (height_ < 0 || width_ < 0 || component_count_ < 1 || component_count_ > 4) {
    component_count_ = 0;
    return false;
  }
  for (int i = 0; i < component_count_; ++i) {
    Component& component = components_[static_cast<std::size_t>(i)];
    component = Component{};
    component.id = Read8();
    const int factors = Read8();
    component.quant_table = Read8();
    // Horizontal factor in the high nibble, vertical in the low; each must be 1..4, and the
    // quantization table 0..3.
    component.h = factors >> 4;
    component.v = factors & 0x0F;
    if (component.id < 0 || factors < 0 || component.h < 1 || component.h > 4 || component.v < 1 ||
        component.v > 4 || component.quant_table < 0 || component.quant_table > 3) {
      component_count_ = 0;
      return false;
    }
  }
  // 0xC0 and 0xC1 decode sequentially, 0xC2 progressively.
  progressive_ = marker == 0xC2;
  return true;
}

bool DctCore::ReadHuffmanTables() {
  // One segment may hold several tables; remaining counts its bytes after the 2-byte length.
  std::int32_t remaining = Read16();
  if (remaining < 0) return false;
  remaining -= 2;
  while (remaining > 0) {
    const int info = Read8();
    // Bit 0x10 selects an AC table, otherwise DC; the low nibble is the slot, 0..3.
    if (info < 0 || (info & 0x0F) > 3) return false;
    const std::size_t index = static_cast<std::size_t>(info & 0x0F);
    HuffmanTable& table = (info & 0x10) != 0 ? ac_tables_[index] : dc_tables_[index];
    table = HuffmanTable{};
    std::int32_t total = 0;
    std::int32_t code = 0;
    // Canonical codes: each length's first code follows the last code of the shorter lengths,
    // doubled. E.g. counts 0, 2, 1 for lengths 1..3 give first codes 0, 0 and 4, so the three
    // symbols get codes 00, 01 and 100.
    for (std::size_t length = 1; length <= 16; ++length) {
      const int count = Read8();
      if (count < 0) return false;
      table.first_symbol[length] = total;
      table.first_code[length] = code;
      table.count[length] = count;
      total += count;
      code = (code + count) * 2;
    }
    // More than 256 symbols is refused before any symbol is stored.
    if (total > 256) return false;
    for (std::int32_t i = 0; i < total; ++i) {
      const int symbol = Read8();
      if (symbol < 0) return false;
      table.symbols[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(symbol);
    }
    // Shorter codes first, and a filled entry is kept: the bit-by-bit walk
    // would stop at the shortest match too.
    for (std::int32_t length = 1; length <= 8; ++length) {
      const auto l = static_cast<std::size_t>(length);
      for (std::int32_t k = 0; k < table.count[l]; ++k) {
        const std::int32_t code = table.first_code[l] + k;
        // An over-full count gives codes that do not fit their length; they stay out of the lookup
        // table.
        if (code >= (1 << length)) break;
        // Every 8-bit index whose top bits equal the code maps to it: code 100 of length 3 fills
        // indices 128..159.
        const int span = 1 << (8 - length);
        for (int j = 0; j < span; ++j) {
          const auto at = static_cast<std::size_t>((code << (8 - length)) + j);
          if (table.fast_length[at] != 0) continue;
          table.fast_length[at] = static_cast<std::uint8_t>(length);
          table.fast_symbol[at] =
              table.symbols[static_cast<std::size_t>(table.first_symbol[l] + k)];
        }
      }
    }
    // One info byte, 16 counts, then the symbols.
    remaining -= 17 + total;
  }
  return true;
}

bool DctCore::ReadQuantTables() {
  std::int32_t remaining = Read16();
  if (remaining < 0) return false;
  remaining -= 2;
  while (remaining > 0) {
    const int info = Read8();
    if (info < 0) return false;
    // Precision 0 stores 8-bit entries and 1 stores 16-bit ones; entries are kept in natural order
    // through kZigZag.
    const int precision = info >> 4;
    const int index = info & 0x0F;
    if (precision > 1 || index > 3) return false;
    auto& table = quant_tables_[static_cast<std::size_t>(index)];
    for (int i = 0; i < 64; ++i) {
      const std::int32_t value = precision == 1 ? Read16() : Read8();
      if (value < 0) return false;
      table[kZigZag[static_cast<std::size_t>(i)]] = static_cast<std::uint16_t>(value);
    }
    // 65 bytes for an 8-bit table, 129 for a 16-bit one.
    remaining -= 1 + 64 * (precision + 1);
  }
  return true;
}

bool DctCore::ReadJfifMarker() {
  std::int32_t length = Read16();
  if (length < 0) return false;
  length -= 2;
  // The identifier is checked only when at least 5 bytes follow the length; a match sets
  // jfif_seen_, which Reset uses to choose the color transform.
  if (length >= 5) {
    static constexpr std::uint8_t kJfif[5] = {'J', 'F', 'I', 'F', 0};
    bool match = true;
    for (std::uint8_t expected : kJfif) {
      const int byte = Read8();
      if (byte < 0) return false;
      match = match && byte == expected;
    }
    if (match) jfif_seen_ = true;
    length -= 5;
  }
  return Skip(length);
}

bool DctCore::ReadAdobeMarker() {
  const std::int32_t length = Read16();
  // The length covers itself and 12 bytes: the identifier, three 16-bit fields, and the transform
  // byte last of all.
  if (length < 14) return false;
  std::uint8_t bytes[12];
  for (std::uint8_t& byte : bytes) {
    const int value = Read8();
    if (value < 0) return false;
    byte = static_cast<std::uint8_t>(value);
  }
  // A segment of this code without the identifier fails the whole header.
  if (std::memcmp(bytes, "Adobe", 5) != 0) return false;
  // The marker's transform value replaces any ColorTransform from the parameters.
  color_transform_ = bytes[11];
  adobe_seen_ = true;
  return Skip(length - 14);
}

bool DctCore::ReadScanHeader() {
  const std::int32_t length = Read16();
  const int count = Read8();
  // The length must fit the count, 6 bytes plus 2 per component (12 for three). A scan before a
  // valid frame fails because component_count_ is then 0.
  if (count < 1 || count > 4 || length != 2 * count + 6 || component_count_ == 0) return false;
  scan_ = ScanInfo{};
  scan_.component_count = count;
  for (int i = 0; i < count; ++i) {
    const int id = Read8();
    const int tables = Read8();
    if (id < 0 || tables < 0) return false;
    int found = -1;
    // Components usually come in frame order, so the same position is tried before a search by
    // identifier.
    if (i < component_count_ && components_[static_cast<std::size_t>(i)].id == id) {
      found = i;
    } else {
      for (int j = 0; j < component_count_; ++j) {
        if (components_[static_cast<std::size_t>(j)].id == id) {
          found = j;
          break;
        }
      }
    }
    const int dc = tables >> 4;
    const int ac = tables & 0x0F;
    if (found < 0 || dc > 3 || ac > 3) return false;
    const auto slot = static_cast<std::size_t>(found);
    // Table choices are stored by frame slot, not by scan position; units look them up with the
    // component's frame index.
    scan_.in_scan[slot] = true;
    scan_.dc_table[slot] = dc;
    scan_.ac_table[slot] = ac;
  }
  scan_.first = Read8();
  scan_.last = Read8();
  const int approximation = Read8();
  // The spectral range first..last must lie in 0..63, with first not above last.
  if (scan_.first < 0 || scan_.last < 0 || approximation < 0 || scan_.first > scan_.last ||
      scan_.last > 63) {
    return false;
  }
  // ah, the high nibble, is nonzero in refinement scans; al is the bit position the scan's values
  // are shifted to.
  scan_.ah = approximation >> 4;
  scan_.al = approximation & 0x0F;
  // Interleaved means every component takes part (a repeated identifier
  // does not count twice).
  interleaved_ = std::count(scan_.in_scan.begin(), scan_.in_scan.begin() + component_count_,
                            true) == component_count_;
  return true;
}

// ---------------------------------------------------------- entropy data

// Tops the bit buffer up to `count` bits where the data allows: a marker
// (0xFF not followed by a stuffed 0x00) or the end of the data stops it.
void DctCore::FillBits(int count) {
  // Stops once a marker is pending, so no byte past it is taken until ReadMarker collects it.
  while (bit_count_ < count && pending_marker_ < 0) {
    const int byte = Read8();
    if (byte < 0) return;
    // 0xFF 0x00 adds a single 0xFF data byte; fill 0xFF bytes before a marker are skipped.
    if (byte == 0xFF) {
      int next;
      do {
        next = Read8();
      } while (next == 0xFF);
      if (next != 0x00) {
        pending_marker_ = next;
        return;
      }
    }
    // New bytes enter at the bottom; the unread bits are the low bit_count_ ones, read from the
    // top down.
    bit_buffer_ = (bit_buffer_ << 8) | static_cast<std::uint64_t>(byte);
    bit_count_ += 8;
  }
}

int DctCore::ReadBit() {
  if (bit_count_ == 0) {
    FillBits(1);
    if (bit_count_ == 0) return -1;
  }
  --bit_count_;
  // -1 when a marker or the end of data leaves no bits.
  return static_cast<int>((bit_buffer_ >> bit_count_) & 1);
}

std::int32_t DctCore::ReadBits(int count) {
  if (count == 0) return 0;
  FillBits(count);
  // On a shortfall the remaining bits are dropped and -1 is returned, which fails the caller's
  // unit.
  if (bit_count_ < count) {
    bit_count_ = 0;
    return -1;
  }
  bit_count_ -= count;
  return static_cast<std::int32_t>((bit_buffer_ >> bit_count_) & ((std::uint64_t{1} << count) - 1));
}

int DctCore::DecodeHuffman(const HuffmanTable& table) {
  // Fast path: with 8 bits at hand, the lookup built in ReadHuffmanTables decodes any code of up
  // to 8 bits and consumes only its own length. Longer codes, or fewer than 8 bits near a marker,
  // fall back to the bit-by-bit walk from the first bit.
  FillBits(8);
  if (bit_count_ >= 8) {
    const auto next = static_cast<std::size_t>((bit_buffer_ >> (bit_count_ - 8)) & 0xFF);
    if (table.fast_length[next] != 0) {
      bit_count_ -= table.fast_length[next];
      return table.fast_symbol[next];
    }
  }
  std::int32_t code = 0;
  for (std::size_t length = 1; length <= 16; ++length) {
    const int bit = ReadBit();
    if (bit < 0) return kBadCode;
    code = (code << 1) | bit;
    // A code below the first code of its length cannot begin any longer code either, so it is
    // invalid.
    if (code < table.first_code[length]) return kBadCode;
    const std::int32_t offset = code - table.first_code[length];
    if (offset < table.count[length]) {
      return table.symbols[static_cast<std::size_t>(table.first_symbol[length] + offset)];
    }
  }
  return kBadCode;
}

bool DctCore::ReadAmplitude(int size, std::int32_t& value) {
  if (size == 0) {
    value = 0;
    return true;
  }
  const std::int32_t bits = ReadBits(size);
  if (bits < 0) return false;
  // Amplitudes whose top bit is 0 are negative: with size 3, bits 2 give 2 - 7 = -5, while bits 5
  // give 5.
  value = bits < (1 << (size - 1)) ? bits - ((1 << size) - 1) : bits;
  return true;
}

void DctCore::Restart() {
  // Dropping the buffered bits realigns to the byte after the restart marker; DC predictions and
  // any end-of-band run start over.
  bit_count_ = 0;
  restart_counter_ = restart_interval_;
  for (Component& component : components_) component.prev_dc = 0;
  eob_run_ = 0;
}

// Before an MCU (or a data-unit group): the restart marker when one is due.
bool DctCore::CheckRestart() {
  // Callers decrement restart_counter_ after each MCU. At zero the next marker must be the
  // expected one, cycling 0xD0..0xD7 (0xD0 follows 0xD7); a different or missing marker ends
  // decoding of the row or scan.
  if (restart_interval_ > 0 && restart_counter_ == 0) {
    if (ReadMarker() != expected_restart_) return false;
    expected_restart_ =
        expected_restart_ == kLastRestartMarker ? kFirstRestartMarker : expected_restart_ + 1;
    Restart();
  }
  return true;
}

bool DctCore::ReadSequentialUnit(Component& component, int scan_index, Block& coefficients) {
  const auto index = static_cast<std::size_t>(scan_index);
  const HuffmanTable& dc = dc_tables_[static_cast<std::size_t>(scan_.dc_table[index])];
  const HuffmanTable& ac = ac_tables_[static_cast<std::size_t>(scan_.ac_table[index])];
  // The DC symbol is the bit size of the difference from the component's previous DC value.
  const int size = DecodeHuffman(dc);
  std::int32_t difference = 0;
  if (size == kBadCode || size > kMaxDcSize || !ReadAmplitude(size, difference)) return false;
  component.prev_dc = Saturate(std::int64_t{component.prev_dc} + difference);
  coefficients.fill(0);
  coefficients[0] = component.prev_dc;
  int position = 1;
  int zero_runs = 0;
  while (position <= 63) {
    const int symbol = DecodeHuffman(ac);
    if (symbol == kBadCode) return false;
    // 0xF0 skips 16 zeros. From the fourth in a row on, it takes the general path, which also
    // moves 16 positions but stores a zero at the last one.
    if (symbol == 0xF0 && zero_runs < 3) {
      position += 16;
      ++zero_runs;
      continue;
    }
    // 0x00 ends the block; the remaining coefficients stay zero from the fill above.
    if (symbol == 0) break;
    zero_runs = 0;
    position += symbol >> 4;
    std::int32_t amplitude = 0;
    if (!ReadAmplitude(symbol & 0x0F, amplitude)) return false;
    // A run past position 63 ends the block after its amplitude bits are consumed.
    if (position > 63) break;
    coefficients[kZigZag[static_cast<std::size_t>(position)]] = amplitude;
    ++position;
  }
  return true;
}

// A correction bit of successive approximation: 1 raises the magnitude.
bool DctCore::Refine(std::int32_t& coefficient) {
  const int bit = ReadBit();
  if (bit < 0) return false;
  if (bit != 0) {
    // The bit moves the magnitude one step of 2^al away from zero: with al 1, -4 becomes -6.
    const std::int64_t step = std::int64_t{1} << scan_.al;
    coefficient = Saturate(coefficient + (coefficient > 0 ? step : -step));
  }
  return true;
}

bool DctCore::RefineBand(int from, Block& coefficients) {
  // Coefficients that are already nonzero get one correction bit each; zero ones take none.
  for (int position = from; position <= scan_.last; ++position) {
    std::int32_t& coefficient = coefficients[kZigZag[static_cast<std::size_t>(position)]];
    if (coefficient != 0 && !Refine(coefficient)) return false;
  }
  return true;
}

bool DctCore::ReadProgressiveUnit(Component& component, int scan_index, Block& coefficients) {
  const auto index = static_cast<std::size_t>(scan_index);
  // Coefficients arrive holding earlier scans' values from the frame buffer, and each scan adds to
  // them.
  int position = scan_.first;
  if (position == 0) {
    // A first DC scan places the predicted value at bit al; a refinement scan (ah nonzero) adds
    // one raw bit there.
    if (scan_.ah == 0) {
      const HuffmanTable& dc = dc_tables_[static_cast<std::size_t>(scan_.dc_table[index])];
      const int size = DecodeHuffman(dc);
      std::int32_t difference = 0;
      if (size == kBadCode || size > kMaxDcSize || !ReadAmplitude(size, difference)) {
        return false;
      }
      component.prev_dc = Saturate(std::int64_t{component.prev_dc} + difference);
      coefficients[0] = Saturate(coefficients[0] +
                                 std::int64_t{component.prev_dc} * (std::int64_t{1} << scan_.al));
    } else {
      const int bit = ReadBit();
      if (bit < 0) return false;
      coefficients[0] = Saturate(coefficients[0] + (std::int64_t{bit} << scan_.al));
    }
    position = 1;
  }
  // A DC-only scan ends here.
  if (scan_.last == 0) return true;
  // Inside an end-of-band run this unit gets no new values, only the correction bits of its
  // nonzero coefficients.
  if (eob_run_ > 0) {
    --eob_run_;
    return RefineBand(position, coefficients);
  }
  const HuffmanTable& ac = ac_tables_[static_cast<std::size_t>(scan_.ac_table[index])];
  while (position <= scan_.last) {
    const int symbol = DecodeHuffman(ac);
    if (symbol == kBadCode) return false;
    const int run = symbol >> 4;
    const int size = symbol & 0x0F;
    if (size == 0 && run < 15) {
      // End of band, for this unit and the next `eob_run_` ones.
      const std::int32_t extra = ReadBits(run);
      if (extra < 0) return false;
      // run is the log of the run length and extra its low bits; the count leaves out this unit.
      // E.g. run 2 with extra bits 3 gives 4 + 3 - 1 = 6 more units.
      eob_run_ = (1 << run) + extra - 1;
      return RefineBand(position, coefficients);
    }
    std::int32_t amplitude = 0;
    if (!ReadAmplitude(size, amplitude)) return false;
    // Walk over run + 1 zero coefficients (16 for a zero run), refining the
    // non-zero ones passed; a new value goes to the last zero reached.
    int zeros_to_pass = size == 0 ? 16 : run + 1;
    while (position <= scan_.last) {
      std::int32_t& coefficient = coefficients[kZigZag[static_cast<std::size_t>(position)]];
      ++position;
      if (coefficient != 0) {
        if (!Refine(coefficient)) return false;
        continue;
      }
      if (--zeros_to_pass == 0) {
        // New values are stored shifted to bit al, so a size-1 amplitude lands as plus or minus
        // 2^al; a zero run stores nothing.
        if (size != 0)
          coefficient = Saturate(std::int64_t{amplitude} * (std::int64_t{1} << scan_.al));
        break;
      }
    }
  }
  return true;
}

// -------------------------------------------------------------- samples

void DctCore::TransformUnit(const Block& coefficients, int quant_table,
                            std::array<std::uint8_t, 64>& out) const {
  // Dequantizes in natural order, runs the 1-D transform over rows and then columns, and
  // level-shifts by 128. E.g. a block whose only dequantized value is DC 80: the rows give 453
  // across row 0, the columns give (453 * 5793 + 8192) >> 14 = 160 everywhere, and ((160 + 8) >>
  // 4) + 128 = 138 for every sample.
  const auto& quant = quant_tables_[static_cast<std::size_t>(quant_table)];
  std::array<std::int64_t, 64> work;
  for (std::size_t i = 0; i < 64; ++i) {
    work[i] = Saturate(std::int64_t{coefficients[i]} * quant[i]);
  }
  for (int row = 0; row < 8; ++row)
    InverseDct8(&work[static_cast<std::size_t>(row) * 8], 1, 128, 8, 16, 512, 10);
  for (int column = 0; column < 8; ++column) {
    InverseDct8(&work[static_cast<std::size_t>(column)], 8, 2048, 12, 1, 8192, 14);
  }
  for (std::size_t i = 0; i < 64; ++i) out[i] = ClampSample(((work[i] + 8) >> 4) + 128);
}

void DctCore::Reset() {
  // Restarts the source and clears all decoding state, then reads headers up to the first scan; on
  // any failure failed_ stays true and every read returns -1.
  source_.Reset();
  Close();
  progressive_ = false;
  interleaved_ = false;
  frame_seen_ = false;
  width_ = height_ = 0;
  component_count_ = 0;
  jfif_seen_ = adobe_seen_ = false;
  restart_interval_ = 0;
  dc_tables_ = {};
  ac_tables_ = {};
  quant_tables_ = {};
  bit_count_ = 0;
  pending_marker_ = -1;
  frame_mode_ = false;
  failed_ = true;
  read_y_ = 0;

  if (ReadHeader() != Header::kScan || width_ <= 0 || height_ <= 0) return;

  // A single component is never subsampled, whatever factors it declared.
  if (component_count_ == 1) components_[0].h = components_[0].v = 1;
  int max_h = 1;
  int max_v = 1;
  for (int i = 0; i < component_count_; ++i) {
    max_h = std::max(max_h, components_[static_cast<std::size_t>(i)].h);
    max_v = std::max(max_v, components_[static_cast<std::size_t>(i)].v);
  }
  // The MCU spans 8 samples per unit of the largest factors; the repeats tell how many output
  // samples each decoded sample fills. E.g. Y at 2x2 with chroma at 1x1 gives 16x16 MCUs, with Y
  // repeating 1 and chroma 2.
  mcu_width_ = 8 * max_h;
  mcu_height_ = 8 * max_v;
  for (int i = 0; i < component_count_; ++i) {
    Component& component = components_[static_cast<std::size_t>(i)];
    component.h_repeat = mcu_width_ / component.h / 8;
    component.v_repeat = mcu_height_ / component.v / 8;
  }
  // Buffers are padded to whole MCUs: a width of 100 with 16-wide MCUs gives 112.
  buffer_width_ = (width_ + mcu_width_ - 1) / mcu_width_ * mcu_width_;
  buffer_height_ = (height_ + mcu_height_ - 1) / mcu_height_ * mcu_height_;

  // With neither a parameter nor an Adobe marker, only three components are transformed, and then
  // only when a JFIF marker was seen or the identifiers are not 82, 71, 66.
  if (color_transform_ == -1) {
    color_transform_ = 0;
    if (component_count_ == 3) {
      const bool rgb_ids =
          components_[0].id == 82 && components_[1].id == 71 && components_[2].id == 66;
      color_transform_ = (jfif_seen_ || !rgb_ids) ? 1 : 0;
    }
  }

  // Only a sequential scan holding every component is decoded row by row; read_dy_ at mcu_height_
  // makes the first LoadPixelRow decode an MCU row.
  if (!progressive_ && interleaved_) {
    for (int i = 0; i < component_count_; ++i) {
      row_buffers_[static_cast<std::size_t>(i)].assign(
          static_cast<std::size_t>(buffer_width_) * static_cast<std::size_t>(mcu_height_), 0);
    }
    read_dy_ = mcu_height_;
    expected_restart_ = kFirstRestartMarker;
    Restart();
    failed_ = false;
    return;
  }

  // Otherwise all scans are read now into coefficient planes and transformed. A scan that stops
  // early leaves its remaining coefficients as they were, and the image is still served.
  frame_mode_ = true;
  if (!PrepareFrameBuffers()) return;
  ReadFrameScans();
  TransformFrame();
  failed_ = false;
}

bool DctCore::ReadMcuRow() {
  std::array<std::uint8_t, 64> samples;
  Block coefficients;
  const std::size_t stride = static_cast<std::size_t>(buffer_width_);
  // Decodes one MCU row across the padded width; each sample of a unit is repeated h_repeat times
  // across and v_repeat times down into its component's rows.
  for (std::int32_t mcu_x = 0; mcu_x < buffer_width_; mcu_x += mcu_width_) {
    if (!CheckRestart()) return false;
    for (int i = 0; i < component_count_; ++i) {
      Component& component = components_[static_cast<std::size_t>(i)];
      std::uint8_t* rows = row_buffers_[static_cast<std::size_t>(i)].data();
      const int h_repeat = component.h_repeat;
      const int v_repeat = component.v_repeat;
      for (int unit_y = 0; unit_y < component.v; ++unit_y) {
        for (int unit_x = 0; unit_x < component.h; ++unit_x) {
          if (!ReadSequentialUnit(component, i, coefficients)) return false;
          TransformUnit(coefficients, component.quant_table, samples);
          const std::size_t x0 = static_cast<std::size_t>(mcu_x + unit_x * 8 * h_repeat);
          const std::size_t y0 = static_cast<std::size_t>(unit_y * 8 * v_repeat);
          for (int y = 0; y < 8; ++y) {
            for (int dy = 0; dy < v_repeat; ++dy) {
              std::uint8_t* out =
                  rows + (y0 + static_cast<std::size_t>(y * v_repeat + dy)) * stride + x0;
              const std::uint8_t* in = &samples[static_cast<std::size_t>(y) * 8];
              // A plain copy without subsampling, a doubling loop for 2, and a memset per sample
              // for larger repeats.
              if (h_repeat == 1) {
                std::memcpy(out, in, 8);
              } else if (h_repeat == 2) {
                for (int x = 0; x < 8; ++x) out[2 * x] = out[2 * x + 1] = in[x];
              } else {
                for (int x = 0; x < 8; ++x) {
                  std::memset(out + x * h_repeat, samples[static_cast<std::size_t>(y * 8 + x)],
                              static_cast<std::size_t>(h_repeat));
                }
              }
            }
          }
        }
      }
    }
    --restart_counter_;
  }
  // Colors are converted after the whole row is decoded, since each pixel needs all three planes;
  // with four components the fourth plane is left untouched.
  if (color_transform_ != 0 && component_count_ >= 3) {
    ConvertPixels(row_buffers_[0].data(), row_buffers_[1].data(), row_buffers_[2].data(),
                  stride * static_cast<std::size_t>(mcu_height_), component_count_ == 4);
  }
  return true;
}

bool DctCore::PrepareFrameBuffers() {
  // Each plane holds one int32 per padded sample; its byte size must fit in int32, and all planes
  // together within kMaxFrameBufferBytes.
  const std::int64_t per_component = std::int64_t{buffer_width_} * buffer_height_ * 4;
  if (per_component > std::numeric_limits<std::int32_t>::max() ||
      per_component * component_count_ > kMaxFrameBufferBytes) {
    return false;
  }
  for (int i = 0; i < component_count_; ++i) {
    CheckArraySize(std::int64_t{buffer_width_} * buffer_height_, sizeof(std::int32_t));
    frame_buffers_[static_cast<std::size_t>(i)].assign(
        static_cast<std::size_t>(buffer_width_) * static_cast<std::size_t>(buffer_height_), 0);
  }
  return true;
}

void DctCore::ReadFrameScans() {
  // At most kMaxScans scans; each starts with fresh restart state, and reading stops when the next
  // header is not a scan, as at end of image or on error.
  for (int scans = 0; scans < kMaxScans; ++scans) {
    expected_restart_ = kFirstRestartMarker;
    Restart();
    ReadScanIntoFrame();
    if (ReadHeader() != Header::kScan) return;
  }
}

void DctCore::ReadScanIntoFrame() {
  const std::size_t stride = static_cast<std::size_t>(buffer_width_);
  Block coefficients;
  // Loads, reads and stores one data unit whose top-left sample is (x0, y0).
  auto read_unit = [&](int index, std::size_t x0, std::size_t y0) {
    Component& component = components_[static_cast<std::size_t>(index)];
    std::int32_t* frame = frame_buffers_[static_cast<std::size_t>(index)].data();
    // A unit's 64 coefficients sit in the first 8 columns of every v_repeat-th row of the area it
    // will cover as samples, so each unit has its own place and TransformFrame can replace them
    // with samples in place.
    const std::size_t row_step = stride * static_cast<std::size_t>(component.v_repeat);
    std::int32_t* origin = frame + y0 * stride + x0;
    for (std::size_t y = 0; y < 8; ++y)
      std::memcpy(&coefficients[y * 8], origin + y * row_step, 32);
    const bool ok = progressive_ ? ReadProgressiveUnit(component, index, coefficients)
                                 : ReadSequentialUnit(component, index, coefficients);
    for (std::size_t y = 0; y < 8; ++y)
      std::memcpy(origin + y * row_step, &coefficients[y * 8], 32);
    return ok;
  };

  const auto in_scan = std::count(scan_.in_scan.begin(), scan_.in_scan.end(), true);
  // A scan of one component is non-interleaved: its units come in raster order over that
  // component's own grid, bounded by the image size rather than the padded one. E.g. width 100
  // with a step of 16 reads units at x = 0..96, seven per row.
  if (in_scan == 1) {
    int index = 0;
    while (index < component_count_ && !scan_.in_scan[static_cast<std::size_t>(index)]) ++index;
    if (index == component_count_) return;
    const Component& component = components_[static_cast<std::size_t>(index)];
    const int step_x = 8 * component.h_repeat;
    const int step_y = 8 * component.v_repeat;
    for (std::int32_t y = 0; y < height_; y += step_y) {
      for (std::int32_t x = 0; x < width_; x += step_x) {
        if (!CheckRestart()) return;
        if (!read_unit(index, static_cast<std::size_t>(x), static_cast<std::size_t>(y))) return;
        --restart_counter_;
      }
    }
    return;
  }
  // Several components interleave in MCU order over the padded buffer.
  for (std::int32_t mcu_y = 0; mcu_y < buffer_height_; mcu_y += mcu_height_) {
    for (std::int32_t mcu_x = 0; mcu_x < buffer_width_; mcu_x += mcu_width_) {
      if (!CheckRestart()) return;
      for (int i = 0; i < component_count_; ++i) {
        // A scan may interleave some of the components only.
        if (!scan_.in_scan[static_cast<std::size_t>(i)]) continue;
        const Component& component = components_[static_cast<std::size_t>(i)];
        for (int unit_y = 0; unit_y < component.v; ++unit_y) {
          for (int unit_x = 0; unit_x < component.h; ++unit_x) {
            const auto x0 = static_cast<std::size_t>(mcu_x + unit_x * 8 * component.h_repeat);
            const auto y0 = static_cast<std::size_t>(mcu_y + unit_y * 8 * component.v_repeat);
            if (!read_unit(i, x0, y0)) return;
          }
        }
      }
      --restart_counter_;
    }
  }
}

void DctCore::TransformFrame() {
  const std::size_t stride = static_cast<std::size_t>(buffer_width_);
  Block coefficients;
  std::array<std::uint8_t, 64> samples;
  // All 64 coefficients of a unit are copied out before its sample area is overwritten, so the
  // in-place transform never reads samples as coefficients.
  for (std::int32_t mcu_y = 0; mcu_y < buffer_height_; mcu_y += mcu_height_) {
    for (std::int32_t mcu_x = 0; mcu_x < buffer_width_; mcu_x += mcu_width_) {
      for (int i = 0; i < component_count_; ++i) {
        const Component& component = components_[static_cast<std::size_t>(i)];
        std::int32_t* frame = frame_buffers_[static_cast<std::size_t>(i)].data();
        const int h_repeat = component.h_repeat;
        const int v_repeat = component.v_repeat;
        const std::size_t row_step = stride * static_cast<std::size_t>(v_repeat);
        for (int unit_y = 0; unit_y < component.v; ++unit_y) {
          for (int unit_x = 0; unit_x < component.h; ++unit_x) {
            const auto x0 = static_cast<std::size_t>(mcu_x + unit_x * 8 * h_repeat);
            const auto y0 = static_cast<std::size_t>(mcu_y + unit_y * 8 * v_repeat);
            std::int32_t* origin = frame + y0 * stride + x0;
            for (std::size_t y = 0; y < 8; ++y) {
              std::memcpy(&coefficients[y * 8], origin + y * row_step, 32);
            }
            TransformUnit(coefficients, component.quant_table, samples);
            for (std::size_t y = 0; y < 8 * static_cast<std::size_t>(v_repeat); ++y) {
              std::int32_t* out = origin + y * stride;
              const std::uint8_t* in = &samples[(y / static_cast<std::size_t>(v_repeat)) * 8];
              for (std::size_t x = 0; x < 8 * static_cast<std::size_t>(h_repeat); ++x) {
                out[x] = in[x / static_cast<std::size_t>(h_repeat)];
              }
            }
          }
        }
      }
      // Once every component of this MCU holds samples, its rows are color-converted, mcu_width_
      // pixels each.
      if (color_transform_ != 0 && component_count_ >= 3) {
        for (int row = 0; row < mcu_height_; ++row) {
          const std::size_t at =
              static_cast<std::size_t>(mcu_y + row) * stride + static_cast<std::size_t>(mcu_x);
          ConvertPixels(frame_buffers_[0].data() + at, frame_buffers_[1].data() + at,
                        frame_buffers_[2].data() + at, static_cast<std::size_t>(mcu_width_),
                        component_count_ == 4);
        }
      }
    }
  }
}

bool DctCore::LoadPixelRow() {
  // Reading ends after a failure or once all height_ rows are out.
  if (failed_ || read_y_ >= height_) return false;
  // Sequential mode decodes the next MCU row when the current one is used up; frame mode indexes
  // the whole plane by read_y_.
  if (!frame_mode_ && read_dy_ >= mcu_height_) {
    if (!ReadMcuRow()) {
      failed_ = true;
      return false;
    }
    read_dy_ = 0;
  }
  const auto count = static_cast<std::size_t>(component_count_);
  const auto width = static_cast<std::size_t>(width_);
  const std::size_t row_start = static_cast<std::size_t>(frame_mode_ ? read_y_ : read_dy_) *
                                static_cast<std::size_t>(buffer_width_);
  // Samples are interleaved per pixel, with component c at offset c, and the padding past width_
  // is cut off.
  pixel_row_.resize(width * count);
  for (std::size_t c = 0; c < count; ++c) {
    std::uint8_t* out = pixel_row_.data() + c;
    if (frame_mode_) {
      const std::int32_t* in = frame_buffers_[c].data() + row_start;
      for (std::size_t x = 0; x < width; ++x) out[x * count] = static_cast<std::uint8_t>(in[x]);
    } else {
      const std::uint8_t* in = row_buffers_[c].data() + row_start;
      for (std::size_t x = 0; x < width; ++x) out[x * count] = in[x];
    }
  }
  pixel_pos_ = 0;
  ++read_y_;
  ++read_dy_;
  if (!frame_mode_ && read_y_ == height_) ReadMarker();  // the end-of-image marker
  return true;
}

int DctCore::PeekChar() {
  // pixel_pos_ indexes the current row; a new row is loaded only when this one is used up.
  if (pixel_pos_ >= pixel_row_.size() && !LoadPixelRow()) return -1;
  return pixel_row_[pixel_pos_];
}

int DctCore::GetChar() {
  if (pixel_pos_ >= pixel_row_.size() && !LoadPixelRow()) return -1;
  return pixel_row_[pixel_pos_++];
}

}  // namespace tv
