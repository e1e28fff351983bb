// The TrueType program embedded for an installed CJK font: a font of twelve
// tables holding only the glyphs of the characters a document shows, the
// glyph of character row i at glyph index i, so that a CIDFontType2 with the
// identity CID-to-glyph map draws CID i with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/writer/fonts/HostFontData.h"

namespace tv {

// The subset's glyph count is a 16-bit field: rows and the components they
// bring may number this many at most.
inline constexpr std::size_t kSubsetMaxGlyphs = 65535;
// Components of composite glyphs are followed this many levels deep; a
// deeper one is drawn as glyph 0.
inline constexpr int kSubsetMaxComponentDepth = 16;
// Glyph outlines a subset copies at most. A font whose characters share one
// huge glyph would otherwise copy it once per character.
inline constexpr std::size_t kSubsetMaxGlyphBytes = std::size_t{64} << 20;

// The glyph of each character row: row 0 is always glyph 0 (.notdef), the
// others the glyph of their character in the font's Unicode map (0 when the
// font has none for it).
std::vector<std::uint16_t> SubsetRowGlyphs(const HostFontData& data,
                                           std::span<const std::uint16_t> characters);

// A glyph's advance in thousandths of the em, rounded: what /W gives for it.
std::int32_t SubsetGlyphWidth(const HostFontData& data, std::uint16_t glyph);

struct TrueTypeSubset {
  // The program; nothing when the face could not be read again or a limit
  // was crossed (`error` says which).
  std::optional<std::vector<std::uint8_t>> program;
  int error = 0;
  // The font's glyph at every index of the subset: first one per row, then
  // the components that composite glyphs brought along.
  std::vector<std::uint16_t> glyphs;
};

// Opens the face again and builds the program for the character rows (each
// row a 16-bit Unicode value; row 0 stands for .notdef whatever it holds,
// and is there when no row is).
// Whole glyphs are copied; composite glyphs bring their components,
// appended after the rows and renumbered.
TrueTypeSubset BuildTrueTypeSubset(const HostFontData& data,
                                   std::span<const std::uint16_t> characters);

}  // namespace tv
