// Parsing functions: the common Domain and Range, the types, the identity,
// the nesting and object limits, and copies.
#include <gtest/gtest.h>

#include <string>

#include "engine/content/CalculatorFn.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/StitchingFn.h"
#include "tests/engine/content/FunctionTestSupport.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

using test::Evaluate;
using test::Obj;
using test::ParseFunction;

// n numbers "0 1 0 1 ...".
std::string Pairs(int numbers) {
  std::string text;
  for (int i = 0; i < numbers; ++i) text += i % 2 == 0 ? "0 " : "1 ";
  return text;
}

std::string Calculator(const std::string& domain, const std::string& range,
                       std::string_view code = "{ }") {
  return test::StreamText("/FunctionType 4 /Domain [" + domain + "] /Range [" + range + "]", code);
}

// Inputs are half the Domain count and outputs half the Range count, rounded down, so 3 domain
// numbers give 1 input; 64 numbers give 32 and are accepted, while 66 give 33 and are refused.
TEST(PdfFunctionParse, DomainAndRangeCounts) {
  struct Row {
    const char* what;
    std::string text;
    // A negative value marks a row whose parse must fail; outputs is then not checked, and report
    // is the one message expected.
    int inputs;  // -1: refused
    int outputs;
    const char* report;
  };
  const Row rows[] = {
      {"three domain numbers: the odd one is ignored", Calculator("0 1 5", "0 1"), 1, 1, nullptr},
      {"64 domain numbers: 32 inputs", Calculator(Pairs(64), "0 1"), 32, 1, nullptr},
      {"66 domain numbers", Calculator(Pairs(66), "0 1"), -1, 0,
       "Functions with more than {0:d} inputs are unsupported"},
      {"64 range numbers: 32 outputs", Calculator("0 1", Pairs(64)), 1, 32, nullptr},
      {"66 range numbers", Calculator("0 1", Pairs(66)), -1, 0,
       "Functions with more than {0:d} outputs are unsupported"},
      {"an inverted pair is accepted", Calculator("1 0", "1 0"), 1, 1, nullptr},
      {"a name in the domain", Calculator("0 /One", "0 1"), -1, 0,
       "Illegal value in function domain array"},
      {"a string in the range", Calculator("0 1", "0 (1)"), -1, 0,
       "Illegal value in function range array"},
      {"no domain", test::StreamText("/FunctionType 4 /Range [0 1]", "{ }"), -1, 0,
       "Function is missing domain"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The log is created before the parse so that only this row's reports are counted in it.
    ReportLog log;
    const auto function = ParseFunction(row.text);
    if (row.inputs < 0) {
      EXPECT_EQ(function, nullptr);
      EXPECT_EQ(log.Count(row.report), 1);
      continue;
    }
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->inputCount, row.inputs);
    EXPECT_EQ(function->outputCount, row.outputs);
    // Every accepted row names a Range, so each parsed function must record having one.
    EXPECT_TRUE(function->hasRange);
  }
}

