/*
 * Implements a growable byte string whose buffer always holds a terminating zero after length_
 * bytes. Resize is the single place that allocates: it picks the buffer size from SizeClass and
 * replaces the buffer whenever the class of the length changes, copying what is kept. Appends and
 * inserts funnel into AppendBytes and InsertBytes, which copy a source lying inside this string
 * before resizing. The comparisons order bytes as signed chars.
 */
#include "engine/reader/EngineString.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/reader/EngineMemory.h"

namespace tv {
namespace {
constexpr std::int64_t kLargestStep = 1048576;

int SignedByte(char byte) { return static_cast<signed char>(byte); }

std::int32_t CheckedLength(std::size_t length) {
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw EngineMemoryError{};
  }
  return static_cast<std::int32_t>(length);
}
}  // namespace

// Rounds length + 1 up to a step that doubles from 8 until it reaches length, capped at 1 MiB. For
// example, 0 gives 8, 8 gives 16, 10 gives 16 and 3000000 gives 3145728. The result always exceeds
// length, which leaves room for the zero.
std::int32_t EngineString::SizeClass(std::int64_t length) {
  std::int64_t step = 8;
  while (step < length && step < kLargestStep) step *= 2;
  const std::int64_t size = (length + step) / step * step;
  if (length < 0 || size > std::numeric_limits<std::int32_t>::max()) throw EngineMemoryError{};
  return static_cast<std::int32_t>(size);
}

EngineString::EngineString() { Resize(0); }

EngineString::EngineString(const char* text) : EngineString(text, CheckedLength(std::strlen(text))) {}

EngineString::EngineString(std::string_view bytes)
    : EngineString(bytes.data(), CheckedLength(bytes.size())) {}

EngineString::EngineString(const char* bytes, std::int32_t length) {
  Resize(0);
  AppendBytes(bytes, length);
}

EngineString::EngineString(const EngineString& other)
    : EngineString(other.Text(), other.length_) {}

EngineString::EngineString(EngineString&& other) noexcept
    : length_(other.length_), buffer_size_(other.buffer_size_), buffer_(std::move(other.buffer_)) {
  other.length_ = 0;
  other.buffer_size_ = 0;
}

EngineString& EngineString::operator=(const EngineString& other) {
  if (this != &other) *this = EngineString(other);
  return *this;
}

EngineString& EngineString::operator=(EngineString&& other) noexcept {
  length_ = other.length_;
  buffer_size_ = other.buffer_size_;
  buffer_ = std::move(other.buffer_);
  other.length_ = 0;
  other.buffer_size_ = 0;
  return *this;
}

void EngineString::Resize(std::int64_t new_length) {
  const std::int32_t new_class = SizeClass(new_length);
  // The class of the current length, not buffer_size_, decides reuse, so shrinking into a smaller
  // class reallocates too.
  if (!buffer_ || SizeClass(length_) != new_class) {
    auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(new_class));
    if (buffer_) {
      // Growing copies the old text with its zero. Shrinking copies only the new_length bytes that
      // are kept, and the zero is written below.
      std::memcpy(buffer.get(), buffer_.get(),
                  static_cast<std::size_t>(std::min<std::int64_t>(length_ + 1, new_length)));
    }
    buffer_ = std::move(buffer);
    buffer_size_ = new_class;
  }
  length_ = static_cast<std::int32_t>(new_length);
  buffer_[length_] = '\0';
}

EngineString& EngineString::Clear() {
  // Keeps a large buffer rather than shrinking it; only a moved-from string with no buffer gets a
  // fresh one.
  if (!buffer_) {
    Resize(0);
  } else {
    length_ = 0;
    buffer_[0] = '\0';
  }
  return *this;
}

EngineString& EngineString::AppendChar(char byte) { return AppendBytes(&byte, 1); }

EngineString& EngineString::Append(const EngineString& other) {
  return AppendBytes(other.Text(), other.length_);
}

EngineString& EngineString::AppendCString(const char* text) {
  return AppendBytes(text, CheckedLength(std::strlen(text)));
}

