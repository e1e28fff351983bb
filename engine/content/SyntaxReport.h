// The reports of the colour and function parsers: category Syntax Error, no
// byte position.
#pragma once

#include <string_view>

#include "engine/reader/EngineError.h"

namespace tv {

template <typename... Args>
void ReportSyntaxError(std::string_view message, const Args&... arguments) {
  ReportEngineError(kErrSyntaxError, -1, message, arguments...);
}

}  // namespace tv