TEST(PdfFunctionParse, TypesAndObjects) {
  struct Row {
    const char* text;
    const char* report;
  };
  const Row rows[] = {
      {"<< /FunctionType 2.0 /Domain [0 1] /N 1 >>", "Function type is missing or wrong type"},
      {"<< /Domain [0 1] /N 1 >>", "Function type is missing or wrong type"},
      {"<< /FunctionType 1 /Domain [0 1] >>", "Unimplemented function type ({0:d})"},
      {"<< /FunctionType -3 /Domain [0 1] >>", "Unimplemented function type ({0:d})"},
      {"/Identical", "Expected function dictionary or stream"},
      {"[/Identity]", "Expected function dictionary or stream"},
      {"42", "Expected function dictionary or stream"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ReportLog log;
    EXPECT_EQ(ParseFunction(row.text), nullptr);
    EXPECT_EQ(log.Count(row.report), 1);
  }
}

TEST(PdfFunctionParse, IdentityCopiesAll32Values) {
  const auto identity = ParseFunction("/Identity");
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(identity->GetKind(), kFunctionIdentity);
  EXPECT_EQ(identity->inputCount, 32);
  EXPECT_EQ(identity->outputCount, 32);
  EXPECT_FALSE(identity->hasRange);
  FunctionValues in{};
  // The inputs run from -7 up to 2.5 * 31 - 7 = 70.5; with no range, nothing may clamp them.
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = 2.5 * static_cast<double>(i) - 7;
  FunctionValues out{};
  // The evaluation goes through a copy, so the copy must also pass all 32 values through.
  identity->Copy()->Evaluate(in, out);
  EXPECT_EQ(out, in);
}

// A stitching function of one part, levels deep, around an exponential.
std::string StitchingChain(int levels) {
  std::string text = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
  for (int i = 0; i < levels; ++i) {
    // Each level wraps the previous text as the single part of a stitching function, with no
    // bounds and encoding [0 1], so an input reaches the exponential unchanged; 0.25 comes out as
    // 0.25.
    text = "<< /FunctionType 3 /Domain [0 1] /Functions [" + text + "] /Bounds [] /Encode [0 1] >>";
  }
  return text;
}

TEST(PdfFunctionParse, NestingStopsAfterDepthEight) {
  {
    ReportLog log;
    const auto deepest = ParseFunction(StitchingChain(kMaxFunctionDepth));
    ASSERT_NE(deepest, nullptr);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_DOUBLE_EQ(Evaluate(*deepest, {0.25})[0], 0.25);
  }
  ReportLog log;
  // One level past kMaxFunctionDepth is refused as a loop, not built.
  EXPECT_EQ(ParseFunction(StitchingChain(kMaxFunctionDepth + 1)), nullptr);
  EXPECT_EQ(log.Count("Loop detected in function objects"), 1);
}

// A stitching function of count copies of the part, on equal pieces.
std::string StitchingOf(int count, const std::string& part) {
  std::string functions;
  std::string bounds;
  std::string encode;
  for (int i = 0; i < count; ++i) {
    functions += part + " ";
    // Count minus one bounds split [0 1] evenly: count 4 gives 0.250000 0.500000 0.750000, since
    // std::to_string writes six decimals.
    if (i > 0) bounds += std::to_string(static_cast<double>(i) / count) + " ";
    encode += "0 1 ";
  }
  return "<< /FunctionType 3 /Domain [0 1] /Functions [" + functions + "] /Bounds [" + bounds +
         "] /Encode [" + encode + "] >>";
}

TEST(PdfFunctionParse, OneParseBuildsAtMostTheObjectLimit) {
  const std::string part = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
  {
    ReportLog log;
    // The stitching function and its parts: exactly the limit.
    const auto function = ParseFunction(StitchingOf(kMaxFunctionObjects - 1, part));
    ASSERT_NE(function, nullptr);
    EXPECT_TRUE(log.Messages().empty());
  }
  ReportLog log;
  EXPECT_EQ(ParseFunction(StitchingOf(kMaxFunctionObjects, part)), nullptr);
  EXPECT_EQ(log.Count("Too many function objects"), 1);
}

TEST(PdfFunctionParse, PartsNamedManyTimesAreBuiltOnce) {
  // Eight levels, each naming the next level's object sixteen times: 16^8
  // parts if each name were built on its own.
  test::ObjectFile file;
  // The exponential at the end of the chain maps 0 to 0 and 1 to 2.
  file.Define(20, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [2] /N 1 >>");
  // Objects 19 down to 13 each stitch 16 references to the next object; with the top function,
  // that makes eight stitching levels.
  for (int level = 19; level >= 13; --level) {
    file.Define(level, StitchingOf(16, std::to_string(level + 1) + " 0 R"));
  }
  ReportLog log;
  const auto function = PdfFunction::Parse(file.Read(StitchingOf(16, "13 0 R")));
  ASSERT_NE(function, nullptr);
  EXPECT_TRUE(log.Messages().empty());
  const auto& top = static_cast<const StitchingFn&>(*function);
  // The first and last parts point to the same object, so a repeated reference is built once and
  // shared.
  EXPECT_EQ(top.subFunctions[0], top.subFunctions[15]);
  // 8.5 / 16 is the middle of piece 8; the next level gets 0.5, piece 8 of
  // its own, and hands 0 down to the end of the chain.
  EXPECT_DOUBLE_EQ(Evaluate(*function, {0.53125})[0], 0.0);
  // An input of 1 falls in the last piece at every level and is encoded to 1, so the exponential
  // gives C1, which is 2.
  EXPECT_DOUBLE_EQ(Evaluate(*function, {1.0})[0], 2.0);
}

TEST(PdfFunctionCopy, SharesImmutableTables) {
  // The calculator doubles its input, and its range of [0 2] admits the result.
  const auto calculator = ParseFunction(Calculator("0 1", "0 2", "{ 2 mul }"));
  ASSERT_NE(calculator, nullptr);
  const auto calculatorCopy = calculator->Copy();
  // The copy holds the same program pointer, not a rebuilt program.
  EXPECT_EQ(static_cast<const CalculatorFn&>(*calculatorCopy).program,
            static_cast<const CalculatorFn&>(*calculator).program);
  EXPECT_DOUBLE_EQ(Evaluate(*calculatorCopy, {0.75})[0], 1.5);

  // The two parts split the domain at 0.5; 0.75 falls in the second piece, is encoded to 0.5 and
  // doubled to 1.0.
  const auto stitching = ParseFunction(StitchingOf(2, Calculator("0 1", "0 2", "{ 2 mul }")));
  ASSERT_NE(stitching, nullptr);
  const auto stitchingCopy = stitching->Copy();
  // The copied stitching function shares its parts with the original.
  EXPECT_EQ(static_cast<const StitchingFn&>(*stitchingCopy).subFunctions,
            static_cast<const StitchingFn&>(*stitching).subFunctions);
  EXPECT_DOUBLE_EQ(Evaluate(*stitchingCopy, {0.75})[0], 1.0);
}

}  // namespace
}  // namespace tv
