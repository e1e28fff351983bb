// Data of a TrueType font converter that the system does not contain: the
// texts it writes for Type 42, CIDFontType 2 and composite Type 0 fonts, the
// TrueType tables it handles, the Macintosh glyph names, and four table
// templates. No code reads any of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/tables/TextSet.h"

namespace tv {

inline constexpr std::size_t kTrueTypeConverterStringCount = 418;
inline constexpr std::size_t kType42TableCount = 11;
inline constexpr std::size_t kMacGlyphCount = 258;
// Where the glyph names stand in the text set: right after the table tags.
inline constexpr std::size_t kMacGlyphFirstText = kType42TableCount;

// Some texts hold zero bytes of their own; every view spans its whole text.
extern const TextSet<kTrueTypeConverterStringCount> TrueTypeConverterStrings;

struct Type42TableEntry {
  const char* tag;    // one of the first eleven texts of the set
  std::int32_t flag;  // 0 for the two vertical-metrics tables, 1 otherwise
};
extern const std::array<Type42TableEntry, kType42TableCount> Type42TableList;

// Entry i names Macintosh glyph index i; it points into the text set.
extern const std::array<const char*, kMacGlyphCount> MacGlyphOrderNames;

// Complete bodies of minimal TrueType tables, big-endian.
extern const std::array<std::uint8_t, 44> CmapTableTemplate;
extern const std::array<std::uint8_t, 6> NameTableTemplate;
extern const std::array<std::uint8_t, 32> PostTableTemplate;
extern const std::array<std::uint8_t, 86> Os2TableTemplate;

}  // namespace tv
