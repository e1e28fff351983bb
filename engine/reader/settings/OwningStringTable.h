// A StringHashTable that owns its values: the settings' tables of file names
// and folder lists. Add keeps older entries for the key (the newest is
// found); Replace drops them.
#pragma once

#include <memory>
#include <utility>

#include "engine/reader/EngineString.h"
#include "engine/reader/StringHashTable.h"

namespace tv {

template <typename T>
class OwningStringTable {
 public:
  using Table = BasicStringHashTable<T, std::unique_ptr<T>>;
  using Cursor = typename Table::Cursor;

  void Add(EngineString key, T value) {
    table_.Add(std::move(key), std::make_unique<T>(std::move(value)));
  }

  // Removes every entry of the key, then adds the new one.
  void Replace(EngineString key, T value) {
    while (table_.Remove(key) != nullptr) continue;  // each value goes with its handle
    Add(std::move(key), std::move(value));
  }

  T* Lookup(const EngineString& key) const { return table_.Lookup(key); }
  T* LookupCString(const char* key) const { return table_.LookupCString(key); }
  std::int32_t Count() const { return table_.Count(); }
  bool NextEntry(Cursor& cursor, const EngineString*& key, T*& value) const {
    return table_.NextEntry(cursor, key, value);
  }

 private:
  Table table_;
};

}  // namespace tv
