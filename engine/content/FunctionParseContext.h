// What one top-level PdfFunction::Parse shares with the parsers of the parts
// it builds: the budget of objects, samples and code bytes, and the parts
// already built for an indirect object, so that a part named many times is
// built once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

namespace tv {

class PdfFunction;
class PdfObject;

struct FunctionParseContext {
  std::int32_t objects = 0;
  std::int64_t samples = 0;
  std::int64_t codeBytes = 0;
  // Keyed by object number, generation and the depth the part was built at.
  std::map<std::tuple<std::int32_t, std::int32_t, int>, std::shared_ptr<const PdfFunction>>
      sharedParts;
};

// PdfFunction::Parse with the context given (defined in FunctionParser.cpp):
// the stitching parts and a shading's functions are parsed through it.
std::unique_ptr<PdfFunction> ParseFunction(const PdfObject& obj, int depth,
                                           FunctionParseContext& context);

}  // namespace tv
