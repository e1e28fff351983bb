// Intrusive reference count of the reader's shared values (arrays,
// dictionaries, streams). A new object starts with one reference, held by
// whoever created it; the last release deletes it. Reader objects belong to
// one document and are used by one thread at a time, so the count is plain.
#pragma once

#include <cstdint>

namespace tv {

class RefCounted {
 public:
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  void AddRef() noexcept { ++ref_count_; }
  // Drops one reference; deletes the object when it was the last.
  void ReleaseRef() noexcept {
    if (--ref_count_ == 0) delete this;
  }
  std::int32_t RefCount() const noexcept { return ref_count_; }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;

 private:
  std::int32_t ref_count_ = 1;
};

}  // namespace tv
