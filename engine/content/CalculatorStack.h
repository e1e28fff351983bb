// The code items of a compiled PostScript calculator function and the
// operand stack its code runs on.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace tv {

enum CalculatorItemKind : std::int32_t {
  kCalcBoolean = 0,  // on the stack only
  kCalcInteger = 1,
  kCalcReal = 2,
  kCalcOperator = 3,  // in the code only
  kCalcBlock = 4,     // in the code only: a code position
};

// The 40 operators, in byte order; an operator's code is its position.
inline constexpr std::array<std::string_view, 40> kCalculatorOperatorNames = {
    "abs",   "add", "and",  "atan",  "bitshift", "ceiling", "copy",  "cos",  "cvi",      "cvr",
    "div",   "dup", "eq",   "exch",  "exp",      "false",   "floor", "ge",   "gt",       "idiv",
    "index", "le",  "ln",   "log",   "lt",       "mod",     "mul",   "ne",   "neg",      "not",
    "or",    "pop", "roll", "round", "sin",      "sqrt",    "sub",   "true", "truncate", "xor"};

enum CalculatorOperator : std::int32_t {
  kCalcOpAbs,
  kCalcOpAdd,
  kCalcOpAnd,
  kCalcOpAtan,
  kCalcOpBitshift,
  kCalcOpCeiling,
  kCalcOpCopy,
  kCalcOpCos,
  kCalcOpCvi,
  kCalcOpCvr,
  kCalcOpDiv,
  kCalcOpDup,
  kCalcOpEq,
  kCalcOpExch,
  kCalcOpExp,
  kCalcOpFalse,
  kCalcOpFloor,
  kCalcOpGe,
  kCalcOpGt,
  kCalcOpIdiv,
  kCalcOpIndex,
  kCalcOpLe,
  kCalcOpLn,
  kCalcOpLog,
  kCalcOpLt,
  kCalcOpMod,
  kCalcOpMul,
  kCalcOpNe,
  kCalcOpNeg,
  kCalcOpNot,
  kCalcOpOr,
  kCalcOpPop,
  kCalcOpRoll,
  kCalcOpRound,
  kCalcOpSin,
  kCalcOpSqrt,
  kCalcOpSub,
  kCalcOpTrue,
  kCalcOpTruncate,
  kCalcOpXor,
  // Written by the parser for "if", "ifelse" and the closing brace.
  kCalcOpIf = 40,
  kCalcOpIfElse = 41,
  kCalcOpReturn = 42,
};

// The parser finds names by halving, and the codes follow the names.
static_assert(std::is_sorted(kCalculatorOperatorNames.begin(), kCalculatorOperatorNames.end()));
static_assert(kCalcOpXor == kCalculatorOperatorNames.size() - 1);

struct CalculatorCodeItem {
  std::int32_t kind = kCalcInteger;
  union {
    std::int32_t integer;  // booleans, integers, operators, block positions
    double real;
  };
  CalculatorCodeItem() : integer(0) {}
  static CalculatorCodeItem Make(std::int32_t kind, std::int32_t value) {
    CalculatorCodeItem item;
    item.kind = kind;
    item.integer = value;
    return item;
  }
  static CalculatorCodeItem MakeReal(double value) {
    CalculatorCodeItem item;
    item.kind = kCalcReal;
    item.real = value;
    return item;
  }
};

// Grows downwards: the entries in use are topIndex .. kSize - 1. Every
// failed test is reported, and the operation then does its safe nothing.
class CalculatorStack {
 public:
  static constexpr std::int32_t kSize = 100;

  bool EnsureRoom(std::int32_t n);
  bool EnsureNotEmpty();
  bool EnsureTopKind(std::int32_t a, std::int32_t b);

  void PushBoolean(bool value);
  void PushInteger(std::int32_t value);
  void PushReal(double value);
  // The top value when it is of the kind; otherwise 0, nothing popped.
  bool PopBoolean();
  std::int32_t PopInteger();
  double PopNumber();  // an integer or a real

  // Duplicates the top n entries above themselves.
  void CopyTop(std::int32_t n);
  // Rolls the top n entries j places towards the top.
  void Roll(std::int32_t n, std::int32_t j);
  // Pushes a copy of the entry i places below the top.
  void IndexTop(std::int32_t i);
  void Drop();

  std::int32_t Depth() const { return kSize - topIndex; }
  // The entry i places below the top; i below Depth().
  const CalculatorCodeItem& Peek(std::int32_t i) const { return entries[Slot(topIndex + i)]; }
  bool TopIs(std::int32_t kind) const { return Depth() >= 1 && Peek(0).kind == kind; }
  bool TopTwoAre(std::int32_t kind) const {
    return Depth() >= 2 && Peek(0).kind == kind && Peek(1).kind == kind;
  }
  bool TopTwoAreNumbers() const;

 private:
  static std::size_t Slot(std::int32_t index) { return static_cast<std::size_t>(index); }
  void Push(const CalculatorCodeItem& item);
  bool Pop(std::int32_t a, std::int32_t b, CalculatorCodeItem& item);

  std::array<CalculatorCodeItem, kSize> entries{};
  std::int32_t topIndex = kSize;
};

}  // namespace tv
