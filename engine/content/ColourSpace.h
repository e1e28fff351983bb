// Colour spaces: the abstract ColourSpace with its conversions of 16.16
// colours to gray, RGB and CMYK, the parser that turns a PDF name or array
// into a space, the three device spaces and the Pattern space. The
// CIE-based, ICCBased, Indexed, Separation and DeviceN families live in
// files of their own; the parser is defined above them, in
// ColourSpaceParser.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/content/ColourValue.h"

namespace tv {

class PdfArray;
class PdfObject;

enum ColourSpaceKind : int {
  kColourSpaceDeviceGray = 0,
  kColourSpaceCalGray = 1,
  kColourSpaceDeviceRgb = 2,
  kColourSpaceCalRgb = 3,
  kColourSpaceDeviceCmyk = 4,
  kColourSpaceLab = 5,
  kColourSpaceIccBased = 6,
  kColourSpaceIndexed = 7,
  kColourSpaceSeparation = 8,
  kColourSpaceDeviceN = 9,
  kColourSpacePattern = 10,
};

// Deepest nesting of spaces inside spaces that Parse accepts; the top level
// is 0.
inline constexpr int kMaxColourSpaceDepth = 8;

// Process colorants in colorantMask.
inline constexpr std::int32_t kColorantCyan = 1;
inline constexpr std::int32_t kColorantMagenta = 2;
inline constexpr std::int32_t kColorantYellow = 4;
inline constexpr std::int32_t kColorantBlack = 8;
inline constexpr std::int32_t kAllProcessColorants = 15;

// Per component: the value of image sample 0, and the value of the largest
// sample minus it.
using DecodeValues = std::array<double, kMaxColourComponents>;

class ColourSpace {
 public:
  virtual ~ColourSpace() = default;
  ColourSpace& operator=(const ColourSpace&) = delete;

  // The space a name or an array describes; null after a reported error.
  // Resource names are not looked up here: callers pass the resource's
  // value. Callers outside the colour-space family pass depth 0.
  static std::unique_ptr<ColourSpace> Parse(const PdfObject& object, int depth = 0);

  // An independent deep copy (functions share their immutable tables).
  virtual std::unique_ptr<ColourSpace> Copy() const = 0;
  virtual int GetKind() const = 0;
  // The conversions clip their results into 0 .. 65536; they allocate
  // nothing and report nothing.
  virtual std::int32_t GetGray(const ColourValue& colour) const = 0;
  virtual RgbValue GetRgb(const ColourValue& colour) const = 0;
  virtual CmykValue GetCmyk(const ColourValue& colour) const = 0;
  virtual int GetComponentCount() const = 0;
  // The colour that selecting the space installs.
  virtual void GetDefaultColour(ColourValue& colour) const = 0;
  // The default Decode mapping of image samples up to maxPixel; the base
  // gives 0 and 1 for every component.
  virtual void GetDefaultRanges(DecodeValues& decodeLow, DecodeValues& decodeRange,
                                int maxPixel) const;
  virtual bool IsNonMarking() const { return false; }

  // The process colorants the space marks (kColorant... bits); read by
  // drawing targets.
  std::int32_t colorantMask = kAllProcessColorants;

 protected:
  ColourSpace() = default;
  ColourSpace(const ColourSpace&) = default;
};

class DeviceGraySpace final : public ColourSpace {
 public:
  std::unique_ptr<ColourSpace> Copy() const override;
  int GetKind() const override { return kColourSpaceDeviceGray; }
  std::int32_t GetGray(const ColourValue& colour) const override;
  RgbValue GetRgb(const ColourValue& colour) const override;
  CmykValue GetCmyk(const ColourValue& colour) const override;
  int GetComponentCount() const override { return 1; }
  void GetDefaultColour(ColourValue& colour) const override { colour[0] = 0; }
};

class DeviceRgbSpace final : public ColourSpace {
 public:
  std::unique_ptr<ColourSpace> Copy() const override;
  int GetKind() const override { return kColourSpaceDeviceRgb; }
  std::int32_t GetGray(const ColourValue& colour) const override;
  RgbValue GetRgb(const ColourValue& colour) const override;
  CmykValue GetCmyk(const ColourValue& colour) const override;
  int GetComponentCount() const override { return 3; }
  void GetDefaultColour(ColourValue& colour) const override;
};

class DeviceCmykSpace final : public ColourSpace {
 public:
  std::unique_ptr<ColourSpace> Copy() const override;
  int GetKind() const override { return kColourSpaceDeviceCmyk; }
  std::int32_t GetGray(const ColourValue& colour) const override;
  RgbValue GetRgb(const ColourValue& colour) const override;
  CmykValue GetCmyk(const ColourValue& colour) const override;
  int GetComponentCount() const override { return 4; }
  void GetDefaultColour(ColourValue& colour) const override;
};

// Colours of pattern fills. Its colours convert to black: the pattern is
// painted by the pattern fill, which installs the underlying space (the
// colour space of an uncoloured pattern) when there is one.
class PatternSpace final : public ColourSpace {
 public:
  explicit PatternSpace(std::unique_ptr<ColourSpace> underlying = nullptr)
      : underlyingSpace(std::move(underlying)) {}
  // [/Pattern] or [/Pattern underlying].
  static std::unique_ptr<ColourSpace> Parse(const PdfArray& array, int depth);

  std::unique_ptr<ColourSpace> Copy() const override;
  int GetKind() const override { return kColourSpacePattern; }
  std::int32_t GetGray(const ColourValue&) const override { return 0; }
  RgbValue GetRgb(const ColourValue&) const override { return {}; }
  CmykValue GetCmyk(const ColourValue&) const override { return {0, 0, 0, kFixedOne}; }
  int GetComponentCount() const override { return 0; }
  void GetDefaultColour(ColourValue&) const override {}
  void GetDefaultRanges(DecodeValues&, DecodeValues&, int) const override {}

  std::unique_ptr<ColourSpace> underlyingSpace;  // may be null
};

// The device conversions that other spaces lean on. Inputs are not clipped;
// results are.
namespace device_colour {

RgbValue GrayToRgb(std::int32_t gray);
CmykValue GrayToCmyk(std::int32_t gray);
// Truncation of the weighted sum plus 0.5, clipped.
std::int32_t RgbToGray(const RgbValue& rgb, double redWeight, double greenWeight,
                       double blueWeight);
CmykValue RgbToCmyk(const RgbValue& rgb);
RgbValue CmykToRgb(const CmykValue& cmyk);

}  // namespace device_colour

}  // namespace tv
