// The 64-bit hash of a file's bytes: the XXH64 values of byte runs that end
// in every kind of tail, whether the bytes come at once or in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Hash64.h"

namespace tv::platform {
namespace {

std::vector<std::uint8_t> Letters(std::size_t count) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>('A' + i % 26));
  return bytes;
}

std::vector<std::uint8_t> Of(const std::string& text) { return {text.begin(), text.end()}; }

// XXH64 with seed 0, as `xxhsum -H1` gives it.
TEST(Hash64Test, GivesTheAlgorithmsValuesAlsoForBytesFedInPieces) {
  std::vector<std::uint8_t> high;
  for (int byte = 0x80; byte < 0xFF; ++byte) high.push_back(static_cast<std::uint8_t>(byte));
  struct Row {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint64_t hash;
  };
  const Row rows[] = {
      {"nothing", {}, 0xEF46DB3751D8E999ull},
      {"three bytes, shorter than a stripe", Of("abc"), 0x44BC2CF5AD770999ull},
      {"a stripe and a tail of 8, 4 and 3 bytes", Letters(47), 0x2B9EF888B320FE6Full},
      {"three stripes and a 4-byte tail", Of(std::string(100, 'x')), 0x92F0DE5A88A3C094ull},
      {"bytes of 0x80 and above, a 31-byte tail", high, 0xC8D8328092F81433ull},
      {"31 stripes and an 8-byte tail", Letters(1000), 0x69F8EF7A9B517DECull},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Hash64 whole;
    whole.Update(row.bytes);
    EXPECT_EQ(whole.Value(), row.hash);
    // Pieces of every size from 1 to 40 bytes, and the value asked for on
    // the way, give the same.
    for (std::size_t piece = 1; piece <= 40; ++piece) {
      Hash64 pieces;
      for (std::size_t at = 0; at < row.bytes.size(); at += piece) {
        pieces.Update(std::span(row.bytes).subspan(at, std::min(piece, row.bytes.size() - at)));
        static_cast<void>(pieces.Value());
      }
      EXPECT_EQ(pieces.Value(), row.hash) << piece << "-byte pieces";
    }
  }
}

}  // namespace
}  // namespace tv::platform
