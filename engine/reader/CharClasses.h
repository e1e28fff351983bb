// The byte classes of PDF syntax: white space, delimiters and the regular
// bytes between them, and hexadecimal digits. One table for everything that
// reads PDF text: the object lexer, the stream decoders, the CMap readers
// and the writer's raw scanner. Arguments are bytes (0..255); anything else,
// such as -1 at the end of data, is in no class.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace tv {

namespace char_classes_detail {

enum CharClass : std::uint8_t { kRegular = 0, kWhite = 1, kDelimiter = 2 };

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (const int c : {0, 9, 10, 12, 13, 32}) classes[static_cast<std::size_t>(c)] = kWhite;
  for (const char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) {
    classes[static_cast<std::uint8_t>(c)] = kDelimiter;
  }
  return classes;
}

inline constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

constexpr bool HasClass(int byte, CharClass wanted) {
  return byte >= 0 && byte <= 255 && kClasses[static_cast<std::size_t>(byte)] == wanted;
}

}  // namespace char_classes_detail

// NUL, tab, line feed, form feed, carriage return and space.
constexpr bool IsPdfWhiteSpace(int byte) {
  return char_classes_detail::HasClass(byte, char_classes_detail::kWhite);
}

// ( ) < > [ ] { } / %
constexpr bool IsPdfDelimiter(int byte) {
  return char_classes_detail::HasClass(byte, char_classes_detail::kDelimiter);
}

// A byte that continues a name, number or keyword: neither white space nor
// a delimiter.
constexpr bool IsPdfRegular(int byte) {
  return char_classes_detail::HasClass(byte, char_classes_detail::kRegular);
}

// The value of a hexadecimal digit (either case), or -1.
constexpr int HexDigitValue(int byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

constexpr bool IsAsciiDigit(int byte) { return byte >= '0' && byte <= '9'; }

// ASCII case only: PDF keywords and names compare without regard to the
// case of their letters, whatever the locale.
constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

}  // namespace tv
