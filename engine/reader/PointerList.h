// A growable list of pointers to objects it does not own. It grows by a fixed
// increment, or doubles when the increment is 0, and gives storage back as
// items are removed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/reader/EngineMemory.h"

namespace tv {

template <typename T>
class PointerList {
 public:
  explicit PointerList(std::int32_t increment = 0) : increment_(increment) { SetCapacity(8); }

  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  std::int32_t Capacity() const { return capacity_; }
  T* Get(std::int32_t index) const { return items_[static_cast<std::size_t>(index)]; }

  // Returns the new count.
  std::int32_t Append(T* item) {
    if (Count() == capacity_) SetCapacity(GrowCapacity(capacity_, sizeof(T*), increment_));
    items_.push_back(item);
    return Count();
  }

  // Appends the other list's items in order; returns how many.
  std::int32_t AppendAll(const PointerList& other) {
    const std::int64_t needed = std::int64_t{Count()} + other.Count();
    std::int32_t capacity = capacity_;
    while (capacity < needed) capacity = GrowCapacity(capacity, sizeof(T*), increment_);
    SetCapacity(capacity);
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    return other.Count();
  }

  // Removes and returns the item at index (0..Count() - 1).
  T* RemoveAt(std::int32_t index) {
    T* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    const std::int32_t step = increment_ > 0 ? increment_ : capacity_ / 2;
    if (step > 0 && capacity_ - Count() >= step) SetCapacity(capacity_ - step);
    return item;
  }

 private:
  void SetCapacity(std::int32_t capacity) {
    if (capacity > static_cast<std::int32_t>(items_.capacity())) {
      items_.reserve(static_cast<std::size_t>(capacity));
    } else if (capacity < static_cast<std::int32_t>(items_.capacity())) {
      std::vector<T*> smaller;
      smaller.reserve(static_cast<std::size_t>(capacity));
      smaller.assign(items_.begin(), items_.end());
      items_.swap(smaller);
    }
    capacity_ = capacity;
  }

  std::vector<T*> items_;
  std::int32_t capacity_ = 0;
  std::int32_t increment_;
};

}  // namespace tv
