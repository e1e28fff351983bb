#include "engine/decoders/jpx/Jpeg2000BlockDecoder.h"

#include <algorithm>

#include "engine/decoders/jpx/Jpeg2000Messages.h"
#include "engine/decoders/jpx/Jpeg2000Transform.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv {
namespace {

// The significance contexts of the LL and LH bands (the HL band swaps H and
// V) and of the HH band.
constexpr std::uint8_t LowHighContext(int h, int v, int d) {
  if (h == 2) return 8;
  if (h == 1) return v >= 1 ? 7 : (d >= 1 ? 6 : 5);
  if (v == 2) return 4;
  if (v == 1) return 3;
  return static_cast<std::uint8_t>(d >= 2 ? 2 : d);
}

constexpr std::uint8_t DiagonalContext(int h, int v, int d) {
  const int hv = h + v;
  if (d >= 3) return 8;
  if (d == 2) return hv >= 1 ? 7 : 6;
  if (d == 1) return hv >= 2 ? 5 : (hv == 1 ? 4 : 3);
  return static_cast<std::uint8_t>(hv >= 2 ? 2 : hv);
}

constexpr std::array<std::uint8_t, 135> MakeSignificanceContexts() {
  std::array<std::uint8_t, 135> table{};
  for (int h = 0; h < 3; ++h) {
    for (int v = 0; v < 3; ++v) {
      for (int d = 0; d < 5; ++d) {
        const int entry = (15 * h + 5 * v + d) * 3;
        table[entry + 0] = LowHighContext(v, h, d);
        table[entry + 1] = LowHighContext(h, v, d);
        table[entry + 2] = DiagonalContext(h, v, d);
      }
    }
  }
  return table;
}

// Sign contexts by the horizontal and vertical contributions (-1, 0, +1).
constexpr std::uint8_t SignEntry(int h, int v) {
  constexpr std::uint8_t kXor = 0x80;
  if (h > 0) return static_cast<std::uint8_t>(v > 0 ? 13 : v == 0 ? 12 : 11);
  if (h == 0) {
    if (v > 0) return 10;
    if (v == 0) return 9;
    return 10 | kXor;
  }
  return static_cast<std::uint8_t>((v > 0 ? 11 : v == 0 ? 12 : 13) | kXor);
}

constexpr std::array<std::array<std::uint8_t, 5>, 5> MakeSignContexts() {
  std::array<std::array<std::uint8_t, 5>, 5> table{};
  for (int h = 0; h < 5; ++h) {
    for (int v = 0; v < 5; ++v) {
      const int hc = h < 2 ? -1 : h == 2 ? 0 : 1;
      const int vc = v < 2 ? -1 : v == 2 ? 0 : 1;
      table[static_cast<std::size_t>(h)][static_cast<std::size_t>(v)] = SignEntry(hc, vc);
    }
  }
  return table;
}

// Flag bits of a sample: its neighbours' significance (N, S, W, E, NW, NE,
// SW, SE), the signs of the four direct ones, and its own state.
constexpr std::uint32_t kSigN = 1u << 0;
constexpr std::uint32_t kSigS = 1u << 1;
constexpr std::uint32_t kSigW = 1u << 2;
constexpr std::uint32_t kSigE = 1u << 3;
constexpr std::uint32_t kSigNW = 1u << 4;
constexpr std::uint32_t kSigNE = 1u << 5;
constexpr std::uint32_t kSigSW = 1u << 6;
constexpr std::uint32_t kSigSE = 1u << 7;
constexpr std::uint32_t kNegN = 1u << 8;
constexpr std::uint32_t kNegS = 1u << 9;
constexpr std::uint32_t kNegW = 1u << 10;
constexpr std::uint32_t kNegE = 1u << 11;
constexpr std::uint32_t kSignificant = 1u << 12;
constexpr std::uint32_t kTouched = 1u << 13;
constexpr std::uint32_t kRefined = 1u << 14;
constexpr std::uint32_t kNegative = 1u << 15;
constexpr std::uint32_t kNeighbours = 0xFF;
// What the last row of a stripe sees in vertically causal mode: nothing below.
constexpr std::uint32_t kCausalMask = ~(kSigS | kSigSW | kSigSE | kNegS);

// The tables above re-indexed by the neighbour bits of a flag word.
constexpr std::array<std::array<std::uint8_t, 256>, 3> MakeSignificanceLookup() {
  constexpr auto contexts = MakeSignificanceContexts();
  std::array<std::array<std::uint8_t, 256>, 3> lookup{};
  for (std::uint32_t bits = 0; bits < 256; ++bits) {
    const int h = ((bits & kSigW) != 0) + ((bits & kSigE) != 0);
    const int v = ((bits & kSigN) != 0) + ((bits & kSigS) != 0);
    const int d = ((bits & kSigNW) != 0) + ((bits & kSigNE) != 0) + ((bits & kSigSW) != 0) +
                  ((bits & kSigSE) != 0);
    for (int band = 0; band < 3; ++band)
      lookup[static_cast<std::size_t>(band)][bits] = contexts[static_cast<std::size_t>(
          (15 * h + 5 * v + d) * 3 + band)];
  }
  return lookup;
}

// Indexed by the four direct neighbours' significance (bits 0-3: N, S, W, E)
// and signs (bits 4-7).
constexpr std::array<std::uint8_t, 256> MakeSignLookup() {
  constexpr auto contexts = MakeSignContexts();
  std::array<std::uint8_t, 256> lookup{};
  for (std::uint32_t bits = 0; bits < 256; ++bits) {
    const auto contribution = [bits](std::uint32_t sig, std::uint32_t neg) {
      if ((bits & sig) == 0) return 0;
      return (bits & neg) != 0 ? -1 : 1;
    };
    const int h = 2 + contribution(kSigW, kNegW >> 4) + contribution(kSigE, kNegE >> 4);
    const int v = 2 + contribution(kSigN, kNegN >> 4) + contribution(kSigS, kNegS >> 4);
    lookup[bits] = contexts[static_cast<std::size_t>(h)][static_cast<std::size_t>(v)];
  }
  return lookup;
}

constexpr auto kSignificanceLookup = MakeSignificanceLookup();
constexpr auto kSignLookup = MakeSignLookup();

}  // namespace

