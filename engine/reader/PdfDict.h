// A PDF dictionary: reference counted, shared through PdfObject values, bound
// to the cross-reference table of its document. Entries keep the order in
// which they were added; a repeated key stays, and the first entry with a key
// is the one found.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/reader/EngineMemory.h"
#include "engine/reader/KeptBlocks.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/RefCounted.h"

namespace tv {

// Dictionaries and their first entries are made and freed by the thousand
// while a file is read: their blocks are kept for the next ones.
class PdfDict final : public RefCounted, public KeptAllocation<PdfDict> {
 public:
  explicit PdfDict(const CrossRefTable* table) : table_(table) {}

  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  std::int32_t Capacity() const { return static_cast<std::int32_t>(entries_.capacity()); }
  const CrossRefTable* Table() const { return table_; }
  // Binds the dictionary to a table after it was built (a trailer, say).
  void SetTable(const CrossRefTable* table) { table_ = table; }

  // Appends an entry (key without the slash), taking the value over.
  void Add(std::string_view key, PdfObject value) { Add(PdfObject::MakeName(key), std::move(value)); }
  // The same with the key a name object, taking both over.
  void Add(PdfObject key, PdfObject value);
  // The value of the first entry with the key, resolved through the table with
  // the caller's nesting depth; null when there is no such key.
  PdfObject Lookup(std::string_view key, std::int32_t depth = 0) const;
  // The same value as stored (references not followed).
  PdfObject LookupRaw(std::string_view key) const;
  // True when the first Type entry, as stored, is the name type.
  bool IsOfType(std::string_view type) const;

  // Entries by index, 0..Count() - 1. The key is lent as long as the
  // dictionary is not changed.
  std::string_view GetKey(std::int32_t index) const { return EntryAt(index).key.GetNameView(); }
  PdfObject GetValue(std::int32_t index) const;
  PdfObject GetValueRaw(std::int32_t index) const { return ValueAt(index); }
  // The value as stored, lent.
  const PdfObject& ValueAt(std::int32_t index) const { return EntryAt(index).value; }
  // The value of the first entry with the key as stored, lent; null when absent.
  const PdfObject* Find(std::string_view key) const;

 private:
  // The key is a name object: a short one is kept inside it, with no
  // block of its own.
  struct Entry {
    PdfObject key;
    PdfObject value;
  };

  ~PdfDict() override = default;
  const Entry& EntryAt(std::int32_t index) const {
    return entries_[static_cast<std::size_t>(index)];
  }

  const CrossRefTable* table_;
  std::vector<Entry, KeptFirstStorage<Entry, kFirstCapacity>> entries_;
};

}  // namespace tv
