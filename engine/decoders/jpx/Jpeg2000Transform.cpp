/*
 * Inverse wavelet synthesis of one resolution level and the steps that follow it. The reversible
 * 5-3 filter runs on 32-bit integers with wrapping arithmetic, and the irreversible 9-7 filter
 * runs on doubles truncated at every step. A level is synthesised first along rows, then along
 * columns. Each pass copies kJpxStripWidth lines into an interleaved buffer, one line per lane,
 * extends them symmetrically, lifts, and stores the results back. Afterwards the inverse component
 * transforms combine the first three components, and the level shift moves each sample into its
 * depth's range and clips it.
 */
#include "engine/decoders/jpx/Jpeg2000Transform.h"

#include <algorithm>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tv {
namespace {

// The reversible path works in 32-bit integers; valid data never come near
// the limits, and hostile data must wrap rather than overflow.
inline std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  // Casting through unsigned makes overflow wrap modulo 2^32 instead of being undefined.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Each position in the buffer holds Lanes values side by side, so a copy moves all the lanes of
// one position.
template <std::uint32_t Lanes, typename T>
inline void CopyPosition(T* buffer, std::uint32_t to, std::uint32_t from) {
  const T* source = buffer + static_cast<std::size_t>(from) * Lanes;
  T* target = buffer + static_cast<std::size_t>(to) * Lanes;
  for (std::uint32_t lane = 0; lane < Lanes; ++lane) target[lane] = source[lane];
}

// Periodic symmetric extension: three positions on each side of the
// interleaved samples (four on the left when they start at an odd position).
template <std::uint32_t Lanes, typename T>
void Extend(T* b, std::uint32_t o, std::uint32_t n) {
  // Samples occupy positions o to e - 1, where o is 3 or 4. Mirroring skips the edge sample:
  // position e takes e - 2, and position o - 1 takes o + 1. Short runs repeat with period 2(n -
  // 1). The right side is filled first because the left copies read o + 2 and o + 3, which lie in
  // that extension when n is 2 or 3. The highest position written is e + 3.
  const std::uint32_t e = o + n;
  CopyPosition<Lanes>(b, e, e - 2);
  if (n == 2) {
    CopyPosition<Lanes>(b, e + 1, o + 1);
    CopyPosition<Lanes>(b, e + 2, o);
    CopyPosition<Lanes>(b, e + 3, o + 1);
  } else if (n == 3) {
    CopyPosition<Lanes>(b, e + 1, e - 3);
    CopyPosition<Lanes>(b, e + 2, o + 1);
    CopyPosition<Lanes>(b, e + 3, o + 2);
  } else if (n == 4) {
    CopyPosition<Lanes>(b, e + 1, e - 3);
    CopyPosition<Lanes>(b, e + 2, e - 4);
    CopyPosition<Lanes>(b, e + 3, o + 1);
  } else {
    CopyPosition<Lanes>(b, e + 1, e - 3);
    CopyPosition<Lanes>(b, e + 2, e - 4);
    CopyPosition<Lanes>(b, e + 3, e - 5);
  }
  CopyPosition<Lanes>(b, o - 1, o + 1);
  CopyPosition<Lanes>(b, o - 2, o + 2);
  CopyPosition<Lanes>(b, o - 3, o + 3);
  if (o == 4) CopyPosition<Lanes>(b, 0, 8);
}

// buffer[k] = trunc(buffer[k] - factor * (buffer[k - 1] + buffer[k + 1])) for
// count positions k = first, first + 2, ... The 9-7 path keeps its values in
// doubles while it synthesises, truncating them at every step exactly as
// 64-bit integers would be; they become integers again when stored.
#if defined(__SSE2__)
// trunc of two doubles at once: rounding through 2^52 gives the nearest
// integer, one less where that rounded up; magnitudes from 2^52 on are
// integral already.
inline __m128d Truncate2(__m128d x) {
  // Truncation works on the magnitude, which is rounded and then lowered by one where rounding
  // went up; the sign is restored at the end. For example, 2.7 rounds to 3, which is more than
  // 2.7, so it becomes 2, and -2.7 gives -2.
  const __m128d signBit = _mm_set1_pd(-0.0);
  const __m128d magic = _mm_set1_pd(4503599627370496.0);
  const __m128d a = _mm_andnot_pd(signBit, x);
  __m128d r = _mm_sub_pd(_mm_add_pd(a, magic), magic);
  r = _mm_sub_pd(r, _mm_and_pd(_mm_cmpgt_pd(r, a), _mm_set1_pd(1.0)));
  const __m128d large = _mm_cmpge_pd(a, magic);
  r = _mm_or_pd(_mm_and_pd(large, a), _mm_andnot_pd(large, r));
  return _mm_or_pd(r, _mm_and_pd(signBit, x));
}
#endif

template <std::uint32_t Lanes>
void LiftStep(double* b, std::uint32_t first, std::uint32_t count, double factor) {
  for (std::uint32_t i = 0; i < count; ++i) {
    double* at = b + static_cast<std::size_t>(first + 2 * i) * Lanes;
    const double* before = at - Lanes;
    const double* after = at + Lanes;
#if defined(__SSE2__)
    // Only even lane counts use the two-wide SSE2 path, so single-lane buffers fall to the scalar
    // loop.
    if constexpr (Lanes % 2 == 0) {
      const __m128d f = _mm_set1_pd(factor);
      for (std::uint32_t lane = 0; lane < Lanes; lane += 2) {
        const __m128d sum = _mm_add_pd(_mm_loadu_pd(before + lane), _mm_loadu_pd(after + lane));
        _mm_storeu_pd(at + lane,
                      Truncate2(_mm_sub_pd(_mm_loadu_pd(at + lane), _mm_mul_pd(f, sum))));
      }
      continue;
    }
#endif
    for (std::uint32_t lane = 0; lane < Lanes; ++lane)
      at[lane] = std::trunc(at[lane] - factor * (before[lane] + after[lane]));
  }
}

template <std::uint32_t Lanes>
void ScaleStep(double* b, std::uint32_t first, std::uint32_t count, double factor) {
  for (std::uint32_t i = 0; i < count; ++i) {
    double* at = b + static_cast<std::size_t>(first + 2 * i) * Lanes;
#if defined(__SSE2__)
    if constexpr (Lanes % 2 == 0) {
      const __m128d f = _mm_set1_pd(factor);
      for (std::uint32_t lane = 0; lane < Lanes; lane += 2)
        _mm_storeu_pd(at + lane, Truncate2(_mm_mul_pd(_mm_loadu_pd(at + lane), f)));
      continue;
    }
#endif
    for (std::uint32_t lane = 0; lane < Lanes; ++lane) at[lane] = std::trunc(at[lane] * factor);
  }
}

template <std::uint32_t Lanes>
void Synthesise(std::int32_t* b, std::uint32_t o, std::uint32_t n) {
  // A lone sample needs no filtering. At an odd start (o = 4) it is a high-pass sample and is
  // halved by an arithmetic shift; at o = 3 it is the low-pass sample and stays as it is.
  if (n == 1) {
    if (o == 4) {
      for (std::uint32_t lane = 0; lane < Lanes; ++lane) b[4 * Lanes + lane] >>= 1;
    }
    return;
  }
  Extend<Lanes>(b, o, n);
  const std::uint32_t e = o + n;
  // Low-pass samples (odd positions) first, then the high-pass ones.
  for (std::uint32_t i = 0, count = (e - 1) / 2; i < count; ++i) {
    std::int32_t* at = b + static_cast<std::size_t>(3 + 2 * i) * Lanes;
    const std::int32_t* before = at - Lanes;
    const std::int32_t* after = at + Lanes;
    for (std::uint32_t lane = 0; lane < Lanes; ++lane)
      at[lane] = WrapSub(at[lane], WrapAdd(WrapAdd(before[lane], after[lane]), 2) >> 2);
  }
  if (e > 4) {
    for (std::uint32_t i = 0, count = (e - 3) / 2; i < count; ++i) {
      std::int32_t* at = b + static_cast<std::size_t>(4 + 2 * i) * Lanes;
      const std::int32_t* before = at - Lanes;
      const std::int32_t* after = at + Lanes;
      for (std::uint32_t lane = 0; lane < Lanes; ++lane)
        at[lane] = WrapAdd(at[lane], WrapAdd(before[lane], after[lane]) >> 1);
    }
  }
}

template <std::uint32_t Lanes>
void Synthesise(double* b, std::uint32_t o, std::uint32_t n) {
  if (n == 1) {
    // An arithmetic shift right by one of an integral value.
    if (o == 4) {
      for (std::uint32_t lane = 0; lane < Lanes; ++lane)
        b[4 * Lanes + lane] = std::floor(b[4 * Lanes + lane] * 0.5);
    }
    return;
  }
  Extend<Lanes>(b, o, n);
  const std::uint32_t e = o + n;
  // Odd positions are scaled by kJpxK and even ones by kJpxInverseK. Four lifting steps of
  // alternating parity follow, each covering one position less of the extension than the one
  // before. For example, e = 7 gives positions 1 to 9 odd, 0 to 10 even, then 1 to 9, 2 to 8, 3 to
  // 7, and 4 to 6.
  ScaleStep<Lanes>(b, 1, (e + 3) / 2, kJpxK);
  ScaleStep<Lanes>(b, 0, (e + 5) / 2, kJpxInverseK);
  LiftStep<Lanes>(b, 1, (e + 3) / 2, kJpxDelta);
  LiftStep<Lanes>(b, 2, (e + 1) / 2, kJpxGamma);
  LiftStep<Lanes>(b, 3, (e - 1) / 2, kJpxBeta);
  if (e >= 5) LiftStep<Lanes>(b, 4, (e - 3) / 2, kJpxAlpha);
}

// A synthesised value stored back into the coefficient array: integral
// doubles go into 32 bits saturated, other values as they are.
template <typename C, typename B>
inline C Store(B value) {
  // Doubles are clamped into the 32-bit range before converting. Same-type stores and
  // int32-to-double stores convert plainly.
  if constexpr (std::is_same_v<C, std::int32_t> && std::is_same_v<B, double>) {
    return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
  } else {
    return value;
  }
}

template <typename C, typename B>
void SynthesiseRows(C* coefficients, std::size_t stride, const Jpeg2000LevelShape& s, B* b) {
  // Each row holds its nL low-pass coefficients followed by its nH high-pass ones. With xOdd the
  // run starts at position 4, so its first sample is high-pass. For example, with xOdd false, nL =
  // 3 and nH = 2, the lows go to 3, 5, 7 and the highs to 4, 6, and positions 3 to 7 are stored
  // back.
  const std::uint32_t width = s.nL + s.nH;
  const std::uint32_t height = s.mL + s.mH;
  const std::uint32_t offset = s.xOdd ? 4 : 3;
  // Low-pass samples go to odd positions from lowStart, high-pass ones to
  // even positions from 4.
  const std::uint32_t lowStart = s.xOdd ? 5 : 3;
  // Rows go through the buffer kJpxStripWidth at a time, each in a lane.
  constexpr std::uint32_t L = kJpxStripWidth;
  for (std::uint32_t row0 = 0; row0 < height; row0 += L) {
    // The last strip may fill fewer lanes. The unused lanes hold leftover values, which are
    // synthesised but never stored.
    const std::uint32_t lanes = std::min(L, height - row0);
    for (std::uint32_t lane = 0; lane < lanes; ++lane) {
      const C* line = coefficients + (row0 + lane) * stride;
      for (std::uint32_t i = 0; i < s.nL; ++i) b[(lowStart + 2 * i) * L + lane] = line[i];
      for (std::uint32_t i = 0; i < s.nH; ++i) b[(4 + 2 * i) * L + lane] = line[s.nL + i];
    }
    Synthesise<L>(b, offset, width);
    for (std::uint32_t lane = 0; lane < lanes; ++lane) {
      C* line = coefficients + (row0 + lane) * stride;
      for (std::uint32_t i = 0; i < width; ++i) line[i] = Store<C>(b[(offset + i) * L + lane]);
    }
  }
}

// Columns go through the buffer kJpxStripWidth at a time, a row of the
// strip per position, so that every access runs along a row.
template <typename C, typename B>
void SynthesiseColumns(C* coefficients, std::size_t stride, const Jpeg2000LevelShape& s, B* b) {
  constexpr std::uint32_t L = kJpxStripWidth;
  const std::uint32_t width = s.nL + s.nH;
  const std::uint32_t height = s.mL + s.mH;
  const std::uint32_t offset = s.yOdd ? 4 : 3;
  const std::uint32_t lowStart = s.yOdd ? 5 : 3;
  // Copies up to L adjacent columns of one row into one buffer position; a full strip uses a
  // fixed-count loop.
  const auto load = [&](std::uint32_t row, std::uint32_t position, std::uint32_t x0,
                        std::uint32_t lanes) {
    const C* from = coefficients + row * stride + x0;
    B* to = b + static_cast<std::size_t>(position) * L;
    if (lanes == L) {
      for (std::uint32_t lane = 0; lane < L; ++lane) to[lane] = from[lane];
    } else {
      std::copy_n(from, lanes, to);
    }
  };
  for (std::uint32_t x0 = 0; x0 < width; x0 += L) {
    const std::uint32_t lanes = std::min(L, width - x0);
    for (std::uint32_t i = 0; i < s.mL; ++i) load(i, lowStart + 2 * i, x0, lanes);
    for (std::uint32_t i = 0; i < s.mH; ++i) load(s.mL + i, 4 + 2 * i, x0, lanes);
    Synthesise<L>(b, offset, height);
    for (std::uint32_t i = 0; i < height; ++i) {
      const B* from = b + static_cast<std::size_t>(offset + i) * L;
      C* to = coefficients + i * stride + x0;
      if (lanes == L) {
        for (std::uint32_t lane = 0; lane < L; ++lane) to[lane] = Store<C>(from[lane]);
      } else {
        for (std::uint32_t lane = 0; lane < lanes; ++lane) to[lane] = Store<C>(from[lane]);
      }
    }
  }
}

template <typename C, typename B>
void SynthesiseLevel(C* coefficients, std::size_t stride, const Jpeg2000LevelShape& shape,
                     std::vector<B>& work) {
  // A run of n needs positions up to o + n + 3, at most n + 7, hence longest + 8 positions of L
  // lanes each. The work vector only grows, so it can be reused across levels.
  const std::size_t longest = std::max(shape.nL + shape.nH, shape.mL + shape.mH);
  const std::size_t needed = (longest + 8) * kJpxStripWidth;
  if (work.size() < needed) work.assign(needed, 0);
  // Rows go before columns, and a zero-length side is skipped.
  if (shape.nL + shape.nH > 0) SynthesiseRows(coefficients, stride, shape, work.data());
  if (shape.mL + shape.mH > 0) SynthesiseColumns(coefficients, stride, shape, work.data());
}

}  // namespace

