// The fonts of one Font resource dictionary. A page-content interpreter
// builds one for the Font entry of every resource dictionary it enters and
// asks it for fonts by the tag a text operator names (such as F1). Every
// entry becomes one font; entries that are no font dictionary and fonts
// that cannot be used leave an empty slot. The set owns its fonts, which
// keep shared parts of the document's objects (a Type 3 font's CharProcs
// and Resources): a set must not outlive its document.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/fonts/PdfFont.h"

namespace tv {

class CrossRefTable;
class PdfDict;

class FontResourceSet {
 public:
  // Builds every font of the Font dictionary at once; fontDictRef is the
  // reference the dictionary was reached through, none when it is direct.
  // The dictionary is only read; the set keeps no reference to it.
  FontResourceSet(const CrossRefTable* xref, std::optional<FontObjectRef> fontDictRef,
                  const PdfDict& fontDict);
  ~FontResourceSet();
  FontResourceSet(const FontResourceSet&) = delete;
  FontResourceSet& operator=(const FontResourceSet&) = delete;

  // The first font, in entry order, whose tag equals the text byte for byte;
  // null when there is none. The font stays owned by the set.
  const PdfFont* FindByTag(std::string_view tag) const;

  // One slot per entry of the Font dictionary, in its order; null where no
  // usable font was made.
  std::int32_t FontCount() const { return static_cast<std::int32_t>(fonts_.size()); }
  const PdfFont* FontAt(std::int32_t slot) const {
    return fonts_[static_cast<std::size_t>(slot)].get();
  }

 private:
  std::vector<std::unique_ptr<PdfFont>> fonts_;
};

}  // namespace tv
