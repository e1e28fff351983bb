/*
 * Parses a four-element Separation array into a SeparationSpace and converts its single tint to
 * gray, RGB or CMYK. Each conversion runs the tint transform into the alternate space and asks
 * that space for the result. Parse builds the alternate space one nesting level deeper and the
 * tint transform from depth 0. It marks the colorant named None as non-marking and sets
 * colorantMask for the four process colorant names.
 */
#include "engine/content/SeparationSpace.h"

#include <string_view>

#include "engine/content/SyntaxReport.h"
#include "engine/content/TintTransform.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfObject.h"

namespace tv {

namespace {

std::int32_t ProcessColorant(std::string_view name) {
  if (name == "Cyan") return kColorantCyan;
  if (name == "Magenta") return kColorantMagenta;
  if (name == "Yellow") return kColorantYellow;
  if (name == "Black") return kColorantBlack;
  // 0 means the name is not a process colorant, and Parse then leaves colorantMask as it was.
  return 0;
}

}  // namespace

SeparationSpace::SeparationSpace(EngineString name, std::unique_ptr<ColourSpace> alternate,
                                 std::unique_ptr<PdfFunction> transform, bool none)
    : colorantName(std::move(name)),
      alternateSpace(std::move(alternate)),
      tintTransform(std::move(transform)),
      nonMarking(none) {}

std::unique_ptr<ColourSpace> SeparationSpace::Parse(const PdfArray& array, int depth) {
  if (array.Count() != 4) {
    ReportSyntaxError("Bad Separation color space");
    return nullptr;
  }
  const PdfObject nameObject = array.Get(1);
  if (!nameObject.IsName()) {
    ReportSyntaxError("Bad Separation color space (name)");
    return nullptr;
  }
  std::unique_ptr<ColourSpace> alternate = ColourSpace::Parse(array.Get(2), depth + 1);
  if (alternate == nullptr) {
    ReportSyntaxError("Bad Separation color space (alternate color space)");
    return nullptr;
  }
  std::unique_ptr<PdfFunction> transform = PdfFunction::Parse(array.Get(3), 0);
  // A failed tint transform returns null without a report here, unlike the other failures above.
  if (transform == nullptr) return nullptr;
  const std::string_view name = nameObject.GetName();
  auto space = std::make_unique<SeparationSpace>(EngineString(name), std::move(alternate),
                                                 std::move(transform), name == "None");
  if (const std::int32_t colorant = ProcessColorant(name)) space->colorantMask = colorant;
  return space;
}

std::unique_ptr<ColourSpace> SeparationSpace::Copy() const {
  // The alternate space and the tint transform are copied too, so the copy shares no owned part
  // with this one.
  auto copy = std::make_unique<SeparationSpace>(colorantName, alternateSpace->Copy(),
                                                tintTransform->Copy(), nonMarking);
  copy->colorantMask = colorantMask;
  return copy;
}

std::int32_t SeparationSpace::GetGray(const ColourValue& colour) const {
  // The tint is one component; TintToAlternate yields a colour in the alternate space, which that
  // space then converts.
  return alternateSpace->GetGray(TintToAlternate(*tintTransform, colour, 1, *alternateSpace));
}

RgbValue SeparationSpace::GetRgb(const ColourValue& colour) const {
  return alternateSpace->GetRgb(TintToAlternate(*tintTransform, colour, 1, *alternateSpace));
}

CmykValue SeparationSpace::GetCmyk(const ColourValue& colour) const {
  return alternateSpace->GetCmyk(TintToAlternate(*tintTransform, colour, 1, *alternateSpace));
}

}  // namespace tv
