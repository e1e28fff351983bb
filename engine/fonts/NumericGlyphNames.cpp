/*
 * Turns glyph names that spell numbers into code values. ReadDigits is the one saturating reader
 * behind ReadHexDigits and ReadDecimalDigits. A caller can use IsHexLikeGlyphName to decide
 * whether a font names glyphs in hexadecimal. NumericGlyphNameValue then tries its rules in a
 * fixed order and returns the value of the first rule that matches.
 */
#include "engine/fonts/NumericGlyphNames.h"

#include <limits>

namespace tv {

namespace {

constexpr std::string_view kUniPrefix = "uni";

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsHexDigit(char c) { return IsDecimalDigit(c) || IsHexLetter(c); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::uint32_t HexDigitValue(char c) {
  if (IsDecimalDigit(c)) return static_cast<std::uint32_t>(c - '0');
  // Only reached after IsHexDigit, so c is a letter a-f or A-F; OR-ing 0x20 lowercases it. For 'C'
  // (0x43) this gives 'c' (0x63), and 'c' - 'a' + 10 = 12.
  return static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
}

// Reads digits of the base while the predicate holds; saturates.
template <typename IsDigit, typename ValueOf>
std::uint32_t ReadDigits(std::string_view text, std::uint64_t base, IsDigit isDigit,
                         ValueOf valueOf) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!isDigit(c)) break;
    value = value * base + valueOf(c);
    // The 64-bit accumulator cannot overflow before the clamp, since (2^32-1)*16+15 is far below
    // 2^64. Nine hexadecimal F digits therefore read as 0xFFFFFFFF.
    if (value > kMax) value = kMax;  // stays saturated: kMax * base + d > kMax
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t ReadHexDigits(std::string_view text) {
  return ReadDigits(text, 16, IsHexDigit, HexDigitValue);
}

std::uint32_t ReadDecimalDigits(std::string_view text) {
  return ReadDigits(text, 10, IsDecimalDigit,
                    [](char c) { return static_cast<std::uint32_t>(c - '0'); });
}

bool IsHexLikeGlyphName(std::string_view name) {
  // At least one of the two digits must be a-f or A-F, so "g1b" qualifies but "g12" does not.
  if (name.size() == 3) {
    return IsLetter(name[0]) && IsHexDigit(name[1]) && IsHexDigit(name[2]) &&
           (IsHexLetter(name[1]) || IsHexLetter(name[2]));
  }
  if (name.size() == 2) {
    return IsHexDigit(name[0]) && IsHexDigit(name[1]) &&
           (IsHexLetter(name[0]) || IsHexLetter(name[1]));
  }
  return false;
}

std::optional<std::uint32_t> NumericGlyphNameValue(std::string_view name, bool hexNamesInUse) {
  const std::size_t n = name.size();
  // digitsAt reads at and at+1 unchecked; every use below first tests n so that both positions
  // exist.
  const auto digitsAt = [name](std::size_t at, bool (*isDigit)(char)) {
    return isDigit(name[at]) && isDigit(name[at + 1]);
  };
  if (hexNamesInUse) {
    if (n == 3 && IsLetter(name[0]) && digitsAt(1, IsHexDigit)) {
      // "g3A" reads "3A" as hexadecimal, giving 58.
      return ReadHexDigits(name.substr(1));
    }
    if (n == 2 && digitsAt(0, IsHexDigit)) return ReadHexDigits(name);
  } else if (n >= 2 && n <= 4 && digitsAt(0, IsDecimalDigit)) {
    return ReadDecimalDigits(name);
  }
  // "g41" reads from its second character and gives 41.
  if (n >= 3 && n <= 5 && digitsAt(1, IsDecimalDigit)) return ReadDecimalDigits(name.substr(1));
  // "gl65" reads from its third character and gives 65.
  if (n >= 4 && n <= 6 && digitsAt(2, IsDecimalDigit)) return ReadDecimalDigits(name.substr(2));
  // "uni20AC" reads "20AC" as 0x20AC. Longer names keep reading hexadecimal digits past the four
  // checked here, saturating beyond eight.
  if (n >= 7 && name.starts_with(kUniPrefix) && IsHexDigit(name[3]) && IsHexDigit(name[4]) &&
      IsHexDigit(name[5]) && IsHexDigit(name[6])) {
    return ReadHexDigits(name.substr(kUniPrefix.size()));
  }
  return std::nullopt;
}

}  // namespace tv
