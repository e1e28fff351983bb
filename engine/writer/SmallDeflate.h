// A zlib stream for a short body in one call: one deflate block with the
// fixed codes (or a stored block when that is shorter), matches found by a
// small hash chain. Content streams of stamps are a few dozen bytes, and
// zlib spends more on resetting its state and weighing its code trees for
// each of them than on the compression itself.
#pragma once

#include <cstddef>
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

}  // namespace tv
