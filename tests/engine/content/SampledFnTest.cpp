// Sampled functions: sample packing, interpolation, Encode and Decode, and
// the limits on inputs, widths and sample counts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/content/SampledFn.h"
#include "engine/content/StitchingFn.h"
#include "tests/engine/content/FunctionTestSupport.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

using test::Evaluate;
using test::ParseFunction;

// Makes a type 0 function stream from the given dictionary entries and raw sample bytes.
std::string Sampled(const std::string& entries, std::string_view data) {
  return test::StreamText("/FunctionType 0 " + entries, data);
}

// Each row is parsed and evaluated at one point; the sample data is raw bytes, so strings holding
// 0x00 are built with an explicit length.
TEST(SampledFn, EvaluatesByInterpolation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* what;
    std::string entries;
    std::string data;
    std::vector<double> in;
    std::vector<double> out;
  };
  // One input and one output over two 8-bit samples, 0 and 255, so each output equals its input
  // clipped to [0, 1].
  const std::string ramp = "/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8";
  // Worked rows: Size [1] with byte 0x33 gives 51 / 255 = 0.2; Encode [1 2] over samples 0, 85,
  // 170, 255 sends the clipped input 0 to grid point 1, 85 / 255 = 1/3; the ignored three-element
  // Encode falls back to (0, 3), so 0.5 lands at 1.5, halfway between 85 and 170; Decode [0 4]
  // turns 0.5 into 2, clipped to 1; bytes 1F A3 hold 4-bit samples 1, 15 and 10; at 0.25 the
  // interleaved outputs (0, 255) and (255, 0) give 0.25 and 0.75.
  const Row rows[] = {
      {"between the samples 0 and 255", ramp, std::string("\x00\xff", 2), {0.25}, {0.25}},
      {"the top grid point is the last cell's upper corner",
       ramp,
       std::string("\x00\xff", 2),
       {1},
       {1}},
      {"inputs are clipped to the domain", ramp, std::string("\x00\xff", 2), {2}, {1}},
      {"below the domain", ramp, std::string("\x00\xff", 2), {-1}, {0}},
      {"not a number takes the domain minimum", ramp, std::string("\x00\xff", 2), {nan}, {0}},
      {"Size [1]: every input reads its one grid point",
       "/Domain [0 1] /Range [0 1] /Size [1] /BitsPerSample 8",
       "\x33",
       {0.9},
       {0.2}},
      {"Encode [1 2] with Size [4]: the domain minimum reaches grid point 1",
       "/Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8 /Encode [1 2]",
       std::string("\x00\x55\xaa\xff", 4),
       {-1},
       {1.0 / 3}},
      {"an Encode of the wrong length gives way to (0, size - 1)",
       "/Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8 /Encode [1 2 3]",
       std::string("\x00\x55\xaa\xff", 4),
       {0.5},
       {0.5}},
      {"a reversed Decode falls as the sample rises",
       "/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Decode [1 0]",
       std::string("\x00\xff", 2),
       {0.25},
       {0.75}},
      {"Decode results are still clipped to the Range",
       "/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Decode [0 4]",
       std::string("\x00\xff", 2),
       {0.5},
       {1}},
      {"4-bit samples 1, 15, 10 from two bytes, the last half unread",
       "/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 4",
       "\x1f\xa3",
       {0.5},
       {1}},
      {"4-bit: the third sample",
       "/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 4",
       "\x1f\xa3",
       {1},
       {10.0 / 15}},
      {"12-bit: the first sample is 0xABC",
       "/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12",
       "\xab\xcd\xef",
       {0},
       {2748.0 / 4095}},
      {"12-bit: the second sample is 0xDEF",
       "/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12",
       "\xab\xcd\xef",
       {1},
       {3567.0 / 4095}},
      {"16-bit: high byte first",
       "/Domain [0 1] /Range [0 1] /Size [1] /BitsPerSample 16",
       std::string("\x80\x00", 2),
       {0},
       {32768.0 / 65535}},
      {"32-bit: highest byte first",
       "/Domain [0 1] /Range [0 1] /Size [1] /BitsPerSample 32",
       std::string("\x00\x00\x00\x00", 4),
       {0},
       {0}},
      {"two outputs of one grid point lie together",
       "/Domain [0 1] /Range [0 1 0 1] /Size [2] /BitsPerSample 8",
       std::string("\x00\xff\xff\x00", 4),
       {0.25},
       {0.25, 0.75}},
      // Grid (input 0 fastest): (0,0) 0, (1,0) 51, (0,1) 102, (1,1) 255.
      // Along input 0 at 0.5: 25.5 and 178.5; along input 1 at 0.25: 63.75.
      {"a bilinear point",
       "/Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
       std::string("\x00\x33\x66\xff", 4),
       {0.5, 0.25},
       {0.25}},
      {"short data leaves the missing samples 0",
       "/Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8",
       "\xff\xff",
       {1},
       {0}},
      {"a domain of zero width maps every input to the encode start",
       "/Domain [0.5 0.5] /Range [0 1] /Size [2] /BitsPerSample 8",
       "\x33\xff",
       {0.5},
       {0.2}},
  };
  // Each row must parse without a report; the inputs are copied into a zeroed FunctionValues, so
  // unused slots stay 0.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ReportLog log;
    const auto function = ParseFunction(Sampled(row.entries, row.data));
    ASSERT_NE(function, nullptr);
    EXPECT_TRUE(log.Messages().empty());
    FunctionValues in{};
    std::copy(row.in.begin(), row.in.end(), in.begin());
    FunctionValues out{};
    function->Evaluate(in, out);
    // Only as many outputs as the row lists are compared, each within 1e-12.
    for (std::size_t o = 0; o < row.out.size(); ++o) EXPECT_NEAR(out[o], row.out[o], 1e-12) << o;
    // A second evaluation at the same point gives the same outputs.
    FunctionValues again{};
    // A second evaluation at the same point must give identical output values.
    function->Evaluate(in, again);
    EXPECT_EQ(again, out);
  }
}

