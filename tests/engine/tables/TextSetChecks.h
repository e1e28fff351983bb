// Checks shared by the tests of the fixed text sets.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tv {

// What is wrong with the braces of a text, or "" when nothing is. A text that
// holds a placeholder {index:conversion} doubles every literal brace; a text
// without one holds single braces only. A conversion is an optional zero
// flag and width, an optional point and precision, and one known letter.
inline std::string BraceProblem(std::string_view text) {
  constexpr std::string_view kLetters = "dxocstfgw";
  int placeholders = 0;
  int doubled = 0;
  int single = 0;
  const auto digitAt = [&](std::size_t at) {
    return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '{' && c != '}') continue;
    if (i + 1 < text.size() && text[i + 1] == c) {
      ++doubled;
      ++i;
      continue;
    }
    if (c == '}' || !digitAt(i + 1)) {
      ++single;
      continue;
    }
    // "{" and a digit: must be a whole placeholder.
    std::size_t at = i + 1;
    while (digitAt(at)) ++at;
    if (at >= text.size() || text[at] != ':') {
      ++single;
      continue;
    }
    ++at;
    while (digitAt(at)) ++at;  // zero flag and width
    if (at < text.size() && text[at] == '.') {
      ++at;
      if (!digitAt(at)) return "precision without digits";
      while (digitAt(at)) ++at;
    }
    if (at >= text.size() || kLetters.find(text[at]) == std::string_view::npos) {
      return "unknown conversion";
    }
    ++at;
    if (at >= text.size() || text[at] != '}') return "unclosed placeholder";
    ++placeholders;
    i = at;
  }
  if (placeholders > 0 && single > 0) return "single brace in a text with a placeholder";
  if (placeholders == 0 && doubled > 0) return "doubled brace in a text without a placeholder";
  return "";
}

inline std::ptrdiff_t CountOf(std::span<const std::string_view> texts, std::string_view text) {
  return std::count(texts.begin(), texts.end(), text);
}

}  // namespace tv
