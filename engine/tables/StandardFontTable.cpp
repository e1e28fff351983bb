/*
 * Maps font-descriptor style flags to one of twelve text-font records, and builds one glyph-width
 * hash per standard font record. StandardFontFallbackIndex yields a style index, and
 * StandardFontFallbackTable turns it into a StandardFontTable record. StandardFontWidths returns
 * the hash for a record; whichever entry point runs first builds all fourteen hashes.
 */
#include "engine/tables/StandardFontTable.h"

#include <array>
#include <memory>

namespace tv {

namespace {

// Positions in the name-sorted StandardFontTable; 8 and 13 get no name because only the twelve
// text fonts enter the fallback table.
enum StandardFontRecordIndex : std::int32_t {
  kCourier = 0,
  kCourierBold = 1,
  kCourierBoldOblique = 2,
  kCourierOblique = 3,
  kHelvetica = 4,
  kHelveticaBold = 5,
  kHelveticaBoldOblique = 6,
  kHelveticaOblique = 7,
  kTimesBold = 9,
  kTimesBoldItalic = 10,
  kTimesItalic = 11,
  kTimesRoman = 12,
};

using WidthIndexes = std::array<std::unique_ptr<const StandardFontWidthHash>, kStandardFontCount>;

// Built on first use; a function-local static is initialised exactly once
// even when several threads ask at the same time.
const WidthIndexes& Indexes() {
  static const WidthIndexes indexes = [] {
    WidthIndexes built;
    for (std::int32_t record = 0; record < kStandardFontCount; ++record) {
      const StandardFontRecord& font = StandardFontTable[record];
      built[static_cast<std::size_t>(record)] =
          std::make_unique<const StandardFontWidthHash>(font.widthRows, font.widthRowCount);
    }
    return built;
  }();
  return indexes;
}

}  // namespace

const std::int32_t StandardFontFallbackTable[kStandardFontFallbackCount] = {
    kCourier,    kCourierOblique,   kCourierBold,   kCourierBoldOblique,
    kHelvetica,  kHelveticaOblique, kHelveticaBold, kHelveticaBoldOblique,
    kTimesRoman, kTimesItalic,      kTimesBold,     kTimesBoldItalic,
};

std::int32_t StandardFontFallbackIndex(std::uint32_t flags) {
  // Fixed pitch wins over serif: flags 0x42 (serif, italic) give 8 + 1 = 9, whose entry is
  // kTimesItalic, record 11; results always lie in 0..11.
  std::int32_t index = (flags & kFontFlagFixedPitch) ? 0 : (flags & kFontFlagSerif) ? 8 : 4;
  if (flags & kFontFlagForceBold) index += 2;
  if (flags & kFontFlagItalic) index += 1;
  return index;
}

void BuildStandardFontWidths() { Indexes(); }

const StandardFontWidthHash& StandardFontWidths(std::int32_t record) {
  // No bounds check here, so the caller keeps record in range.
  return *Indexes()[static_cast<std::size_t>(record)];
}

}  // namespace tv
