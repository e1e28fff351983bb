#include "engine/content/FillPattern.h"

#include "engine/reader/EngineError.h"

namespace tv {

std::unique_ptr<FillPattern> FillPattern::Parse(const PdfObject& /*object*/) {
  ReportEngineError(kErrUnimplemented, -1, "Patterns are not implemented");
  return nullptr;
}

}  // namespace tv
