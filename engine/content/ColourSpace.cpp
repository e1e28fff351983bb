/*
 * Implements the default Decode ranges, the device-colour conversions and the three device spaces,
 * plus parsing and copying of the Pattern space. All values are 16.16 fixed point. The device
 * spaces' methods either clip their components directly or delegate to the device_colour helpers,
 * which clip every result into 0 .. 65536. CMYK to RGB interpolates over a 16-corner table rather
 * than using a subtraction formula. Pattern parsing recurses into ColourSpace::Parse with a raised
 * depth, which keeps nested spaces bounded.
 */
#include "engine/content/ColourSpace.h"

#include <algorithm>

#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfObject.h"

namespace tv {

namespace {

// Channels r, g, b of the CMYK cube's corners; row cyan * 8 + magenta * 4 +
// yellow * 2 + black.
constexpr std::array<std::array<double, 3>, 16> kCmykCornerColours = {{
    {1, 1, 1},
    {0.1373, 0.1216, 0.1255},
    {1, 0.949, 0},
    {0.1098, 0.102, 0},
    {0.9255, 0, 0.549},
    {0.1412, 0, 0},
    {0.9294, 0.1098, 0.1412},
    {0.1333, 0, 0},
    {0, 0.6784, 0.9373},
    {0, 0.0588, 0.1412},
    {0, 0.651, 0.3137},
    {0, 0.0745, 0},
    {0.1804, 0.1922, 0.5725},
    {0, 0, 0.0078},
    {0.2118, 0.2119, 0.2235},
    {0, 0, 0},
}};

}  // namespace

void ColourSpace::GetDefaultRanges(DecodeValues& decodeLow, DecodeValues& decodeRange,
                                   int /*maxPixel*/) const {
  // Only the first GetComponentCount entries are written; the rest of both arrays keeps whatever
  // the caller had in them.
  for (std::size_t i = 0; i < static_cast<std::size_t>(GetComponentCount()); ++i) {
    decodeLow[i] = 0.0;
    decodeRange[i] = 1.0;
  }
}

namespace device_colour {

RgbValue GrayToRgb(std::int32_t gray) {
  const std::int32_t g = ClipComponent(gray);
  return {g, g, g};
}

CmykValue GrayToCmyk(std::int32_t gray) {
  // Gray becomes pure black ink. For example gray 16384 gives k 49152, and a gray above 65536
  // gives a negative difference that clips to k 0.
  return {0, 0, 0, ClipComponent(std::int64_t{kFixedOne} - gray)};
}

std::int32_t RgbToGray(const RgbValue& rgb, double redWeight, double greenWeight,
                       double blueWeight) {
  // The 0.5 rounds the truncation. For example, with weights 0.3, 0.59 and 0.11 and all channels
  // at 65536, the sum is 65536.5 and truncates to 65536.
  return ClipComponent(
      TruncateToInt32(redWeight * rgb.r + greenWeight * rgb.g + blueWeight * rgb.b + 0.5));
}

CmykValue RgbToCmyk(const RgbValue& rgb) {
  const std::int32_t c = ClipComponent(std::int64_t{kFixedOne} - rgb.r);
  const std::int32_t m = ClipComponent(std::int64_t{kFixedOne} - rgb.g);
  const std::int32_t y = ClipComponent(std::int64_t{kFixedOne} - rgb.b);
  // The shared part of c, m and y moves into black. For example rgb (16384, 16384, 32768) gives c
  // 49152, m 49152, y 32768, so k is 32768 and the result is (16384, 16384, 0, 32768).
  const std::int32_t k = std::min({c, m, y});
  return {c - k, m - k, y - k, k};
}

// Multilinear interpolation between the cube's corners; components outside
// 0 .. 1 extrapolate before the result is clipped.
RgbValue CmykToRgb(const CmykValue& cmyk) {
  const std::array<double, 4> f = {FromFixed(cmyk.c), FromFixed(cmyk.m), FromFixed(cmyk.y),
                                   FromFixed(cmyk.k)};
  std::array<double, 3> sum{};
  for (std::size_t corner = 0; corner < kCmykCornerColours.size(); ++corner) {
    double weight = 1.0;
    for (std::size_t i = 0; i < 4; ++i) {
      // Bit 3 of the corner index is cyan and bit 0 is black, matching the table's row order. Each
      // corner's weight is a product of f or 1 - f per ink, so inside 0 .. 1 the weights sum to 1.
      // For example, all inks 0 gives weight 1 to corner 0, which is white.
      const bool high = (corner >> (3 - i)) & 1;
      weight *= high ? f[i] : 1.0 - f[i];
    }
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const double value = kCmykCornerColours[corner][channel];
      // Skipping zero channels only saves multiplications; the sum is the same either way.
      if (value != 0) sum[channel] += weight * value;
    }
  }
  return {ClipComponent(ToFixed(sum[0])), ClipComponent(ToFixed(sum[1])),
          ClipComponent(ToFixed(sum[2]))};
}

}  // namespace device_colour

