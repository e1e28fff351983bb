// Where each object a writer numbered was written, by its context-local
// number; -1 for an object not written (yet).
//
// The table lives in blocks of a fixed size rather than one vector: an
// update that stamps ten thousand pages numbers over a hundred thousand
// objects, and a vector doubling its way there would copy itself at every
// step and fill (and fault in) room it never uses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tv {

class ObjectOffsetTable {
 public:
  static constexpr std::size_t kBlockRows = 4096;

  // Rows 0..size()-1 may be read and written.
  std::size_t size() const { return blocks_.size() * kBlockRows; }
  std::int64_t& operator[](std::size_t number) {
    return blocks_[number / kBlockRows][number % kBlockRows];
  }
  std::int64_t operator[](std::size_t number) const {
    return blocks_[number / kBlockRows][number % kBlockRows];
  }
  // Makes rows up to count - 1 exist (whole blocks); new rows are -1.
  void GrowTo(std::size_t count) {
    while (size() < count) {
      auto block = std::make_unique<std::int64_t[]>(kBlockRows);
      std::fill_n(block.get(), kBlockRows, std::int64_t{-1});
      blocks_.push_back(std::move(block));
    }
  }
  // Drops every row and gives the memory back.
  void Clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
  }

 private:
  std::vector<std::unique_ptr<std::int64_t[]>> blocks_;
};

}  // namespace tv
