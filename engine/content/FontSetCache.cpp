/*
 * Looks up or builds the font set of a Font dictionary, keyed by object number and generation or
 * by the dictionary's address.
 */
#include "engine/content/FontSetCache.h"

#include <optional>

#include "engine/fonts/FontResourceSet.h"

namespace tv {

FontSetCache::FontSetCache() = default;
FontSetCache::~FontSetCache() = default;

const FontResourceSet& FontSetCache::Get(const CrossRefTable* xref, FontObjectRef ref,
                                         const PdfObject& fontDict) {
  if (ref.IsSet()) {
    // operator[] inserts an empty entry on first use, and the null check then fills it.
    std::unique_ptr<FontResourceSet>& set = byReference_[{ref.number, ref.generation}];
    if (set == nullptr) {
      set = std::make_unique<FontResourceSet>(xref, std::optional<FontObjectRef>(ref),
                                              *fontDict.GetDict());
    }
    return *set;
  }
  // The same dictionary met both directly and by reference gets two separate sets.
  DirectSet& direct = byDictionary_[fontDict.GetDict()];
  if (direct.set == nullptr) {
    direct.dict = fontDict;
    direct.set = std::make_unique<FontResourceSet>(xref, std::nullopt, *fontDict.GetDict());
  }
  return *direct.set;
}

}  // namespace tv
