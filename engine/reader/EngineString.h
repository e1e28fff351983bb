// The engine's growable byte string: length-counted, so it holds any bytes
// including NUL, and always followed by a NUL so its text can be handed to
// functions that expect one. The buffer grows in size classes (8, 16, 32, ...
// up to steps of 1 MiB) and is replaced only when the size class of the length
// changes; shortening keeps the buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace tv {

class EngineString {
 public:
  EngineString();
  explicit EngineString(const char* text);
  EngineString(const char* bytes, std::int32_t length);
  explicit EngineString(std::string_view bytes);
  EngineString(const EngineString& other);
  // A moved-from string reads as empty and can be used again.
  EngineString(EngineString&& other) noexcept;
  EngineString& operator=(const EngineString& other);
  EngineString& operator=(EngineString&& other) noexcept;
  ~EngineString() = default;

  std::int32_t Length() const { return length_; }
  // Always NUL-terminated; also after the string was moved from.
  const char* Text() const { return buffer_ ? buffer_.get() : ""; }
  std::string_view View() const { return {Text(), static_cast<std::size_t>(length_)}; }
  // Bytes the buffer holds, for callers that care about the growth rule.
  std::int32_t BufferSize() const { return buffer_size_; }

  EngineString& Clear();
  EngineString& AppendChar(char byte);
  EngineString& Append(const EngineString& other);
  EngineString& AppendCString(const char* text);
  EngineString& AppendBytes(const char* bytes, std::int32_t count);
  // Positions lie in 0..Length().
  EngineString& InsertChar(std::int32_t position, char byte);
  EngineString& InsertCString(std::int32_t position, const char* text);
  // Removes count bytes at position; nothing happens when position < 0,
  // count <= 0 or position + count <= 0; a count past the end is cut.
  EngineString& Erase(std::int32_t position, std::int32_t count);
  EngineString& ToUpper();
  EngineString& ToLower();

  // Byte-wise comparisons with bytes taken as signed 8-bit values.
  int Compare(const EngineString& other) const;
  int CompareCString(const char* text) const;
  int CompareCStringN(const char* text, std::int32_t n) const;

  // The buffer size that holds a string of this length.
  static std::int32_t SizeClass(std::int64_t length);

 private:
  // Sets the length, moving to a buffer of the new size class when the class
  // changes; the first min(old length + 1, new length) bytes are kept.
  void Resize(std::int64_t new_length);
  EngineString& InsertBytes(std::int32_t position, const char* bytes, std::int32_t count);

  std::int32_t length_ = 0;
  std::int32_t buffer_size_ = 0;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace tv
