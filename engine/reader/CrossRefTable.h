// Where every object of an opened PDF file lives; fetches objects by number
// and generation.
#pragma once

#include <cstdint>

#include "engine/reader/PdfObject.h"

namespace tv {

class CrossRefTable {
 public:
  CrossRefTable() = default;
  CrossRefTable(const CrossRefTable&) = delete;
  CrossRefTable& operator=(const CrossRefTable&) = delete;

  std::int32_t Size() const { return size_; }

  // The object, or null when there is no such object. depth is the nesting
  // depth of the caller's parse, handed on so that chains of indirect
  // objects stay bounded.
  PdfObject Fetch(std::int32_t number, std::int32_t generation, std::int32_t depth) const;

  // The first recorded "endstream" position at or after position; false
  // when there is none (positions are recorded only by a reconstruction).
  bool FindStreamEnd(std::int64_t position, std::int64_t& stream_end) const;

 private:
  std::int32_t size_ = 0;
};

}  // namespace tv
