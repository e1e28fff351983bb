// The fixed texts of the Type 1C unit. The DICT reader spells real numbers
// with the nibble characters; the other texts are the pieces of a conversion
// of CFF programs into PostScript font programs (an 8-bit font as a Type 1
// font, a CID-keyed font as a CIDFontType 0 font with hexadecimal start data
// or as a Type 0 font over Type 1 descendants of 256 glyphs), which this
// engine does not contain; they are kept, unread, as the unit's text set.
// Placeholders follow the engine's {index:conversion} convention.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tv {

// Nibble n of a CFF real number: digits, ".", "e", "e-" (with the '-' that
// follows it), a blank for the reserved nibble 13, "-".
inline constexpr char CffNibbleCharacters[] = "0123456789.ee -";
inline constexpr char CffHexDigits[] = "0123456789ABCDEF";

inline constexpr std::int32_t kCffFontFileStringCount = 259;

// In storage order: the hexadecimal digits (1), the Type 1 conversion (90),
// the CID font conversion (78), the Type 0 conversion (70 texts of one
// descendant font, 15 of the parent), the charstring definition (4), the
// nibble characters (1).
extern const std::array<std::string_view, kCffFontFileStringCount> CffFontFileStrings;

}  // namespace tv
