#include "engine/writer/SmallDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tv {

namespace {

constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr int kMaxHashBits = 9;  // bit_width of the longest body
static_assert((std::size_t{1} << kMaxHashBits) > kSmallDeflateLimit / 2);
constexpr std::uint16_t kNoPosition = 0xFFFF;
static_assert(kSmallDeflateLimit <= kNoPosition, "positions are 16-bit");
static_assert(kSmallDeflateLimit <= 32768, "every distance must fit the deflate window");

// How long the search for a match runs and when a match is long enough to
// stop looking, per level 1..9 (as zlib weighs its levels).
struct LevelEffort {
  int chain;
  std::size_t nice;
};
constexpr std::array<LevelEffort, 10> kEffort{{{0, 0},
                                               {4, 8},
                                               {8, 16},
                                               {32, 32},
                                               {16, 16},
                                               {32, 32},
                                               {128, 128},
                                               {256, 128},
                                               {1024, 258},
                                               {4096, 258}}};

constexpr std::uint32_t ReverseBits(std::uint32_t code, int length) {
  std::uint32_t reversed = 0;
  for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
  return reversed;
}

// The fixed literal/length code, bit-reversed for output least significant
// bit first.
struct FixedCode {
  std::uint16_t bits;
  std::uint8_t length;
};
constexpr std::array<FixedCode, 288> MakeFixedCodes() {
  std::array<FixedCode, 288> codes{};
  for (std::uint32_t symbol = 0; symbol < 288; ++symbol) {
    std::uint32_t code = 0;
    int length = 0;
    if (symbol < 144) {
      code = 0x30 + symbol;
      length = 8;
    } else if (symbol < 256) {
      code = 0x190 + (symbol - 144);
      length = 9;
    } else if (symbol < 280) {
      code = symbol - 256;
      length = 7;
    } else {
      code = 0xC0 + (symbol - 280);
      length = 8;
    }
    codes[symbol] = {static_cast<std::uint16_t>(ReverseBits(code, length)),
                     static_cast<std::uint8_t>(length)};
  }
  return codes;
}
constexpr std::array<FixedCode, 288> kFixedCodes = MakeFixedCodes();

constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10,  11, 13,
                                                    15, 17, 19, 23, 27, 31, 35, 43,  51, 59,
                                                    67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                                    1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                                    4, 4, 4, 4, 5, 5, 5, 5, 0};
// Index into the two tables above for every match length.
constexpr std::array<std::uint8_t, kMaxMatch + 1> MakeLengthIndex() {
  std::array<std::uint8_t, kMaxMatch + 1> index{};
  std::size_t code = 0;
  for (std::size_t length = kMinMatch; length <= kMaxMatch; ++length) {
    while (code + 1 < kLengthBase.size() && kLengthBase[code + 1] <= length) ++code;
    index[length] = static_cast<std::uint8_t>(code);
  }
  return index;
}
constexpr std::array<std::uint8_t, kMaxMatch + 1> kLengthIndex = MakeLengthIndex();

// A code followed by its extra bits, ready to be put in one go.
struct PackedCode {
  std::uint32_t bits;
  std::uint8_t length;
};

// The length code and extra bits of every match length.
constexpr std::array<PackedCode, kMaxMatch + 1> MakeLengthCodes() {
  std::array<PackedCode, kMaxMatch + 1> codes{};
  for (std::size_t length = kMinMatch; length <= kMaxMatch; ++length) {
    const std::size_t index = kLengthIndex[length];
    const FixedCode code = kFixedCodes[257 + index];
    const auto extra = static_cast<std::uint32_t>(length - kLengthBase[index]);
    codes[length] = {code.bits | (extra << code.length),
                     static_cast<std::uint8_t>(code.length + kLengthExtra[index])};
  }
  return codes;
}
constexpr std::array<PackedCode, kMaxMatch + 1> kLengthCodes = MakeLengthCodes();

// The fixed distance code (five bits) and extra bits of every distance a
// short body can reach: 1..4 are codes 0..3; above, two codes per power of two.
constexpr std::array<PackedCode, kSmallDeflateLimit + 1> MakeDistanceCodes() {
  std::array<PackedCode, kSmallDeflateLimit + 1> codes{};
  for (std::uint32_t distance = 1; distance <= kSmallDeflateLimit; ++distance) {
    const std::uint32_t d = distance - 1;
    if (d < 4) {
      codes[distance] = {ReverseBits(d, 5), 5};
      continue;
    }
    const int high = std::bit_width(d) - 1;  // at least 2
    const std::uint32_t symbol = 2 * static_cast<std::uint32_t>(high) + ((d >> (high - 1)) & 1u);
    const int extra = high - 1;
    codes[distance] = {ReverseBits(symbol, 5) | ((d & ((1u << extra) - 1)) << 5),
                       static_cast<std::uint8_t>(5 + extra)};
  }
  return codes;
}
constexpr std::array<PackedCode, kSmallDeflateLimit + 1> kDistanceCodes = MakeDistanceCodes();