const std::array<std::uint8_t, 135> kJpxSignificanceContexts = MakeSignificanceContexts();
const std::array<std::array<std::uint8_t, 5>, 5> kJpxSignContexts = MakeSignContexts();

Jpeg2000BlockDecoder::Jpeg2000BlockDecoder() { ResetContexts(); }

bool Jpeg2000BlockDecoder::Negative(std::uint32_t x, std::uint32_t y) const {
  return (flags_[(y + 1) * stride_ + x + 1] & kNegative) != 0;
}

bool Jpeg2000BlockDecoder::Touched(std::uint32_t x, std::uint32_t y) const {
  return (flags_[(y + 1) * stride_ + x + 1] & kTouched) != 0;
}

void Jpeg2000BlockDecoder::ResetContexts() {
  contexts_.Reset();
  contexts_.SetEntry(0, 4, 0);
  contexts_.SetEntry(static_cast<std::int32_t>(kJpxRunLengthContext), 3, 0);
  contexts_.SetEntry(static_cast<std::int32_t>(kJpxUniformContext), 46, 0);
}

void Jpeg2000BlockDecoder::StartSegment(std::uint32_t begin, std::uint32_t end) {
  mq_.source->SetPos(begin, 0);
  mq_.remainingLength = static_cast<std::int32_t>(end > begin ? end - begin : 0);
  mq_.limited = true;
  mq_.Start();
}

int Jpeg2000BlockDecoder::DecodeSign(std::uint32_t flags) {
  const std::uint8_t entry = kSignLookup[(flags & 0x0F) | ((flags >> 4) & 0xF0)];
  return mq_.DecodeBit(entry & 0x1F, contexts_) ^ (entry >> 7);
}

void Jpeg2000BlockDecoder::SetSignificant(std::size_t index, bool negative) {
  std::uint16_t* f = flags_.data() + index;
  const std::ptrdiff_t s = stride_;
  const auto set = [](std::uint16_t& flags, std::uint32_t bits) {
    flags = static_cast<std::uint16_t>(flags | bits);
  };
  set(f[0], kSignificant | (negative ? kNegative : 0));
  set(f[-s], kSigS | (negative ? kNegS : 0));
  set(f[s], kSigN | (negative ? kNegN : 0));
  set(f[-1], kSigE | (negative ? kNegE : 0));
  set(f[1], kSigW | (negative ? kNegW : 0));
  set(f[-s - 1], kSigSE);
  set(f[-s + 1], kSigSW);
  set(f[s - 1], kSigNE);
  set(f[s + 1], kSigNW);
}

