// PostScript glyph names with their Unicode values: the Adobe Glyph List 2.0
// entries of single characters, plus the printable ASCII punctuation and
// digits as their own names. Ends with a row whose name is null.
#pragma once

#include <cstdint>

namespace tv {

struct GlyphNameRow {
  std::uint32_t unicode;
  const char* name;  // null in the end row
};

inline constexpr std::int32_t kGlyphNameTableRows = 4242;

extern const GlyphNameRow GlyphNameTable[kGlyphNameTableRows + 1];

}  // namespace tv
