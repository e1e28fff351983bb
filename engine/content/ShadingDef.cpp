#include "engine/content/ShadingDef.h"

#include "engine/reader/EngineError.h"

namespace tv {

std::unique_ptr<ShadingDef> ShadingDef::Parse(const PdfObject& /*object*/) {
  ReportEngineError(kErrUnimplemented, -1, "Shadings are not implemented");
  return nullptr;
}

}  // namespace tv
