// Number conversions shared by the font-program parsers: locale-free decimal
// text to double, and doubles to integers without undefined behaviour
// (engine/reader/NumberCasts.h).
#pragma once

#include <string_view>

#include "engine/reader/NumberCasts.h"  // TruncateToInt32, which the parsers use too

namespace tv {

// The longest leading part of the text that forms a decimal floating-point
// number ("1.5", "-.25", "1e-3"; a leading '+' is allowed), 0 when it
// begins with none. Never depends on the process locale. A magnitude too
// large for a double gives an infinity of its sign, one too small gives 0.
double ParseDecimalPrefix(std::string_view text);

}  // namespace tv
