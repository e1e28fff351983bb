/*
 * Builds the top level of a document's bookmarks from one sibling chain of outline dictionaries.
 * ReadItemList follows each item's Next reference from First and stops at Last, at a
 * non-dictionary, at a Next that is not a reference, or at a reference already read. The items of
 * one chain share a title cache keyed by reference, and each item takes its action from Dest
 * before A.
 */
#include "engine/reader/DocumentOutline.h"

#include <unordered_set>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfTextString.h"

namespace tv {

namespace {

// Packs number and generation into one key, with the number in the high 32 bits: object 12
// generation 0 gives 12 << 32. The uint32 casts keep a negative value from spilling into the other
// half.
std::uint64_t RefKey(const PdfObject& ref) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ref.GetRefNum())) << 32) |
         static_cast<std::uint32_t>(ref.GetRefGen());
}

}  // namespace

OutlineItem::OutlineItem(const PdfDict& dict, const CrossRefTable* table, OutlineTitleCache* titles)
    : table_(table) {
  const PdfObject title_ref = dict.LookupRaw("Title");
  const bool shared = titles != nullptr && title_ref.IsRef();
  if (shared) {
    const auto found = titles->find(RefKey(title_ref));
    if (found != titles->end()) title_ = found->second;
  }
  // A cache miss, no cache or a cached null all decode here. A non-string title stays null, and
  // emplace leaves an existing entry as it is.
  if (title_ == nullptr) {
    const PdfObject title = dict.Lookup("Title");
    if (title.IsString()) {
      title_ = std::make_shared<const std::vector<std::uint32_t>>(
          DecodePdfTextString(*title.GetString()));
    }
    if (shared) titles->emplace(RefKey(title_ref), title_);
  }
  // Dest wins over A: when Dest is present but unusable, the item has no action and A is not read.
  const PdfObject dest = dict.Lookup("Dest");
  if (!dest.IsNull()) {
    action_ = MakeGoToFromDest(dest);
  } else {
    const PdfObject action = dict.Lookup("A");
    if (!action.IsNull()) action_ = ParseDocAction(action, nullptr);
  }
  first_ = dict.LookupRaw("First");
  last_ = dict.LookupRaw("Last");
  next_ = dict.LookupRaw("Next");
  const PdfObject count = dict.Lookup("Count");
  // Only a positive integer Count opens the item; zero, negative, missing or non-integer counts
  // leave it closed.
  starts_open_ = count.IsInt() && count.GetInt() > 0;
}

const std::vector<std::uint32_t>& OutlineItem::Title() const {
  static const std::vector<std::uint32_t> kNoTitle;
  return title_ != nullptr ? *title_ : kNoTitle;
}

DocumentOutline::DocumentOutline(const PdfObject& outline, const CrossRefTable* table) {
  if (!outline.IsDict()) return;
  const PdfObject first = outline.GetDict()->LookupRaw("First");
  const PdfObject last = outline.GetDict()->LookupRaw("Last");
  if (first.IsRef() && last.IsRef()) items_ = ReadItemList(first, last, table);
}

std::unique_ptr<OutlineItemList> DocumentOutline::ReadItemList(const PdfObject& first,
                                                               const PdfObject& last,
                                                               const CrossRefTable* table) {
  auto items = std::make_unique<OutlineItemList>();
  if (!first.IsRef() || !last.IsRef()) return items;
  // References read so far: a set, so that a long chain stays linear.
  std::unordered_set<std::uint64_t> seen{RefKey(first)};
  OutlineTitleCache titles;
  PdfObject current = first;
  while (true) {
    const PdfObject item = current.Resolve(table, 0);
    if (!item.IsDict()) break;
    items->push_back(std::make_unique<OutlineItem>(*item.GetDict(), table, &titles));
    // Stops after the item that is Last, matched by both number and generation.
    if (current.GetRefNum() == last.GetRefNum() && current.GetRefGen() == last.GetRefGen()) break;
    const PdfObject& next = items->back()->Next();
    if (!next.IsRef()) break;
    if (!seen.insert(RefKey(next)).second) {
      ReportEngineError(kErrSyntaxError, -1, "Loop detected in outline item list");
      break;
    }
    current = next;
  }
  return items;
}

}  // namespace tv