// With Size 2 on every input, the grid has 2^16 corners and the 65536-byte data fills all of them.
TEST(SampledFn, SixteenInputsOnGridLinesAndBetween) {
  // 2^16 grid points, one output, samples all 0 but the last (short data
  // would leave them 0; here the data holds them).
  std::string data(65536, '\0');
  // Only the final corner, where every input is at 1, holds 255.
  data.back() = '\xff';
  std::string domain;
  std::string size;
  // One Domain pair "0 1" and one Size entry "2" are added for each input.
  for (int i = 0; i < kMaxSampledInputs; ++i) {
    domain += "0 1 ";
    size += "2 ";
  }
  const auto function = ParseFunction(
      Sampled("/Domain [" + domain + "] /Range [0 1] /Size [" + size + "] /BitsPerSample 8", data));
  ASSERT_NE(function, nullptr);
  FunctionValues in{};
  in.fill(1.0);
  FunctionValues out{};
  function->Evaluate(in, out);
  // At the all-ones corner the output is that one sample, 255 / 255 = 1.
  EXPECT_DOUBLE_EQ(out[0], 1.0);
  in.fill(0.5);
  function->Evaluate(in, out);
  // At 0.5 on every input the multilinear weight of each corner is 0.5^16, and only the all-ones
  // corner is nonzero, giving 2^-16.
  EXPECT_DOUBLE_EQ(out[0], std::ldexp(1.0, -16));
}

// Each malformed dictionary must yield no function and exactly one copy of the expected report.
TEST(SampledFn, RefusedDictionaries) {
  struct Row {
    const char* what;
    std::string text;
    const char* report;
  };
  // Seventeen Domain pairs, so the function would have 17 inputs.
  const std::string seventeen =
      "0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1";
  const Row rows[] = {
      {"no Range", Sampled("/Domain [0 1] /Size [2] /BitsPerSample 8", "ab"),
       "Type 0 function is missing range"},
      {"17 inputs", Sampled("/Domain [" + seventeen + "] /Range [0 1] /BitsPerSample 8", "ab"),
       "Sampled functions with more than {0:d} inputs are unsupported"},
      {"no input", Sampled("/Domain [] /Range [0 1] /Size [] /BitsPerSample 8", "ab"),
       "Type 0 function has no inputs"},
      {"a dictionary, not a stream",
       "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
       "Type 0 function isn't a stream"},
      {"Size of the wrong length",
       Sampled("/Domain [0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8", "ab"),
       "Function has missing or invalid size array"},
      {"a real size", Sampled("/Domain [0 1] /Range [0 1] /Size [2.0] /BitsPerSample 8", "ab"),
       "Illegal value in function size array"},
      {"a size of 0", Sampled("/Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8", "ab"),
       "Illegal non-positive value in function size array"},
      {"no BitsPerSample", Sampled("/Domain [0 1] /Range [0 1] /Size [2]", "ab"),
       "Function has missing or invalid BitsPerSample"},
      {"a name in Encode",
       Sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0 /x]", "ab"),
       "Illegal value in function encode array"},
      {"a name in Decode",
       Sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Decode [0 /x]", "ab"),
       "Illegal value in function decode array"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ReportLog log;
    // Only the count of the expected message is checked, so other reports from the same parse go
    // unchecked.
    EXPECT_EQ(ParseFunction(row.text), nullptr);
    EXPECT_EQ(log.Count(row.report), 1);
  }
}

