// The interpreter's colour value form: every component a 32-bit signed
// integer in 16.16 fixed point (65536 is 1.0), and the one conversion from a
// real number that every truncation of the colour code goes through.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace tv {

inline constexpr int kMaxColourComponents = 32;
inline constexpr std::int32_t kFixedOne = 65536;

// A colour of any space; a space with n components uses the first n.
using ColourValue = std::array<std::int32_t, kMaxColourComponents>;

struct RgbValue {
  std::int32_t r = 0;
  std::int32_t g = 0;
  std::int32_t b = 0;
  friend bool operator==(const RgbValue&, const RgbValue&) = default;
};

struct CmykValue {
  std::int32_t c = 0;
  std::int32_t m = 0;
  std::int32_t y = 0;
  std::int32_t k = 0;
  friend bool operator==(const CmykValue&, const CmykValue&) = default;
};

// Truncation toward zero that saturates: not-a-number gives 0, values beyond
// the 32-bit range give the nearer bound. In-range values truncate as a cast
// does; a cast of anything else would be undefined.
constexpr std::int32_t TruncateToInt32(double x) {
  if (x != x) return 0;
  if (x >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
  if (x <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

// A number as a component: x times 65536, truncated toward zero.
constexpr std::int32_t ToFixed(double x) { return TruncateToInt32(x * 65536.0); }

// A component as a number.
constexpr double FromFixed(std::int32_t component) { return component * (1.0 / 65536.0); }

// A component clamped into 0 .. 65536 (the outputs of the conversions).
constexpr std::int32_t ClipComponent(std::int64_t component) {
  return component < 0           ? 0
         : component > kFixedOne ? kFixedOne
                                 : static_cast<std::int32_t>(component);
}

}  // namespace tv
