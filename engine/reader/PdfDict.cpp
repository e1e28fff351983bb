/*
 * Backs the dictionary with a vector of key/value entries. Add appends, and Find scans from the
 * first entry, so the earliest entry with a key wins. Lookup and GetValue resolve a stored value
 * through the bound table. LookupRaw and GetValueRaw return the value as stored.
 */
#include "engine/reader/PdfDict.h"

#include <utility>

#include "engine/reader/EngineMemory.h"

namespace tv {

void PdfDict::Add(PdfObject key, PdfObject value) {
  // The capacity is grown here by GrowCapacity, from the current Capacity and the entry size, so
  // the push_back below never has to reallocate on its own terms.
  if (entries_.size() == entries_.capacity()) {
    entries_.reserve(static_cast<std::size_t>(GrowCapacity(Capacity(), sizeof(Entry))));
  }
  entries_.push_back(Entry{std::move(key), std::move(value)});
}

const PdfObject* PdfDict::Find(std::string_view key) const {
  for (const Entry& entry : entries_) {
    // Keys are compared by text with TextIs, so a name kept inline, in a shared copy or in its own
    // block all match the same string.
    if (entry.key.TextIs(key)) return &entry.value;
  }
  return nullptr;
}

PdfObject PdfDict::Lookup(std::string_view key, std::int32_t depth) const {
  const PdfObject* value = Find(key);
  // A missing key gives null without touching the table; the caller's depth goes on to Resolve so
  // that nested lookups can be bounded.
  return value != nullptr ? value->Resolve(table_, depth) : PdfObject::MakeNull();
}

PdfObject PdfDict::LookupRaw(std::string_view key) const {
  const PdfObject* value = Find(key);
  return value != nullptr ? *value : PdfObject::MakeNull();
}

bool PdfDict::IsOfType(std::string_view type) const {
  const PdfObject* value = Find("Type");
  return value != nullptr && value->IsName(type);
}

// Unlike Lookup, this always resolves with depth 0.
PdfObject PdfDict::GetValue(std::int32_t index) const { return ValueAt(index).Resolve(table_, 0); }

}  // namespace tv
