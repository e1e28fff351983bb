#include "engine/content/PdfFunction.h"

#include "engine/content/CalculatorFn.h"
#include "engine/content/ExponentialFn.h"
#include "engine/content/FunctionParseContext.h"
#include "engine/content/SampledFn.h"
#include "engine/content/StitchingFn.h"
#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

namespace {

// Reads count pairs of numbers from the array into intervals; false at the
// first element that is not a number.
template <std::size_t N>
bool ReadIntervals(const PdfArray& array, std::int32_t count,
                   std::array<PdfFunction::Interval, N>& intervals) {
  for (std::int32_t i = 0; i < count; ++i) {
    for (int end = 0; end < 2; ++end) {
      const PdfObject element = array.Get(2 * i + end);
      if (!element.IsNum()) return false;
      intervals[static_cast<std::size_t>(i)][static_cast<std::size_t>(end)] = element.GetNum();
    }
  }
  return true;
}

std::unique_ptr<PdfFunction> Construct(const PdfObject& obj, const PdfDict& dict, int type,
                                       int depth, FunctionParseContext& context) {
  switch (type) {
    case kFunctionSampled:
      return std::make_unique<SampledFn>(obj, dict, context);
    case kFunctionExponential:
      return std::make_unique<ExponentialFn>(obj, dict);
    case kFunctionStitching:
      return std::make_unique<StitchingFn>(obj, dict, depth, context);
    case kFunctionCalculator:
      return std::make_unique<CalculatorFn>(obj, dict, context);
    default:
      ReportSyntaxError("Unimplemented function type ({0:d})", type);
      return nullptr;
  }
}

}  // namespace

IdentityFn::IdentityFn() {
  inputCount = kMaxFunctionInputs;
  outputCount = kMaxFunctionOutputs;
  domain.fill({0.0, 1.0});
}

std::unique_ptr<PdfFunction> PdfFunction::Parse(const PdfObject& obj, int depth) {
  FunctionParseContext context;
  return ParseFunction(obj, depth, context);
}

std::unique_ptr<PdfFunction> ParseFunction(const PdfObject& obj, int depth,
                                           FunctionParseContext& context) {
  if (depth > kMaxFunctionDepth) {
    ReportSyntaxError("Loop detected in function objects");
    return nullptr;
  }
  const PdfDict* dict = nullptr;
  if (obj.IsStream()) {
    dict = obj.GetStream()->GetStreamDict();
  } else if (obj.IsDict()) {
    dict = obj.GetDict();
  } else if (obj.IsName("Identity")) {
    return std::make_unique<IdentityFn>();
  }
  if (dict == nullptr) {
    ReportSyntaxError("Expected function dictionary or stream");
    return nullptr;
  }
  const PdfObject type = dict->Lookup("FunctionType");
  if (!type.IsInt()) {
    ReportSyntaxError("Function type is missing or wrong type");
    return nullptr;
  }
  if (++context.objects > kMaxFunctionObjects) {
    ReportSyntaxError("Too many function objects");
    return nullptr;
  }
  std::unique_ptr<PdfFunction> function = Construct(obj, *dict, type.GetInt(), depth, context);
  if (function == nullptr || !function->IsOk()) return nullptr;
  return function;
}

bool PdfFunction::ReadDomainAndRange(const PdfDict& dict) {
  const PdfObject domainArray = dict.Lookup("Domain");
  if (!domainArray.IsArray()) {
    ReportSyntaxError("Function is missing domain");
    return false;
  }
  inputCount = domainArray.GetArray()->Count() / 2;
  if (inputCount > kMaxFunctionInputs) {
    ReportSyntaxError("Functions with more than {0:d} inputs are unsupported", kMaxFunctionInputs);
    return false;
  }
  if (!ReadIntervals(*domainArray.GetArray(), inputCount, domain)) {
    ReportSyntaxError("Illegal value in function domain array");
    return false;
  }
  hasRange = false;
  outputCount = 0;
  const PdfObject rangeArray = dict.Lookup("Range");
  if (rangeArray.IsArray()) {
    hasRange = true;
    outputCount = rangeArray.GetArray()->Count() / 2;
    if (outputCount > kMaxFunctionOutputs) {
      ReportSyntaxError("Functions with more than {0:d} outputs are unsupported",
                        kMaxFunctionOutputs);
      return false;
    }
    if (!ReadIntervals(*rangeArray.GetArray(), outputCount, range)) {
      ReportSyntaxError("Illegal value in function range array");
      return false;
    }
  }
  return true;
}

}  // namespace tv