template <bool Causal>
void Jpeg2000BlockDecoder::SignificancePass() {
  const std::uint8_t* lookup = kSignificanceLookup[orientation_].data();
  for (std::uint32_t y0 = 0; y0 < height_; y0 += 4) {
    const std::uint32_t rows = std::min(4u, height_ - y0);
    std::uint16_t* column = flags_.data() + (y0 + 1) * stride_ + 1;
    std::uint32_t* magnitudes = magnitudes_.data() + y0 * width_;
    for (std::uint32_t x = 0; x < width_; ++x, ++column, ++magnitudes) {
      std::uint16_t* f = column;
      for (std::uint32_t k = 0; k < rows; ++k, f += stride_) {
        std::uint32_t flags = *f;
        if (Causal && k == 3) flags &= kCausalMask;
        if ((flags & kSignificant) != 0 || (flags & kNeighbours) == 0) continue;
        *f = static_cast<std::uint16_t>(*f | kTouched);
        if (mq_.DecodeBit(lookup[flags & kNeighbours], contexts_)) {
          SetSignificant(static_cast<std::size_t>(f - flags_.data()), DecodeSign(flags) != 0);
          magnitudes[k * width_] = 1;
        }
      }
    }
  }
}

template <bool Causal>
void Jpeg2000BlockDecoder::RefinementPass() {
  for (std::uint32_t y0 = 0; y0 < height_; y0 += 4) {
    const std::uint32_t rows = std::min(4u, height_ - y0);
    std::uint16_t* column = flags_.data() + (y0 + 1) * stride_ + 1;
    std::uint32_t* magnitudes = magnitudes_.data() + y0 * width_;
    for (std::uint32_t x = 0; x < width_; ++x, ++column, ++magnitudes) {
      std::uint16_t* f = column;
      for (std::uint32_t k = 0; k < rows; ++k, f += stride_) {
        std::uint32_t flags = *f;
        if ((flags & (kSignificant | kTouched)) != kSignificant) continue;
        if (Causal && k == 3) flags &= kCausalMask;
        std::uint32_t context = kJpxRefinementContext + 2;
        if ((flags & kRefined) == 0) {
          context = (flags & kNeighbours) != 0 ? kJpxRefinementContext + 1 : kJpxRefinementContext;
        }
        const std::uint32_t bit = static_cast<std::uint32_t>(mq_.DecodeBit(context, contexts_));
        std::uint32_t& magnitude = magnitudes[k * width_];
        magnitude = (magnitude << 1) | bit;
        *f = static_cast<std::uint16_t>(*f | kRefined | kTouched);
      }
    }
  }
}

template <bool Causal>
void Jpeg2000BlockDecoder::CleanupPass() {
  const std::uint8_t* lookup = kSignificanceLookup[orientation_].data();
  for (std::uint32_t y0 = 0; y0 < height_; y0 += 4) {
    const std::uint32_t rows = std::min(4u, height_ - y0);
    std::uint16_t* column = flags_.data() + (y0 + 1) * stride_ + 1;
    std::uint32_t* magnitudes = magnitudes_.data() + y0 * width_;
    for (std::uint32_t x = 0; x < width_; ++x, ++column, ++magnitudes) {
      std::uint32_t k = 0;
      if (rows == 4) {
        std::uint32_t last = column[3 * stride_];
        if (Causal) last &= kCausalMask;
        if ((column[0] | column[stride_] | column[2 * stride_] | last) == 0) {
          // Run-length mode: one decision for the whole column.
          if (!mq_.DecodeBit(kJpxRunLengthContext, contexts_)) continue;
          k = static_cast<std::uint32_t>(mq_.DecodeBit(kJpxUniformContext, contexts_)) << 1;
          k |= static_cast<std::uint32_t>(mq_.DecodeBit(kJpxUniformContext, contexts_));
          const bool negative = mq_.DecodeBit(kJpxSignContext, contexts_) != 0;
          SetSignificant(static_cast<std::size_t>(column + k * stride_ - flags_.data()), negative);
          magnitudes[k * width_] = 1;
          ++k;
        }
      }
      std::uint16_t* f = column + k * stride_;
      for (; k < rows; ++k, f += stride_) {
        std::uint32_t flags = *f;
        if ((flags & kTouched) != 0) {
          *f = static_cast<std::uint16_t>(flags & ~kTouched);
          continue;
        }
        if ((flags & kSignificant) != 0) continue;
        if (Causal && k == 3) flags &= kCausalMask;
        if (mq_.DecodeBit(lookup[flags & kNeighbours], contexts_)) {
          SetSignificant(static_cast<std::size_t>(f - flags_.data()), DecodeSign(flags) != 0);
          magnitudes[k * width_] = 1;
        }
      }
    }
  }
  ++cleanups_;
}

