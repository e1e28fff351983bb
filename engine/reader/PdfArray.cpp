/*
 * Appends items to the array with room grown by GrowCapacity, and reads them by index;
 * out-of-range reads give null, and only Get follows references through the table.
 */
#include "engine/reader/PdfArray.h"

#include <utility>

#include "engine/reader/EngineMemory.h"

namespace tv {

void PdfArray::Add(PdfObject value) {
  // Reserving before a full push_back lets GrowCapacity, not the vector, choose the new capacity.
  if (items_.size() == items_.capacity()) {
    items_.reserve(static_cast<std::size_t>(GrowCapacity(Capacity(), sizeof(PdfObject))));
  }
  items_.push_back(std::move(value));
}

PdfObject PdfArray::Get(std::int32_t index) const {
  if (index < 0 || index >= Count()) return PdfObject::MakeNull();
  return ItemAt(index).Resolve(table_, 0);
}

PdfObject PdfArray::GetRaw(std::int32_t index) const {
  if (index < 0 || index >= Count()) return PdfObject::MakeNull();
  return ItemAt(index);
}

}  // namespace tv
