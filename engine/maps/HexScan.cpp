/*
 * Reads numbers from string views without a locale or a terminating NUL. ScanHexPrefix and
 * ScanDecimalPrefix stop at the first non-digit, while ParseHexValue requires every character to
 * be a digit. All three add up in 32-bit unsigned arithmetic, so overflowing input keeps its low
 * bits.
 */
#include "engine/maps/HexScan.h"

namespace tv {

bool ScanHexPrefix(std::string_view text, std::uint32_t& value) {
  value = 0;
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  // "0x" counts as a prefix only when a digit follows; else the 0 is the number.
  if (pos + 2 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
      HexDigitValue(text[pos + 2]) >= 0) {
    // "0x1F" skips the prefix. For "0x" the scan reads the 0, stops at x, and gives 0 with true.
    pos += 2;
  }
  const std::size_t first = pos;
  for (; pos < text.size() && HexDigitValue(text[pos]) >= 0; ++pos) {
    value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(text[pos]));
  }
  if (pos == first) {
    value = 0;
    return false;
  }
  // "-1" gives 0xFFFFFFFF.
  if (negative) value = 0u - value;
  return true;
}

bool ParseHexValue(std::string_view text, std::uint32_t& value) {
  value = 0;
  for (const char c : text) {
    const int digit = HexDigitValue(c);
    // "12g" gives false with value 0x12.
    if (digit < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return true;
}

std::int32_t ScanDecimalPrefix(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  std::uint32_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
  }
  if (negative) value = 0u - value;
  // For example, "4294967295" converts to -1.
  return static_cast<std::int32_t>(value);
}

}  // namespace tv
