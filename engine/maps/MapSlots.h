// The map caches keep a short row of slots, most recently used first; each
// slot holds one reference of its map (see SharedMap). The caller holds the
// cache's lock.
#pragma once

#include <algorithm>
#include <cstddef>

namespace tv {

// The first map for which `matches` holds, moved to the front slot, with one
// reference for the caller; null when no slot matches.
template <typename Slots, typename Matches>
auto TakeMatchingSlot(Slots& slots, const Matches& matches) -> typename Slots::value_type {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const auto map = slots[i];
    if (map == nullptr || !matches(*map)) continue;
    std::rotate(slots.begin(), slots.begin() + i, slots.begin() + i + 1);
    map->AddRef();
    return map;
  }
  return nullptr;
}

// Puts `map` in the front slot, which takes a reference of its own; the map
// in the last slot falls out and is released.
template <typename Slots>
void PushFrontSlot(Slots& slots, typename Slots::value_type map) {
  if (slots.back() != nullptr) slots.back()->Release();
  std::rotate(slots.begin(), slots.end() - 1, slots.end());
  slots.front() = map;
  map->AddRef();
}

// Releases the maps of every slot (the cache is going).
template <typename Slots>
void ReleaseSlots(Slots& slots) {
  for (const auto map : slots) {
    if (map != nullptr) map->Release();
  }
}

}  // namespace tv
