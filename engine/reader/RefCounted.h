// Intrusive reference counts, and the handles that own one reference. A new
// object starts with one reference, held by whoever created it; the last
// release deletes it.
//
// Two kinds share the one base: the reader's values (arrays, dictionaries,
// streams) belong to one document used by one thread at a time and count
// plainly (RefCounted); the character-code maps, which caches and fonts
// share across threads, count atomically (SharedRefCounted).
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace tv {

template <typename Count>
class BasicRefCounted {
 public:
  BasicRefCounted(const BasicRefCounted&) = delete;
  BasicRefCounted& operator=(const BasicRefCounted&) = delete;

  void AddRef() noexcept {
    if constexpr (kAtomic) {
      ref_count_.fetch_add(1, std::memory_order_relaxed);
    } else {
      ++ref_count_;
    }
  }
  // Drops one reference; deletes the object when it was the last.
  void ReleaseRef() noexcept {
    if constexpr (kAtomic) {
      if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    } else {
      if (--ref_count_ == 0) delete this;
    }
  }
  std::int32_t RefCount() const noexcept {
    if constexpr (kAtomic) {
      return ref_count_.load(std::memory_order_acquire);
    } else {
      return ref_count_;
    }
  }

 protected:
  BasicRefCounted() = default;
  virtual ~BasicRefCounted() = default;

 private:
  static constexpr bool kAtomic = !std::is_integral_v<Count>;
  Count ref_count_{1};
};

using RefCounted = BasicRefCounted<std::int32_t>;
using SharedRefCounted = BasicRefCounted<std::atomic<std::int32_t>>;

// Owns one reference of an object whose type is complete where the handle
// goes.
struct RefReleaser {
  template <typename T>
  void operator()(T* object) const noexcept {
    object->ReleaseRef();
  }
};
template <typename T>
using RefPtr = std::unique_ptr<T, RefReleaser>;

// Owns one reference and gives it back through a function chosen where the
// handle was made: it can be moved and dropped where the type is only
// declared (the settings hand out maps of a layer above them). Make one with
// AdoptRef or ShareRef, never from a bare pointer.
template <typename T>
class SharedRefReleaser {
 public:
  constexpr SharedRefReleaser() noexcept = default;
  explicit constexpr SharedRefReleaser(void (*release)(T*)) noexcept : release_(release) {}
  void operator()(T* object) const noexcept {
    assert(release_ != nullptr && "a SharedRef made from a bare pointer");
    release_(object);
  }

 private:
  void (*release_)(T*) = nullptr;
};
template <typename T>
using SharedRef = std::unique_ptr<T, SharedRefReleaser<T>>;

// Takes over the caller's reference of the object; null gives an empty handle.
template <typename T>
SharedRef<T> AdoptRef(T* object) {
  return SharedRef<T>(object, SharedRefReleaser<T>(+[](T* held) { held->ReleaseRef(); }));
}

// A reference of its own for the holder of the handle.
template <typename T>
SharedRef<T> ShareRef(T* object) {
  if (object != nullptr) object->AddRef();
  return AdoptRef(object);
}

}  // namespace tv
