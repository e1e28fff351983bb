// Memory blocks of one size that the reader's values give back, kept for
// the next value of that size made on the same thread. Reading an object
// makes a small tree of dictionaries and arrays and frees it soon after,
// object after object; each block would otherwise be one malloc and one free.
//
// Each thread keeps at most kKeptPerSize blocks of a size, their addresses
// in a list of its own, and gives them back to the heap when it ends. A
// block may be freed on another thread than the one that made it: it joins
// the freeing thread's blocks, or goes back to the heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TV_KEPT_BLOCKS_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_KEPT_BLOCKS_POISON 1
#endif
#endif
#ifdef TV_KEPT_BLOCKS_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace tv {

// Blocks of kSize bytes; a block of another size is the heap's alone.
template <std::size_t kSize>
class KeptBlocks {
 public:
  // Enough for the trees that reading one object makes and frees; beyond
  // it the heap serves. With the reader's three sizes (containers of 48
  // bytes, first items of 128, first entries of 256) a thread keeps under
  // 28 KB.
  static constexpr std::uint32_t kKeptPerSize = 64;

  static void* Take(std::size_t size) {
    if (size == kSize) {
      if (List* list = OpenList(); list != nullptr && !list->Empty()) return list->Pop();
    }
    return ::operator new(size);
  }

  static void Give(void* block, std::size_t size) noexcept {
    if (List* list = open_list_; size == kSize && list != nullptr && list->count < kKeptPerSize) {
      list->Push(block);
      return;
    }
    ::operator delete(block);  // unsized: not every compiler declares the sized one
  }

  // How many blocks this thread keeps now (tests watch the bound with it).
  static std::uint32_t KeptOnThisThread() noexcept {
    return open_list_ != nullptr ? open_list_->count : 0;
  }

 private:
  // The addresses are kept outside the blocks: a kept block is poisoned whole
  // in the sanitizer build, and the leak checker, which reads no poisoned
  // memory, still finds every kept block through the thread's list.
  struct List {
    List() = default;
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    // Runs when the thread ends: the blocks go back to the heap, and a value
    // freed later on this thread (by a thread_local destroyed after this
    // one, say) finds no list and goes to the heap too.
    ~List() {
      while (count > 0) ::operator delete(Pop());
      open_list_ = nullptr;
      ended_ = true;
    }

    void Push(void* block) noexcept {
      blocks[count++] = block;
      // A value used after its release reads a kept block: the sanitizer
      // build reports it as it would a freed one.
      Poison(block);
    }
    void* Pop() noexcept {
      void* block = blocks[--count];
      // A block handed out is no longer held here: lost later, it leaks.
      blocks[count] = nullptr;
      Unpoison(block);
      return block;
    }
    bool Empty() const noexcept { return count == 0; }

    std::array<void*, kKeptPerSize> blocks{};
    std::uint32_t count = 0;
  };

  // The list is opened by the first block a thread takes: a thread that only
  // frees values others made keeps nothing for values it will never make.
  // Null once the thread has ended.
  static List* OpenList() {
    if (open_list_ == nullptr && !ended_) {
      thread_local List list;
      open_list_ = &list;
    }
    return open_list_;
  }

#ifdef TV_KEPT_BLOCKS_POISON
  static void Poison(void* block) noexcept { ASAN_POISON_MEMORY_REGION(block, kSize); }
  static void Unpoison(void* block) noexcept { ASAN_UNPOISON_MEMORY_REGION(block, kSize); }
#else
  static void Poison(void* /*block*/) noexcept {}
  static void Unpoison(void* /*block*/) noexcept {}
#endif

  // Plain thread_locals: no guard and no destructor of their own, so they
  // can be read at any time, even while the thread ends.
  static inline thread_local List* open_list_ = nullptr;
  static inline thread_local bool ended_ = false;
};

// A standard allocator that takes a container's first storage, of
// kFirstCount items, from the kept blocks, and any other from the heap. The
// container grows exactly as with the standard allocator.
template <typename T, std::size_t kFirstCount>
class KeptFirstStorage {
 public:
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = KeptFirstStorage<U, kFirstCount>;
  };

  KeptFirstStorage() noexcept = default;
  template <typename U>
  KeptFirstStorage(const KeptFirstStorage<U, kFirstCount>& /*other*/) noexcept {}  // NOLINT

  // count is at most max_size(), which the container checks: no overflow.
  T* allocate(std::size_t count) { return static_cast<T*>(Blocks::Take(count * sizeof(T))); }
  void deallocate(T* block, std::size_t count) noexcept { Blocks::Give(block, count * sizeof(T)); }

  friend bool operator==(const KeptFirstStorage&, const KeptFirstStorage&) noexcept { return true; }

 private:
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  using Blocks = KeptBlocks<kFirstCount * sizeof(T)>;
};

// Class operator new and delete that keep the blocks of a final class T.
template <typename T>
class KeptAllocation {
 public:
  static void* operator new(std::size_t size) { return KeptBlocks<sizeof(T)>::Take(size); }
  static void operator delete(void* block, std::size_t size) noexcept {
    KeptBlocks<sizeof(T)>::Give(block, size);
  }
};

}  // namespace tv
