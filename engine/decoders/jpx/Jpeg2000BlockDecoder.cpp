/*
 * Decodes one JPEG 2000 code-block: MQ-coded bit-planes become per-sample magnitudes and sign
 * flags, and these are then scaled into an output buffer. Decode runs the coding passes in the
 * repeating order cleanup, significance, refinement over a flag array. That array holds one 16-bit
 * word per sample, laid out as stripes of four-row columns with a spare column on each side and a
 * spare stripe above and below. SetSignificant keeps each word's neighbour bits current, and the
 * compile-time lookup tables turn those bits into MQ contexts. Dequantise must follow Decode,
 * because it reads the magnitudes, the flags and the count of cleanup passes that Decode leaves
 * behind.
 */
#include "engine/decoders/jpx/Jpeg2000BlockDecoder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/decoders/jpx/Jpeg2000Messages.h"
#include "engine/decoders/jpx/Jpeg2000Tile.h"
#include "engine/decoders/jpx/Jpeg2000Transform.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv {
namespace {

// The significance contexts of the LL and LH bands (the HL band swaps H and
// V) and of the HH band.
constexpr std::uint8_t LowHighContext(int h, int v, int d) {
  // h, v and d count significant horizontal, vertical and diagonal neighbours; for example h = 1,
  // v = 0, d = 1 gives context 6.
  if (h == 2) return 8;
  if (h == 1) return v >= 1 ? 7 : (d >= 1 ? 6 : 5);
  if (v == 2) return 4;
  if (v == 1) return 3;
  return static_cast<std::uint8_t>(d >= 2 ? 2 : d);
}

// In the diagonal band the diagonal count d ranks first; for example d = 1 with h + v = 1 gives
// context 4.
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
        // h and v range over 0 to 2 and d over 0 to 4, so there are 45 neighbour combinations,
        // each with three band entries (135 in all); entry 0 passes h and v swapped.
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
  // The low bits hold the context, and the high bit says the decoded bit must be flipped to give
  // the sign.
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
      // Indices 0 and 1 map to -1, 2 maps to 0, and 3 and 4 map to +1, matching the 0 to 4 range
      // built as 2 plus two contributions in MakeSignLookup.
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
    // This is the same (15h + 5v + d) * 3 + band indexing as the context table, precomputed for
    // all 256 patterns of the eight neighbour bits.
    const int h = ((bits & kSigW) != 0) + ((bits & kSigE) != 0);
    const int v = ((bits & kSigN) != 0) + ((bits & kSigS) != 0);
    const int d = ((bits & kSigNW) != 0) + ((bits & kSigNE) != 0) + ((bits & kSigSW) != 0) +
                  ((bits & kSigSE) != 0);
    for (int band = 0; band < 3; ++band)
      lookup[static_cast<std::size_t>(band)][bits] =
          contexts[static_cast<std::size_t>((15 * h + 5 * v + d) * 3 + band)];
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
    // The neighbour sign bits sit at bits 8 to 11 of a flag word, and DecodeSign moves them down
    // to bits 4 to 7 of the index, hence the shift by 4. For example, W significant and positive
    // with E significant and negative gives h = 2 + 1 - 1 = 2.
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

std::size_t Jpeg2000BlockDecoder::FlagIndex(std::uint32_t x, std::uint32_t y) const {
  // The +1 on the stripe skips the spare stripe above, and the +1 on x skips the left border
  // column. For example, with width 10 (stride 12) the sample (0, 5) lies at ((1 + 1) * 12 + 1) *
  // 4 + 1 = 101.
  return ((y / 4 + 1) * std::size_t{stride_} + x + 1) * 4 + y % 4;
}

bool Jpeg2000BlockDecoder::Negative(std::uint32_t x, std::uint32_t y) const {
  return (flags_[FlagIndex(x, y)] & kNegative) != 0;
}

void Jpeg2000BlockDecoder::ResetContexts() {
  contexts_.Reset();
  // Three contexts (0, run-length and uniform) start from the states set here instead of the ones
  // Reset gives them.
  contexts_.SetEntry(0, 4, 0);
  contexts_.SetEntry(static_cast<std::int32_t>(kJpxRunLengthContext), 3, 0);
  contexts_.SetEntry(static_cast<std::int32_t>(kJpxUniformContext), 46, 0);
}

void Jpeg2000BlockDecoder::StartSegment(std::uint32_t begin, std::uint32_t end) {
  // remainingLength limits the decoder to this segment's bytes; an end at or before begin gives a
  // length of 0.
  mq_.source->SetPos(begin, 0);
  mq_.remainingLength = static_cast<std::int32_t>(end > begin ? end - begin : 0);
  mq_.limited = true;
  mq_.Start();
}

int Jpeg2000BlockDecoder::DecodeSign(MqDecoder::Local& mq, std::uint32_t flags) {
  const std::uint8_t entry = kSignLookup[(flags & 0x0F) | ((flags >> 4) & 0xF0)];
  // The decoded bit is XORed with the entry's high bit, so a set flip bit inverts the sign.
  return mq.DecodeBit(entry & 0x1F, contexts_) ^ (entry >> 7);
}

namespace {

inline void SetBits(std::uint16_t& flags, std::uint32_t bits) {
  flags = static_cast<std::uint16_t>(flags | bits);
}

// The four flag words of a stripe column as one value (lane k = row k).
inline std::uint64_t LoadColumn(const std::uint16_t* column) {
  std::uint64_t value;
  // memcpy reads the four flag words as one 64-bit value without breaking alignment or aliasing
  // rules.
  std::memcpy(&value, column, sizeof value);
  return value;
}

// Copies bits into each of the four 16-bit lanes, so one AND tests a flag on all four rows at
// once.
constexpr std::uint64_t Lanes(std::uint32_t bits) { return 0x0001000100010001ull * bits; }
// The last row of a stripe sees nothing below it in vertically causal mode.
template <bool Causal>
constexpr std::uint64_t kColumnMask = Causal ? ~(std::uint64_t{~kCausalMask & 0xFFFF} << 48)
                                             : ~std::uint64_t{0};

}  // namespace

void Jpeg2000BlockDecoder::SetSignificant(std::uint16_t* column, std::uint32_t k, bool negative) {
  // Flag words of a stripe column lie side by side; the next column is 4
  // words on, the next stripe a row of columns on.
  const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(stride_) * 4;
  // The spare border columns and stripes take the neighbour writes made at the block's edges.
  std::uint16_t* sample = column + k;
  SetBits(sample[0], kSignificant | (negative ? kNegative : 0));
  SetBits(sample[-4], kSigE | (negative ? kNegE : 0));
  SetBits(sample[4], kSigW | (negative ? kNegW : 0));
  // For row 0 the sample above is row 3 of the same column in the previous stripe, one row of
  // columns back. For row 3, the sample below is row 0 of the next stripe.
  std::uint16_t* above = k > 0 ? sample - 1 : column - row + 3;
  SetBits(above[0], kSigS | (negative ? kNegS : 0));
  SetBits(above[-4], kSigSE);
  SetBits(above[4], kSigSW);
  std::uint16_t* below = k < 3 ? sample + 1 : column + row;
  SetBits(below[0], kSigN | (negative ? kNegN : 0));
  SetBits(below[-4], kSigNE);
  SetBits(below[4], kSigNW);
}

template <bool Causal>
void Jpeg2000BlockDecoder::SignificancePass() {
  MqDecoder::Local mq(mq_);
  const std::uint8_t* lookup = kSignificanceLookup[orientation_].data();
  for (std::uint32_t y0 = 0; y0 < height_; y0 += 4) {
    const std::uint32_t rows = std::min(4u, height_ - y0);
    std::uint16_t* column = flags_.data() + FlagIndex(0, y0);
    std::uint32_t* magnitudes = magnitudes_.data() + y0 * width_;
    for (std::uint32_t x = 0; x < width_; ++x, column += 4, ++magnitudes) {
      // The column is skipped when no row has a significant neighbour or when every row is already
      // significant.
      const std::uint64_t all = LoadColumn(column) & kColumnMask<Causal>;
      // Nothing to code: no significant neighbours, or all significant.
      if ((all & Lanes(kNeighbours)) == 0 || (all & Lanes(kSignificant)) == Lanes(kSignificant))
        continue;
      for (std::uint32_t k = 0; k < rows; ++k) {
        std::uint32_t flags = column[k];
        if (Causal && k == 3) flags &= kCausalMask;
        if ((flags & kSignificant) != 0 || (flags & kNeighbours) == 0) continue;
        // kTouched marks the sample as coded in this bit-plane, so the refinement and cleanup
        // passes that follow leave it alone.
        SetBits(column[k], kTouched);
        if (mq.DecodeBit(lookup[flags & kNeighbours], contexts_)) {
          SetSignificant(column, k, DecodeSign(mq, flags) != 0);
          // A sample that becomes significant starts with magnitude 1; later refinement passes
          // append one bit each.
          magnitudes[k * width_] = 1;
        }
      }
    }
  }
}

template <bool Causal>
void Jpeg2000BlockDecoder::RefinementPass() {
  MqDecoder::Local mq(mq_);
  for (std::uint32_t y0 = 0; y0 < height_; y0 += 4) {
    const std::uint32_t rows = std::min(4u, height_ - y0);
    std::uint16_t* column = flags_.data() + FlagIndex(0, y0);
    std::uint32_t* magnitudes = magnitudes_.data() + y0 * width_;
    for (std::uint32_t x = 0; x < width_; ++x, column += 4, ++magnitudes) {
      if ((LoadColumn(column) & Lanes(kSignificant)) == 0) continue;
      for (std::uint32_t k = 0; k < rows; ++k) {
        std::uint32_t flags = column[k];
        // Only samples that were already significant before this bit-plane are refined; those that
        // became significant in this plane's significance pass carry kTouched.
        if ((flags & (kSignificant | kTouched)) != kSignificant) continue;
        if (Causal && k == 3) flags &= kCausalMask;
        // The first refinement of a sample uses context +1 when it has significant neighbours and
        // the base context otherwise; every later refinement uses +2.
        std::uint32_t context = kJpxRefinementContext + 2;
        if ((flags & kRefined) == 0) {
          context = (flags & kNeighbours) != 0 ? kJpxRefinementContext + 1 : kJpxRefinementContext;
        }
        const std::uint32_t bit = static_cast<std::uint32_t>(mq.DecodeBit(context, contexts_));
        std::uint32_t& magnitude = magnitudes[k * width_];
        magnitude = (magnitude << 1) | bit;
        SetBits(column[k], kRefined | kTouched);
      }
    }
  }
}

template <bool Causal>
void Jpeg2000BlockDecoder::CleanupPass() {
  MqDecoder::Local mq(mq_);
  const std::uint8_t* lookup = kSignificanceLookup[orientation_].data();
  for (std::uint32_t y0 = 0; y0 < height_; y0 += 4) {
    const std::uint32_t rows = std::min(4u, height_ - y0);
    std::uint16_t* column = flags_.data() + FlagIndex(0, y0);
    std::uint32_t* magnitudes = magnitudes_.data() + y0 * width_;
    for (std::uint32_t x = 0; x < width_; ++x, column += 4, ++magnitudes) {
      std::uint32_t k = 0;
      // Run-length mode: a full stripe column of untouched, insignificant
      // samples without significant neighbours takes one decision.
      if (rows == 4 && (LoadColumn(column) & kColumnMask<Causal>) == 0) {
        if (!mq.DecodeBit(kJpxRunLengthContext, contexts_)) continue;
        // Two uniform-context bits give the first significant row; bits 1 then 0 give k = 2, and
        // rows 0 and 1 stay insignificant. Its sign is decoded from a fixed context instead of
        // through DecodeSign.
        k = static_cast<std::uint32_t>(mq.DecodeBit(kJpxUniformContext, contexts_)) << 1;
        k |= static_cast<std::uint32_t>(mq.DecodeBit(kJpxUniformContext, contexts_));
        const bool negative = mq.DecodeBit(kJpxSignContext, contexts_) != 0;
        SetSignificant(column, k, negative);
        magnitudes[k * width_] = 1;
        ++k;
      }
      for (; k < rows; ++k) {
        std::uint32_t flags = column[k];
        // The cleanup pass clears kTouched so that the next bit-plane starts fresh, and skips
        // samples already coded in this plane.
        if ((flags & kTouched) != 0) {
          column[k] = static_cast<std::uint16_t>(flags & ~kTouched);
          continue;
        }
        if ((flags & kSignificant) != 0) continue;
        if (Causal && k == 3) flags &= kCausalMask;
        if (mq.DecodeBit(lookup[flags & kNeighbours], contexts_)) {
          SetSignificant(column, k, DecodeSign(mq, flags) != 0);
          magnitudes[k * width_] = 1;
        }
      }
    }
  }
  // Each cleanup pass completes one bit-plane, and DequantiseInto uses this count to place the
  // magnitudes.
  ++cleanups_;
}

void Jpeg2000BlockDecoder::Decode(const Input& input) {
  width_ = input.width;
  height_ = input.height;
  stride_ = width_ + 2;  // columns, with one on each side
  orientation_ = std::min(input.orientation, 2u);
  cleanups_ = 0;
  // Stripes of columns of four flag words, with a stripe above and below.
  flags_.assign(((height_ + 3) / 4 + 2) * std::size_t{stride_} * 4, 0);
  magnitudes_.assign(static_cast<std::size_t>(width_) * height_, 0);
  ResetContexts();
  // An early return leaves all magnitudes at 0, so Dequantise writes nothing into the output.
  if (input.passes == 0 || width_ == 0 || height_ == 0) return;

  StreamPtr source = MakeStream<MemoryDataStream>(input.data, 0, input.size, PdfObject::MakeNull());
  mq_.source = source.get();
  const bool causal = (input.style & kJpxStyleVerticallyCausal) != 0;
  const std::uint32_t passes = std::min(input.passes, kJpxMaxCodingPasses);
  int kind = 2;  // cleanup first, then significance, refinement, cleanup, ...
  for (std::uint32_t pass = 0; pass < passes; ++pass) {
    // With segment ends, each pass reads its own byte range starting at the previous pass's end.
    // Without them, one segment spanning the whole input is started before the first pass and
    // carries on through all passes.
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
      if ((input.style & kJpxStyleSegmentationSymbols) != 0) {
        std::uint32_t symbol = 0;
        // The four uniform-context bits are expected to read 1010 (0xA); any other value only
        // raises a warning.
        for (int i = 0; i < 4; ++i)
          symbol = (symbol << 1) |
                   static_cast<std::uint32_t>(mq_.DecodeBit(kJpxUniformContext, contexts_));
        if (symbol != 0xA)
          ReportEngineError(kErrSyntaxWarning, input.position, kJpxMsgBadSegmentationSymbol);
      }
    }
    kind = kind == 2 ? 0 : kind + 1;
    if ((input.style & kJpxStyleResetContexts) != 0) ResetContexts();
    // A decoder fed nothing but fill for a while decodes no data: damaged
    // data could otherwise make every pass of every code-block decode noise.
    const bool exhausted = mq_.Exhausted();
    if (input.segmentEnds != nullptr) mq_.Finish();
    if (exhausted) break;
  }
  mq_.Finish();
  mq_.limited = false;
  mq_.source = nullptr;
}

