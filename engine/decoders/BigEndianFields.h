// The multi-byte fields of the JBIG2 and JPEG 2000 decoders: most
// significant byte first, read a byte at a time through the decoder's own
// ReadU8, which answers false at the end of its data. A field cut short
// leaves its output as it was.
#pragma once

#include <cstdint>

namespace tv {

// Gives `Decoder` (which befriends it) the field readers over its ReadU8.
template <typename Decoder>
class BigEndianFields {
 protected:
  bool ReadS8(std::int32_t& out) {
    std::uint32_t byte;
    if (!Byte(byte)) return false;
    out = static_cast<std::int8_t>(byte);
    return true;
  }

  bool ReadU16(std::uint32_t& out) {
    std::uint32_t high, low;
    if (!Byte(high) || !Byte(low)) return false;
    out = (high << 8) | low;
    return true;
  }

  bool ReadU32(std::uint32_t& out) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint32_t byte;
      if (!Byte(byte)) return false;
      value = (value << 8) | byte;
    }
    out = value;
    return true;
  }

  bool ReadS32(std::int32_t& out) {
    std::uint32_t value;
    if (!ReadU32(value)) return false;
    out = static_cast<std::int32_t>(value);
    return true;
  }

 private:
  bool Byte(std::uint32_t& out) { return static_cast<Decoder*>(this)->ReadU8(out); }
};

}  // namespace tv
