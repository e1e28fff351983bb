// The reconstruction steps of JPEG 2000 decoding that work on plain arrays:
// the one-dimensional wavelet synthesis (5-3 reversible in 32-bit integers,
// 9-7 irreversible in fixed point with 16 fractional bits, computed in
// integral doubles: every step truncates, and 53 bits hold such a value of
// any depth this decoder accepts), the synthesis of one decomposition level,
// and the inverse component transforms. Irreversible coefficients of depths
// up to kJpxMaxNarrowIrreversibleDepth (Jpeg2000Tile.h) are held in 32 bits
// between the steps, deeper ones in doubles.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tv {

// Every double-to-integer step of the decoder: truncation toward zero, NaN
// to 0, values past the type's range saturated.
template <typename T>
T SaturatingTruncate(double value) {
  constexpr double kHigh = static_cast<double>(std::numeric_limits<T>::max());
  constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
  if (!(value == value)) return 0;
  if (value >= kHigh) return std::numeric_limits<T>::max();
  if (value <= kLow) return std::numeric_limits<T>::min();
  return static_cast<T>(value);
}

// 9-7 synthesis constants.
inline constexpr double kJpxK = 1.230174104914001;
inline constexpr double kJpxInverseK = 0.8128930661159609;
inline constexpr double kJpxDelta = 0.443506852043971;
inline constexpr double kJpxGamma = 0.882911075530934;
inline constexpr double kJpxBeta = -0.052980118572961;
inline constexpr double kJpxAlpha = -1.586134342059924;

// Columns synthesised together in the vertical direction.
inline constexpr std::uint32_t kJpxStripWidth = 16;

// One-dimensional synthesis of n interleaved samples that start at position
// offset (3 or 4) of the buffer: odd positions hold low-pass samples, even
// positions high-pass ones. The buffer holds Lanes independent signals side
// by side (entry = position * Lanes + lane) and has room for offset + n + 4
// positions.
template <std::uint32_t Lanes>
void InverseTransform1D(std::int32_t* buffer, std::uint32_t offset, std::uint32_t n);
template <std::uint32_t Lanes>
void InverseTransform1D(double* buffer, std::uint32_t offset, std::uint32_t n);

// The shape of one decomposition level in a coefficient array: its low part
// (nL columns, mL rows) at the top left, the high-pass columns (nH) to the
// right and rows (mH) below; xOdd and yOdd give the parity of the level's
// first column and row on its own grid.
struct Jpeg2000LevelShape {
  std::uint32_t nL = 0, nH = 0, mL = 0, mH = 0;
  bool xOdd = false;
  bool yOdd = false;
};

// Synthesises one level in place: the (nL + nH) x (mL + mH) area at the top
// left of the array (row stride given) becomes the next resolution. The
// work buffer is resized as needed.
void InverseTransformLevel(std::int32_t* coefficients, std::size_t stride,
                           const Jpeg2000LevelShape& shape, std::vector<std::int32_t>& work);
void InverseTransformLevel(double* coefficients, std::size_t stride,
                           const Jpeg2000LevelShape& shape, std::vector<double>& work);
// The 9-7 synthesis over coefficients held in 32 bits, computed as the
// version over doubles computes it (values past 32 bits saturate).
void InverseTransformLevel(std::int32_t* coefficients, std::size_t stride,
                           const Jpeg2000LevelShape& shape, std::vector<double>& work);

// The reversible component transform over count samples of three
// components: G = Y - ((Cb + Cr) >> 2), R = Cr + G, B = Cb + G.
void InverseRct(std::int32_t* c0, std::int32_t* c1, std::int32_t* c2, std::size_t count);
// The irreversible one, on values with 16 fractional bits.
void InverseIct(double* c0, double* c1, double* c2, std::size_t count);
void InverseIct(std::int32_t* c0, std::int32_t* c1, std::int32_t* c2, std::size_t count);

// The DC level shift and the clipping to the component's depth (1 to 25 bits).
void LevelShift(std::int32_t* samples, std::size_t count, std::uint32_t depth, bool isSigned);
// The same for values with 16 fractional bits, written as final samples.
void LevelShift(const double* coefficients, std::int32_t* samples, std::size_t count,
                std::uint32_t depth, bool isSigned);
// The same in place, for values with 16 fractional bits held in 32.
void LevelShiftFixedPoint(std::int32_t* samples, std::size_t count, std::uint32_t depth,
                          bool isSigned);

}  // namespace tv