template <std::uint32_t Lanes>
void InverseTransform1D(std::int32_t* buffer, std::uint32_t offset, std::uint32_t n) {
  Synthesise<Lanes>(buffer, offset, n);
}

template <std::uint32_t Lanes>
void InverseTransform1D(double* buffer, std::uint32_t offset, std::uint32_t n) {
  Synthesise<Lanes>(buffer, offset, n);
}

// Only these lane counts and value types are instantiated for use from other files.
template void InverseTransform1D<1>(std::int32_t*, std::uint32_t, std::uint32_t);
template void InverseTransform1D<kJpxStripWidth>(std::int32_t*, std::uint32_t, std::uint32_t);
template void InverseTransform1D<1>(double*, std::uint32_t, std::uint32_t);
template void InverseTransform1D<kJpxStripWidth>(double*, std::uint32_t, std::uint32_t);

void InverseTransformLevel(std::int32_t* coefficients, std::size_t stride,
                           const Jpeg2000LevelShape& shape, std::vector<std::int32_t>& work) {
  SynthesiseLevel(coefficients, stride, shape, work);
}

void InverseTransformLevel(double* coefficients, std::size_t stride,
                           const Jpeg2000LevelShape& shape, std::vector<double>& work) {
  SynthesiseLevel(coefficients, stride, shape, work);
}

