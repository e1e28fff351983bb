// The inverse wavelet transforms against forward transforms written here
// from the standard's lifting steps, at every length and start parity that
// changes the symmetric extension; the component transforms; the level
// shift; and the one double-to-integer conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/decoders/jpx/Jpeg2000Transform.h"

namespace tv {
namespace {

// The whole-sample symmetric extension of a signal on [i0, i1).
std::int64_t Reflect(std::int64_t i, std::int64_t i0, std::int64_t i1) {
  // Mirrors an index about both ends without repeating the edge sample. With i0 0 and i1 4 the
  // period is 6: i -1 maps to 1 and i 4 maps to 2. A single sample has period 0 and always maps to
  // i0.
  const std::int64_t period = 2 * (i1 - i0 - 1);
  if (period == 0) return i0;
  std::int64_t k = (i - i0) % period;
  if (k < 0) k += period;
  return i0 + (k < i1 - i0 ? k : period - k);
}

// Forward 5-3 of x (x[j] is the sample at i0 + j), interleaved in place.
std::vector<std::int64_t> Forward53(const std::vector<std::int64_t>& x, std::int64_t i0) {
  const auto n = static_cast<std::int64_t>(x.size());
  const std::int64_t i1 = i0 + n;
  // A lone sample at an odd position is doubled, because the inverse halves it, as the next test
  // shows.
  if (n == 1) return {(i0 & 1) != 0 ? 2 * x[0] : x[0]};
  std::vector<std::int64_t> y = x;
  const auto at = [&](const std::vector<std::int64_t>& v, std::int64_t i) {
    return v[static_cast<std::size_t>(Reflect(i, i0, i1) - i0)];
  };
  // In the predict step, odd absolute positions, not odd indices, become high-pass values,
  // computed from the original neighbours. This is why the start parity changes the result.
  for (std::int64_t i = i0; i < i1; ++i)
    if ((i & 1) != 0) y[static_cast<std::size_t>(i - i0)] -= (at(x, i - 1) + at(x, i + 1)) >> 1;
  std::vector<std::int64_t> z = y;
  for (std::int64_t i = i0; i < i1; ++i)
    if ((i & 1) == 0) z[static_cast<std::size_t>(i - i0)] += (at(y, i - 1) + at(y, i + 1) + 2) >> 2;
  return z;
}

// The irreversible 9-7 counterpart: four lifting steps, then odd positions are scaled by kJpxK and
// even positions by kJpxInverseK.
std::vector<double> Forward97(const std::vector<double>& x, std::int64_t i0) {
  const auto n = static_cast<std::int64_t>(x.size());
  const std::int64_t i1 = i0 + n;
  if (n == 1) return {(i0 & 1) != 0 ? 2 * x[0] : x[0]};
  std::vector<double> y = x;
  const auto step = [&](bool odd, double factor) {
    // Each step reads a snapshot taken before the step, so updates made within one step never feed
    // each other.
    const std::vector<double> v = y;
    for (std::int64_t i = i0; i < i1; ++i) {
      if (((i & 1) != 0) == odd) {
        y[static_cast<std::size_t>(i - i0)] +=
            factor * (v[static_cast<std::size_t>(Reflect(i - 1, i0, i1) - i0)] +
                      v[static_cast<std::size_t>(Reflect(i + 1, i0, i1) - i0)]);
      }
    }
  };
  step(true, kJpxAlpha);
  step(false, kJpxBeta);
  step(true, kJpxGamma);
  step(false, kJpxDelta);
  for (std::int64_t i = i0; i < i1; ++i)
    y[static_cast<std::size_t>(i - i0)] *= (i & 1) != 0 ? kJpxK : kJpxInverseK;
  return y;
}

TEST(JpxTransform, Reversible1DUndoesTheForwardTransformAtEveryLengthAndParity) {
  std::mt19937 random(53);
  for (const std::int64_t i0 : {0, 1, 2, 7}) {
    for (std::size_t n = 1; n <= 12; ++n) {
      std::vector<std::int64_t> x(n);
      for (auto& v : x) v = static_cast<std::int64_t>(random() % 512) - 256;
      const std::vector<std::int64_t> y = Forward53(x, i0);
      // The buffer index parity must match the sample's absolute parity, so an even start uses
      // offset 3 and an odd start offset 4. There are guard cells on both sides for the extension.
      const std::uint32_t offset = 3 + static_cast<std::uint32_t>(i0 & 1);
      std::vector<std::int32_t> buffer(n + 12, 0x5A5A5A5A);
      for (std::size_t j = 0; j < n; ++j) buffer[offset + j] = static_cast<std::int32_t>(y[j]);
      InverseTransform1D<1>(buffer.data(), offset, static_cast<std::uint32_t>(n));
      for (std::size_t j = 0; j < n; ++j)
        EXPECT_EQ(buffer[offset + j], x[j]) << "i0 " << i0 << " n " << n << " at " << j;
    }
  }
}

TEST(JpxTransform, SingleSamplesAreHalvedOnlyAtOddPositions) {
  std::vector<std::int32_t> odd(16, 0), even(16, 0);
  // Index 4 stands for an odd start and index 3 for an even one, as in the test above.
  odd[4] = -7;
  even[3] = -7;
  InverseTransform1D<1>(odd.data(), 4, 1);
  InverseTransform1D<1>(even.data(), 3, 1);
  EXPECT_EQ(odd[4], -4);  // an arithmetic shift
  EXPECT_EQ(even[3], -7);
  std::vector<double> wide(16, 0);
  wide[4] = -7 * 65536.0 - 1;
  InverseTransform1D<1>(wide.data(), 4, 1);
  // The floating-point path also halves by flooring, so the result for the odd negative value is
  // rounded down, not toward zero.
  EXPECT_EQ(wide[4], std::floor((-7 * 65536.0 - 1) / 2));
}

TEST(JpxTransform, Irreversible1DComesBackWithinTheTruncations) {
  std::mt19937 random(97);
  for (const std::int64_t i0 : {0, 1, 4, 9}) {
    for (std::size_t n = 1; n <= 12; ++n) {
      std::vector<double> x(n);
      // Samples carry 16 fractional bits. The tolerance of 16 below is therefore 16/65536 of a
      // sample, which allows for the truncation of every coefficient.
      for (auto& v : x) v = static_cast<double>(static_cast<int>(random() % 512) - 256) * 65536;
      const std::vector<double> y = Forward97(x, i0);
      const std::uint32_t offset = 3 + static_cast<std::uint32_t>(i0 & 1);
      std::vector<double> buffer(n + 12, 0);
      for (std::size_t j = 0; j < n; ++j) buffer[offset + j] = std::trunc(y[j]);
      InverseTransform1D<1>(buffer.data(), offset, static_cast<std::uint32_t>(n));
      for (std::size_t j = 0; j < n; ++j) {
        EXPECT_EQ(buffer[offset + j], std::trunc(buffer[offset + j]));
        EXPECT_NEAR(buffer[offset + j], x[j], 16.0) << "i0 " << i0 << " n " << n << " at " << j;
      }
    }
  }
}

// One level of a 2-D image: columns then rows forward, deinterleaved into
// the layout the decoder keeps (low columns left, low rows on top).
template <typename T, typename Forward>
std::vector<T> ForwardLevel(const std::vector<T>& image, std::uint32_t w, std::uint32_t h,
                            std::int64_t x0, std::int64_t y0, Forward forward) {
  // Transforms the columns first and then the rows, each using its own origin for the parity.
  std::vector<T> out = image;
  for (std::uint32_t x = 0; x < w; ++x) {
    std::vector<T> column(h);
    for (std::uint32_t y = 0; y < h; ++y) column[y] = out[y * w + x];
    column = forward(column, y0);
    for (std::uint32_t y = 0; y < h; ++y) out[y * w + x] = column[y];
  }
  for (std::uint32_t y = 0; y < h; ++y) {
    std::vector<T> row(out.begin() + y * w, out.begin() + (y + 1) * w);
    row = forward(row, x0);
    std::copy(row.begin(), row.end(), out.begin() + y * w);
  }
  // Deinterleave: samples at even reference positions first.
  std::vector<T> laid(out.size());
  std::vector<std::uint32_t> xs, ys;
  // Gathers the even positions and then the odd ones, per axis. For example, x0 1 with w 3 gives
  // positions 1, 2, 3, so xs is {1, 0, 2}.
  for (int parity : {0, 1}) {
    for (std::uint32_t x = 0; x < w; ++x)
      if (((x0 + x) & 1) == parity) xs.push_back(x);
    for (std::uint32_t y = 0; y < h; ++y)
      if (((y0 + y) & 1) == parity) ys.push_back(y);
  }
  for (std::uint32_t j = 0; j < h; ++j)
    for (std::uint32_t i = 0; i < w; ++i) laid[j * w + i] = out[ys[j] * w + xs[i]];
  return laid;
}

Jpeg2000LevelShape ShapeOf(std::uint32_t w, std::uint32_t h, std::int64_t x0, std::int64_t y0) {
  Jpeg2000LevelShape shape;
  // Counts the even absolute positions, which are the low-pass samples. For example, w 5 from x0 1
  // covers 1 to 5, giving nL 2 and nH 3.
  const auto evens = [](std::int64_t start, std::uint32_t n) {
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < n; ++i) count += ((start + i) & 1) == 0 ? 1 : 0;
    return count;
  };
  shape.nL = evens(x0, w);
  shape.nH = w - shape.nL;
  shape.mL = evens(y0, h);
  shape.mH = h - shape.mL;
  shape.xOdd = (x0 & 1) != 0;
  shape.yOdd = (y0 & 1) != 0;
  return shape;
}

TEST(JpxTransform, ALevelIsSynthesisedInPlaceForEveryOriginParity) {
  std::mt19937 random(2);
  // Widths past one strip of columns, and the smallest sizes.
  const std::uint32_t sizes[][2] = {{1, 1}, {1, 5}, {2, 3}, {5, 1}, {7, 6}, {37, 21}};
  for (const auto& size : sizes) {
    for (const std::int64_t x0 : {0, 1}) {
      // Using x0 from {0, 1} and y0 from {2, 3} covers both parities on each axis, with the
      // vertical origin also away from 0.
      for (const std::int64_t y0 : {2, 3}) {
        const std::uint32_t w = size[0], h = size[1];
        std::vector<std::int64_t> image(std::size_t{w} * h);
        for (auto& v : image) v = static_cast<std::int64_t>(random() % 256) - 128;
        const std::vector<std::int64_t> laid = ForwardLevel(image, w, h, x0, y0, Forward53);
        std::vector<std::int32_t> coefficients(laid.begin(), laid.end());
        std::vector<std::int32_t> work;
        // The scratch buffer is supplied by the caller, so the same call works for both sample
        // types.
        InverseTransformLevel(coefficients.data(), w, ShapeOf(w, h, x0, y0), work);
        EXPECT_EQ(std::vector<std::int64_t>(coefficients.begin(), coefficients.end()), image)
            << w << "x" << h << " at " << x0 << "," << y0;

        // The same image with 16 fractional bits goes through 9-7, where truncation allows an
        // error of 32/65536.
        std::vector<double> real(image.begin(), image.end());
        for (double& v : real) v *= 65536;
        std::vector<double> fixedPoint = ForwardLevel(real, w, h, x0, y0, Forward97);
        for (double& v : fixedPoint) v = std::trunc(v);
        std::vector<double> realWork;
        InverseTransformLevel(fixedPoint.data(), w, ShapeOf(w, h, x0, y0), realWork);
        for (std::size_t i = 0; i < image.size(); ++i)
          EXPECT_NEAR(fixedPoint[i], real[i], 32.0) << w << "x" << h << " at " << i;
      }
    }
  }
}

TEST(JpxTransform, ComponentTransforms) {
  // Here G = Y - ((Cb + Cr) >> 2) = 10 - 0 = 10, R = Cr + G = 6 and B = Cb + G = 14. The values
  // come back in the same three variables.
  std::int32_t y = 10, cb = 4, cr = -4;
  InverseRct(&y, &cb, &cr, 1);
  EXPECT_EQ(y, 6);    // R
  EXPECT_EQ(cb, 10);  // G
  EXPECT_EQ(cr, 14);  // B

  // Y 100, Cb 20, Cr -10 with 16 fractional bits.
  double c0 = 100 * 65536.0, c1 = 20 * 65536.0, c2 = -10 * 65536.0;
  InverseIct(&c0, &c1, &c2, 1);
  EXPECT_NEAR(c0 / 65536, 100 + 1.402 * -10, 1e-4);
  EXPECT_NEAR(c1 / 65536, 100 - 0.34413 * 20 - 0.71414 * -10, 1e-4);
  EXPECT_NEAR(c2 / 65536, 100 + 1.772 * 20, 1e-4);
  // The inverse ICT leaves integral values in 16-fractional-bit units.
  EXPECT_EQ(c0, std::trunc(c0));
}

TEST(JpxTransform, LevelShiftAndClipping) {
  // The 8-bit unsigned case adds 128 and clips to the range 0 to 255. For example, 172 becomes 300
  // and clips to 255, while -133 becomes -5 and clips to 0. The int32 extremes must clip without
  // wrapping around.
  std::vector<std::int32_t> unsignedSamples = {0, 172, -133, -128, 2147483647, -2147483647 - 1};
  LevelShift(unsignedSamples.data(), unsignedSamples.size(), 8, false);
  EXPECT_EQ(unsignedSamples, (std::vector<std::int32_t>{128, 255, 0, 0, 255, 0}));
  std::vector<std::int32_t> signedSamples = {0, 300, -300, 127, -128};
  // Signed samples are not shifted, only clipped to the range -128 to 127.
  LevelShift(signedSamples.data(), signedSamples.size(), 8, true);
  EXPECT_EQ(signedSamples, (std::vector<std::int32_t>{0, 127, -128, 127, -128}));
  // 25 bits, the deepest accepted.
  std::vector<std::int32_t> deep = {0, 1 << 24};
  LevelShift(deep.data(), deep.size(), 25, false);
  // At 25 bits, 1 << 24 becomes 1 << 25 and clips to (1 << 25) - 1.
  EXPECT_EQ(deep, (std::vector<std::int32_t>{1 << 24, (1 << 25) - 1}));
  // With 16 fractional bits: an arithmetic shift, then the same clipping.
  const std::vector<double> fixedPoint = {-1, -65536, 65535, 1e300, -1e300};
  std::vector<std::int32_t> out(fixedPoint.size());
  LevelShift(fixedPoint.data(), out.data(), out.size(), 8, false);
  // The right shift by 16 floors, so -1 and -65536 both give -1, which becomes 127. 65535 gives 0,
  // which becomes 128. The infinities clip to 255 and 0.
  EXPECT_EQ(out, (std::vector<std::int32_t>{127, 127, 128, 255, 0}));
}

// Truncation is toward zero. NaN of either sign gives 0, and values beyond the target type,
// including infinities, saturate at its limits.
TEST(JpxTransform, SaturatingTruncate) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(SaturatingTruncate<std::int64_t>(2.9), 2);
  EXPECT_EQ(SaturatingTruncate<std::int64_t>(-2.9), -2);
  EXPECT_EQ(SaturatingTruncate<std::int64_t>(kNan), 0);
  EXPECT_EQ(SaturatingTruncate<std::int64_t>(kInf), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(SaturatingTruncate<std::int64_t>(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(SaturatingTruncate<std::int32_t>(3e9), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(SaturatingTruncate<std::int32_t>(-3e9), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(SaturatingTruncate<std::int32_t>(-kNan), 0);
}

}  // namespace
}  // namespace tv
