// The map caches keep a short row of slots, most recently used first; each
// slot holds one reference of its map. The caller holds the cache's lock.
#pragma once

#include <algorithm>
#include <cstddef>

#include "engine/reader/RefCounted.h"

namespace tv {

// The first map for which `matches` holds, moved to the front slot, with a
// reference for the caller; empty when no slot matches.
template <typename Slots, typename Matches>
auto TakeMatchingSlot(Slots& slots, const Matches& matches) -> typename Slots::value_type {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i] == nullptr || !matches(*slots[i])) continue;
    std::rotate(slots.begin(), slots.begin() + i, slots.begin() + i + 1);
    return ShareRef(slots.front().get());
  }
  return nullptr;
}

// Puts the map in the front slot, which takes a reference of its own; the
// map in the last slot falls out and is released.
template <typename Slots, typename Map>
void PushFrontSlot(Slots& slots, Map* map) {
  slots.back() = ShareRef(map);
  std::rotate(slots.begin(), slots.end() - 1, slots.end());
}

}  // namespace tv
