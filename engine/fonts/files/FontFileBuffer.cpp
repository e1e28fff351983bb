/*
 * Implements FontFileBuffer's reads. Each one first asks ContainsSpan whether its bytes fit; if
 * not, it clears ok and yields 0; if so, it assembles the bytes in the stated order. AdvanceStart
 * and ReplaceContents only move or replace the span every later read sees.
 */
#include "engine/fonts/files/FontFileBuffer.h"

#include <utility>

namespace tv {

FontFileBuffer::FontFileBuffer(const std::uint8_t* bytes, std::int32_t length)
    : data_(bytes), length_(bytes != nullptr && length > 0 ? length : 0) {}

bool FontFileBuffer::ContainsSpan(std::int64_t position, std::int64_t size) const {
  // The test is written as position <= length_ - size rather than position + size <= length_, so
  // no sum can overflow. Testing size <= length_ first keeps the subtraction from going negative.
  // Example: with length 10, position 8 and size 2, 8 <= 8 holds; with size 3, 8 <= 7 fails.
  return position >= 0 && size >= 0 && size <= length_ && position <= length_ - size;
}

std::int32_t FontFileBuffer::ReadByte(std::int64_t position, bool& ok) const {
  if (!ContainsSpan(position, 1)) {
    ok = false;
    return 0;
  }
  return data_[position];
}

std::int32_t FontFileBuffer::ReadBigEndian16(std::int64_t position, bool& ok) const {
  if (!ContainsSpan(position, 2)) {
    ok = false;
    return 0;
  }
  return (data_[position] << 8) | data_[position + 1];
}

std::int32_t FontFileBuffer::ReadLittleEndian32(std::int64_t position, bool& ok) const {
  if (!ContainsSpan(position, 4)) {
    ok = false;
    return 0;
  }
  const std::uint8_t* p = data_ + position;
  // p[3] is widened to 32 bits before the shift by 24, because a promoted int would overflow for
  // bytes of 0x80 and above. The other bytes fit in a signed int as they are.
  const std::uint32_t value = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
  return static_cast<std::int32_t>(value);
}

std::uint32_t FontFileBuffer::ReadBigEndian(std::int64_t position, std::int32_t size,
                                            bool& ok) const {
  if (!ContainsSpan(position, size)) {
    ok = false;
    return 0;
  }
  std::uint32_t value = 0;
  for (std::int32_t i = 0; i < size; ++i) value = (value << 8) | data_[position + i];
  return value;
}

void FontFileBuffer::AdvanceStart(std::int32_t k) {
  // An out-of-range k leaves the view unchanged; k == length_ leaves an empty program.
  if (k <= 0 || k > length_) return;
  data_ += k;
  length_ -= k;
}

void FontFileBuffer::ReplaceContents(std::vector<std::uint8_t> block) {
  ownedBlock_ = std::move(block);
  // data_ is taken after the move, so reads go to the vector's own storage, which stays in place
  // while ownedBlock_ is not resized.
  data_ = ownedBlock_.data();
  length_ = static_cast<std::int32_t>(ownedBlock_.size());
}

}  // namespace tv
