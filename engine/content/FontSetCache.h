// The font sets of the Font dictionaries one interpreter has met, by the
// reference they were reached through. Pages, forms, patterns and Type 3
// glyphs name the same Font dictionary over and over, and every set reads
// its fonts' programs anew: the cache builds each set once and keeps it for
// the interpreter's life, so the fonts it lends stay valid as long.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "engine/fonts/PdfFont.h"

namespace tv {

class CrossRefTable;
class FontResourceSet;
class PdfDict;

class FontSetCache {
 public:
  FontSetCache();
  ~FontSetCache();
  FontSetCache(const FontSetCache&) = delete;
  FontSetCache& operator=(const FontSetCache&) = delete;

  // The set of the Font dictionary reached through ref, built from fontDict
  // the first time.
  const FontResourceSet& Get(const CrossRefTable* xref, FontObjectRef ref, const PdfDict& fontDict);

  std::size_t Size() const { return sets_.size(); }

 private:
  std::map<std::pair<std::int32_t, std::int32_t>, std::unique_ptr<FontResourceSet>> sets_;
};

}  // namespace tv
