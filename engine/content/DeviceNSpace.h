// [/DeviceN names alternate tintTransform attributes]: tints of up to 32
// named colorants, converted through the tint transform into the alternate
// space. The attributes dictionary is not read.
#pragma once

#include <memory>
#include <vector>

#include "engine/content/ColourSpace.h"
#include "engine/content/PdfFunction.h"
#include "engine/reader/EngineString.h"

namespace tv {

class DeviceNSpace final : public ColourSpace {
 public:
  // Takes the parts as they are; colorantMask is set by the caller.
  DeviceNSpace(std::vector<EngineString> names, std::unique_ptr<ColourSpace> alternate,
               std::unique_ptr<PdfFunction> transform, bool nonMarking);
  static std::unique_ptr<ColourSpace> Parse(const PdfArray& array, int depth);

  std::unique_ptr<ColourSpace> Copy() const override;
  int GetKind() const override { return kColourSpaceDeviceN; }
  std::int32_t GetGray(const ColourValue& colour) const override;
  RgbValue GetRgb(const ColourValue& colour) const override;
  CmykValue GetCmyk(const ColourValue& colour) const override;
  int GetComponentCount() const override { return static_cast<int>(colorantNames.size()); }
  // Full tint of every colorant.
  void GetDefaultColour(ColourValue& colour) const override;
  bool IsNonMarking() const override { return nonMarking; }

  std::vector<EngineString> colorantNames;  // at most kMaxColourComponents
  std::unique_ptr<ColourSpace> alternateSpace;
  std::unique_ptr<PdfFunction> tintTransform;
  bool nonMarking;
};

}  // namespace tv
