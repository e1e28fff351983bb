// Shadings: colours that vary smoothly over an area. ShadingDef holds what
// every type shares (the colour space, Background and BBox) and parses a
// shading dictionary or stream into one of seven types: function-based
// (1), axial (2) and radial (3) here, the triangle and patch meshes (4 to
// 7) in MeshShadings.h (the parser is defined above them, in
// ShadingParser.cpp). A shading is immutable once parsed; copies are deep
// (own colour space, own functions).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/ColourSpace.h"
#include "engine/content/ColourValue.h"
#include "engine/content/DrawingTarget.h"
#include "engine/content/Matrix.h"
#include "engine/content/PdfFunction.h"

namespace tv {

class PdfDict;
class PdfObject;

inline constexpr int kMaxShadingFunctions = 32;

// Two colour values are close when they differ by at most this much (1/256
// in 16.16); shading fills subdivide until the colours at the corners of a
// piece are close, or they reach kShadingMaxDepth.
inline constexpr std::int32_t kShadingColourDelta = 256;
inline constexpr int kShadingMaxDepth = 6;

// Whether the first componentCount components are each close.
inline bool ColoursClose(const ColourValue& a, const ColourValue& b, int componentCount) {
  for (int i = 0; i < componentCount && i < kMaxColourComponents; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const std::int64_t difference = std::int64_t{a[at]} - b[at];
    if (difference > kShadingColourDelta || difference < -kShadingColourDelta) return false;
  }
  return true;
}

// The per-component halves (a + b) / 2, truncated toward zero.
inline ColourValue HalfColour(const ColourValue& a, const ColourValue& b) {
  ColourValue half;
  for (std::size_t i = 0; i < half.size(); ++i) {
    half[i] = static_cast<std::int32_t>((std::int64_t{a[i]} + b[i]) / 2);
  }
  return half;
}
// Function samples (of all the functions of one shading) that cost one
// unit of work to read.
inline constexpr std::int64_t kSamplesPerParseWork = 16;

// The colour functions of a shading, owned. Function i writes its outputs
// from colour position i on.
class ShadingFunctions {
 public:
  ShadingFunctions() = default;
  ShadingFunctions(const ShadingFunctions& other);
  ShadingFunctions(ShadingFunctions&&) noexcept = default;
  ShadingFunctions& operator=(ShadingFunctions&&) noexcept = default;
  ShadingFunctions& operator=(const ShadingFunctions&) = delete;

  // Reads "Function": an array of at most kMaxShadingFunctions functions
  // or one function. With optional set an absent entry gives none. False
  // (reported) when the entry fails the shading. The samples read are added
  // to work (in units of kSamplesPerParseWork).
  bool Read(const PdfDict& dict, bool optional, std::int64_t& work);

  std::int32_t Count() const { return static_cast<std::int32_t>(functions_.size()); }
  bool Empty() const { return functions_.empty(); }
  const PdfFunction& operator[](std::int32_t i) const {
    return *functions_[static_cast<std::size_t>(i)];
  }

  // Every function evaluated on the inputs (32 entries, those past the
  // shading's own inputs 0), function i writing from position i on;
  // outputs past position 31 are dropped, positions no function writes
  // are 0. All 32 positions converted to 16.16.
  void Evaluate(const FunctionValues& inputs, ColourValue& colour) const;

 private:
  std::vector<std::unique_ptr<PdfFunction>> functions_;
};

class ShadingDef {
 public:
  virtual ~ShadingDef() = default;
  ShadingDef& operator=(const ShadingDef&) = delete;

  // The shading a shading dictionary or stream describes, or null (reported
  // unless the object is neither). When work is given, the parse adds the
  // work it did to it (mesh records and function samples read), also when
  // it fails.
  static std::unique_ptr<ShadingDef> Parse(const PdfObject& object, std::int64_t* work = nullptr);

  // An independent deep copy.
  virtual std::unique_ptr<ShadingDef> Copy() const = 0;

  // ShadingType, 1 to 7.
  std::int32_t type = 0;
  // Never null in a parsed shading.
  std::unique_ptr<ColourSpace> colourSpace;
  ColourValue background{};
  bool hasBackground = false;
  // xMin, yMin, xMax, yMax exactly as BBox gives them.
  BoxCorners bbox{};
  bool hasBBox = false;

 protected:
  explicit ShadingDef(std::int32_t shadingType) : type(shadingType) {}
  ShadingDef(const ShadingDef& other);

  // Reads ColorSpace, Background and BBox; false (reported) when the colour
  // space fails the shading.
  bool ReadCommonEntries(const PdfDict& dict);
};

// ShadingType 1: colours of a function of (x, y) over a domain rectangle.
class FunctionShadingDef final : public ShadingDef {
 public:
  FunctionShadingDef() : ShadingDef(1) {}
  static std::unique_ptr<ShadingDef> Parse(const PdfDict& dict, std::int64_t& work);
  std::unique_ptr<ShadingDef> Copy() const override;

  // The colour at a domain point (neither clipped nor mapped).
  void GetColour(double x, double y, ColourValue& colour) const;

  double x0 = 0;
  double y0 = 0;
  double x1 = 1;
  double y1 = 1;
  // Domain to shading space.
  Matrix matrix = kIdentityMatrix;
  ShadingFunctions functions;

 private:
  FunctionShadingDef(const FunctionShadingDef&) = default;
};

// ShadingType 2: colours of a function of the position along an axis.
class AxialShadingDef final : public ShadingDef {
 public:
  AxialShadingDef() : ShadingDef(2) {}
  static std::unique_ptr<ShadingDef> Parse(const PdfDict& dict, std::int64_t& work);
  std::unique_ptr<ShadingDef> Copy() const override;

  // The colour at parameter t (not clipped to the domain).
  void GetColour(double t, ColourValue& colour) const;

  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  double t0 = 0;
  double t1 = 1;
  ShadingFunctions functions;
  bool extend0 = false;
  bool extend1 = false;

 private:
  AxialShadingDef(const AxialShadingDef&) = default;
};

// ShadingType 3: colours of a function of the position between two circles.
class RadialShadingDef final : public ShadingDef {
 public:
  RadialShadingDef() : ShadingDef(3) {}
  static std::unique_ptr<ShadingDef> Parse(const PdfDict& dict, std::int64_t& work);
  std::unique_ptr<ShadingDef> Copy() const override;

  void GetColour(double t, ColourValue& colour) const;

  double x0 = 0;
  double y0 = 0;
  double r0 = 0;
  double x1 = 0;
  double y1 = 0;
  double r1 = 0;
  double t0 = 0;
  double t1 = 1;
  ShadingFunctions functions;
  bool extend0 = false;
  bool extend1 = false;

 private:
  RadialShadingDef(const RadialShadingDef&) = default;
};

}  // namespace tv
