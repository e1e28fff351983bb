// The CIE-based colour spaces without a profile: CalGray and CalRGB keep
// their calibration entries and convert like DeviceGray and DeviceRGB (with
// other gray weights); Lab converts through CIE XYZ to RGB.
#pragma once

#include <array>
#include <memory>

#include "engine/content/ColourSpace.h"

namespace tv {

class CalGraySpace final : public ColourSpace {
 public:
  // [/CalGray dict]; the calibration entries are kept, not used.
  static std::unique_ptr<ColourSpace> Parse(const PdfArray& array, int depth);

  std::unique_ptr<ColourSpace> Copy() const override;
  int GetKind() const override { return kColourSpaceCalGray; }
  std::int32_t GetGray(const ColourValue& colour) const override;
  RgbValue GetRgb(const ColourValue& colour) const override;
  CmykValue GetCmyk(const ColourValue& colour) const override;
  int GetComponentCount() const override { return 1; }
  void GetDefaultColour(ColourValue& colour) const override { colour[0] = 0; }

  std::array<double, 3> whitePoint = {1, 1, 1};
  std::array<double, 3> blackPoint = {0, 0, 0};
  double gamma = 1;
};

class CalRgbSpace final : public ColourSpace {
 public:
  // [/CalRGB dict]; the calibration entries are kept, not used.
  static std::unique_ptr<ColourSpace> Parse(const PdfArray& array, int depth);

  std::unique_ptr<ColourSpace> Copy() const override;
  int GetKind() const override { return kColourSpaceCalRgb; }
  // Weights 0.299, 0.587 and 0.114.
  std::int32_t GetGray(const ColourValue& colour) const override;
  RgbValue GetRgb(const ColourValue& colour) const override;
  CmykValue GetCmyk(const ColourValue& colour) const override;
  int GetComponentCount() const override { return 3; }
  void GetDefaultColour(ColourValue& colour) const override;

  std::array<double, 3> whitePoint = {1, 1, 1};
  std::array<double, 3> blackPoint = {0, 0, 0};
  std::array<double, 3> gamma = {1, 1, 1};
  std::array<double, 9> matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// From CIE XYZ to linear RGB; rows r, g, b.
inline constexpr std::array<std::array<double, 3>, 3> kXyzToRgbMatrix = {{
    {3.240449, -1.537136, -0.498531},
    {-0.969265, 1.876011, 0.041556},
    {0.055643, -0.204026, 1.057229},
}};

class LabSpace final : public ColourSpace {
 public:
  // [/Lab dict]. A white point that makes a row of the XYZ matrix sum to 0
  // is refused.
  static std::unique_ptr<ColourSpace> Parse(const PdfArray& array, int depth);

  std::unique_ptr<ColourSpace> Copy() const override;
  int GetKind() const override { return kColourSpaceLab; }
  std::int32_t GetGray(const ColourValue& colour) const override;
  RgbValue GetRgb(const ColourValue& colour) const override;
  CmykValue GetCmyk(const ColourValue& colour) const override;
  int GetComponentCount() const override { return 3; }
  // The point of the a* and b* ranges nearest to 0, with L* 0.
  void GetDefaultColour(ColourValue& colour) const override;
  // L* 0 .. 100 and the a* and b* ranges.
  void GetDefaultRanges(DecodeValues& decodeLow, DecodeValues& decodeRange,
                        int maxPixel) const override;

  std::array<double, 3> whitePoint = {1, 1, 1};
  std::array<double, 3> blackPoint = {0, 0, 0};
  double aMin = -100;
  double aMax = 100;
  double bMin = -100;
  double bMax = 100;
  // Per channel r, g, b: 1 over the white point's channel value.
  std::array<double, 3> whiteScale{};
};

}  // namespace tv
