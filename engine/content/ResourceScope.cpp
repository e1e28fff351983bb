/*
 * Finds named resources for a content stream through a chain of nested scopes, each of which owns
 * its parent. For each of the six kinds, the constructor notes the closest scope, this one or an
 * ancestor, that has a dictionary of that kind. Find then jumps only between such scopes. Fonts
 * are found by walking every scope, either through a shared FontSetCache or through a set that
 * each scope builds on its first lookup. Every lookup except the colour space lookup reports an
 * unknown name.
 */
#include "engine/content/ResourceScope.h"

#include <array>
#include <optional>

#include "engine/content/FillPattern.h"
#include "engine/content/FontSetCache.h"
#include "engine/content/ShadingDef.h"
#include "engine/fonts/FontResourceSet.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfDict.h"

namespace tv {
namespace {

// Keys of the resource dictionary, in the order of the kinds.
constexpr std::array<std::string_view, 6> kResourceKeys = {"XObject", "ColorSpace", "Pattern",
                                                           "Shading", "ExtGState",  "Properties"};

}  // namespace

ResourceScope::ResourceScope(const CrossRefTable* xref, const PdfDict* resources,
                             std::unique_ptr<ResourceScope> parent, FontSetCache* fontSets)
    : xref_(xref), fontSets_(fontSets), parent_(std::move(parent)) {
  if (resources != nullptr) {
    // A Font entry that is no dictionary (nor a reference to one) gives a
    // scope without fonts.
    const PdfObject font = resources->LookupRaw("Font");
    // A reference is kept only when the Font entry was one, so the cache and the set can tell
    // which object the dictionary came from. A direct dictionary leaves it unset.
    PdfObject dict = font.Resolve(xref, 0);
    if (dict.IsDict()) {
      fontDict_ = std::move(dict);
      if (font.IsRef()) fontDictRef_ = {font.GetRefNum(), font.GetRefGen()};
    }
  }
  // The index of kind follows the order of kResourceKeys, which is also the order of the kinds
  // used by Find.
  for (std::size_t kind = 0; kind < kResourceKeys.size(); ++kind) {
    PdfObject value =
        resources != nullptr ? resources->Lookup(kResourceKeys[kind]) : PdfObject::MakeNull();
    // A dictionary of the wrong type counts as absent.
    if (value.IsDict()) {
      // For example, a scope with only an ExtGState dictionary points to itself for that kind and
      // inherits its parent's pointer for XObject.
      dictionaries_[kind] = std::move(value);
      nearest_[kind] = this;
    } else if (parent_ != nullptr) {
      // The parent is fully built before this scope, so copying one pointer gives the whole chain
      // for this kind.
      nearest_[kind] = parent_->nearest_[kind];
    }
  }
}

// A long chain is unlinked one scope at a time, not by recursion.
ResourceScope::~ResourceScope() {
  // Each step moves the next parent out before the current scope is freed, so a chain thousands
  // deep is freed in a loop, not through nested destructor calls.
  std::unique_ptr<ResourceScope> next = std::move(parent_);
  while (next != nullptr) next = std::move(next->parent_);
}

PdfObject ResourceScope::Find(Kind kind, std::string_view name, bool resolve) const {
  for (const ResourceScope* scope = nearest_[kind]; scope != nullptr;
       scope = scope->parent_ != nullptr ? scope->parent_->nearest_[kind] : nullptr) {
    const PdfDict& dict = *scope->dictionaries_[kind].GetDict();
    // Without resolving, a reference is returned as it stands. The Raw XObject lookup and
    // Properties use this.
    PdfObject value = resolve ? dict.Lookup(name) : dict.LookupRaw(name);
    // An entry whose value is null counts as absent, so the search goes on to outer scopes.
    if (!value.IsNull()) return value;
  }
  return PdfObject::MakeNull();
}

const PdfFont* ResourceScope::LookupFont(std::string_view tag) const {
  // Fonts have no nearest_ entry, so every scope is visited. The innermost scope whose set holds
  // the tag wins.
  for (const ResourceScope* scope = this; scope != nullptr; scope = scope->parent_.get()) {
    if (!scope->fontDict_.IsDict()) continue;
    // With a cache, the set comes from the cache and this scope's own fonts_ is never built.
    if (scope->fontSets_ != nullptr) {
      const FontResourceSet& shared =
          scope->fontSets_->Get(scope->xref_, scope->fontDictRef_, scope->fontDict_);
      if (const PdfFont* font = shared.FindByTag(tag)) return font;
      continue;
    }
    // The set is built on the first lookup, inside a const method, and kept for the life of the
    // scope.
    if (scope->fonts_ == nullptr) {
      scope->fonts_ = std::make_unique<FontResourceSet>(
          scope->xref_,
          scope->fontDictRef_.IsSet() ? std::optional<FontObjectRef>(scope->fontDictRef_)
                                      : std::nullopt,
          *scope->fontDict_.GetDict());
    }
    if (const PdfFont* font = scope->fonts_->FindByTag(tag)) return font;
  }
  // Reported only after every scope has missed.
  ReportEngineError(kErrSyntaxError, -1, "Unknown font tag '{0:s}'", tag);
  return nullptr;
}

bool ResourceScope::LookupXObject(std::string_view name, PdfObject& out) const {
  out = Find(kXObject, name, true);
  if (!out.IsNull()) return true;
  ReportEngineError(kErrSyntaxError, -1, "XObject '{0:s}' is unknown", name);
  return false;
}

bool ResourceScope::LookupXObjectRaw(std::string_view name, PdfObject& out) const {
  out = Find(kXObject, name, false);
  if (!out.IsNull()) return true;
  ReportEngineError(kErrSyntaxError, -1, "XObject '{0:s}' is unknown", name);
  return false;
}

void ResourceScope::LookupColourSpace(std::string_view name, PdfObject& out) const {
  // Nothing is reported here; the caller sees a null object for an unknown name.
  out = Find(kColourSpace, name, true);
}

std::unique_ptr<FillPattern> ResourceScope::LookupPattern(std::string_view name,
                                                          std::int64_t* work) const {
  const PdfObject value = Find(kPattern, name, true);
  if (value.IsNull()) {
    ReportEngineError(kErrSyntaxError, -1, "Unknown pattern '{0:s}'", name);
    return nullptr;
  }
  // The work counter is passed on to the parser unchanged.
  return FillPattern::Parse(value, work);
}

std::unique_ptr<ShadingDef> ResourceScope::LookupShading(std::string_view name,
                                                         std::int64_t* work) const {
  const PdfObject value = Find(kShading, name, true);
  if (value.IsNull()) {
    ReportEngineError(kErrSyntaxError, -1, "Unknown shading '{0:s}'", name);
    return nullptr;
  }
  return ShadingDef::Parse(value, work);
}

bool ResourceScope::LookupExtGState(std::string_view name, PdfObject& out) const {
  out = Find(kExtGState, name, true);
  if (!out.IsNull()) return true;
  ReportEngineError(kErrSyntaxError, -1, "ExtGState '{0:s}' is unknown", name);
  return false;
}

bool ResourceScope::LookupProperties(std::string_view name, PdfObject& out) const {
  out = Find(kProperties, name, false);
  if (!out.IsNull()) return true;
  ReportEngineError(kErrSyntaxError, -1, "Properties '{0:s}' is unknown", name);
  return false;
}

}  // namespace tv