// Writes bits least significant first into room the caller made: no code
// of a fixed block takes more than nine bits per body byte.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) : out_(out) {}

  void Put(std::uint32_t bits, int count) {
    pending_ |= static_cast<std::uint64_t>(bits) << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      for (int i = 0; i < 4; ++i) *out_++ = static_cast<std::uint8_t>(pending_ >> (8 * i));
      pending_ >>= 32;
      filled_ -= 32;
    }
  }
  void Literal(std::uint8_t byte) { Put(kFixedCodes[byte].bits, kFixedCodes[byte].length); }
  // A match's length and distance codes with their extra bits, in one put.
  void Match(std::size_t length, std::size_t distance) {
    const PackedCode& lengthCode = kLengthCodes[length];
    const PackedCode& distanceCode = kDistanceCodes[distance];
    Put(lengthCode.bits | (distanceCode.bits << lengthCode.length),
        lengthCode.length + distanceCode.length);
  }
  // Pads the last byte with zero bits; returns the end of what was written.
  std::uint8_t* Finish() {
    for (; filled_ > 0; filled_ -= 8) {
      *out_++ = static_cast<std::uint8_t>(pending_);
      pending_ >>= 8;
    }
    filled_ = 0;
    return out_;
  }

 private:
  std::uint8_t* out_;
  std::uint64_t pending_ = 0;
  int filled_ = 0;
};

void PutZlibHeader(int level, std::vector<std::uint8_t>& out) {
  // The level the header announces, as zlib sets it.
  const unsigned flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const unsigned cmf = 0x78;  // deflate, 32 KiB window
  unsigned flg = flevel << 6;
  flg += 31 - (cmf * 256 + flg) % 31;
  out.push_back(static_cast<std::uint8_t>(cmf));
  out.push_back(static_cast<std::uint8_t>(flg));
}

void PutAdler(std::uint32_t check, std::vector<std::uint8_t>& out) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(check >> shift));
  }
}

std::uint32_t Adler32(std::span<const std::uint8_t> body) {
  return static_cast<std::uint32_t>(
      adler32(adler32(0, nullptr, 0), body.data(), static_cast<uInt>(body.size())));
}

// Adler-32 of a short body without a call into zlib: within 5552 bytes
// neither sum can pass 32 bits, so one reduction at the end is enough.
std::uint32_t ShortAdler32(std::span<const std::uint8_t> body) {
  static_assert(kSmallDeflateLimit <= 5552);
  constexpr std::uint32_t kModulus = 65521;
  std::uint32_t low = 1;
  std::uint32_t high = 0;
  for (const std::uint8_t byte : body) {
    low += byte;
    high += low;
  }
  return ((high % kModulus) << 16) | (low % kModulus);
}

// A stored block, of at most 65535 bytes.
void PutStoredBlock(std::span<const std::uint8_t> body, bool final,
                    std::vector<std::uint8_t>& out) {
  const auto length = static_cast<std::uint16_t>(body.size());
  const auto complement = static_cast<std::uint16_t>(~length);
  const std::uint8_t header[5] = {static_cast<std::uint8_t>(final ? 0x01 : 0x00),  // stored
                                  static_cast<std::uint8_t>(length),
                                  static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(complement),
                                  static_cast<std::uint8_t>(complement >> 8)};
  out.insert(out.end(), header, header + 5);
  out.insert(out.end(), body.begin(), body.end());
}

std::uint32_t Hash(const std::uint8_t* at, int bits) {
  const std::uint32_t key = (static_cast<std::uint32_t>(at[0]) << 16) |
                            (static_cast<std::uint32_t>(at[1]) << 8) | at[2];
  return (key * 2654435761u) >> (32 - bits);
}

