// The reader's view of a document's bookmarks: the top level of the outline
// tree, one item per bookmark with its title, its action and the raw links
// to its neighbours and children.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/reader/DocAction.h"
#include "engine/reader/PdfObject.h"

namespace tv {

class CrossRefTable;
class PdfDict;

// Decoded titles of titles stored as objects of their own, by reference:
// many items naming one long title share one decoded copy of it.
using OutlineTitleCache =
    std::unordered_map<std::uint64_t, std::shared_ptr<const std::vector<std::uint32_t>>>;

class OutlineItem {
 public:
  // titles, when given, shares the titles stored as objects of their own.
  OutlineItem(const PdfDict& dict, const CrossRefTable* table, OutlineTitleCache* titles = nullptr);
  OutlineItem(const OutlineItem&) = delete;
  OutlineItem& operator=(const OutlineItem&) = delete;

  const std::vector<std::uint32_t>& Title() const;
  // Null when the item has no usable action.
  const DocAction* Action() const { return action_.get(); }
  // First, Last and Next as stored.
  const PdfObject& First() const { return first_; }
  const PdfObject& Last() const { return last_; }
  const PdfObject& Next() const { return next_; }
  bool StartsOpen() const { return starts_open_; }
  // Nothing in this system reads the children of an item; the list stays
  // empty.
  const std::vector<std::unique_ptr<OutlineItem>>& Kids() const { return kids_; }

 private:
  // The table the item was read from; nothing reads through it yet.
  [[maybe_unused]] const CrossRefTable* table_;
  std::shared_ptr<const std::vector<std::uint32_t>> title_;
  std::unique_ptr<DocAction> action_;
  PdfObject first_;
  PdfObject last_;
  PdfObject next_;
  bool starts_open_ = false;
  std::vector<std::unique_ptr<OutlineItem>> kids_;
};

using OutlineItemList = std::vector<std::unique_ptr<OutlineItem>>;

class DocumentOutline {
 public:
  // outline: the catalog's Outlines entry, resolved.
  DocumentOutline(const PdfObject& outline, const CrossRefTable* table);
  DocumentOutline(const DocumentOutline&) = delete;
  DocumentOutline& operator=(const DocumentOutline&) = delete;

  // Null when the outline has no usable First and Last.
  const OutlineItemList* Items() const { return items_.get(); }

  // The items of one sibling chain from first to last. Each object is read
  // at most once: a Next that leads back to an item read before ends the
  // chain (reported), so no chain runs longer than the file has objects.
  static std::unique_ptr<OutlineItemList> ReadItemList(const PdfObject& first,
                                                       const PdfObject& last,
                                                       const CrossRefTable* table);

 private:
  std::unique_ptr<OutlineItemList> items_;
};

}  // namespace tv
