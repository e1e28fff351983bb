// Numbers a file gives as doubles turned into integers without undefined
// behaviour: a hostile file may hold any number, NaN and infinities too.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tv {

// Truncation toward zero, clamped to the 32-bit range; NaN gives 0.
inline std::int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace tv
