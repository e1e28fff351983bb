/*
 * Parses and evaluates an exponential interpolation function. The constructor reads Domain and
 * Range, then C0, C1 and N, fixing outputCount as it goes. It sets valid only when every step
 * succeeds, so any early return leaves IsOk false. Evaluate relies on that count and on the arrays
 * read here.
 */
#include "engine/content/ExponentialFn.h"

#include <cmath>

#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"

namespace tv {

namespace {

// The numbers of an array into values; false at the first non-number.
bool ReadNumbers(const PdfArray& array, std::array<double, kMaxFunctionOutputs>& values) {
  // Writes one slot per element, so the array must hold at most kMaxFunctionOutputs elements; the
  // constructor checks the length before each call.
  for (std::int32_t i = 0; i < array.Count(); ++i) {
    const PdfObject element = array.Get(i);
    if (!element.IsNum()) return false;
    values[static_cast<std::size_t>(i)] = element.GetNum();
  }
  return true;
}

}  // namespace

ExponentialFn::ExponentialFn(const PdfObject& /*obj*/, const PdfDict& dict) {
  if (!ReadDomainAndRange(dict)) return;
  if (inputCount != 1) {
    ReportSyntaxError("Exponential function with more than one input");
    return;
  }

  const PdfObject c0Array = dict.Lookup("C0");
  if (c0Array.IsArray()) {
    const std::int32_t length = c0Array.GetArray()->Count();
    // The outputs are counted by C0 when there is no Range, and the value
    // arrays hold no more than the outputs can.
    if ((hasRange && length != outputCount) || length > kMaxFunctionOutputs) {
      ReportSyntaxError("Function's C0 array is wrong length");
      return;
    }
    outputCount = length;
    if (!ReadNumbers(*c0Array.GetArray(), c0)) {
      ReportSyntaxError("Illegal value in function C0 array");
      return;
    }
  } else {
    // Without C0, the single default value 0 fits only one output.
    if (hasRange && outputCount != 1) {
      ReportSyntaxError("Function's C0 array is wrong length");
      return;
    }
    c0[0] = 0.0;
    outputCount = 1;
  }

  const PdfObject c1Array = dict.Lookup("C1");
  if (c1Array.IsArray()) {
    if (c1Array.GetArray()->Count() != outputCount) {
      ReportSyntaxError("Function's C1 array is wrong length");
      return;
    }
    if (!ReadNumbers(*c1Array.GetArray(), c1)) {
      ReportSyntaxError("Illegal value in function C1 array");
      return;
    }
  } else {
    // C1 defaults to 1 only for a single output; with several outputs it must be given.
    if (outputCount != 1) {
      ReportSyntaxError("Function's C1 array is wrong length");
      return;
    }
    c1[0] = 1.0;
  }

  const PdfObject n = dict.Lookup("N");
  if (!n.IsNum()) {
    ReportSyntaxError("Function has missing or invalid N");
    return;
  }
  exponent = n.GetNum();
  valid = true;
}

std::unique_ptr<PdfFunction> ExponentialFn::Copy() const {
  return std::unique_ptr<PdfFunction>(new ExponentialFn(*this));
}

void ExponentialFn::Evaluate(const FunctionValues& in, FunctionValues& out) const {
  const double x = ClipToInterval(in[0], domain[0]);
  for (std::size_t i = 0; i < static_cast<std::size_t>(outputCount); ++i) {
    // Example: C0 = [0], C1 = [1], N = 2 and x = 0.5 give 0 + 0.25 × (1 − 0) = 0.25.
    double value = c0[i] + std::pow(x, exponent) * (c1[i] - c0[i]);
    // Each output is clipped to its own Range pair, and only when Range was given.
    if (hasRange) value = ClipToInterval(value, range[i]);
    out[i] = value;
  }
}

}  // namespace tv
