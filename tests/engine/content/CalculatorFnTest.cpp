// PostScript calculator functions: the operators and their stack, the
// tokenizer and parser, evaluation, and hostile programs.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "engine/content/CalculatorFn.h"
#include "tests/engine/content/FunctionTestSupport.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

using test::Evaluate;
using test::ParseFunction;

// The four report texts that evaluation logs. The rows compare the log's messages with these texts
// exactly, so a change in wording makes those rows fail.
constexpr const char* kUnderflow = "Stack underflow in PostScript function";
constexpr const char* kOverflow = "Stack overflow in PostScript function";
constexpr const char* kMismatch = "Type mismatch in PostScript function";
constexpr const char* kDivision = "Division by zero in PostScript function";

// Wraps the code as the stream of a FunctionType 4 dictionary with one input over [0 1]. The
// default Range gives one output clipped to [0 1]; callers pass "0 10" to let 7 through, or "0 10
// 0 10" for two outputs.
std::string Calculator(std::string_view code, const std::string& range = "0 1") {
  return test::StreamText("/FunctionType 4 /Domain [0 1] /Range [" + range + "]", code);
}

// The stack from the bottom up: integers as they are, reals with a point,
// booleans by name.
std::string StackText(const CalculatorStack& stack) {
  std::string text;
  // Peek counts down from the top, so the loop starts at Depth() - 1 to reach the bottom first.
  // For a stack of 1 then 2, Peek(1) is 1 and the text is "1 2".
  for (std::int32_t i = stack.Depth() - 1; i >= 0; --i) {
    const CalculatorCodeItem& item = stack.Peek(i);
    if (!text.empty()) text += ' ';
    if (item.kind == kCalcBoolean) {
      // A boolean keeps its value in the integer field, and any nonzero value reads as true.
      text += item.integer != 0 ? "true" : "false";
    } else if (item.kind == kCalcInteger) {
      text += std::to_string(item.integer);
    } else {
      char buffer[32];
      // to_chars with no format gives the shortest text that reads back to the same double, so 0.5
      // prints "0.5" and 3.0 prints "3".
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, item.real).ptr;
      std::string real(buffer, end);
      // A real with no point, exponent or "n" (as in "nan" or "inf") gets ".0" added. 3.0 thus
      // reads "3.0" and stays apart from the integer 3.
      if (real.find_first_of(".en") == std::string::npos) real += ".0";
      text += real;
    }
  }
  return text;
}

// The rendered stack, plus each report logged while the code ran, in order.
struct CodeRun {
  std::string stack;
  std::vector<std::string> reports;
};

// Runs the code of "{ code }" on an empty stack.
CodeRun RunCode(const std::string& code) {
  // A tokenizer or parser refusal yields the text "<refused>" in place of a stack, so that row
  // fails visibly.
  const auto function = ParseFunction(Calculator("{ " + code + " }"));
  if (function == nullptr) return {"<refused>", {}};
  // The log starts after the parse, so the reports it returns come from execution only.
  ReportLog log;
  CalculatorStack stack;
  // Execute runs directly on a fresh empty stack, not through Evaluate. The rows therefore see the
  // raw stack, with no Domain or Range clipping.
  static_cast<const CalculatorFn&>(*function).Execute(stack, 0);
  return {StackText(stack), log.Messages()};
}

