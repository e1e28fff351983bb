// The resource dictionaries of one content stream (a page, form, pattern
// cell or Type 3 glyph) and the scope of the content around it, so that a
// name a form does not define is looked up in the page's resources. Every
// lookup starts at the scope it is made on and walks outward; a key whose
// value is null counts as absent.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/fonts/PdfFont.h"
#include "engine/reader/PdfObject.h"

namespace tv {

class CrossRefTable;
class FillPattern;
class FontResourceSet;
class FontSetCache;
class PdfDict;
class ShadingDef;

class ResourceScope {
 public:
  // resources may be null (a scope that defines nothing); the scope owns
  // the enclosing one, which may be null. The table resolves references and
  // builds the fonts. With fontSets the fonts come from there (shared by
  // every scope that names the same Font dictionary); without, the scope
  // builds a set of its own.
  ResourceScope(const CrossRefTable* xref, const PdfDict* resources,
                std::unique_ptr<ResourceScope> parent, FontSetCache* fontSets = nullptr);
  ~ResourceScope();
  ResourceScope(const ResourceScope&) = delete;
  ResourceScope& operator=(const ResourceScope&) = delete;

  // Gives up the enclosing scope (when this one is dropped).
  std::unique_ptr<ResourceScope> TakeParent() { return std::move(parent_); }
  const ResourceScope* Parent() const { return parent_.get(); }

  // The font of that tag, owned by its scope; null after reporting an
  // unknown tag. A scope builds the fonts of its Font dictionary when a
  // font is first looked up in it.
  const PdfFont* LookupFont(std::string_view tag) const;
  // The XObject, resolved, or as it stands in the dictionary (a reference
  // stays a reference); false after reporting an unknown name.
  bool LookupXObject(std::string_view name, PdfObject& out) const;
  bool LookupXObjectRaw(std::string_view name, PdfObject& out) const;
  // The colour-space resource, or the null object without a report (device
  // space names need no resource).
  void LookupColourSpace(std::string_view name, PdfObject& out) const;
  // A new pattern or shading built from the resource; null when the name is
  // unknown (reported) or the object does not parse (the parser reports; a
  // scope further out is not tried). The work of parsing a shading is added
  // to work when it is given.
  std::unique_ptr<FillPattern> LookupPattern(std::string_view name,
                                             std::int64_t* work = nullptr) const;
  std::unique_ptr<ShadingDef> LookupShading(std::string_view name,
                                            std::int64_t* work = nullptr) const;
  // The graphics-state parameter dictionary, resolved.
  bool LookupExtGState(std::string_view name, PdfObject& out) const;
  // The property list as stored (a reference to an optional-content group
  // stays a reference).
  bool LookupProperties(std::string_view name, PdfObject& out) const;

 private:
  enum Kind { kXObject, kColourSpace, kPattern, kShading, kExtGState, kProperties, kKindCount };

  // The first non-null value of name in the dictionaries of that kind,
  // innermost first; null when no scope has one.
  PdfObject Find(Kind kind, std::string_view name, bool resolve) const;

  const CrossRefTable* xref_;
  PdfObject dictionaries_[kKindCount];
  // The Font dictionary (resolved) and the reference it was reached
  // through; its font set once built.
  PdfObject fontDict_;
  FontObjectRef fontDictRef_;
  mutable std::unique_ptr<FontResourceSet> fonts_;
  FontSetCache* fontSets_;
  // Per kind, the innermost scope from here outward that has a dictionary
  // of that kind: lookups skip the scopes of forms without resources.
  const ResourceScope* nearest_[kKindCount] = {};
  std::unique_ptr<ResourceScope> parent_;
};

}  // namespace tv