template <typename T>
void Jpeg2000BlockDecoder::DequantiseInto(T* out, std::size_t stride, std::uint32_t zeroBitPlanes,
                                          const Jpeg2000Dequantisation& q) const {
  // The shift is the dequantisation base minus the decoded and the skipped bit-planes. For
  // example, shiftBase 10 with 3 cleanups and 2 zero planes gives 5.
  const std::int64_t base =
      q.shiftBase - static_cast<std::int64_t>(cleanups_) - static_cast<std::int64_t>(zeroBitPlanes);
  for (std::uint32_t y = 0; y < height_; ++y) {
    const std::uint32_t* magnitudes = magnitudes_.data() + y * width_;
    const std::uint16_t* flags = flags_.data() + FlagIndex(0, y);
    T* row = out + y * stride;
    for (std::uint32_t x = 0; x < width_; ++x) {
      const std::uint32_t magnitude = magnitudes[x];
      if (magnitude == 0) continue;
      const std::uint32_t f = flags[4 * x];
      const bool negative = (f & kNegative) != 0;
      // A sample still marked touched got one more bit from a significance or refinement pass
      // after the last cleanup, so its shift is one less.
      const std::int64_t shift = base - ((f & kTouched) != 0 ? 1 : 0);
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
        // A non-positive shift moves bits right instead; 40 or more gives -1 or 0 by sign, and the
        // right shift of a negative value rounds toward minus infinity.
        value = -shift >= 40 ? (negative ? -1 : 0) : signedValue >> -shift;
      }
      // A non-zero factor scales the value with saturation. Otherwise dropFraction clears the low
      // 16 bits.
      if (q.factor != 0) {
        value = SaturatingTruncate<std::int64_t>(static_cast<double>(value) * q.factor);
      } else if (q.dropFraction) {
        value &= ~std::int64_t{0xFFFF};
      }
      // Integer output is clamped to the 32-bit range; double output takes the 64-bit value as it
      // is.
      if constexpr (std::is_same_v<T, std::int32_t>) {
        row[x] = static_cast<T>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
      } else {
        row[x] = static_cast<T>(value);
      }
    }
  }
}

void Jpeg2000BlockDecoder::Dequantise(std::int32_t* out, std::size_t stride,
                                      std::uint32_t zeroBitPlanes,
                                      const Jpeg2000Dequantisation& q) const {
  // Both public overloads share the template, differing only in the output element type.
  DequantiseInto(out, stride, zeroBitPlanes, q);
}

void Jpeg2000BlockDecoder::Dequantise(double* out, std::size_t stride, std::uint32_t zeroBitPlanes,
                                      const Jpeg2000Dequantisation& q) const {
  DequantiseInto(out, stride, zeroBitPlanes, q);
}

}  // namespace tv
