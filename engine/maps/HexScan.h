// Locale-free hexadecimal reading for the map readers.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/reader/CharClasses.h"

namespace tv {

// Reads a number the way the "%x" input conversion does: an optional sign,
// an optional "0x" prefix, then hexadecimal digits up to the first other
// character, kept to their low 32 bits (a minus sign negates modulo 2^32).
// False, with value 0, when no digit comes.
bool ScanHexPrefix(std::string_view text, std::uint32_t& value);

// True, with the value, when every character is a hexadecimal digit (an
// empty text gives 0); a number of more than eight digits keeps its last
// eight. False, with the digits before the first bad character, otherwise.
[[nodiscard]] bool ParseHexValue(std::string_view text, std::uint32_t& value);

// A decimal number from the start of the text: optional sign, then digits up
// to the first other character; 0 without digits. Wraps modulo 2^32.
std::int32_t ScanDecimalPrefix(std::string_view text);

}  // namespace tv
