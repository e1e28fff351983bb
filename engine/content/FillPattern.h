// The paint of a Pattern colour space: a tiling pattern (type 1) or a
// shading pattern (type 2), as the graphics state holds it for filling and
// stroking. The pattern kinds and their parsers come with the pattern
// fills; until then no pattern is built.
#pragma once

#include <cstdint>
#include <memory>

namespace tv {

class PdfObject;

inline constexpr std::int32_t kTilingPattern = 1;
inline constexpr std::int32_t kShadingPattern = 2;

class FillPattern {
 public:
  virtual ~FillPattern() = default;
  FillPattern& operator=(const FillPattern&) = delete;

  // The pattern a pattern dictionary or stream describes, or null.
  static std::unique_ptr<FillPattern> Parse(const PdfObject& object);

  // An independent copy.
  virtual std::unique_ptr<FillPattern> Copy() const = 0;

  std::int32_t patternType = 0;

 protected:
  explicit FillPattern(std::int32_t type) : patternType(type) {}
  FillPattern(const FillPattern&) = default;
};

}  // namespace tv
