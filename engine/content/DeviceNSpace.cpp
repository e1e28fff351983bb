/*
 * Builds a DeviceN colour space from a four- or five-element PDF array and converts its colorant
 * tints to gray, RGB or CMYK by passing them through the tint transform to the alternate space.
 * Parse checks the names, then the alternate space one level deeper, then the transform. It sets
 * colorantMask on the result itself, because the constructor leaves that to its caller, and Copy
 * carries the mask over the same way.
 */
#include "engine/content/DeviceNSpace.h"

#include <string_view>

#include "engine/content/SyntaxReport.h"
#include "engine/content/TintTransform.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfObject.h"

namespace tv {

DeviceNSpace::DeviceNSpace(std::vector<EngineString> names, std::unique_ptr<ColourSpace> alternate,
                           std::unique_ptr<PdfFunction> transform, bool none)
    : colorantNames(std::move(names)),
      alternateSpace(std::move(alternate)),
      tintTransform(std::move(transform)),
      nonMarking(none) {}

std::unique_ptr<ColourSpace> DeviceNSpace::Parse(const PdfArray& array, int depth) {
  // A fifth element is accepted but never read.
  if (array.Count() != 4 && array.Count() != 5) {
    ReportSyntaxError("Bad DeviceN color space");
    return nullptr;
  }
  const PdfObject namesObject = array.Get(1);
  if (!namesObject.IsArray()) {
    ReportSyntaxError("Bad DeviceN color space (names)");
    return nullptr;
  }
  std::int32_t n = namesObject.GetArray()->Count();
  if (n > kMaxColourComponents) {
    ReportSyntaxError("DeviceN color space with too many ({0:d} > {1:d}) components", n,
                      kMaxColourComponents);
    // Too many names is reported but not fatal: only the first kMaxColourComponents are kept, so
    // GetComponentCount never exceeds it.
    n = kMaxColourComponents;
  }
  // The process colorants the names mark; any other name marks them all.
  std::int32_t mask = 0;
  // Stays true only when every kept name is None, and also when the names array is empty.
  bool nonMarking = true;
  std::vector<EngineString> names;
  for (std::int32_t i = 0; i < n; ++i) {
    const PdfObject name = namesObject.GetArray()->Get(i);
    if (!name.IsName()) {
      ReportSyntaxError("Bad DeviceN color space (names)");
      return nullptr;
    }
    const std::string_view text = name.GetName();
    if (text == "Cyan") {
      mask |= kColorantCyan;
    } else if (text == "Magenta") {
      mask |= kColorantMagenta;
    } else if (text == "Yellow") {
      mask |= kColorantYellow;
    } else if (text == "Black") {
      mask |= kColorantBlack;
    } else {
      // This is an assignment, not an OR: one unknown name sets every process bit, and later
      // process names add nothing more.
      mask = kAllProcessColorants;
    }
    if (text != "None") nonMarking = false;
    names.emplace_back(text);
  }
  // The nested space is parsed one depth deeper, and any failure there is reported as a bad
  // alternate.
  std::unique_ptr<ColourSpace> alternate = ColourSpace::Parse(array.Get(2), depth + 1);
  if (alternate == nullptr) {
    ReportSyntaxError("Bad DeviceN color space (alternate color space)");
    return nullptr;
  }
  std::unique_ptr<PdfFunction> transform = PdfFunction::Parse(array.Get(3), 0);
  // A transform that does not parse gives null with no report from this function.
  if (transform == nullptr) return nullptr;
  auto space = std::make_unique<DeviceNSpace>(std::move(names), std::move(alternate),
                                              std::move(transform), nonMarking);
  space->colorantMask = mask;
  return space;
}

std::unique_ptr<ColourSpace> DeviceNSpace::Copy() const {
  auto copy = std::make_unique<DeviceNSpace>(colorantNames, alternateSpace->Copy(),
                                             tintTransform->Copy(), nonMarking);
  copy->colorantMask = colorantMask;
  return copy;
}

std::int32_t DeviceNSpace::GetGray(const ColourValue& colour) const {
  return alternateSpace->GetGray(
      TintToAlternate(*tintTransform, colour, GetComponentCount(), *alternateSpace));
}

RgbValue DeviceNSpace::GetRgb(const ColourValue& colour) const {
  return alternateSpace->GetRgb(
      TintToAlternate(*tintTransform, colour, GetComponentCount(), *alternateSpace));
}

CmykValue DeviceNSpace::GetCmyk(const ColourValue& colour) const {
  return alternateSpace->GetCmyk(
      TintToAlternate(*tintTransform, colour, GetComponentCount(), *alternateSpace));
}

void DeviceNSpace::GetDefaultColour(ColourValue& colour) const {
  // Only the first GetComponentCount entries are set; the rest of colour is left as it was.
  for (std::size_t i = 0; i < colorantNames.size(); ++i) colour[i] = kFixedOne;
}

}  // namespace tv
