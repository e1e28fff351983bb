// The parser that picks a function's type and builds it: above the types,
// which derive from PdfFunction and parse their parts through
// FunctionParseContext.h.
#include <memory>

#include "engine/content/CalculatorFn.h"
#include "engine/content/ExponentialFn.h"
#include "engine/content/FunctionParseContext.h"
#include "engine/content/ObjectDict.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/SampledFn.h"
#include "engine/content/StitchingFn.h"
#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

namespace {

std::unique_ptr<PdfFunction> Construct(const PdfObject& obj, const PdfDict& dict, int type,
                                       int depth, FunctionParseContext& context) {
  switch (type) {
    case kFunctionSampled:
      // The sampled, stitching and calculator types receive the shared context. The exponential
      // type does not, so its own parsing is not counted in the budgets.
      return std::make_unique<SampledFn>(obj, dict, context);
    case kFunctionExponential:
      return std::make_unique<ExponentialFn>(obj, dict);
    case kFunctionStitching:
      // Only the stitching type receives the depth, which it passes on when it parses its parts.
      return std::make_unique<StitchingFn>(obj, dict, depth, context);
    case kFunctionCalculator:
      return std::make_unique<CalculatorFn>(obj, dict, context);
    default:
      // Any other type number is reported and gives null.
      ReportSyntaxError("Unimplemented function type ({0:d})", type);
      return nullptr;
  }
}

}  // namespace

std::unique_ptr<PdfFunction> PdfFunction::Parse(const PdfObject& obj, int depth) {
  // Each top-level Parse starts a new context, so the budgets and shared parts last only for that
  // call.
  FunctionParseContext context;
  return ParseFunction(obj, depth, context);
}

std::unique_ptr<PdfFunction> ParseFunction(const PdfObject& obj, int depth,
                                           FunctionParseContext& context) {
  // A chain of parts deeper than kMaxFunctionDepth is reported as a loop.
  if (depth > kMaxFunctionDepth) {
    ReportSyntaxError("Loop detected in function objects");
    return nullptr;
  }
  // Identity is built before the budget check, so it does not count as an object.
  if (obj.IsName("Identity")) return std::make_unique<IdentityFn>();
  const PdfDict* dict = DictionaryOf(obj);
  if (dict == nullptr) {
    ReportSyntaxError("Expected function dictionary or stream");
    return nullptr;
  }
  const PdfObject type = dict->Lookup("FunctionType");
  if (!type.IsInt()) {
    ReportSyntaxError("Function type is missing or wrong type");
    return nullptr;
  }
  // The count rises before the function is constructed, so a function that then fails to build
  // still uses up budget. Its own parts are counted after it.
  if (++context.objects > kMaxFunctionObjects) {
    ReportSyntaxError("Too many function objects");
    return nullptr;
  }
  std::unique_ptr<PdfFunction> function = Construct(obj, *dict, type.GetInt(), depth, context);
  // A function that was constructed but is not OK is discarded, so callers get null or an OK
  // function.
  if (function == nullptr || !function->IsOk()) return nullptr;
  return function;
}

}  // namespace tv