// The fixed-code block of the body: greedy matches along a hash chain.
void PutFixedBlock(std::span<const std::uint8_t> body, int level, std::vector<std::uint8_t>& out) {
  const std::size_t n = body.size();
  const std::uint8_t* data = body.data();
  const LevelEffort effort = kEffort[static_cast<std::size_t>(level)];
  const int bits = std::clamp(static_cast<int>(std::bit_width(n)), 4, kMaxHashBits);
  std::array<std::uint16_t, std::size_t{1} << kMaxHashBits> head;
  std::array<std::uint16_t, kSmallDeflateLimit> previous;
  std::fill_n(head.begin(), std::size_t{1} << bits, kNoPosition);
  auto insert = [&](std::size_t at) {
    const std::uint32_t slot = Hash(data + at, bits);
    previous[at] = head[slot];
    head[slot] = static_cast<std::uint16_t>(at);
  };

  // Literals take at most nine bits, a match fewer than its bytes would as
  // literals; the block header, end code and padding fit in a few bytes.
  const std::size_t start = out.size();
  out.resize(start + n + n / 8 + 8);
  BitWriter writer(out.data() + start);
  writer.Put(0x3, 3);  // final block, fixed codes
  std::size_t at = 0;
  while (at < n) {
    std::size_t bestLength = 0;
    std::size_t bestDistance = 0;
    if (at + kMinMatch <= n) {
      const std::size_t limit = std::min(kMaxMatch, n - at);
      std::uint16_t candidate = head[Hash(data + at, bits)];
      for (int chain = effort.chain; candidate != kNoPosition && chain > 0; --chain) {
        const std::uint8_t* from = data + candidate;
        std::size_t length = 0;
        while (length < limit && from[length] == data[at + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = at - candidate;
          if (length >= effort.nice || length == limit) break;
        }
        candidate = previous[candidate];
      }
      insert(at);
    }
    if (bestLength >= kMinMatch) {
      writer.Match(bestLength, bestDistance);
      for (std::size_t i = at + 1; i < at + bestLength && i + kMinMatch <= n; ++i) insert(i);
      at += bestLength;
    } else {
      writer.Literal(data[at]);
      ++at;
    }
  }
  writer.Put(kFixedCodes[256].bits, kFixedCodes[256].length);  // end of block
  out.resize(static_cast<std::size_t>(writer.Finish() - out.data()));
}

}  // namespace

void SmallDeflate(std::span<const std::uint8_t> body, int level, std::vector<std::uint8_t>& out) {
  level = std::clamp(level, 1, 9);
  if (body.size() > kSmallDeflateLimit) {
    // Not what this is for, but a valid stream all the same.
    uLongf room = compressBound(static_cast<uLong>(body.size()));
    const std::size_t start = out.size();
    out.resize(start + room);
    if (compress2(out.data() + start, &room, body.data(), static_cast<uLong>(body.size()), level) ==
        Z_OK) {
      out.resize(start + room);
      return;
    }
    out.resize(start);
    // Stored blocks of at most 65535 bytes each.
    PutZlibHeader(level, out);
    for (std::size_t at = 0;;) {
      const std::size_t length = std::min<std::size_t>(body.size() - at, 0xFFFF);
      const bool last = at + length == body.size();
      PutStoredBlock(body.subspan(at, length), last, out);
      if (last) break;
      at += length;
    }
    PutAdler(Adler32(body), out);
    return;
  }
  PutZlibHeader(level, out);
  const std::size_t blockStart = out.size();
  PutFixedBlock(body, level, out);
  // A stored block costs five bytes besides the body itself.
  if (out.size() - blockStart > body.size() + 5) {
    out.resize(blockStart);
    PutStoredBlock(body, true, out);
  }
  PutAdler(ShortAdler32(body), out);
}

std::span<const std::uint8_t> SmallDeflateMemo::Deflate(std::span<const std::uint8_t> body,
                                                       int level) {
  longStream_ = {};
  if (body.size() > kSmallDeflateLimit) {
    SmallDeflate(body, level, longStream_);
    return longStream_;
  }
  // Levels outside 1..9 give the streams of the nearest level.
  level = std::clamp(level, 1, 9);
  const auto sameBody = [&](const Entry& entry) {
    return entry.lastUse != 0 && entry.level == level && entry.body.size() == body.size() &&
           std::equal(body.begin(), body.end(), entry.body.begin());
  };
  Entry* leastRecent = &entries_.front();
  for (Entry& entry : entries_) {
    if (sameBody(entry)) {
      entry.lastUse = ++clock_;
      return entry.stream;
    }
    if (entry.lastUse < leastRecent->lastUse) leastRecent = &entry;
  }
  Entry& entry = *leastRecent;
  entry.body.assign(body.begin(), body.end());
  entry.stream.clear();
  SmallDeflate(body, level, entry.stream);
  entry.level = level;
  entry.lastUse = ++clock_;
  return entry.stream;
}

}  // namespace tv
