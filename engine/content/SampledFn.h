// FunctionType 0: a table of samples over a regular grid of input points,
// read from the function's stream and evaluated by multilinear
// interpolation between the grid points around the input.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/PdfFunction.h"

namespace tv {

class DataStream;

// Samples of one function (outputs times grid points), and of all the
// functions that one top-level parse builds: the table is allocated from the
// Size entry before any data is read, and short data is allowed.
inline constexpr std::int64_t kMaxSampleCount = 4 * 1024 * 1024;

class SampledFn final : public PdfFunction {
 public:
  // obj is the stream; success is read with IsOk.
  SampledFn(const PdfObject& obj, const PdfDict& dict, FunctionParseContext& context);

  std::unique_ptr<PdfFunction> Copy() const override;
  int GetKind() const override { return kFunctionSampled; }
  void Evaluate(const FunctionValues& in, FunctionValues& out) const override;
  bool IsOk() const override { return valid; }

  std::array<std::int32_t, kMaxSampledInputs> sizes{};
  std::array<Interval, kMaxSampledInputs> encode{};
  std::array<Interval, kMaxFunctionOutputs> decode{};
  std::array<double, kMaxSampledInputs> inputScale{};
  // Distance in the table between neighbouring grid points along each input:
  // the output count times the sizes of the inputs before it.
  std::array<std::int64_t, kMaxSampledInputs> steps{};
  // Every sample scaled to 0 .. 1; grid points in order with the first input
  // varying fastest, the outputs of one point together.
  std::shared_ptr<const std::vector<double>> sampleValues;
  std::int64_t sampleTotal = 0;
  bool valid = false;

 private:
  SampledFn(const SampledFn&) = default;
  void ReadSamples(DataStream& data, int bitsPerSample, std::vector<double>& values) const;
  void Interpolate(const FunctionValues& in, FunctionValues& out) const;

  // The last evaluation; copies keep it.
  mutable bool cached = false;
  mutable FunctionValues lastInput{};
  mutable FunctionValues lastOutput{};
  // Work space of the interpolation: per cell corner, its sample index and
  // value. A copy starts without one.
  struct CornerBuffer {
    CornerBuffer() = default;
    CornerBuffer(const CornerBuffer&) {}
    CornerBuffer& operator=(const CornerBuffer&) { return *this; }
    std::vector<std::int64_t> indexes;
    std::vector<double> values;
  };
  mutable CornerBuffer cornerBuffer;
};

}  // namespace tv