// The 32-bit coefficients are synthesised in a double buffer, and Store saturates them on the way
// back.
void InverseTransformLevel(std::int32_t* coefficients, std::size_t stride,
                           const Jpeg2000LevelShape& shape, std::vector<double>& work) {
  SynthesiseLevel(coefficients, stride, shape, work);
}

// The results are g = y - floor((cb + cr) / 4), then cr + g into c0 and cb + g into c2. For
// example, y = 100, cb = 8 and cr = -4 give g = 99, c0 = 95 and c2 = 107.
void InverseRct(std::int32_t* c0, std::int32_t* c1, std::int32_t* c2, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t y = c0[i];
    const std::int32_t cb = c1[i];
    const std::int32_t cr = c2[i];
    const std::int32_t g = WrapSub(y, WrapAdd(cb, cr) >> 2);
    c1[i] = g;
    c0[i] = WrapAdd(cr, g);
    c2[i] = WrapAdd(cb, g);
  }
}

namespace {

template <typename T>
void IrreversibleComponentTransform(T* c0, T* c1, T* c2, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const double y = c0[i];
    const double cb = c1[i];
    const double cr = c2[i];
    c0[i] = Store<T>(std::trunc(y + 1.402 * cr + 0.5));
    c1[i] = Store<T>(std::trunc(y - 0.34413 * cb - 0.71414 * cr + 0.5));
    c2[i] = Store<T>(std::trunc(y + 1.772 * cb + 0.5));
  }
}

}  // namespace

