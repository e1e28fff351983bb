// Affine matrices of six numbers [a b c d e f], mapping (x, y) to
// (a x + c y + e, b x + d y + f), with the products and inverse that the
// interpreter's coordinate systems need.
#pragma once

#include <array>

namespace tv {

using Matrix = std::array<double, 6>;

inline constexpr Matrix kIdentityMatrix = {1, 0, 0, 1, 0, 0};

// The matrix that applies first, then then.
constexpr Matrix MultiplyMatrices(const Matrix& first, const Matrix& then) {
  return {first[0] * then[0] + first[1] * then[2],
          first[0] * then[1] + first[1] * then[3],
          first[2] * then[0] + first[3] * then[2],
          first[2] * then[1] + first[3] * then[3],
          first[4] * then[0] + first[5] * then[2] + then[4],
          first[4] * then[1] + first[5] * then[3] + then[5]};
}

// The inverse; a singular matrix gives infinities or not-a-number entries
// (callers that care test the determinant).
constexpr Matrix InvertMatrix(const Matrix& m) {
  const double det = 1 / (m[0] * m[3] - m[1] * m[2]);
  return {m[3] * det,
          -m[1] * det,
          -m[2] * det,
          m[0] * det,
          (m[2] * m[5] - m[3] * m[4]) * det,
          (m[1] * m[4] - m[0] * m[5]) * det};
}

struct Point2 {
  double x = 0;
  double y = 0;
};

constexpr Point2 TransformPoint(const Matrix& m, double x, double y) {
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

}  // namespace tv
