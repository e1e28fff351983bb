// Fixed texts of a PostScript output module that the system does not
// contain: its procedure-set prolog for six output variants, a CMap prolog,
// its table of the 14 standard fonts, and the texts from which it would write
// documents, pages, fonts, images, shadings, OPI comments and functions. No
// code reads them.
#pragma once

#include <array>
#include <cstddef>

#include "engine/tables/TextSet.h"

namespace tv {

// Names of three header files of an absent raster-output module.
inline constexpr std::size_t kPostScriptHeaderFileNameCount = 3;
extern const TextSet<kPostScriptHeaderFileNameCount> PostScriptHeaderFileNames;

// The prolog lines in output order, ended by a null pointer. Each is one
// output line without its line end: printable ASCII, no tab, never empty, at
// most kPostScriptPrologLineLimit characters.
//
// A line whose first character is '~' is a marker: one or more of the level
// digits 1, 2, 3, then one or more of the mode letters s (separable: CMYK and
// named custom colours) and n (ordinary). The lines after a marker, up to the
// next one, belong to every variant whose level and mode it names; the lines
// before the first marker belong to all six variants. Markers are never
// output. The first line creates and opens the dictionary vrex of 75 entries;
// the last, "end", closes it.
inline constexpr std::size_t kPostScriptPrologLineCount = 689;
inline constexpr std::size_t kPostScriptPrologLineLimit = 72;
inline constexpr int kPostScriptPrologDictSize = 75;
extern const std::array<const char*, kPostScriptPrologLineCount + 1> PostScriptPrologTable;

// Defines the CMaps Identity-H and Identity-V; ended by a null pointer. Its
// last two lines are the first two texts of PostScriptDocumentStrings.
inline constexpr std::size_t kPostScriptCMapPrologLineCount = 41;
extern const std::array<const char*, kPostScriptCMapPrologLineCount + 1> PostScriptCMapPrologTable;

struct PostScriptBaseFont {
  const char* name;  // one of the font names of PostScriptDocumentStrings
  double value;      // nothing reads it
};
inline constexpr std::size_t kPostScriptBaseFontCount = 14;
extern const std::array<PostScriptBaseFont, kPostScriptBaseFontCount> PostScriptBaseFontTable;

// The sixteen hexadecimal digits in lower case.
extern const char PostScriptHexDigits[17];

// Document structure, setup, fonts, pages, graphics state, colour and text.
inline constexpr std::size_t kPostScriptDocumentStringCount = 372;
extern const TextSet<kPostScriptDocumentStringCount> PostScriptDocumentStrings;

// Shadings, clipping, images and masks, colour spaces, OPI comments, glyph
// widths and form calls, functions, and string and name escapes.
inline constexpr std::size_t kPostScriptShadingImageStringCount = 391;
extern const TextSet<kPostScriptShadingImageStringCount> PostScriptShadingImageStrings;

}  // namespace tv