void InverseIct(double* c0, double* c1, double* c2, std::size_t count) {
  IrreversibleComponentTransform(c0, c1, c2, count);
}

void InverseIct(std::int32_t* c0, std::int32_t* c1, std::int32_t* c2, std::size_t count) {
  IrreversibleComponentTransform(c0, c1, c2, count);
}

namespace {

inline std::int32_t ShiftAndClip(std::int64_t v, std::int64_t offset, std::int64_t low,
                                 std::int64_t high) {
  // v is at most 2^47 in magnitude here, so adding the offset cannot overflow.
  return static_cast<std::int32_t>(std::clamp(v + offset, low, high));
}

// v >> 16 for an integral double, kept within +-2^47.
inline std::int64_t DropFraction(double v) {
  // The value is converted to 64 bits, and its 16 fractional bits are shifted off. The clamp to
  // 2^47 keeps the result within the bound that ShiftAndClip relies on.
  constexpr std::int64_t kLimit = std::int64_t{1} << 47;
  return std::clamp(SaturatingTruncate<std::int64_t>(v) >> 16, -kLimit, kLimit);
}

struct ShiftBounds {
  std::int64_t offset, low, high;
};

// depth must be at least 1. For example, depth 8 unsigned gives offset 128 and range 0 to 255,
// while signed gives offset 0 and range -128 to 127.
ShiftBounds BoundsFor(std::uint32_t depth, bool isSigned) {
  const std::int64_t half = std::int64_t{1} << (depth - 1);
  if (isSigned) return {0, -half, half - 1};
  return {half, 0, 2 * half - 1};
}

}  // namespace

// Works in place on integer samples that carry no fractional bits.
void LevelShift(std::int32_t* samples, std::size_t count, std::uint32_t depth, bool isSigned) {
  const ShiftBounds bounds = BoundsFor(depth, isSigned);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = ShiftAndClip(samples[i], bounds.offset, bounds.low, bounds.high);
}

// Wide coefficients are written as samples into a separate array, leaving the doubles as they are.
void LevelShift(const double* coefficients, std::int32_t* samples, std::size_t count,
                std::uint32_t depth, bool isSigned) {
  const ShiftBounds bounds = BoundsFor(depth, isSigned);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] =
        ShiftAndClip(DropFraction(coefficients[i]), bounds.offset, bounds.low, bounds.high);
}

// Narrow irreversible samples still carry 16 fractional bits, dropped here in place. For example,
// 360448 (5.5) becomes 5 and, at depth 8 unsigned, 133.
void LevelShiftFixedPoint(std::int32_t* samples, std::size_t count, std::uint32_t depth,
                          bool isSigned) {
  const ShiftBounds bounds = BoundsFor(depth, isSigned);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = ShiftAndClip(samples[i] >> 16, bounds.offset, bounds.low, bounds.high);
}

}  // namespace tv
