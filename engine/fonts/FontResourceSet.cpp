/*
 * Builds the font objects of one Font resource dictionary and finds them by tag. PdfFont::Create
 * takes the name from the kBaseFont entry when it is a name. It classifies the dictionary with
 * DetermineType and builds a CompositeFont for composite types or a SimpleFont otherwise. The
 * FontResourceSet constructor walks the dictionary once and fills one slot per entry; an entry
 * that repeats an earlier reference gets a copy of that font under its own tag. FindByTag scans
 * the slots in entry order.
 */
#include "engine/fonts/FontResourceSet.h"

#include <map>
#include <utility>

#include "engine/fonts/CompositeFont.h"
#include "engine/fonts/FontDictStrings.h"
#include "engine/fonts/SimpleFont.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfObject.h"

namespace tv {

namespace {

constexpr std::string_view kBaseFont = FontTypeTexts[0];
constexpr std::string_view kNotADictionary = FontResourceTexts[0];

// Generations of the ids invented for direct font dictionaries: the Font
// dictionary's object number is added to the first, the second stands for
// a direct Font dictionary.
constexpr std::int64_t kDirectFontGenerationBase = 100000;
constexpr std::int32_t kDirectFontInDirectDict = 999999;

}  // namespace

std::unique_ptr<PdfFont> PdfFont::Create(const CrossRefTable* xref, std::string_view tag,
                                         FontObjectRef id, const PdfDict& fontDict) {
  std::optional<EngineString> name;
  if (const PdfObject baseFont = fontDict.Lookup(kBaseFont); baseFont.IsName()) {
    name = EngineString(baseFont.GetName());
  }
  FontObjectRef embeddedFileRef;
  // DetermineType also fills embeddedFileRef, which is handed on to the subclass along with the
  // type.
  const PdfFontType type = DetermineType(xref, fontDict, embeddedFileRef);
  if (IsCompositeFontType(type)) {
    return std::make_unique<CompositeFont>(xref, tag, id, std::move(name), type, embeddedFileRef,
                                           fontDict);
  }
  return std::make_unique<SimpleFont>(xref, tag, id, std::move(name), type, embeddedFileRef,
                                      fontDict);
}

FontResourceSet::FontResourceSet(const CrossRefTable* xref,
                                 std::optional<FontObjectRef> fontDictRef,
                                 const PdfDict& fontDict) {
  // Sized up front so that slot i always belongs to entry i; entries that are skipped leave their
  // slot null.
  fonts_.resize(static_cast<std::size_t>(fontDict.Count()));
  // Entries that name a font dictionary already built here share its work:
  // each may carry a program read in full.
  std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> slotOfReference;
  for (std::int32_t i = 0; i < fontDict.Count(); ++i) {
    const auto slot = static_cast<std::size_t>(i);
    const PdfObject raw = fontDict.GetValueRaw(i);
    // The resolved value decides whether there is a font dictionary, while raw still tells whether
    // the entry was a reference.
    const PdfObject value = raw.Resolve(xref, 0);
    if (!value.IsDict()) {
      ReportEngineError(kErrSyntaxError, -1, kNotADictionary);
      continue;
    }
    const std::string_view tag = fontDict.GetKey(i);
    FontObjectRef id;
    if (raw.IsRef()) {
      id = {raw.GetRefNum(), raw.GetRefGen()};
      // try_emplace keeps the first slot seen for a (number, generation) pair; on a repeat, added
      // is false and built->second is that earlier slot.
      const auto [built, added] = slotOfReference.try_emplace({id.number, id.generation}, slot);
      if (!added) {
        // When the earlier font was dropped, its slot is null and this one stays null too: the
        // dictionary is not read a second time.
        if (const PdfFont* font = fonts_[built->second].get())
          fonts_[slot] = font->CopyWithTag(tag);
        continue;
      }
    } else {
      // A direct font dictionary gets its entry index as number. Its generation is 100000 plus the
      // Font dictionary's object number, so object 12 gives 100012, or 999999 when the Font
      // dictionary is itself direct.
      id = {i, fontDictRef
                   ? static_cast<std::int32_t>(kDirectFontGenerationBase + fontDictRef->number)
                   : kDirectFontInDirectDict};
    }
    std::unique_ptr<PdfFont> font = PdfFont::Create(xref, tag, id, *value.GetDict());
    // A font whose Ok() is false is destroyed here and leaves a null slot; its reference stays in
    // slotOfReference, so any repeats of it stay null as well.
    if (font->Ok()) fonts_[slot] = std::move(font);
  }
}

FontResourceSet::~FontResourceSet() = default;

const PdfFont* FontResourceSet::FindByTag(std::string_view tag) const {
  for (const std::unique_ptr<PdfFont>& font : fonts_) {
    // Null slots are skipped, and the first matching tag wins when several entries share one.
    if (font && font->Tag().View() == tag) return font.get();
  }
  return nullptr;
}

}  // namespace tv
