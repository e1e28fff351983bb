// Glyph-name hashing shared by the engine's name tables, and the width index
// of one standard font.
#pragma once

#include <cstdint>
#include <vector>

namespace tv {

// h = 17 * h + byte over the name's bytes (unsigned, wrapping at 2^32), then
// one remainder by the table size (which must be at least 1).
std::uint32_t HashGlyphName(const char* name, std::uint32_t size);

// One glyph of a standard font: its name and advance width in 1/1000 em.
struct StandardFontWidthRow {
  const char* name;
  std::uint16_t width;
};

// A chained index over a constant array of width rows, one bucket per row.
// The chains live in the index, not in the rows, so the rows stay constant
// and any number of indexes can share them.
class StandardFontWidthHash {
 public:
  StandardFontWidthHash(const StandardFontWidthRow* rows, std::int32_t count);

  // Writes the width of the named glyph and returns true; leaves width as it
  // was and returns false when the font has no such glyph.
  bool Lookup(const char* name, std::uint16_t& width) const;
  std::int32_t Size() const { return static_cast<std::int32_t>(heads_.size()); }

 private:
  static constexpr std::int32_t kEndOfChain = -1;

  const StandardFontWidthRow* rows_;
  std::vector<std::int32_t> heads_;  // first row of each bucket's chain
  std::vector<std::int32_t> next_;   // next row of the same chain, per row
};

}  // namespace tv
