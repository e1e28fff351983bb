/*
 * Implements the checked operand stack: entries fill from index kSize - 1 downwards, and topIndex
 * is the top entry, equal to kSize when the stack is empty. Pushes pass through EnsureRoom, and
 * pops through EnsureNotEmpty and EnsureTopKind. Each check reports its message on failure, and
 * the calling operation then leaves the stack as it was.
 */
#include "engine/content/CalculatorStack.h"

#include <cstdint>

#include "engine/content/SyntaxReport.h"

namespace tv {

namespace {

constexpr std::string_view kOverflow = "Stack overflow in PostScript function";
constexpr std::string_view kUnderflow = "Stack underflow in PostScript function";

}  // namespace

bool CalculatorStack::EnsureRoom(std::int32_t n) {
  // The value is widened so that a large n cannot overflow. For example, topIndex 2 leaves room
  // for 2 more entries but not 3.
  if (static_cast<std::int64_t>(topIndex) - n >= 0) return true;
  ReportSyntaxError(kOverflow);
  return false;
}

bool CalculatorStack::EnsureNotEmpty() {
  if (topIndex < kSize) return true;
  ReportSyntaxError(kUnderflow);
  return false;
}

bool CalculatorStack::EnsureTopKind(std::int32_t a, std::int32_t b) {
  if (topIndex < kSize) {
    const std::int32_t kind = entries[Slot(topIndex)].kind;
    if (kind == a || kind == b) return true;
  }
  ReportSyntaxError("Type mismatch in PostScript function");
  return false;
}

bool CalculatorStack::TopTwoAreNumbers() const {
  const auto isNumber = [](const CalculatorCodeItem& item) {
    return item.kind == kCalcInteger || item.kind == kCalcReal;
  };
  return Depth() >= 2 && isNumber(Peek(0)) && isNumber(Peek(1));
}

void CalculatorStack::Push(const CalculatorCodeItem& item) {
  if (!EnsureRoom(1)) return;
  // The new top goes in the slot just below the old top.
  entries[Slot(--topIndex)] = item;
}

void CalculatorStack::PushBoolean(bool value) {
  Push(CalculatorCodeItem::Make(kCalcBoolean, value ? 1 : 0));
}

void CalculatorStack::PushInteger(std::int32_t value) {
  Push(CalculatorCodeItem::Make(kCalcInteger, value));
}

void CalculatorStack::PushReal(double value) { Push(CalculatorCodeItem::MakeReal(value)); }

bool CalculatorStack::Pop(std::int32_t a, std::int32_t b, CalculatorCodeItem& item) {
  if (!EnsureNotEmpty() || !EnsureTopKind(a, b)) return false;
  item = entries[Slot(topIndex++)];
  return true;
}

bool CalculatorStack::PopBoolean() {
  CalculatorCodeItem item;
  // Booleans are stored as 1 or 0 in integer.
  return Pop(kCalcBoolean, kCalcBoolean, item) && item.integer != 0;
}

std::int32_t CalculatorStack::PopInteger() {
  CalculatorCodeItem item;
  return Pop(kCalcInteger, kCalcInteger, item) ? item.integer : 0;
}

double CalculatorStack::PopNumber() {
  CalculatorCodeItem item;
  if (!Pop(kCalcInteger, kCalcReal, item)) return 0.0;
  return item.kind == kCalcInteger ? item.integer : item.real;
}

void CalculatorStack::CopyTop(std::int32_t n) {
  // A negative count is as impossible as one beyond the depth.
  if (n < 0 || n > Depth()) {
    ReportSyntaxError(kUnderflow);
    return;
  }
  if (n == 0 || !EnsureRoom(n)) return;
  // The n top entries are copied, in order, into the free slots below them: 1 2 3 with n = 2 gives
  // 1 2 3 2 3.
  for (std::int32_t i = topIndex + n - 1; i >= topIndex; --i)
    entries[Slot(i - n)] = entries[Slot(i)];
  topIndex -= n;
}

void CalculatorStack::Roll(std::int32_t n, std::int32_t j) {
  // Bad counts return without any report.
  if (n <= 0 || n > kSize || n > Depth()) return;
  // j reduced to 0 .. n - 1; in 64 bits, since -j of the most negative
  // integer does not fit.
  const std::int64_t wide = j;
  // With n = 3, j = 4 gives 1 place and j = -1 gives 2.
  const std::int64_t places = wide >= 0 ? wide % n : (n - (-wide) % n) % n;
  for (std::int64_t step = 0; step < places; ++step) {
    // Each step moves the top entry to the deepest of the n and lifts the others one slot, so a b
    // c with c on top becomes c a b.
    const CalculatorCodeItem top = entries[Slot(topIndex)];
    for (std::int32_t i = topIndex; i < topIndex + n - 1; ++i)
      entries[Slot(i)] = entries[Slot(i + 1)];
    entries[Slot(topIndex + n - 1)] = top;
  }
}

void CalculatorStack::IndexTop(std::int32_t i) {
  if (i < 0 || i >= Depth()) {
    ReportSyntaxError(kUnderflow);
    return;
  }
  if (!EnsureRoom(1)) return;
  const CalculatorCodeItem item = entries[Slot(topIndex + i)];
  entries[Slot(--topIndex)] = item;
}

void CalculatorStack::Drop() {
  // An empty stack is left unchanged, without a report.
  if (topIndex < kSize) ++topIndex;
}

}  // namespace tv
