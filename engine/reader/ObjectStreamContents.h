// One object stream parsed completely into memory: its header of object
// numbers and offsets, then the objects themselves. The cross-reference
// table keeps the ones it parsed, within a memory bound, and takes objects
// from them by index.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/reader/PdfObject.h"

namespace tv {

class CrossRefTable;

class ObjectStreamContents {
 public:
  // Most objects one object stream may hold (its /N).
  static constexpr std::int32_t kMaxObjects = 1000000;

  // Parses object stream number (generation 0) of the table.
  ObjectStreamContents(const CrossRefTable& table, std::int32_t number);
  ObjectStreamContents(const ObjectStreamContents&) = delete;
  ObjectStreamContents& operator=(const ObjectStreamContents&) = delete;

  bool Ok() const { return ok_; }
  std::int32_t Number() const { return number_; }
  std::int32_t Count() const { return static_cast<std::int32_t>(objects_.size()); }
  // What keeping the contents costs, about: the decoded bytes read and the
  // object slots (also known for contents that are not ok).
  std::int64_t Footprint() const { return footprint_; }
  // A copy of object index when the header lists object_number there;
  // otherwise null.
  PdfObject GetObject(std::int32_t index, std::int32_t object_number) const;

 private:
  std::int32_t number_;
  std::vector<PdfObject> objects_;
  std::vector<std::int32_t> object_numbers_;
  std::int64_t footprint_ = 0;
  bool ok_ = false;
};

}  // namespace tv