EngineString& EngineString::AppendBytes(const char* bytes, std::int32_t count) {
  if (count <= 0) return *this;
  const std::int32_t old_length = length_;
  // The copy owns a separate buffer, so the recursive call takes the normal path.
  if (buffer_ && bytes >= buffer_.get() && bytes < buffer_.get() + buffer_size_) {
    // Appending part of this string: the buffer may move under the source.
    const EngineString copy(bytes, count);
    return AppendBytes(copy.buffer_.get(), count);
  }
  // Summed in 64 bits so that a total past int32 throws in SizeClass instead of wrapping.
  Resize(std::int64_t{old_length} + count);
  std::memcpy(buffer_.get() + old_length, bytes, static_cast<std::size_t>(count));
  return *this;
}

EngineString& EngineString::InsertChar(std::int32_t position, char byte) {
  return InsertBytes(position, &byte, 1);
}

EngineString& EngineString::InsertCString(std::int32_t position, const char* text) {
  return InsertBytes(position, text, CheckedLength(std::strlen(text)));
}

EngineString& EngineString::InsertBytes(std::int32_t position, const char* bytes,
                                        std::int32_t count) {
  if (count <= 0) return *this;
  const EngineString inserted(bytes, count);  // the bytes may lie inside this string
  const std::int32_t old_length = length_;
  Resize(std::int64_t{old_length} + count);
  // Shifts the tail together with its zero, which is old_length - position + 1 bytes.
  std::memmove(buffer_.get() + position + count, buffer_.get() + position,
               static_cast<std::size_t>(old_length - position + 1));
  std::memcpy(buffer_.get() + position, inserted.buffer_.get(), static_cast<std::size_t>(count));
  return *this;
}

EngineString& EngineString::Erase(std::int32_t position, std::int32_t count) {
  if (position < 0 || count <= 0 || std::int64_t{position} + count <= 0) return *this;
  if (position >= length_) return *this;
  // Clamped to the end: with length 10, position 7 and count 5, three bytes are removed and only
  // the zero moves. The buffer is kept.
  count = std::min(count, length_ - position);
  std::memmove(buffer_.get() + position, buffer_.get() + position + count,
               static_cast<std::size_t>(length_ - position - count + 1));
  length_ -= count;
  return *this;
}

EngineString& EngineString::ToUpper() {
  for (std::int32_t i = 0; i < length_; ++i) {
    // Changes ASCII letters only; all other bytes, including those above 127, stay as they are.
    if (buffer_[i] >= 'a' && buffer_[i] <= 'z') buffer_[i] = static_cast<char>(buffer_[i] - 32);
  }
  return *this;
}

EngineString& EngineString::ToLower() {
  for (std::int32_t i = 0; i < length_; ++i) {
    if (buffer_[i] >= 'A' && buffer_[i] <= 'Z') buffer_[i] = static_cast<char>(buffer_[i] + 32);
  }
  return *this;
}

// Compares as signed bytes, so a byte above 127 sorts before any ASCII letter. With a common
// prefix the shorter string sorts first, so "ab" against "abc" gives -1.
int EngineString::Compare(const EngineString& other) const {
  const std::int32_t common = std::min(length_, other.length_);
  for (std::int32_t i = 0; i < common; ++i) {
    if (buffer_[i] != other.buffer_[i]) return SignedByte(buffer_[i]) - SignedByte(other.buffer_[i]);
  }
  return length_ - other.length_;
}

int EngineString::CompareCString(const char* text) const {
  for (std::int32_t i = 0; i < length_; ++i) {
    if (text[i] == '\0') return 1;
    if (buffer_[i] != text[i]) return SignedByte(buffer_[i]) - SignedByte(text[i]);
  }
  return text[length_] != '\0' ? -1 : 0;
}

// Compares at most n bytes, so "abc" against "abd" with n 2 gives 0. Otherwise the side that runs
// longer sorts after.
int EngineString::CompareCStringN(const char* text, std::int32_t n) const {
  std::int32_t i = 0;
  for (; i < length_ && text[i] != '\0' && i < n; ++i) {
    if (buffer_[i] != text[i]) return SignedByte(buffer_[i]) - SignedByte(text[i]);
  }
  if (i == n) return 0;
  if (i < length_) return 1;
  return text[i] != '\0' ? -1 : 0;
}

}  // namespace tv
