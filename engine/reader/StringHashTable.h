// A hash table keyed by byte strings, holding pointers it does not own.
// Adding never replaces: the newest entry for a key is the one found, until it
// is removed and the older one shows again. The table grows to 2n + 1 buckets
// when it holds as many entries as buckets.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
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

template <typename T>
class StringHashTable {
 private:
  struct Node {
    EngineString key;
    T* value;
    std::unique_ptr<Node> next;
  };

 public:
  // A position in an iteration; starts before the first entry.
  struct Cursor {
    std::int32_t bucket = -1;
    const Node* node = nullptr;
  };

  StringHashTable() : buckets_(kInitialBuckets) {}
  StringHashTable(const StringHashTable&) = delete;
  StringHashTable& operator=(const StringHashTable&) = delete;
  ~StringHashTable() { Clear(); }

  std::int32_t Count() const { return count_; }
  std::int32_t BucketCount() const { return static_cast<std::int32_t>(buckets_.size()); }

  void Add(EngineString key, T* value) {
    if (count_ >= BucketCount()) Grow();
    auto& head = buckets_[BucketOf(key.View())];
    head = std::unique_ptr<Node>(new Node{std::move(key), value, std::move(head)});
    ++count_;
  }

  T* Lookup(const EngineString& key) const { return Find(key.View()); }
  T* LookupCString(const char* key) const { return Find(std::string_view(key)); }

  // Removes the entry found for the key and returns its value; null when absent.
  T* Remove(const EngineString& key) {
    std::unique_ptr<Node>* link = &buckets_[BucketOf(key.View())];
    while (*link != nullptr && (*link)->key.Compare(key) != 0) link = &(*link)->next;
    if (*link == nullptr) return nullptr;
    T* value = (*link)->value;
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
    value = cursor.node->value;
    return true;
  }

 private:
  static constexpr std::size_t kInitialBuckets = 7;

  std::size_t BucketOf(std::string_view key) const { return HashKey(key) % buckets_.size(); }

  T* Find(std::string_view key) const {
    for (const Node* node = buckets_[BucketOf(key)].get(); node != nullptr;
         node = node->next.get()) {
      if (node->key.View() == key) return node->value;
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

}  // namespace tv