TEST(CalculatorFn, OperatorsOnTheStack) {
  struct Row {
    const char* code;
    const char* stack;
    std::vector<std::string> reports = {};
  };
  // Each row has code, the stack from the bottom up and the reports. In "n j roll", positive j
  // moves the top entry down: "1 2 3 3 1 roll" gives 3 1 2. In bitshift, -8 is 0xFFFFFFF8, and
  // shifting it right by one gives 0x7FFFFFFC. An operator short of operands reports once per
  // missing pop, so "add" on an empty stack reports twice and pushes 0.0.
  const Row rows[] = {
      {"1 2 add", "3"},
      {"1 2.0 add", "3.0"},
      {"1 2 div", "0.5"},
      {"7 2 idiv", "3"},
      {"-7 2 idiv", "-3"},
      {"-7 2 mod", "-1"},
      {"2147483647 1 add", "-2147483648"},  // integers wrap
      {"2147483647 2 mul", "-2"},
      {"-2147483648 1 sub", "2147483647"},
      {"1 31 bitshift", "-2147483648"},
      {"-8 -1 bitshift", "2147483644"},  // zeros enter at the top
      {"2.5 round", "3.0"},
      {"-2.5 round", "-2.0"},
      {"-2.6 round", "-3.0"},
      {"-2.5 truncate", "-2.0"},
      {"3 round", "3"},
      {"2.5 floor -2.5 ceiling", "2.0 -2.0"},
      {"3.7 cvi", "3"},
      {"-3.7 cvi", "-3"},
      {"3 cvr", "3.0"},
      {"-3 abs -2.5 abs 4 neg", "3 2.5 -4"},
      {"1 2 3 3 1 roll", "3 1 2"},
      {"1 2 3 3 -1 roll", "2 3 1"},
      {"1 2 3 3 0 roll", "1 2 3"},
      {"1 2 3 0 1 roll", "1 2 3"},
      {"1 2 3 3 4 roll", "3 1 2"},  // j reduced modulo n
      {"1 2 3 2 copy", "1 2 3 2 3"},
      {"1 2 3 1 index", "1 2 3 2"},
      {"1 2 exch", "2 1"},
      {"1 2 dup pop", "1 2"},
      {"1 1.0 eq", "true"},
      {"1 2 ne 2 2 ne", "true false"},
      {"true false and true false or true true xor", "false true false"},
      {"12 10 and 12 10 or 12 10 xor 0 not", "8 14 6 -1"},
      {"false not", "true"},
      {"1 2 lt 2 2 le 2.5 2 gt 2 3 ge", "true true true false"},
      // The boolean form: both pops meet the integer, report, pop nothing.
      {"true 1 eq", "true 1 true", {kMismatch, kMismatch}},
      {"0 1 atan", "0.0"},
      {"1 0 atan", "90.0"},
      {"-1 0 atan", "270.0"},
      {"0 0 atan", "0.0"},
      {"90 sin", "1.0"},
      {"180 cos", "-1.0"},
      {"2 10 exp 100 log 1 ln 16 sqrt", "1024.0 2.0 0.0 4.0"},
      {"add", "0.0", {kUnderflow, kUnderflow}},
      {"true { 1 } { 2 } ifelse", "1"},
      {"false { 1 } { 2 } ifelse", "2"},
      {"false { 1 } if", ""},
      {"1 { 2 } if", "1", {kMismatch}},  // no boolean on top: false, the 1 stays
      {"true { true { 3 } if 4 } if 5", "3 4 5"},
  };
  // One test runs the whole table, so the trace names the row that failed.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    const CodeRun run = RunCode(row.code);
    EXPECT_EQ(run.stack, row.stack);
    EXPECT_EQ(run.reports, row.reports);
  }
}

TEST(CalculatorFn, HostileOperands) {
  struct Row {
    const char* code;
    const char* stack;
    std::vector<std::string> reports = {};
  };
  // Division by zero reports once and pushes 0. The one overflowing quotient, -2147483648 -1 idiv,
  // yields the dividend with no report. A count out of range for copy or index reports underflow
  // and changes nothing. cvi and oversized integer literals saturate at the 32-bit limits, and cvi
  // turns NaN into 0. A shift of 32 or more places gives 0.
  const Row rows[] = {
      {"7 0 idiv", "0", {kDivision}},
      {"7 0 mod", "0", {kDivision}},
      {"-2147483648 -1 idiv", "-2147483648"},
      {"-2147483648 -1 mod", "0"},
      {"-2147483648 neg -2147483648 abs", "-2147483648 -2147483648"},
      {"1 2 -1 copy", "1 2", {kUnderflow}},
      {"1 2 3 copy", "1 2", {kUnderflow}},
      {"1 2 5 index", "1 2", {kUnderflow}},
      {"1 2 -1 index", "1 2", {kUnderflow}},
      {"1 2 3 3 -2147483648 roll", "3 1 2"},  // -j does not fit 32 bits
      {"1 2 3 5 1 roll", "1 2 3"},            // more than the depth: nothing
      {"1 32 bitshift 1 -32 bitshift -1 40 bitshift", "0 0 0"},
      {"3000000000.0 cvi -3000000000.0 cvi", "2147483647 -2147483648"},
      {"0 0 div cvi -1 sqrt cvi", "0 0"},  // not a number
      {"99999999999 -99999999999", "2147483647 -2147483648"},
      {"pop pop exch", ""},
      {"1.0 2 idiv", "1.0 0", {kMismatch}},  // the real is not popped
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    const CodeRun run = RunCode(row.code);
    EXPECT_EQ(run.stack, row.stack);
    EXPECT_EQ(run.reports, row.reports);
  }
}

