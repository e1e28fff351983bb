#include "engine/content/FontSetCache.h"

#include <optional>

#include "engine/fonts/FontResourceSet.h"

namespace tv {

FontSetCache::FontSetCache() = default;
FontSetCache::~FontSetCache() = default;

const FontResourceSet& FontSetCache::Get(const CrossRefTable* xref, FontObjectRef ref,
                                         const PdfDict& fontDict) {
  std::unique_ptr<FontResourceSet>& set = sets_[{ref.number, ref.generation}];
  if (set == nullptr) {
    set = std::make_unique<FontResourceSet>(xref, std::optional<FontObjectRef>(ref), fontDict);
  }
  return *set;
}

}  // namespace tv