std::unique_ptr<ColourSpace> DeviceGraySpace::Copy() const {
  return std::make_unique<DeviceGraySpace>();
}

std::int32_t DeviceGraySpace::GetGray(const ColourValue& colour) const {
  return ClipComponent(colour[0]);
}

RgbValue DeviceGraySpace::GetRgb(const ColourValue& colour) const {
  return device_colour::GrayToRgb(colour[0]);
}

CmykValue DeviceGraySpace::GetCmyk(const ColourValue& colour) const {
  return device_colour::GrayToCmyk(colour[0]);
}

std::unique_ptr<ColourSpace> DeviceRgbSpace::Copy() const {
  return std::make_unique<DeviceRgbSpace>();
}

std::int32_t DeviceRgbSpace::GetGray(const ColourValue& colour) const {
  return device_colour::RgbToGray({colour[0], colour[1], colour[2]}, 0.3, 0.59, 0.11);
}

RgbValue DeviceRgbSpace::GetRgb(const ColourValue& colour) const {
  return {ClipComponent(colour[0]), ClipComponent(colour[1]), ClipComponent(colour[2])};
}

CmykValue DeviceRgbSpace::GetCmyk(const ColourValue& colour) const {
  return device_colour::RgbToCmyk({colour[0], colour[1], colour[2]});
}

void DeviceRgbSpace::GetDefaultColour(ColourValue& colour) const {
  colour[0] = colour[1] = colour[2] = 0;
}

std::unique_ptr<ColourSpace> DeviceCmykSpace::Copy() const {
  return std::make_unique<DeviceCmykSpace>();
}

std::int32_t DeviceCmykSpace::GetGray(const ColourValue& colour) const {
  // Computed in 64 bits, so a k far below 0 cannot overflow before the conversion to double. For
  // example c = m = y = 0 and k = 16384 gives 49152.5, which truncates to 49152.
  const auto white = static_cast<double>(std::int64_t{kFixedOne} - colour[3]);
  return ClipComponent(
      TruncateToInt32(white - 0.3 * colour[0] - 0.59 * colour[1] - 0.11 * colour[2] + 0.5));
}

RgbValue DeviceCmykSpace::GetRgb(const ColourValue& colour) const {
  return device_colour::CmykToRgb({colour[0], colour[1], colour[2], colour[3]});
}

CmykValue DeviceCmykSpace::GetCmyk(const ColourValue& colour) const {
  return {ClipComponent(colour[0]), ClipComponent(colour[1]), ClipComponent(colour[2]),
          ClipComponent(colour[3])};
}

void DeviceCmykSpace::GetDefaultColour(ColourValue& colour) const {
  colour[0] = colour[1] = colour[2] = 0;
  // The default CMYK colour is full black ink, not 0 everywhere, which would be white.
  colour[3] = kFixedOne;
}

std::unique_ptr<ColourSpace> PatternSpace::Parse(const PdfArray& array, int depth) {
  // Only [/Pattern] and [/Pattern underlying] are accepted; a longer array is refused rather than
  // trimmed.
  if (array.Count() != 1 && array.Count() != 2) {
    ReportSyntaxError("Bad Pattern color space");
    return nullptr;
  }
  std::unique_ptr<ColourSpace> underlying;
  if (array.Count() == 2) {
    // Passing depth + 1 lets a chain of nested spaces reach kMaxColourSpaceDepth and be refused.
    underlying = ColourSpace::Parse(array.Get(1), depth + 1);
    if (underlying == nullptr) {
      ReportSyntaxError("Bad Pattern color space (underlying color space)");
      return nullptr;
    }
  }
  return std::make_unique<PatternSpace>(std::move(underlying));
}

std::unique_ptr<ColourSpace> PatternSpace::Copy() const {
  // The underlying space is deep-copied, so the copy and the original never share it.
  return std::make_unique<PatternSpace>(underlyingSpace ? underlyingSpace->Copy() : nullptr);
}

}  // namespace tv
