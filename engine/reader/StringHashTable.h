// A hash table keyed by byte strings. StringHashTable holds pointers it does
// not own; BasicStringHashTable<T, std::unique_ptr<T>> owns its values.
// Adding never replaces: the newest entry for a key is the one found, until it
// is removed and the older one shows again. The table grows to 2n + 1 buckets
// when it holds as many entries as buckets.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/reader/EngineMemory.h"
#include "engine/reader/EngineString.h"

namespace tv {

// h := h * 17 + byte over the key's bytes, unsigned 32-bit.
inline std::uint32_t HashKey(std::string_view key) {
  std::uint32_t hash = 0;
  for (const char byte : key) hash = hash * 17 + static_cast<unsigned char>(byte);
  return hash;
}

// Held is T* (lent values) or std::unique_ptr<T> (owned values); lookups
// lend a T* either way.
template <typename T, typename Held = T*>
class BasicStringHashTable {
 private:
  struct Node {
    EngineString key;
    Held value;
    std::unique_ptr<Node> next;
  };

  static T* Lend(const Held& value) {
    if constexpr (std::is_pointer_v<Held>) {
      return value;
    } else {
      return value.get();
    }
  }

 public:
  // A position in an iteration; starts before the first entry.
  struct Cursor {
    std::int32_t bucket = -1;
    const Node* node = nullptr;
  };

  BasicStringHashTable() : buckets_(kInitialBuckets) {}
  BasicStringHashTable(const BasicStringHashTable&) = delete;
  BasicStringHashTable& operator=(const BasicStringHashTable&) = delete;
  ~BasicStringHashTable() { Clear(); }

  std::int32_t Count() const { return count_; }
  std::int32_t BucketCount() const { return static_cast<std::int32_t>(buckets_.size()); }

  void Add(EngineString key, Held value) {
    if (count_ >= BucketCount()) Grow();
    auto& head = buckets_[BucketOf(key.View())];
    head = std::unique_ptr<Node>(new Node{std::move(key), std::move(value), std::move(head)});
    ++count_;
  }

  T* Lookup(const EngineString& key) const { return Find(key.View()); }
  T* LookupCString(const char* key) const { return Find(std::string_view(key)); }

  // Removes the entry found for the key and returns its value (owned, in an
  // owning table); null when absent.
  Held Remove(const EngineString& key) {
    std::unique_ptr<Node>* link = &buckets_[BucketOf(key.View())];
    while (*link != nullptr && (*link)->key.Compare(key) != 0) link = &(*link)->next;
    if (*link == nullptr) return nullptr;
    Held value = std::move((*link)->value);
    *link = std::move((*link)->next);
    --count_;
    return value;
  }

  // The next entry after the cursor; false at the end.
  bool NextEntry(Cursor& cursor, const EngineString*& key, T*& value) const {
    if (cursor.node != nullptr) cursor.node = cursor.node->next.get();
    while (cursor.node == nullptr) {
      if (++cursor.bucket >= BucketCount()) {
        cursor.bucket = BucketCount();
        return false;
      }
      cursor.node = buckets_[static_cast<std::size_t>(cursor.bucket)].get();
    }
    key = &cursor.node->key;
    value = Lend(cursor.node->value);
    return true;
  }

 private:
  static constexpr std::size_t kInitialBuckets = 7;

  std::size_t BucketOf(std::string_view key) const { return HashKey(key) % buckets_.size(); }

  T* Find(std::string_view key) const {
    for (const Node* node = buckets_[BucketOf(key)].get(); node != nullptr;
         node = node->next.get()) {
      if (node->key.View() == key) return Lend(node->value);
    }
    return nullptr;
  }

  // Rehashes into 2n + 1 buckets. Nodes keep their order within a bucket, so
  // the newest entry for a key stays in front of the older ones.
  void Grow() {
    const std::int64_t new_count = std::int64_t{BucketCount()} * 2 + 1;
    CheckArraySize(new_count, sizeof(void*));
    std::vector<std::unique_ptr<Node>> grown(static_cast<std::size_t>(new_count));
    std::vector<std::unique_ptr<Node>*> tails(grown.size());
    for (std::size_t i = 0; i < grown.size(); ++i) tails[i] = &grown[i];
    for (auto& head : buckets_) {
      while (head != nullptr) {
        std::unique_ptr<Node> node = std::move(head);
        head = std::move(node->next);
        const std::size_t bucket = HashKey(node->key.View()) % grown.size();
        *tails[bucket] = std::move(node);
        tails[bucket] = &(*tails[bucket])->next;
      }
    }
    buckets_ = std::move(grown);
  }

  // Unlinks chains one node at a time, so a long chain cannot exhaust the stack.
  void Clear() {
    for (auto& head : buckets_) {
      while (head != nullptr) head = std::move(head->next);
    }
    count_ = 0;
  }

  std::vector<std::unique_ptr<Node>> buckets_;
  std::int32_t count_ = 0;
};

template <typename T>
using StringHashTable = BasicStringHashTable<T>;

}  // namespace tv
