// A zlib stream for a short body in one call: one deflate block with the
// fixed codes (or a stored block when that is shorter), matches found by a
// small hash chain. Content streams of stamps are a few dozen bytes, and
// zlib spends more on resetting its state and weighing its code trees for
// each of them than on the compression itself.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tv {

// Bodies up to this size go through the small compressor (about ten times
// faster than a zlib reset and call, and within a fifth of zlib's size);
// longer ones are worth zlib's codes made for the body.
inline constexpr std::size_t kSmallDeflateLimit = 256;

// Appends to `out` a complete zlib stream (header, one final block, Adler-32)
// of `body` (a longer body is handed to zlib whole). `level` is
// 1..9 (values outside are held to that range): it chooses how long the
// match search runs and the level the header announces, as zlib would.
void SmallDeflate(std::span<const std::uint8_t> body, int level, std::vector<std::uint8_t>& out);

// SmallDeflate with a memory of its last few results: a batch stamps every
// page with mostly the same short bodies ("q ", "Q ", the same image
// placement), and comparing a body costs far less than compressing it.
// An entry is reused only for the same bytes at the same level, so the
// stream is always the one SmallDeflate gives. Holds at most kEntries short
// bodies with their streams; longer bodies are compressed every time.
class SmallDeflateMemo {
 public:
  static constexpr std::size_t kEntries = 8;

  // The zlib stream of `body` at `level`, as SmallDeflate writes it; it
  // stays valid until the next call.
  std::span<const std::uint8_t> Deflate(std::span<const std::uint8_t> body, int level);

 private:
  struct Entry {
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> stream;
    int level = 0;
    std::uint64_t lastUse = 0;  // 0: never filled
  };
  std::array<Entry, kEntries> entries_;
  std::uint64_t clock_ = 0;
  std::vector<std::uint8_t> longStream_;  // the stream of the last long body
};

}  // namespace tv
