/*
 * Parses the CalGray, CalRGB and Lab colour spaces from their array form and converts their colour
 * values to gray, RGB and CMYK. Each Parse takes the dictionary at element 1 through
 * CalibrationDict. It then copies number arrays of exactly the expected length into fields that
 * otherwise keep their defaults. CalGray and CalRGB convert through the device_colour helpers. Lab
 * goes through XYZ and kXyzToRgbMatrix, scaled per channel by reciprocals that Parse computes and
 * checks. Its gray and CMYK are derived from its RGB.
 */
#include "engine/content/CieColourSpaces.h"

#include <cmath>
#include <string_view>

#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfObject.h"

namespace tv {

namespace {

// Element 1 of the family's array when it is a dictionary; otherwise the
// family's message and a null object.
PdfObject CalibrationDict(const PdfArray& array, std::string_view message) {
  // An array with fewer than two elements is treated like a missing dictionary.
  PdfObject dict = array.Count() >= 2 ? array.Get(1) : PdfObject::MakeNull();
  if (!dict.IsDict()) {
    ReportSyntaxError(message);
    // Callers test IsNull on the result to detect failure.
    return PdfObject::MakeNull();
  }
  return dict;
}

// The entry when it is an array of exactly N numbers; anything else leaves
// the default, without a report.
template <std::size_t N>
void ReadNumbers(const PdfObject& dict, std::string_view key, std::array<double, N>& values) {
  const PdfObject entry = dict.GetDict()->Lookup(key);
  // The wrong type or length keeps the default. So does any non-number element, because values is
  // assigned only after all N are read.
  if (!entry.IsArray() || entry.GetArray()->Count() != static_cast<std::int32_t>(N)) return;
  std::array<double, N> read{};
  for (std::size_t i = 0; i < N; ++i) {
    const PdfObject element = entry.GetArray()->Get(static_cast<std::int32_t>(i));
    if (!element.IsNum()) return;
    read[i] = element.GetNum();
  }
  values = read;
}

constexpr double kInverseLightnessThreshold = 6.0 / 29.0;

// The inverse of the CIE lightness function.
double InverseLightness(double v) {
  // A cube at or above the threshold, and a linear piece below it.
  return v >= kInverseLightnessThreshold ? v * v * v
                                         : (v - 0.13793103448275862) * 0.12841854934601665;
}

}  // namespace

std::unique_ptr<ColourSpace> CalGraySpace::Parse(const PdfArray& array, int /*depth*/) {
  const PdfObject dict = CalibrationDict(array, "Bad CalGray color space");
  if (dict.IsNull()) return nullptr;
  auto space = std::make_unique<CalGraySpace>();
  ReadNumbers(dict, "WhitePoint", space->whitePoint);
  ReadNumbers(dict, "BlackPoint", space->blackPoint);
  const PdfObject gamma = dict.GetDict()->Lookup("Gamma");
  // gamma keeps its default unless the entry is a number.
  if (gamma.IsNum()) space->gamma = gamma.GetNum();
  return space;
}

std::unique_ptr<ColourSpace> CalGraySpace::Copy() const {
  return std::make_unique<CalGraySpace>(*this);
}

std::int32_t CalGraySpace::GetGray(const ColourValue& colour) const {
  return ClipComponent(colour[0]);
}

RgbValue CalGraySpace::GetRgb(const ColourValue& colour) const {
  return device_colour::GrayToRgb(colour[0]);
}

CmykValue CalGraySpace::GetCmyk(const ColourValue& colour) const {
  return device_colour::GrayToCmyk(colour[0]);
}

std::unique_ptr<ColourSpace> CalRgbSpace::Parse(const PdfArray& array, int /*depth*/) {
  const PdfObject dict = CalibrationDict(array, "Bad CalRGB color space");
  if (dict.IsNull()) return nullptr;
  auto space = std::make_unique<CalRgbSpace>();
  ReadNumbers(dict, "WhitePoint", space->whitePoint);
  ReadNumbers(dict, "BlackPoint", space->blackPoint);
  ReadNumbers(dict, "Gamma", space->gamma);
  ReadNumbers(dict, "Matrix", space->matrix);
  return space;
}

std::unique_ptr<ColourSpace> CalRgbSpace::Copy() const {
  return std::make_unique<CalRgbSpace>(*this);
}

std::int32_t CalRgbSpace::GetGray(const ColourValue& colour) const {
  return device_colour::RgbToGray({colour[0], colour[1], colour[2]}, 0.299, 0.587, 0.114);
}

RgbValue CalRgbSpace::GetRgb(const ColourValue& colour) const {
  return {ClipComponent(colour[0]), ClipComponent(colour[1]), ClipComponent(colour[2])};
}

CmykValue CalRgbSpace::GetCmyk(const ColourValue& colour) const {
  return device_colour::RgbToCmyk({colour[0], colour[1], colour[2]});
}

void CalRgbSpace::GetDefaultColour(ColourValue& colour) const {
  // The default colour is 0 in all three components.
  colour[0] = colour[1] = colour[2] = 0;
}

std::unique_ptr<ColourSpace> LabSpace::Parse(const PdfArray& array, int /*depth*/) {
  const PdfObject dict = CalibrationDict(array, "Bad Lab color space");
  if (dict.IsNull()) return nullptr;
  auto space = std::make_unique<LabSpace>();
  ReadNumbers(dict, "WhitePoint", space->whitePoint);
  ReadNumbers(dict, "BlackPoint", space->blackPoint);
  // The array is preloaded with the current limits, so a missing or malformed Range keeps them.
  std::array<double, 4> ranges = {space->aMin, space->aMax, space->bMin, space->bMax};
  ReadNumbers(dict, "Range", ranges);
  space->aMin = ranges[0];
  space->aMax = ranges[1];
  space->bMin = ranges[2];
  space->bMax = ranges[3];
  // whiteScale is the reciprocal of each matrix row applied to the white point, so an X, Y, Z
  // equal to the white point gives 1 in every channel.
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& row = kXyzToRgbMatrix[i];
    const double white = row[0] * space->whitePoint[0] + row[1] * space->whitePoint[1] +
                         row[2] * space->whitePoint[2];
    // The scale would be infinite.
    if (white == 0) {
      ReportSyntaxError("Bad Lab color space");
      return nullptr;
    }
    space->whiteScale[i] = 1.0 / white;
  }
  return space;
}