void Jpeg2000BlockDecoder::Decode(const Input& input) {
  width_ = input.width;
  height_ = input.height;
  stride_ = width_ + 2;
  orientation_ = std::min(input.orientation, 2u);
  cleanups_ = 0;
  flags_.assign(static_cast<std::size_t>(stride_) * (height_ + 2), 0);
  magnitudes_.assign(static_cast<std::size_t>(width_) * height_, 0);
  ResetContexts();
  if (input.passes == 0 || width_ == 0 || height_ == 0) return;

  StreamPtr source = MakeStream<MemoryDataStream>(input.data, 0, input.size, PdfObject::MakeNull());
  mq_.source = source.get();
  const bool causal = (input.style & 0x08) != 0;
  int kind = 2;  // cleanup first, then significance, refinement, cleanup, ...
  for (std::uint32_t pass = 0; pass < input.passes; ++pass) {
    if (input.segmentEnds != nullptr) {
      StartSegment(pass == 0 ? 0 : input.segmentEnds[pass - 1], input.segmentEnds[pass]);
    } else if (pass == 0) {
      StartSegment(0, input.size);
    }
    if (kind == 0) {
      causal ? SignificancePass<true>() : SignificancePass<false>();
    } else if (kind == 1) {
      causal ? RefinementPass<true>() : RefinementPass<false>();
    } else {
      causal ? CleanupPass<true>() : CleanupPass<false>();
      if ((input.style & 0x20) != 0) {
        std::uint32_t symbol = 0;
        for (int i = 0; i < 4; ++i)
          symbol = (symbol << 1) |
                   static_cast<std::uint32_t>(mq_.DecodeBit(kJpxUniformContext, contexts_));
        if (symbol != 0xA)
          ReportEngineError(kErrSyntaxWarning, input.position, kJpxMsgBadSegmentationSymbol);
      }
    }
    kind = kind == 2 ? 0 : kind + 1;
    if ((input.style & 0x02) != 0) ResetContexts();
    if (input.segmentEnds != nullptr) mq_.Finish();
  }
  mq_.Finish();
  mq_.limited = false;
  mq_.source = nullptr;
}

template <typename T>
void Jpeg2000BlockDecoder::DequantiseInto(T* out, std::size_t stride, std::uint32_t zeroBitPlanes,
                                          const Jpeg2000Dequantisation& q) const {
  const std::int64_t base =
      q.shiftBase - static_cast<std::int64_t>(cleanups_) - static_cast<std::int64_t>(zeroBitPlanes);
  for (std::uint32_t y = 0; y < height_; ++y) {
    const std::uint32_t* magnitudes = magnitudes_.data() + y * width_;
    const std::uint16_t* flags = flags_.data() + (y + 1) * stride_ + 1;
    T* row = out + y * stride;
    for (std::uint32_t x = 0; x < width_; ++x) {
      const std::uint32_t magnitude = magnitudes[x];
      if (magnitude == 0) continue;
      const bool negative = (flags[x] & kNegative) != 0;
      const std::int64_t shift = base - ((flags[x] & kTouched) != 0 ? 1 : 0);
      std::int64_t value;
      if (shift >= 1) {
        // Reconstruction at the middle of the quantisation interval. A
        // magnitude has at most 30 bits; larger shifts only come from
        // damaged data and saturate.
        value = shift > 32 ? std::int64_t{1} << 62
                           : (static_cast<std::int64_t>(magnitude) << shift) +
                                 (std::int64_t{1} << (shift - 1));
        if (negative) value = -value;
      } else {
        const std::int64_t signedValue =
            negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        value = -shift >= 40 ? (negative ? -1 : 0) : signedValue >> -shift;
      }
      if (q.factor != 0) {
        value = SaturatingTruncate<std::int64_t>(static_cast<double>(value) * q.factor);
      } else if (q.dropFraction) {
        value &= ~std::int64_t{0xFFFF};
      }
      if constexpr (sizeof(T) == 4) {
        row[x] = static_cast<T>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
      } else {
        row[x] = value;
      }
    }
  }
}

void Jpeg2000BlockDecoder::Dequantise(std::int32_t* out, std::size_t stride,
                                      std::uint32_t zeroBitPlanes,
                                      const Jpeg2000Dequantisation& q) const {
  DequantiseInto(out, stride, zeroBitPlanes, q);
}

void Jpeg2000BlockDecoder::Dequantise(std::int64_t* out, std::size_t stride,
                                      std::uint32_t zeroBitPlanes,
                                      const Jpeg2000Dequantisation& q) const {
  DequantiseInto(out, stride, zeroBitPlanes, q);
}

}  // namespace tv
