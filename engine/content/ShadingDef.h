// A parsed shading dictionary (types 1 to 7). The shading kinds, their
// parsers and fills come with the shading code; until then no shading is
// built.
#pragma once

#include <cstdint>
#include <memory>

namespace tv {

class PdfObject;

class ShadingDef {
 public:
  virtual ~ShadingDef() = default;
  ShadingDef& operator=(const ShadingDef&) = delete;

  // The shading a shading dictionary or stream describes, or null.
  static std::unique_ptr<ShadingDef> Parse(const PdfObject& object);

  // An independent copy.
  virtual std::unique_ptr<ShadingDef> Copy() const = 0;

  std::int32_t type = 0;

 protected:
  explicit ShadingDef(std::int32_t shadingType) : type(shadingType) {}
  ShadingDef(const ShadingDef&) = default;
};

}  // namespace tv
