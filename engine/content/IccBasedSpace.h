// [/ICCBased stream]: the profile is never read; every colour converts
// through the alternate space, the stream's "Alternate" or the device space
// of its component count.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/content/ColourSpace.h"

namespace tv {

inline constexpr int kMaxIccComponents = 4;

class IccBasedSpace final : public ColourSpace {
 public:
  IccBasedSpace(std::int32_t componentCount, std::unique_ptr<ColourSpace> alternate,
                std::int32_t profileNumber, std::int32_t profileGeneration);
  static std::unique_ptr<ColourSpace> Parse(const PdfArray& array, int depth);

  std::unique_ptr<ColourSpace> Copy() const override;
  int GetKind() const override { return kColourSpaceIccBased; }
  std::int32_t GetGray(const ColourValue& colour) const override;
  RgbValue GetRgb(const ColourValue& colour) const override;
  CmykValue GetCmyk(const ColourValue& colour) const override;
  int GetComponentCount() const override { return componentCount; }
  // The point of each component's Range nearest to 0.
  void GetDefaultColour(ColourValue& colour) const override;
  // The alternate space's, not the Range entry.
  void GetDefaultRanges(DecodeValues& decodeLow, DecodeValues& decodeRange,
                        int maxPixel) const override;

  std::int32_t componentCount;
  std::unique_ptr<ColourSpace> alternateSpace;
  std::array<double, kMaxIccComponents> rangeMin = {0, 0, 0, 0};
  std::array<double, kMaxIccComponents> rangeMax = {1, 1, 1, 1};
  // The profile stream's object number and generation; 0, 0 when it was not
  // given by reference.
  std::array<std::int32_t, 2> profileRef = {0, 0};
};

}  // namespace tv
