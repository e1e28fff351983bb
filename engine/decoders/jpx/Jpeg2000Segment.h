// Reading a box body or a marker segment within its declared length: a
// field that would pass the end reads as missing, like the end of data.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/decoders/jpx/Jpeg2000FilterStream.h"

namespace tv {

class Jpeg2000FilterStream::Segment {
 public:
  // A negative length: the body runs to the end of the data.
  Segment(Jpeg2000FilterStream& stream, std::int64_t length) : stream_(stream), left_(length) {}

  bool U8(std::uint32_t& out) { return Take(1) && stream_.ReadU8(out); }
  bool S8(std::int32_t& out) { return Take(1) && stream_.ReadS8(out); }
  bool U16(std::uint32_t& out) { return Take(2) && stream_.ReadU16(out); }
  bool U32(std::uint32_t& out) { return Take(4) && stream_.ReadU32(out); }
  bool NBytes(std::uint32_t n, bool signExtend, std::int32_t& out) {
    return Take(n) && stream_.ReadNBytes(n, signExtend, out);
  }

  bool Bounded() const { return left_ >= 0; }
  // What is left of a bounded body (the largest value for an unbounded one).
  std::int64_t Left() const {
    return left_ >= 0 ? left_ : std::numeric_limits<std::int64_t>::max();
  }
  // Skips the rest of a bounded body; false when the data end first.
  bool SkipRest() {
    if (left_ <= 0) return true;
    const std::int64_t n = left_;
    left_ = 0;
    return stream_.SkipBytes(n);
  }

 private:
  bool Take(std::int64_t n) {
    if (left_ < 0) return true;
    if (left_ < n) return false;
    left_ -= n;
    return true;
  }

  Jpeg2000FilterStream& stream_;
  std::int64_t left_;
};

}  // namespace tv
