// FunctionType 4: a program in the PostScript calculator subset, stored as
// the function's stream. It is tokenized and compiled once; evaluation runs
// the compiled code on an operand stack holding the inputs and pops the
// outputs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/CalculatorStack.h"
#include "engine/content/PdfFunction.h"
#include "engine/reader/EngineString.h"

namespace tv {

// Conditional blocks nested inside each other; the parser and the executor
// recurse once per level.
inline constexpr int kMaxCalculatorNesting = 100;
// Bytes the tokenizer reads from one program, and from all the programs of
// one top-level parse: the text and the code are held for the function's
// life, and every evaluation runs the whole code.
inline constexpr std::int64_t kMaxCalculatorCodeBytes = 64 * 1024;

// The compiled program. The body starts at position 0 and ends with a return
// item. A conditional at position p: the if or ifelse operator, at p + 1
// the start of the second block (ifelse only), at p + 2 the position after
// its blocks; the first block starts at p + 3. Each block ends with a
// return item.
struct CalculatorProgram {
  // Every byte the tokenizer read, up to the closing brace of the body.
  EngineString codeText;
  std::vector<CalculatorCodeItem> code;
};

class CalculatorFn final : public PdfFunction {
 public:
  // obj is the stream; success is read with IsOk.
  CalculatorFn(const PdfObject& obj, const PdfDict& dict, FunctionParseContext& context);

  std::unique_ptr<PdfFunction> Copy() const override;
  int GetKind() const override { return kFunctionCalculator; }
  void Evaluate(const FunctionValues& in, FunctionValues& out) const override;
  bool IsOk() const override { return valid; }

  // Runs the code from pos up to its return item.
  void Execute(CalculatorStack& stack, std::int32_t pos) const;

  // Immutable once built; copies share it.
  std::shared_ptr<const CalculatorProgram> program;
  bool valid = false;

 private:
  CalculatorFn(const CalculatorFn&) = default;

  mutable bool cached = false;
  mutable FunctionValues lastInput{};
  mutable FunctionValues lastOutput{};
};

}  // namespace tv
