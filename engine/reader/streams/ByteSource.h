// The narrow byte input of the CCITT fax and DCT decoder cores: the encoded
// bytes one at a time, and a rewind for a new decoding pass. The stream
// classes adapt their DataStream source to it; tests and fuzzers read spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tv {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Rewinds to the first encoded byte.
  virtual void Reset() = 0;
  // The next byte 0..255, or -1 at the end of the data (also after an error).
  virtual int GetChar() = 0;
};

// Reads a byte span that the caller keeps alive.
class SpanByteSource final : public ByteSource {
 public:
  explicit SpanByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  void Reset() override { next_ = 0; }
  int GetChar() override { return next_ < bytes_.size() ? bytes_[next_++] : -1; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

}  // namespace tv
