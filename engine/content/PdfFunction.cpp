/*
 * Reads the Domain and Range that every function type shares from a function dictionary, and sets
 * up the identity function. ReadDomainAndRange takes the input count from half the length of the
 * Domain array, checks it against the limit before reading any pairs, and does the same for an
 * optional Range. Each failure is reported once and returns false.
 */
#include "engine/content/PdfFunction.h"

#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"

namespace tv {

namespace {

// Reads count pairs of numbers from the array into intervals; false at the
// first element that is not a number.
template <std::size_t N>
bool ReadIntervals(const PdfArray& array, std::int32_t count,
                   std::array<PdfFunction::Interval, N>& intervals) {
  // The caller checks count against N first, so the index never passes the array. Elements 2i and
  // 2i+1 are the minimum and the maximum.
  for (std::int32_t i = 0; i < count; ++i) {
    for (int end = 0; end < 2; ++end) {
      const PdfObject element = array.Get(2 * i + end);
      if (!element.IsNum()) return false;
      intervals[static_cast<std::size_t>(i)][static_cast<std::size_t>(end)] = element.GetNum();
    }
  }
  return true;
}

}  // namespace

IdentityFn::IdentityFn() {
  // Every one of the 32 inputs and outputs is used, each with domain [0, 1]. The range stays
  // zeroed, with hasRange false.
  inputCount = kMaxFunctionInputs;
  outputCount = kMaxFunctionOutputs;
  domain.fill({0.0, 1.0});
}

bool PdfFunction::ReadDomainAndRange(const PdfDict& dict) {
  const PdfObject domainArray = dict.Lookup("Domain");
  if (!domainArray.IsArray()) {
    ReportSyntaxError("Function is missing domain");
    return false;
  }
  // Integer halving: a Domain of 5 numbers gives 2 inputs, and its fifth number is never read. An
  // empty array gives 0 inputs and passes.
  inputCount = domainArray.GetArray()->Count() / 2;
  if (inputCount > kMaxFunctionInputs) {
    ReportSyntaxError("Functions with more than {0:d} inputs are unsupported", kMaxFunctionInputs);
    return false;
  }
  if (!ReadIntervals(*domainArray.GetArray(), inputCount, domain)) {
    ReportSyntaxError("Illegal value in function domain array");
    return false;
  }
  // These are reset before reading, so a dictionary without a Range leaves no count or flag from
  // an earlier read.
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
