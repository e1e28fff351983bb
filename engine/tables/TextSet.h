// Helpers for the fixed text sets of modules the system does not contain
// (a PostScript output module, a TrueType converter, an annotation module and
// a few smaller ones). The sets are compile-time constants that no code
// reads; these helpers only check and assemble them at compile time.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace tv {

template <std::size_t N>
using TextSet = std::array<std::string_view, N>;

// True when every text of the set has at least one character. A set written
// with fewer initializers than its size would leave empty views at its end.
template <std::size_t N>
constexpr bool AllTextsPresent(const TextSet<N>& texts) {
  return std::none_of(texts.begin(), texts.end(),
                      [](std::string_view text) { return text.empty(); });
}

// The texts of several sets one after another, in the order given.
template <std::size_t... Ns>
constexpr TextSet<(Ns + ...)> JoinTextSets(const TextSet<Ns>&... parts) {
  TextSet<(Ns + ...)> joined{};
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), joined.begin() + at), at += Ns), ...);
  return joined;
}

}  // namespace tv
