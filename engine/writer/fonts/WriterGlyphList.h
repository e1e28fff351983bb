// The writer's own list of glyph names and their Unicode values (the Adobe
// Glyph List 1.2), in two sorted arrays: by value, to name the glyphs of an
// encoding file written as Unicode values, and by name, to give an encoding
// of glyph names its Unicode values. Older and smaller than the reader's
// glyph-name table, and independent of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tv {

struct WriterGlyphRow {
  std::uint16_t unicode;
  const char* name;
};

// Every row of the list, in ascending order of value; no value twice. A few
// names stand twice, with two values.
inline constexpr std::size_t kWriterGlyphValueRows = 1051;
// One row per name, in byte order of the names; no name and no value twice.
inline constexpr std::size_t kWriterGlyphNameRows = 1039;

extern const WriterGlyphRow WriterGlyphsByValue[kWriterGlyphValueRows];
extern const WriterGlyphRow WriterGlyphsByName[kWriterGlyphNameRows];

// The glyph name of a value, or null when the list has none (every value
// above 0xFFFF included).
const char* UnicodeToGlyphName(std::uint32_t value);
// The value of a glyph name, compared byte by byte; 0 for a name the list
// does not have, or for no name.
std::uint16_t GlyphNameToUnicode(const char* name);

}  // namespace tv
