// The parser that turns a PDF name or array into a colour space: above the
// families it builds, which derive from ColourSpace and parse their base and
// alternate spaces through ColourSpace::Parse.
#include <array>
#include <memory>
#include <string_view>

#include "engine/content/CieColourSpaces.h"
#include "engine/content/ColourSpace.h"
#include "engine/content/DeviceNSpace.h"
#include "engine/content/IccBasedSpace.h"
#include "engine/content/IndexedSpace.h"
#include "engine/content/SeparationSpace.h"
#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfObject.h"

namespace tv {

namespace {

using ParseFamily = std::unique_ptr<ColourSpace> (*)(const PdfArray&, int);

// The array and the depth are ignored, so an array such as [/DeviceRGB extra] parses as plain
// DeviceRGB.
template <typename Space>
std::unique_ptr<ColourSpace> MakeDevice(const PdfArray&, int) {
  return std::make_unique<Space>();
}

struct Family {
  std::string_view name;
  ParseFamily parse;
};

// The family names of element 0 of an array, in the order they are tried.
constexpr std::array<Family, 15> kFamilies = {{
    {"DeviceGray", MakeDevice<DeviceGraySpace>},
    {"G", MakeDevice<DeviceGraySpace>},
    {"DeviceRGB", MakeDevice<DeviceRgbSpace>},
    {"RGB", MakeDevice<DeviceRgbSpace>},
    {"DeviceCMYK", MakeDevice<DeviceCmykSpace>},
    {"CMYK", MakeDevice<DeviceCmykSpace>},
    {"CalGray", CalGraySpace::Parse},
    {"CalRGB", CalRgbSpace::Parse},
    {"Lab", LabSpace::Parse},
    {"ICCBased", IccBasedSpace::Parse},
    {"Indexed", IndexedSpace::Parse},
    {"I", IndexedSpace::Parse},
    {"Separation", SeparationSpace::Parse},
    {"DeviceN", DeviceNSpace::Parse},
    {"Pattern", PatternSpace::Parse},
}};

// Only device and Pattern spaces exist as bare names; a CalRGB, Lab or any other family given as a
// name is reported here.
std::unique_ptr<ColourSpace> ParseName(const PdfObject& name) {
  const std::string_view text = name.GetName();
  if (text == "DeviceGray" || text == "G") return std::make_unique<DeviceGraySpace>();
  if (text == "DeviceRGB" || text == "RGB") return std::make_unique<DeviceRgbSpace>();
  if (text == "DeviceCMYK" || text == "CMYK") return std::make_unique<DeviceCmykSpace>();
  if (text == "Pattern") return std::make_unique<PatternSpace>();
  ReportSyntaxError("Bad color space '{0:s}'", text);
  return nullptr;
}

}  // namespace

std::unique_ptr<ColourSpace> ColourSpace::Parse(const PdfObject& object, int depth) {
  // Each family that parses a nested space adds 1 to the depth, so a cycle of referenced spaces
  // stops after at most 9 levels (depths 0 .. 8).
  if (depth > kMaxColourSpaceDepth) {
    ReportSyntaxError("Loop detected in color space objects");
    return nullptr;
  }
  if (object.IsName()) return ParseName(object);
  // An empty array falls through to the last report, the same as a non-array.
  if (object.IsArray() && object.GetArray()->Count() > 0) {
    const PdfArray& array = *object.GetArray();
    const PdfObject family = array.Get(0);
    if (family.IsName()) {
      const std::string_view name = family.GetName();
      // Each family name appears once in the table, so a linear search finds the single possible
      // match.
      for (const Family& candidate : kFamilies) {
        if (candidate.name == name) {
          return candidate.parse(array, depth);
        }
      }
    }
    // Reached when element 0 is not a name or names no known family.
    ReportSyntaxError("Bad color space");
    return nullptr;
  }
  ReportSyntaxError("Bad color space - expected name or array");
  return nullptr;
}

}  // namespace tv
