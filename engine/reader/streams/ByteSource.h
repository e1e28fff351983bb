// The narrow byte input of the CCITT fax and DCT decoder cores: the encoded
// bytes one at a time, and a rewind for a new decoding pass. The decoder
// streams read their DataStream source through it; core tests read spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/reader/streams/DataStream.h"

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

// Reads a stream of the filter chain that the caller keeps alive. Bytes are
// taken one at a time, never ahead: the decoder may sit on a range (inline
// image data) whose reader goes on right after the decoder's last byte.
class DataStreamByteSource final : public ByteSource {
 public:
  explicit DataStreamByteSource(DataStream& stream) : stream_(stream) {}
  void Reset() override { stream_.Reset(); }
  int GetChar() override { return stream_.GetChar(); }

 private:
  DataStream& stream_;
};

}  // namespace tv
