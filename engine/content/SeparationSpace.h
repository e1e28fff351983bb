// [/Separation name alternate tintTransform]: one tint of a named colorant,
// converted through the tint transform into the alternate space.
#pragma once

#include <memory>

#include "engine/content/ColourSpace.h"
#include "engine/content/PdfFunction.h"
#include "engine/reader/EngineString.h"

namespace tv {

class SeparationSpace final : public ColourSpace {
 public:
  // Takes the parts as they are; colorantMask is set by the caller.
  SeparationSpace(EngineString name, std::unique_ptr<ColourSpace> alternate,
                  std::unique_ptr<PdfFunction> transform, bool nonMarking);
  static std::unique_ptr<ColourSpace> Parse(const PdfArray& array, int depth);

  std::unique_ptr<ColourSpace> Copy() const override;
  int GetKind() const override { return kColourSpaceSeparation; }
  std::int32_t GetGray(const ColourValue& colour) const override;
  RgbValue GetRgb(const ColourValue& colour) const override;
  CmykValue GetCmyk(const ColourValue& colour) const override;
  int GetComponentCount() const override { return 1; }
  // Full tint.
  void GetDefaultColour(ColourValue& colour) const override { colour[0] = kFixedOne; }
  bool IsNonMarking() const override { return nonMarking; }

  EngineString colorantName;
  std::unique_ptr<ColourSpace> alternateSpace;
  std::unique_ptr<PdfFunction> tintTransform;
  bool nonMarking;
};

}  // namespace tv
