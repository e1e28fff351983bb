#include "engine/tables/StandardFontWidthHash.h"

#include <cstring>

#include "engine/reader/EngineMemory.h"

namespace tv {

std::uint32_t HashGlyphName(const char* name, std::uint32_t size) {
  std::uint32_t hash = 0;
  for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(name); *byte != 0;
       ++byte) {
    hash = 17 * hash + *byte;
  }
  return hash % size;
}

StandardFontWidthHash::StandardFontWidthHash(const StandardFontWidthRow* rows, std::int32_t count)
    : rows_(rows) {
  if (count <= 0) return;  // an empty index finds nothing
  CheckArraySize(count, sizeof(std::int32_t));
  heads_.assign(static_cast<std::size_t>(count), kEndOfChain);
  next_.assign(static_cast<std::size_t>(count), kEndOfChain);
  // Each row goes in at the head of its chain, so a chain lists its rows in
  // reverse array order.
  for (std::int32_t row = 0; row < count; ++row) {
    auto& head = heads_[HashGlyphName(rows[row].name, static_cast<std::uint32_t>(count))];
    next_[static_cast<std::size_t>(row)] = head;
    head = row;
  }
}

bool StandardFontWidthHash::Lookup(const char* name, std::uint16_t& width) const {
  if (heads_.empty()) return false;
  for (std::int32_t row = heads_[HashGlyphName(name, static_cast<std::uint32_t>(Size()))];
       row != kEndOfChain; row = next_[static_cast<std::size_t>(row)]) {
    if (std::strcmp(rows_[row].name, name) == 0) {
      width = rows_[row].width;
      return true;
    }
  }
  return false;
}

}  // namespace tv
