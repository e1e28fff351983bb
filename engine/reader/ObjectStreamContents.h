// One object stream read into memory: its decoded bytes and its header of
// object numbers and offsets. Objects are parsed from the bytes when they
// are asked for. The cross-reference table keeps the streams it read,
// within a memory bound, and takes objects from them by index.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/reader/PdfObject.h"

namespace tv {

class CrossRefTable;

class ObjectStreamContents {
 public:
  // Most objects one object stream may hold (its /N).
  static constexpr std::int32_t kMaxObjects = 1000000;
  // Most decoded bytes one object stream may hold; a larger one is refused
  // (reported), so that a small compressed stream cannot fill the memory.
  static constexpr std::int64_t kMaxDecodedBytes = std::int64_t{64} << 20;

  // Reads object stream number (generation 0) of the table.
  ObjectStreamContents(const CrossRefTable& table, std::int32_t number);
  ObjectStreamContents(const ObjectStreamContents&) = delete;
  ObjectStreamContents& operator=(const ObjectStreamContents&) = delete;

  bool Ok() const { return ok_; }
  std::int32_t Number() const { return number_; }
  std::int32_t Count() const { return static_cast<std::int32_t>(object_numbers_.size()); }
  // Where the header lists object_number: at index when it is there (the
  // index a cross-reference entry gives), else its first place in the
  // header; -1 when the header does not list it.
  std::int32_t IndexOf(std::int32_t index, std::int32_t object_number) const;
  // A new parse of object_number, found with IndexOf; null when the header
  // does not list it. The parser is bound to the table the contents were
  // read from, which must still live.
  PdfObject GetObject(std::int32_t index, std::int32_t object_number) const;
  // How many bytes of the decoded data object index spans (0 outside).
  std::int64_t ObjectBytes(std::int32_t index) const;
  // What keeping the contents costs, about: the decoded bytes read and the
  // header, with room for its lookup by number (also known for contents
  // that are not ok). It does not change while the contents live.
  std::int64_t Footprint() const;

 private:
  const CrossRefTable& table_;
  std::int32_t number_;
  std::vector<std::uint8_t> data_;
  std::vector<std::int32_t> object_numbers_;
  // Where each object starts in data_; the next one's start (or the end of
  // the data) ends it.
  std::vector<std::int64_t> starts_;
  // (object number, index) of every header pair, sorted; made when an
  // entry's index first misses.
  mutable std::vector<std::pair<std::int32_t, std::int32_t>> indexes_by_number_;
  bool ok_ = false;
};

}  // namespace tv
