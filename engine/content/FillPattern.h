// The paint of a Pattern colour space, as the graphics state holds it for
// filling and stroking: a tiling pattern (type 1), whose content stream is
// one cell repeated over the painted area, or a shading pattern (type 2),
// a shading in the pattern's space. Patterns are immutable once parsed.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/content/DrawingTarget.h"
#include "engine/content/Matrix.h"
#include "engine/content/ShadingDef.h"
#include "engine/reader/PdfObject.h"

namespace tv {

inline constexpr std::int32_t kTilingPattern = 1;
inline constexpr std::int32_t kShadingPattern = 2;

class FillPattern {
 public:
  virtual ~FillPattern() = default;
  FillPattern& operator=(const FillPattern&) = delete;

  // The pattern a pattern dictionary or stream describes, or null: a wrong
  // object kind or PatternType, and a shading that does not parse, give
  // null without a report of this parser. When work is given, the work of
  // parsing a shading is added to it (see ShadingDef::Parse).
  static std::unique_ptr<FillPattern> Parse(const PdfObject& object, std::int64_t* work = nullptr);

  // An independent copy.
  virtual std::unique_ptr<FillPattern> Copy() const = 0;

  std::int32_t patternType = 0;

 protected:
  explicit FillPattern(std::int32_t type) : patternType(type) {}
  FillPattern(const FillPattern&) = default;
};

// PatternType 1. Every entry has a default, so a stream always parses.
class TiledFillPattern final : public FillPattern {
 public:
  TiledFillPattern() : FillPattern(kTilingPattern) {}
  // Null when the object is not a stream.
  static std::unique_ptr<FillPattern> Parse(const PdfObject& object);
  std::unique_ptr<FillPattern> Copy() const override;

  // 2 uncoloured (painted in the colour given with the pattern); any other
  // value coloured.
  std::int32_t paintType = 1;
  // As read; drawing does not use it.
  std::int32_t tilingType = 1;
  // One cell, pattern space.
  BoxCorners bbox = {0, 0, 1, 1};
  // Cell spacing as read (the fill takes the absolute values).
  double xStep = 1;
  double yStep = 1;
  // The cell's Resources dictionary, or the null object.
  PdfObject resources = PdfObject::MakeNull();
  // Pattern space to the default space of the page or form it is used in.
  Matrix matrix = kIdentityMatrix;
  // The pattern stream: its content is the cell. Shared by copies.
  PdfObject contentStream;

 private:
  TiledFillPattern(const TiledFillPattern&) = default;
};

// PatternType 2.
class ShadedFillPattern final : public FillPattern {
 public:
  explicit ShadedFillPattern(std::shared_ptr<const ShadingDef> shadingDef)
      : FillPattern(kShadingPattern), shading(std::move(shadingDef)) {}
  // Null when the object is not a dictionary or its shading does not parse.
  static std::unique_ptr<FillPattern> Parse(const PdfObject& object, std::int64_t* work = nullptr);
  std::unique_ptr<FillPattern> Copy() const override;

  // Never null. Immutable, so copies share it: every saved graphics state
  // copies its patterns, and a mesh may hold a million vertices.
  std::shared_ptr<const ShadingDef> shading;
  Matrix matrix = kIdentityMatrix;
};

}  // namespace tv
