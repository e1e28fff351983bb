/*
 * Finds a character set's CMap by a linear scan of the table, tells a code's length from its lead
 * byte, and finds a code's CID by binary search over the sorted ranges.
 */
#include "engine/writer/fonts/CjkCMaps.h"

#include <algorithm>

namespace tv {

const CjkCMap* FindCjkCMap(std::uint8_t charset) {
  for (const CjkCMap& cmap : kCjkCMaps) {
    if (cmap.charset == charset) return &cmap;
  }
  return nullptr;
}

std::size_t CjkCodeLength(const CjkCMap& cmap, std::string_view text) {
  if (text.empty()) return 0;
  // A lone byte counts as a one-byte code, even when it is a lead byte.
  if (text.size() < 2) return 1;
  const auto lead = static_cast<std::uint8_t>(text[0]);
  const bool leads = std::any_of(cmap.spaces.begin(), cmap.spaces.end(), [lead](const auto& s) {
    // A two-byte space's lead bytes run from its low code's high byte to its high code's; for
    // example, low 0x8140 and high 0x9FFC give leads 0x81 to 0x9F.
    return s.bytes == 2 && lead >= (s.low >> 8) && lead <= (s.high >> 8);
  });
  return leads ? 2 : 1;
}

std::optional<std::uint16_t> CjkCodeToCid(const CjkCMap& cmap, std::uint16_t code,
                                          std::size_t bytes) {
  // The last range that starts at or before the code.
  const auto after = std::upper_bound(
      cmap.ranges.begin(), cmap.ranges.end(), std::pair{bytes, code},
      [](const std::pair<std::size_t, std::uint16_t>& key, const CjkCidRange& range) {
        // This orders keys by length, then by first code, as the ranges are sorted.
        return key.first < range.bytes || (key.first == range.bytes && key.second < range.first);
      });
  if (after == cmap.ranges.begin()) return std::nullopt;
  const CjkCidRange& range = *(after - 1);
  // A code before its length's first range, or past a range's last code, maps to nothing.
  if (range.bytes != bytes || code > range.last) return std::nullopt;
  // For example, a range from 0x8140 starting at CID 633 maps code 0x8142 to CID 635.
  return static_cast<std::uint16_t>(range.cid + (code - range.first));
}

}  // namespace tv
