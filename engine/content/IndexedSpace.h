// [/Indexed base hival lookup]: one index component mapped through a table
// of bytes to a colour of the base space.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/ColourSpace.h"

namespace tv {

inline constexpr std::int32_t kMaxIndexHigh = 255;

class IndexedSpace final : public ColourSpace {
 public:
  // The table holds (indexHigh + 1) entries of the base's component count.
  IndexedSpace(std::unique_ptr<ColourSpace> base, std::int32_t indexHigh,
               std::shared_ptr<const std::vector<std::uint8_t>> lookupTable);
  // A table without one complete entry is refused.
  static std::unique_ptr<ColourSpace> Parse(const PdfArray& array, int depth);

  // The base colour an index colour stands for.
  void MapToBase(const ColourValue& colour, ColourValue& baseColour) const;
  // The entry of a component value: rounded, then held to 0 .. indexHigh.
  std::int32_t IndexOf(double value) const;

  std::unique_ptr<ColourSpace> Copy() const override;
  int GetKind() const override { return kColourSpaceIndexed; }
  std::int32_t GetGray(const ColourValue& colour) const override;
  RgbValue GetRgb(const ColourValue& colour) const override;
  CmykValue GetCmyk(const ColourValue& colour) const override;
  int GetComponentCount() const override { return 1; }
  void GetDefaultColour(ColourValue& colour) const override { colour[0] = 0; }
  // Image samples are indexes: 0 .. maxPixel.
  void GetDefaultRanges(DecodeValues& decodeLow, DecodeValues& decodeRange,
                        int maxPixel) const override;

  std::unique_ptr<ColourSpace> baseSpace;
  std::int32_t indexHigh;
  // Entry i starts at i times the base's component count. Immutable; copies
  // share it.
  std::shared_ptr<const std::vector<std::uint8_t>> lookupTable;
};

}  // namespace tv
