// Metrics of the fourteen standard PDF fonts, known without any font file:
// name, built-in encoding, ascent, descent, bounding box and glyph widths, in
// thousandths of a text-space unit.
#pragma once

#include <cstdint>

#include "engine/tables/StandardFontWidthHash.h"

namespace tv {

inline constexpr std::int32_t kStandardFontCount = 14;
inline constexpr std::int32_t kStandardFontFallbackCount = 12;

struct StandardFontRecord {
  const char* name;
  const char* const* builtinEncoding;  // one of the built-in encoding tables
  std::int16_t ascent;
  std::int16_t descent;
  std::int16_t bbox[4];  // lower-left x, lower-left y, upper-right x, upper-right y
  const StandardFontWidthRow* widthRows;
  std::int32_t widthRowCount;
};

// The records in ascending byte order of their names.
extern const StandardFontRecord StandardFontTable[kStandardFontCount];

// Index into StandardFontTable of the twelve text fonts, chosen by style:
// base (0 fixed pitch, else 8 serif, else 4) + 2 for bold + 1 for italic.
extern const std::int32_t StandardFontFallbackTable[kStandardFontFallbackCount];

// Font-descriptor flags the style choice reads.
inline constexpr std::uint32_t kFontFlagFixedPitch = 0x1;
inline constexpr std::uint32_t kFontFlagSerif = 0x2;
inline constexpr std::uint32_t kFontFlagItalic = 0x40;
inline constexpr std::uint32_t kFontFlagForceBold = 0x40000;

// The StandardFontFallbackTable index for a font with these descriptor flags.
std::int32_t StandardFontFallbackIndex(std::uint32_t flags);

// Builds the fourteen width indexes if they are not built yet. They are built
// once per process (thread-safe) and never rebuilt, so lookups may run at any
// time from any thread.
void BuildStandardFontWidths();

// The width index of StandardFontTable[record]; builds the indexes first when
// needed. record must lie in 0..kStandardFontCount - 1.
const StandardFontWidthHash& StandardFontWidths(std::int32_t record);

}  // namespace tv
