// The bytes of one font program in memory, read by position with a bounds
// test on every read: the common base of the Type 1C (CFF) and Type 1
// parsers. A read that does not fit inside the bytes touches nothing outside
// them, clears the caller's success flag and yields 0; no read ever sets the
// flag again, so a parser runs a whole sequence of reads and tests the flag
// once afterwards. Positions are 64-bit, so no position arithmetic of a
// parser wraps: a position outside the program is simply a failed read.
#pragma once

#include <cstdint>
#include <vector>

namespace tv {

class FontFileBuffer {
 public:
  // A view of the caller's bytes (nothing is copied or owned); a negative
  // length reads as an empty program.
  FontFileBuffer(const std::uint8_t* bytes, std::int32_t length);
  virtual ~FontFileBuffer() = default;
  FontFileBuffer(const FontFileBuffer&) = delete;
  FontFileBuffer& operator=(const FontFileBuffer&) = delete;

  // The byte at the position, 0 to 255.
  std::int32_t ReadByte(std::int64_t position, bool& ok) const;
  // Two bytes, most significant first, 0 to 65535.
  std::int32_t ReadBigEndian16(std::int64_t position, bool& ok) const;
  // Four bytes, least significant first; values from 2^31 on come out negative.
  std::int32_t ReadLittleEndian32(std::int64_t position, bool& ok) const;
  // Size bytes, most significant first, accumulated into 32 bits: with a
  // size above 4 only the last four bytes remain. Size 0 gives 0 and
  // succeeds; a negative size fails.
  std::uint32_t ReadBigEndian(std::int64_t position, std::int32_t size, bool& ok) const;
  // Whether [position, position + size) lies inside the bytes.
  bool ContainsSpan(std::int64_t position, std::int64_t size) const;

  const std::uint8_t* Data() const { return data_; }
  std::int32_t Length() const { return length_; }

 protected:
  // Moves the start of every read k bytes on (0 <= k <= Length()).
  void AdvanceStart(std::int32_t k);
  // Takes a block of the buffer's own as the new contents; the caller's
  // bytes are not read again.
  void ReplaceContents(std::vector<std::uint8_t> block);

 private:
  std::vector<std::uint8_t> ownedBlock_;
  const std::uint8_t* data_;
  std::int32_t length_;
};

}  // namespace tv
