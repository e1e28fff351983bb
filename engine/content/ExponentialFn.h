// FunctionType 2: one input x, outputs interpolated between C0 and C1 along
// x to the power N.
#pragma once

#include <array>
#include <memory>

#include "engine/content/PdfFunction.h"

namespace tv {

class ExponentialFn final : public PdfFunction {
 public:
  // obj may be a dictionary or a stream; only the dictionary is read.
  ExponentialFn(const PdfObject& obj, const PdfDict& dict);

  std::unique_ptr<PdfFunction> Copy() const override;
  int GetKind() const override { return kFunctionExponential; }
  void Evaluate(const FunctionValues& in, FunctionValues& out) const override;
  bool IsOk() const override { return valid; }

  std::array<double, kMaxFunctionOutputs> c0{};
  std::array<double, kMaxFunctionOutputs> c1{};
  double exponent = 1.0;
  bool valid = false;

 private:
  ExponentialFn(const ExponentialFn&) = default;
};

}  // namespace tv
