// Reference counting of the maps that caches and fonts share across threads.
// A new map carries one reference for its creator; the release that drops the
// last one deletes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace tv {

class SharedMap {
 public:
  SharedMap(const SharedMap&) = delete;
  SharedMap& operator=(const SharedMap&) = delete;

  void AddRef() noexcept { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  std::int32_t RefCount() const noexcept { return refCount_.load(std::memory_order_acquire); }

 protected:
  SharedMap() = default;
  virtual ~SharedMap() = default;

 private:
  std::atomic<std::int32_t> refCount_{1};
};

template <typename Map>
struct MapReleaser {
  void operator()(Map* map) const noexcept { map->Release(); }
};

// Holds one reference of a map and gives it back when it goes.
template <typename Map>
using MapRef = std::unique_ptr<Map, MapReleaser<Map>>;

}  // namespace tv
