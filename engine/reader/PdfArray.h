// A PDF array: reference counted, shared through PdfObject values, bound to
// the cross-reference table of its document so that reading an item can
// follow an indirect reference.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/reader/EngineMemory.h"
#include "engine/reader/KeptBlocks.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/RefCounted.h"

namespace tv {

// Arrays and their first items are made and freed by the thousand
// while a file is read: their blocks are kept for the next ones.
class PdfArray final : public RefCounted, public KeptAllocation<PdfArray> {
 public:
  explicit PdfArray(const CrossRefTable* table) : table_(table) {}

  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  std::int32_t Capacity() const { return static_cast<std::int32_t>(items_.capacity()); }
  const CrossRefTable* Table() const { return table_; }

  // Appends the value, taking it over.
  void Add(PdfObject value);
  // The item resolved through the table at depth 0; null outside the array.
  PdfObject Get(std::int32_t index) const;
  // A copy of the item as stored; null outside the array.
  PdfObject GetRaw(std::int32_t index) const;
  // The item as stored, lent; index in 0..Count() - 1.
  const PdfObject& ItemAt(std::int32_t index) const {
    return items_[static_cast<std::size_t>(index)];
  }

 private:
  ~PdfArray() override = default;

  const CrossRefTable* table_;
  std::vector<PdfObject, KeptFirstStorage<PdfObject, kFirstCapacity>> items_;
};

}  // namespace tv