// Widths from -1 to 64 are tried; the eight bytes of 0xFF hold both samples even at 32 bits, and
// all-ones samples evaluate to 1.0 at the midpoint.
TEST(SampledFn, SampleWidths) {
  for (int bits = -1; bits <= 64; ++bits) {
    SCOPED_TRACE(bits);
    const bool supported = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 12 ||
                           bits == 16 || bits == 24 || bits == 32;
    ReportLog log;
    const auto function = ParseFunction(
        Sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample " + std::to_string(bits),
                std::string(8, '\xff')));
    EXPECT_EQ(function != nullptr, supported);
    if (function != nullptr) {
      EXPECT_DOUBLE_EQ(Evaluate(*function, {0.5})[0], 1.0);
    }
    // An unsupported width is reported exactly once, and a supported width not at all.
    EXPECT_EQ(log.Count("Function has missing or invalid BitsPerSample"), supported ? 0 : 1);
  }
}

TEST(SampledFn, SampleCountLimit) {
  // The table is allocated from Size alone; the data may be short.
  const auto withSize = [](std::int64_t points, int outputs) {
    std::string range;
    for (int o = 0; o < outputs; ++o) range += "0 1 ";
    return Sampled("/Domain [0 1] /Range [" + range + "] /Size [" + std::to_string(points) +
                       "] /BitsPerSample 8",
                   "x");
  };
  {
    ReportLog log;
    // Exactly kMaxSampleCount points with one output is still accepted, and sampleTotal reports
    // that count.
    const auto function = ParseFunction(withSize(kMaxSampleCount, 1));
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(static_cast<const SampledFn&>(*function).sampleTotal, kMaxSampleCount);
  }
  // The limit is on points times outputs: one point too many, half the limit plus one with two
  // outputs, and 2147483647 points with 32 outputs are each refused once.
  for (const auto& text : {withSize(kMaxSampleCount + 1, 1), withSize(kMaxSampleCount / 2 + 1, 2),
                           withSize(2147483647, 32)}) {
    ReportLog log;
    EXPECT_EQ(ParseFunction(text), nullptr);
    EXPECT_EQ(log.Count("Sampled function with too many samples"), 1);
  }
  // The Size entries multiply in 64 bits.
  ReportLog log;
  // 65536^3 is 2^48, which would wrap to 0 in 32-bit arithmetic; here the product must still
  // exceed the limit.
  EXPECT_EQ(ParseFunction(Sampled("/Domain [0 1 0 1 0 1] /Range [0 1] /Size [65536 65536 65536] "
                                  "/BitsPerSample 8",
                                  "x")),
            nullptr);
  EXPECT_EQ(log.Count("Sampled function with too many samples"), 1);
}

// Each part holds three quarters of the limit, so two distinct parts total one and a half times
// it.
TEST(SampledFn, OneParseHoldsAtMostTheSampleLimit) {
  // Two distinct tables of three quarters of the limit each.
  test::ObjectFile file;
  const std::string size = std::to_string(kMaxSampleCount / 4 * 3);
  file.Define(2, Sampled("/Domain [0 1] /Range [0 1] /Size [" + size + "] /BitsPerSample 8", "a"));
  file.Define(3, Sampled("/Domain [0 1] /Range [0 1] /Size [" + size + "] /BitsPerSample 8", "b"));
  const char* stitching =
      "<< /FunctionType 3 /Domain [0 1] /Functions [%s] /Bounds [0.5] /Encode [0 1 0 1] >>";
  // Puts the part list into the stitching dictionary through a 160-byte buffer.
  const auto withParts = [stitching](const char* parts) {
    char text[160];
    std::snprintf(text, sizeof text, stitching, parts);
    return std::string(text);
  };
  {
    // One table named twice is one table.
    ReportLog log;
    // Both parts refer to object 2, and the parse succeeds with no report, so the shared table is
    // counted once.
    const auto function = PdfFunction::Parse(file.Read(withParts("2 0 R 2 0 R")));
    ASSERT_NE(function, nullptr);
    EXPECT_TRUE(log.Messages().empty());
  }
  ReportLog log;
  // Objects 2 and 3 are distinct tables, so the whole stitching function is refused with one
  // report.
  EXPECT_EQ(PdfFunction::Parse(file.Read(withParts("2 0 R 3 0 R"))), nullptr);
  EXPECT_EQ(log.Count("Sampled function with too many samples"), 1);
}

TEST(SampledFn, CopiesShareTheSamples) {
  const auto function = ParseFunction(
      Sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\x00\xff", 2)));
  ASSERT_NE(function, nullptr);
  const auto copy = function->Copy();
  // The copy's sampleValues must compare equal to the original's.
  EXPECT_EQ(static_cast<const SampledFn&>(*copy).sampleValues,
            static_cast<const SampledFn&>(*function).sampleValues);
  // The copy still interpolates: halfway between 0 and 255 is 0.5.
  EXPECT_DOUBLE_EQ(Evaluate(*copy, {0.5})[0], 0.5);
}

}  // namespace
}  // namespace tv
