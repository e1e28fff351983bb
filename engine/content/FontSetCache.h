// The font sets of the Font dictionaries one interpreter has met. Pages,
// forms, patterns and Type 3 glyphs name the same Font dictionary over and
// over, and every set reads its fonts' programs anew: the cache builds each
// set once and keeps it for the interpreter's life, so the fonts it lends
// stay valid as long. A dictionary reached through a reference is known by
// the reference; a direct one by its own object, which the cache holds so
// that no other dictionary can take its place.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "engine/fonts/PdfFont.h"
#include "engine/reader/PdfObject.h"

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

  // The set of the Font dictionary fontDict (a dictionary object), reached
  // through ref when that is set; built the first time.
  const FontResourceSet& Get(const CrossRefTable* xref, FontObjectRef ref,
                             const PdfObject& fontDict);

  std::size_t Size() const { return byReference_.size() + byDictionary_.size(); }

 private:
  struct DirectSet {
    PdfObject dict;
    std::unique_ptr<FontResourceSet> set;
  };

  std::map<std::pair<std::int32_t, std::int32_t>, std::unique_ptr<FontResourceSet>> byReference_;
  std::map<const PdfDict*, DirectSet> byDictionary_;
};

}  // namespace tv
