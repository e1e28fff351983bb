// PDF functions: m input numbers to n output numbers, read from a function
// dictionary or stream (tint transforms, shading functions, transfer
// functions). PdfFunction is the common base: the Domain and Range every type
// shares, the parser that picks the concrete type, and the evaluation
// contract. The types live in SampledFn, ExponentialFn, StitchingFn and
// CalculatorFn; IdentityFn is the function named "Identity". The parser is
// defined above the types, in FunctionParser.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace tv {

class PdfDict;
class PdfObject;
struct FunctionParseContext;

inline constexpr int kMaxFunctionInputs = 32;
inline constexpr int kMaxFunctionOutputs = 32;
// Sampled functions only: their cells have 2^m corners.
inline constexpr int kMaxSampledInputs = 16;
// Deepest nesting of stitching parts that Parse accepts; the top level is 0.
inline constexpr int kMaxFunctionDepth = 8;
// Functions that one top-level Parse may build, parts of parts included: a
// stitching function whose parts name one object many times, each naming
// the next, would otherwise build an exponential number of them.
inline constexpr int kMaxFunctionObjects = 4096;

enum FunctionKind : int {
  kFunctionIdentity = -1,
  kFunctionSampled = 0,
  kFunctionExponential = 2,
  kFunctionStitching = 3,
  kFunctionCalculator = 4,
};

// Inputs and outputs of Evaluate. Callers pass zeroed arrays of the largest
// count: a function reads its inputCount entries and writes its outputs, and
// what it leaves unwritten stays 0 (a stitching function writes what its
// parts write; the identity copies all 32).
using FunctionValues = std::array<double, kMaxFunctionOutputs>;

class PdfFunction {
 public:
  using Interval = std::array<double, 2>;  // minimum, maximum

  virtual ~PdfFunction() = default;
  PdfFunction& operator=(const PdfFunction&) = delete;

  // The function that obj (a dictionary, a stream or the name Identity)
  // describes; null after a reported error. Callers outside the function
  // family pass depth 0. Never returns a function that is not ok.
  static std::unique_ptr<PdfFunction> Parse(const PdfObject& obj, int depth = 0);

  // An independent copy. Sample tables, calculator code and stitching parts
  // are immutable after construction and shared with the copy.
  virtual std::unique_ptr<PdfFunction> Copy() const = 0;
  virtual int GetKind() const = 0;
  // Writes the outputs for the inputs. Sampled and calculator functions keep
  // a one-entry cache of their last result (it changes speed, never
  // results), so a function and its copies are used on one thread.
  virtual void Evaluate(const FunctionValues& in, FunctionValues& out) const = 0;
  virtual bool IsOk() const = 0;

  // Read directly by callers (a transfer function must have one input and
  // one output, say). Entries past the counts carry no meaning.
  std::int32_t inputCount = 0;
  std::int32_t outputCount = 0;
  std::array<Interval, kMaxFunctionInputs> domain{};
  std::array<Interval, kMaxFunctionOutputs> range{};
  bool hasRange = false;

 protected:
  PdfFunction() = default;
  PdfFunction(const PdfFunction&) = default;

  // Fills the counts, Domain and Range from the dictionary; false after a
  // reported error.
  bool ReadDomainAndRange(const PdfDict& dict);
};

// Copies its 32 inputs to its 32 outputs.
class IdentityFn final : public PdfFunction {
 public:
  IdentityFn();
  std::unique_ptr<PdfFunction> Copy() const override { return std::make_unique<IdentityFn>(); }
  int GetKind() const override { return kFunctionIdentity; }
  void Evaluate(const FunctionValues& in, FunctionValues& out) const override { out = in; }
  bool IsOk() const override { return true; }
};

// The clipping rule of every evaluator: below the minimum gives the minimum,
// else above the maximum gives the maximum (an inverted pair thus gives one
// of its ends); not-a-number passes.
constexpr double ClipToInterval(double v, const PdfFunction::Interval& interval) {
  if (v < interval[0]) return interval[0];
  if (v > interval[1]) return interval[1];
  return v;
}

}  // namespace tv