std::unique_ptr<ColourSpace> LabSpace::Copy() const { return std::make_unique<LabSpace>(*this); }

RgbValue LabSpace::GetRgb(const ColourValue& colour) const {
  const double t = (FromFixed(colour[0]) + 16.0) * 0.008620689655172414;
  const double x = whitePoint[0] * InverseLightness(t + colour[1] * 3.0517578125e-08);
  const double y = whitePoint[1] * InverseLightness(t);
  const double z = whitePoint[2] * InverseLightness(t - colour[2] * 7.62939453125e-08);
  std::array<std::int32_t, 3> channels{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& row = kXyzToRgbMatrix[i];
    double v = (row[0] * x + row[1] * y + row[2] * z) * whiteScale[i];
    // Each channel is clamped to 0..1 so the square root never sees a negative value.
    if (!(v > 0)) {
      v = 0;  // not-a-number too
    } else if (v > 1) {
      v = 1;
    }
    channels[i] = ToFixed(std::sqrt(v));
  }
  return {channels[0], channels[1], channels[2]};
}

std::int32_t LabSpace::GetGray(const ColourValue& colour) const {
  // Gray here, and CMYK below, are derived from the Lab-converted RGB.
  return device_colour::RgbToGray(GetRgb(colour), 0.299, 0.587, 0.114);
}

CmykValue LabSpace::GetCmyk(const ColourValue& colour) const {
  return device_colour::RgbToCmyk(GetRgb(colour));
}

void LabSpace::GetDefaultColour(ColourValue& colour) const {
  // The value of the range nearest zero: [-100, 100] gives 0, [10, 50] gives 10, and [-50, -10]
  // gives -10.
  const auto nearestToZero = [](double low, double high) {
    return low > 0 ? low : high < 0 ? high : 0.0;
  };
  // L starts at 0.
  colour[0] = 0;
  colour[1] = ToFixed(nearestToZero(aMin, aMax));
  colour[2] = ToFixed(nearestToZero(bMin, bMax));
}

void LabSpace::GetDefaultRanges(DecodeValues& decodeLow, DecodeValues& decodeRange,
                                int /*maxPixel*/) const {
  // L decodes over 0 to 100, and a and b over the space's Range limits.
  decodeLow[0] = 0;
  decodeRange[0] = 100;
  decodeLow[1] = aMin;
  decodeRange[1] = aMax - aMin;
  decodeLow[2] = bMin;
  decodeRange[2] = bMax - bMin;
}

}  // namespace tv
