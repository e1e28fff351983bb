// FunctionType 3: one input interval split into consecutive pieces, each
// mapped onto the input of a part function of its own.
#pragma once

#include <memory>
#include <vector>

#include "engine/content/PdfFunction.h"

namespace tv {

class StitchingFn final : public PdfFunction {
 public:
  // depth is the level this function was parsed at; its parts are parsed one
  // level deeper.
  StitchingFn(const PdfObject& obj, const PdfDict& dict, int depth, FunctionParseContext& context);

  std::unique_ptr<PdfFunction> Copy() const override;
  int GetKind() const override { return kFunctionStitching; }
  // Writes what the chosen part writes; its own Range does not clip.
  void Evaluate(const FunctionValues& in, FunctionValues& out) const override;
  bool IsOk() const override { return valid; }

  std::int32_t SubFunctionCount() const { return static_cast<std::int32_t>(subFunctions.size()); }

  // The parts in order. They are immutable, so a copy shares them, and a
  // part named several times by one indirect object is one part.
  std::vector<std::shared_ptr<const PdfFunction>> subFunctions;
  // The domain minimum, the inner bounds, the domain maximum.
  std::vector<double> bounds;
  // For each part, the interval its piece is mapped onto.
  std::vector<Interval> encode;
  // For each part, encode width over piece width; 0 for an empty piece.
  std::vector<double> scale;
  bool valid = false;

 private:
  StitchingFn(const StitchingFn&) = default;
};

}  // namespace tv
