// Helpers of the function tests: evaluation with the zeroed 32-entry arrays
// every caller passes.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "engine/content/PdfFunction.h"
#include "tests/engine/content/PdfObjects.h"

namespace tv::test {

inline FunctionValues Evaluate(const PdfFunction& function, std::initializer_list<double> inputs) {
  FunctionValues in{};
  FunctionValues out{};
  std::size_t i = 0;
  for (const double input : inputs) in[i++] = input;
  function.Evaluate(in, out);
  return out;
}

inline std::unique_ptr<PdfFunction> ParseFunction(std::string_view text) {
  return PdfFunction::Parse(Obj(text));
}

}  // namespace tv::test
