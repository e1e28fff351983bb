// Exponential and stitching functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/ExponentialFn.h"
#include "engine/content/StitchingFn.h"
#include "tests/engine/content/FunctionTestSupport.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

using test::Evaluate;
using test::ParseFunction;

// Each row parses one type 2 dictionary and checks its kind, its output count and its values for
// one input. The input is clipped to the Domain and raised to N as it stands, without scaling to
// the Domain. The result then sets how far the output lies from C0 towards C1.
TEST(ExponentialFn, Evaluates) {
  struct Row {
    const char* what;
    const char* text;
    double in;
    std::vector<double> out;
  };
  // Worked: at 0.5 with N 2 the factor is 0.25, so C1 [1 0.5 0] gives 0.25, 0.125 and 0. With
  // Domain [0 4] and N 0.5, the input 4 gives a factor of 2, and 1 + 2 × (2 − 1) = 3. Inputs
  // outside the Domain are clipped first, so -2 reads 0 and 3 reads 1.
  const Row rows[] = {
      {"no C0, C1 or Range: the input itself",
       "<< /FunctionType 2 /Domain [0 1] /N 1 >>",
       0.3,
       {0.3}},
      {"below the domain", "<< /FunctionType 2 /Domain [0 1] /N 1 >>", -2, {0}},
      {"above the domain", "<< /FunctionType 2 /Domain [0 1] /N 1 >>", 3, {1}},
      {"three outputs, squared, not clipped without a Range",
       "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 2 >>",
       0.5,
       {0.25, 0.125, 0}},
      {"clipped to the Range",
       "<< /FunctionType 2 /Domain [0 1] /Range [0 0.5] /C0 [0] /C1 [1] /N 1 >>",
       0.75,
       {0.5}},
      {"a real exponent", "<< /FunctionType 2 /Domain [0 4] /C0 [1] /C1 [2] /N 0.5 >>", 4, {3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto function = ParseFunction(row.text);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->GetKind(), kFunctionExponential);
    // The expected count is 1 where C0 and C1 are absent, and otherwise the length of C0.
    EXPECT_EQ(function->outputCount, static_cast<int>(row.out.size()));
    const FunctionValues out = Evaluate(*function, {row.in});
    // EXPECT_DOUBLE_EQ allows a few units of rounding in the last place, so products such as 0.5 ×
    // 0.25 still compare equal.
    for (std::size_t i = 0; i < row.out.size(); ++i) EXPECT_DOUBLE_EQ(out[i], row.out[i]) << i;
  }
}

// Each dictionary must give null and exactly one report of its message. The 33-zero C0 is
// otherwise valid, so its length alone is what is refused.
TEST(ExponentialFn, RefusedDictionaries) {
  std::string c0Of33 = "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [";
  for (int i = 0; i < 33; ++i) c0Of33 += "0 ";
  c0Of33 += "] >>";
  struct Row {
    std::string text;
    const char* report;
  };
  // A Range of two pairs with no C0 is reported against C0's length, so C0 is checked against the
  // output count that the Range implies. An empty Domain is reported the same way as a Domain of
  // two inputs.
  const Row rows[] = {
      {"<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>",
       "Exponential function with more than one input"},
      {"<< /FunctionType 2 /Domain [] /N 1 >>", "Exponential function with more than one input"},
      {"<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /N 1 >>",
       "Function's C0 array is wrong length"},
      {"<< /FunctionType 2 /Domain [0 1] /Range [0 1] /C0 [0 0] /N 1 >>",
       "Function's C0 array is wrong length"},
      {c0Of33, "Function's C0 array is wrong length"},
      {"<< /FunctionType 2 /Domain [0 1] /C0 [0 /x] /N 1 >>", "Illegal value in function C0 array"},
      {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /N 1 >>", "Function's C1 array is wrong length"},
      {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [(1)] /N 1 >>",
       "Illegal value in function C1 array"},
      {"<< /FunctionType 2 /Domain [0 1] >>", "Function has missing or invalid N"},
      {"<< /FunctionType 2 /Domain [0 1] /N /Two >>", "Function has missing or invalid N"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // A fresh log for each row keeps one row's reports out of the next row's count.
    ReportLog log;
    EXPECT_EQ(ParseFunction(row.text), nullptr);
    EXPECT_EQ(log.Count(row.report), 1);
  }
}

// Parts that report their input: C0 [0] C1 [1] N 1 is the identity on 0..1,
// with Domain [-1 2] so that encoded inputs outside 0..1 show.
constexpr const char* kEcho = "<< /FunctionType 2 /Domain [-1 2] /C0 [0] /C1 [1] /N 1 >>";
// This is the same line shifted by 10. Its output is 10 plus the encoded input, which tells the
// second part's answers from the first's.
constexpr const char* kEchoTwice = "<< /FunctionType 2 /Domain [-1 2] /C0 [10] /C1 [11] /N 1 >>";

// Builds a type 3 dictionary on Domain [0 1] over kEcho, then kEchoTwice. The caller adds the
// Bounds, the Encode and any Range.
std::string Stitching(const std::string& entries) {
  return "<< /FunctionType 3 /Domain [0 1] /Functions [" + std::string(kEcho) + " " + kEchoTwice +
         "] " + entries + " >>";
}

TEST(StitchingFn, ChoosesThePieceAndMapsTheInput) {
  struct Row {
    const char* what;
    std::string entries;
    double in;
    double out;
  };
  // Worked: with Bounds [0.5], 0.25 lies in [0, 0.5), and Encode [0 1] stretches that piece to
  // 0..1, giving 0.5. Run backwards, 0.125 maps to 1 + (0.125 / 0.5) × (0 − 1) = 0.75. At the
  // bound, the second part gets 0 and answers 10, and -5 is clipped to 0. Under Bounds [1] the
  // last piece is [1, 1]; it is handed 0.25 and answers 10.25. The input 0.75 reaches the second
  // part as 0.5, giving 10.5 even above Range [0 1].
  const Row rows[] = {
      {"inside the first piece", "/Bounds [0.5] /Encode [0 1 0 1]", 0.25, 0.5},
      {"a bound goes to the part above it", "/Bounds [0.5] /Encode [0 1 0 1]", 0.5, 10},
      {"the domain maximum goes to the last part", "/Bounds [0.5] /Encode [0 1 0 1]", 1, 11},
      {"below the domain", "/Bounds [0.5] /Encode [0 1 0 1]", -5, 0},
      {"an Encode pair runs backwards", "/Bounds [0.5] /Encode [1 0 0 1]", 0.125, 0.75},
      {"a last piece of zero width hands its part the encode start",
       "/Bounds [1] /Encode [0 1 0.25 1]", 1, 10.25},
      {"the parts' outputs are not clipped to the Range",
       "/Range [0 1] /Bounds [0.5] /Encode [0 1 0 1]", 0.75, 10.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto function = ParseFunction(Stitching(row.entries));
    ASSERT_NE(function, nullptr);
    EXPECT_DOUBLE_EQ(Evaluate(*function, {row.in})[0], row.out);
  }
  // Without a Range of its own it counts no outputs while its parts write
  // theirs.
  const auto function = ParseFunction(Stitching("/Bounds [0.5] /Encode [0 1 0 1]"));
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->outputCount, 0);
  // Both parts are kept as sub-functions even though the stitching function counts no outputs
  // itself.
  EXPECT_EQ(static_cast<const StitchingFn&>(*function).SubFunctionCount(), 2);
}

TEST(StitchingFn, RefusedDictionaries) {
  struct Row {
    std::string text;
    const char* report;
  };
  // Two rows are refused as incompatible: /Identity used as a part, and a part with two outputs
  // beside kEcho's one.
  const Row rows[] = {
      {"<< /FunctionType 3 /Domain [0 1 0 1] /Functions [] /Bounds [] /Encode [] >>",
       "Stitching function with more than one input"},
      {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [] >>",
       "Missing 'Functions' entry in stitching function"},
      {"<< /FunctionType 3 /Domain [0 1] /Functions [] /Bounds [] /Encode [] >>",
       "Missing or invalid 'Bounds' entry in stitching function"},
      {"<< /FunctionType 3 /Domain [0 1] /Functions [/Identity] /Bounds [] /Encode [0 1] >>",
       "Incompatible subfunctions in stitching function"},
      {"<< /FunctionType 3 /Domain [0 1] /Functions [" + std::string(kEcho) +
           " << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>] /Bounds [0.5] "
           "/Encode [0 1 0 1] >>",
       "Incompatible subfunctions in stitching function"},
      {Stitching("/Bounds [] /Encode [0 1 0 1]"),
       "Missing or invalid 'Bounds' entry in stitching function"},
      {Stitching("/Bounds [/Half] /Encode [0 1 0 1]"),
       "Invalid type in 'Bounds' array in stitching function"},
      {Stitching("/Bounds [0.5] /Encode [0 1]"),
       "Missing or invalid 'Encode' entry in stitching function"},
      {Stitching("/Bounds [0.5] /Encode [0 1 0 true]"),
       "Invalid type in 'Encode' array in stitching function"},
      // A part that fails reports its own message, and nothing more.
      {"<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 9 >>] /Bounds [] "
       "/Encode [0 1] >>",
       "Unimplemented function type ({0:d})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ReportLog log;
    EXPECT_EQ(ParseFunction(row.text), nullptr);
    EXPECT_EQ(log.Count(row.report), 1);
    // One report in all means that the first failed check stops parsing. A failing part's own
    // message is not joined by one from the stitching dictionary.
    EXPECT_EQ(log.Messages().size(), 1u);
  }
}

}  // namespace
}  // namespace tv