TEST(CalculatorFn, StackHoldsAHundredEntries) {
  std::string hundred;
  // Pushes kSize integers, 0 upward, which fills the stack with no room to spare.
  for (int i = 0; i < CalculatorStack::kSize; ++i) hundred += std::to_string(i) + " ";
  CodeRun run = RunCode(hundred);
  EXPECT_TRUE(run.reports.empty());
  // The last five characters "98 99" show the top two pushes landed; this holds for a kSize of
  // 100.
  EXPECT_EQ(run.stack.substr(run.stack.size() - 5), "98 99");
  // One push past a full stack reports overflow once and is dropped, so 99 stays on top.
  run = RunCode(hundred + "100");
  EXPECT_EQ(run.reports, std::vector<std::string>{kOverflow});
  EXPECT_EQ(run.stack.substr(run.stack.size() - 5), "98 99");
  // dup on a full stack overflows the same way, because its copy has nowhere to go.
  run = RunCode(hundred + "dup");
  EXPECT_EQ(run.reports, std::vector<std::string>{kOverflow});
}

TEST(CalculatorFn, Tokens) {
  struct Row {
    const char* code;
    const char* stack;
  };
  // A token of number characters becomes the number its leading part spells, or 0 if that part
  // spells none. So "--1" and "-" give 0, "1-2" gives 1, and "1.2.3" gives 1.2. A "%" comment ends
  // at the next CR or LF.
  const Row rows[] = {
      {"1.5- 1 add", "2.5"},   // one number token
      {"--1 1-2 -", "0 1 0"},  // the leading number only
      {". 1.2.3", "0.0 1.2"},
      {"2{true}if", "2"},  // [[2{]] is two tokens; the block is dropped
      {"1 % a comment { }\r2", "1 2"},
      {"3 %\n4", "3 4"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    const CodeRun run = RunCode(row.code);
    EXPECT_EQ(run.stack, row.stack);
  }
}

TEST(CalculatorFn, CodeTextKeepsEveryByteUpToTheBody) {
  // Leading blanks, a comment before the block, and a comment inside it.
  const std::string code = "  % lead\n{ 2 mul % twice\n}";
  // Bytes after the closing brace belong to the stream. The check below shows codeText ends at
  // that brace and keeps all bytes before it.
  const auto function = ParseFunction(Calculator(code + " trailing bytes"));
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(static_cast<const CalculatorFn&>(*function).program->codeText.View(), code);
}

TEST(CalculatorFn, Evaluates) {
  struct Row {
    const char* code;
    double in;
    double out;
    std::vector<std::string> reports = {};
  };
  // Evaluate clips the input to the Domain before running and each output to the Range after. So
  // 0.75 doubles to 1.5 and leaves as 1.0, while -3 becomes 0 before "2 mul". When "gt" leaves
  // false, "if" skips its block and the stack ends empty; reading the output then reports
  // underflow and gives 0.
  const Row rows[] = {
      {"{ 2 mul }", 0.25, 0.5},
      {"{ 2 mul }", 0.75, 1.0},  // clipped to the Range
      {"{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }", 0.6, 1},
      {"{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }", 0.4, 0},
      {"{ 0.5 gt { 1 } if }", 0.6, 1},
      {"{ 0.5 gt { 1 } if }", 0.4, 0, {kUnderflow}},
      {"{ 1 exch sub }", 0.25, 0.75},
      {"{ 2 mul }", -3, 0},  // the input is clipped to the Domain first
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    const auto function = ParseFunction(Calculator(row.code));
    ASSERT_NE(function, nullptr);
    // Made after the parse, so only Evaluate's reports are compared.
    ReportLog log;
    EXPECT_DOUBLE_EQ(Evaluate(*function, {row.in})[0], row.out);
    EXPECT_EQ(log.Messages(), row.reports);
  }
  // The last output is the top of the stack; the entries below are ignored.
  const auto two = ParseFunction(Calculator("{ 5 6 7 }", "0 10 0 10"));
  ASSERT_NE(two, nullptr);
  const FunctionValues out = Evaluate(*two, {0});
  EXPECT_DOUBLE_EQ(out[0], 6);
  EXPECT_DOUBLE_EQ(out[1], 7);
}

TEST(CalculatorFn, RefusedPrograms) {
  struct Row {
    std::string text;
    const char* report;
  };
  // Each text must be refused, with its report logged exactly once. The log keeps report templates
  // with their placeholders such as "{0:t}", so the rows match them as written. A block must be
  // followed by if or ifelse. Operator names are case-sensitive, and a leading "+" does not start
  // a number, so "Abs", "+1", "dup2" and "(1)" are all unknown.
  const Row rows[] = {
      {Calculator("{ 1 2 add"), "Unexpected end of PostScript function stream"},
      {Calculator("{ { 1 }"), "Unexpected end of PostScript function stream"},
      {Calculator("{ { 1 } { 2 }"), "Unexpected end of PostScript function stream"},
      {Calculator("1 2 add"), "Expected '{' at start of PostScript function"},
      {Calculator(""), "Expected '{' at start of PostScript function"},
      {Calculator("{ { 1 } }"), "Expected if/ifelse operator in PostScript function"},
      {Calculator("{ { 1 } 3 }"), "Expected if/ifelse operator in PostScript function"},
      {Calculator("{ 1 { 2 } { 3 } if }"),
       "Got 'if' operator with two blocks in PostScript function"},
      {Calculator("{ true { 2 } ifelse }"),
       "Got 'ifelse' operator with one block in PostScript function"},
      {Calculator("{ 3 Abs }"), "Unknown operator '{0:t}' in PostScript function"},
      {Calculator("{ +1 }"), "Unknown operator '{0:t}' in PostScript function"},
      {Calculator("{ dup2 }"), "Unknown operator '{0:t}' in PostScript function"},
      {Calculator("{ (1) }"), "Unknown operator '{0:t}' in PostScript function"},
      {test::StreamText("/FunctionType 4 /Domain [0 1]", "{ }"),
       "Type 4 function is missing range"},
      {test::StreamText("/FunctionType 4 /Domain [] /Range [0 1]", "{ 1 }"),
       "Type 4 function has no inputs"},
      {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "Type 4 function isn't a stream"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ReportLog log;
    EXPECT_EQ(ParseFunction(row.text), nullptr);
    EXPECT_EQ(log.Count(row.report), 1);
  }
}

TEST(CalculatorFn, BlocksNestAHundredDeep) {
  // Wraps 7 in depth blocks of the form "true { ... } if" inside the program's own braces. The
  // Range [0 10] lets 7 come out unclipped.
  const auto nested = [](int depth) {
    std::string code = "{ ";
    for (int i = 0; i < depth; ++i) code += "true { ";
    code += "7 ";
    for (int i = 0; i < depth; ++i) code += "} if ";
    return Calculator(code + "}", "0 10");
  };
  {
    ReportLog log;
    // Exactly kMaxCalculatorNesting inner blocks parse and evaluate with no reports.
    const auto function = ParseFunction(nested(kMaxCalculatorNesting));
    ASSERT_NE(function, nullptr);
    EXPECT_DOUBLE_EQ(Evaluate(*function, {0.5})[0], 7);
    EXPECT_TRUE(log.Messages().empty());
  }
  ReportLog log;
  // One level more is refused at parse time with a single report.
  EXPECT_EQ(ParseFunction(nested(kMaxCalculatorNesting + 1)), nullptr);
  EXPECT_EQ(log.Count("PostScript function blocks nested too deeply"), 1);
}

TEST(CalculatorFn, ProgramLengthLimit) {
  // Braces around blanks: the whole program is the code text.
  const auto ofLength = [](std::int64_t length) {
    // One brace at each end plus length - 2 blanks: a length of 5 gives "{   }", 5 bytes.
    return "{" + std::string(static_cast<std::size_t>(length - 2), ' ') + "}";
  };
  {
    ReportLog log;
    // A program of exactly kMaxCalculatorCodeBytes parses, and nothing at all is reported.
    EXPECT_NE(ParseFunction(Calculator(ofLength(kMaxCalculatorCodeBytes))), nullptr);
    EXPECT_EQ(log.Count(kUnderflow), 0);
    EXPECT_EQ(log.Messages().size(), 0u);
  }
  ReportLog log;
  // One byte over the limit is refused with one report.
  EXPECT_EQ(ParseFunction(Calculator(ofLength(kMaxCalculatorCodeBytes + 1))), nullptr);
  EXPECT_EQ(log.Count("PostScript function is too long"), 1);

  // The programs of one parse share the limit.
  test::ObjectFile file;
  // Object 2 holds half the limit and object 3 one byte more. Each fits alone, but for an even
  // limit their sum is kMaxCalculatorCodeBytes + 1.
  file.Define(2, Calculator(ofLength(kMaxCalculatorCodeBytes / 2)));
  file.Define(3, Calculator(ofLength(kMaxCalculatorCodeBytes / 2 + 1)));
  ReportLog shared;
  // A stitching function (type 3) that refers to both is refused as a whole. Both programs count
  // against one limit, and "too long" is reported once.
  EXPECT_EQ(
      PdfFunction::Parse(file.Read("<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R 3 0 R] "
                                   "/Bounds [0.5] /Encode [0 1 0 1] >>")),
      nullptr);
  EXPECT_EQ(shared.Count("PostScript function is too long"), 1);
}

}  // namespace
}  // namespace tv
