// The predefined CMaps that installed Japanese, Korean and Chinese fonts are
// written with, one per Windows character set (the CMap of its code page):
// their code spaces, which tell a code's length from its first byte, and
// the CID of every code, which the font's widths are given by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tv {

// Codes of `bytes` bytes from `low` to `high`, byte by byte.
struct CjkCodeSpace {
  std::uint8_t bytes;
  std::uint16_t low;
  std::uint16_t high;
};

// Codes `first` to `last` (of `bytes` bytes) show CIDs `cid` onwards.
struct CjkCidRange {
  std::uint8_t bytes;
  std::uint16_t first;
  std::uint16_t last;
  std::uint16_t cid;
};

struct CjkCMap {
  std::uint8_t charset;  // Windows character set
  const char* name;      // the predefined CMap
  const char* ordering;  // of its Adobe character collection
  std::span<const CjkCodeSpace> spaces;
  std::span<const CjkCidRange> ranges;  // sorted by length, then first code
};

inline constexpr std::size_t kCjkCMapCount = 4;
// 90ms-RKSJ-H, KSCms-UHC-H, GBK-EUC-H and ETen-B5-H (CjkCMapData.cpp).
extern const CjkCMap kCjkCMaps[kCjkCMapCount];

// The CMap of a CJK character set; null for any other.
const CjkCMap* FindCjkCMap(std::uint8_t charset);

// The length of the code that starts the text: two bytes when its first
// byte begins a two-byte code of the code space and a second byte follows,
// else one. 0 for empty text.
std::size_t CjkCodeLength(const CjkCMap& cmap, std::string_view text);

// The CID a code of `bytes` bytes shows; nothing when the CMap maps it to none.
std::optional<std::uint16_t> CjkCodeToCid(const CjkCMap& cmap, std::uint16_t code,
                                          std::size_t bytes);

}  // namespace tv
