// Colour spaces: parsing names and arrays, the device, CIE-based and Pattern
// conversions, default colours and the nesting limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/CieColourSpaces.h"
#include "engine/content/ColourSpace.h"
#include "tests/engine/content/ColourTestSupport.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

using test::Colour;
using test::ParseSpace;

TEST(ColourSpaceParse, NamesAndArrays) {
  struct Row {
    const char* text;
    int kind;  // -1: refused with the report
    const char* report = nullptr;
  };
  // Rows with kind -1 must be refused, with the report logged once; the others must give that kind
  // with no reports. Names are case-sensitive, as "/devicergb" shows. A bare name works only for
  // the device families and Pattern, so "/CalRGB" and "/I" alone are refused. An empty array, a
  // dictionary or a number all get the "expected name or array" report.
  const Row rows[] = {
      {"/DeviceGray", kColourSpaceDeviceGray},
      {"/G", kColourSpaceDeviceGray},
      {"/DeviceRGB", kColourSpaceDeviceRgb},
      {"/RGB", kColourSpaceDeviceRgb},
      {"/DeviceCMYK", kColourSpaceDeviceCmyk},
      {"/CMYK", kColourSpaceDeviceCmyk},
      {"/Pattern", kColourSpacePattern},
      {"[/DeviceRGB]", kColourSpaceDeviceRgb},
      {"[/DeviceRGB 1 2]", kColourSpaceDeviceRgb},  // further elements ignored
      {"[/G]", kColourSpaceDeviceGray},
      {"[/CalGray << >>]", kColourSpaceCalGray},
      {"[/CalRGB << >>]", kColourSpaceCalRgb},
      {"[/Lab << >>]", kColourSpaceLab},
      {"[/Pattern]", kColourSpacePattern},
      {"[/Pattern /DeviceRGB]", kColourSpacePattern},
      {"[/I /DeviceGray 1 <00FF>]", kColourSpaceIndexed},
      {"/I", -1, "Bad color space '{0:s}'"},  // families other than the device ones need arrays
      {"/CalRGB", -1, "Bad color space '{0:s}'"},
      {"/devicergb", -1, "Bad color space '{0:s}'"},
      {"[/Fancy]", -1, "Bad color space"},
      {"[1 2]", -1, "Bad color space"},
      {"[]", -1, "Bad color space - expected name or array"},
      {"<< /DeviceRGB 1 >>", -1, "Bad color space - expected name or array"},
      {"3", -1, "Bad color space - expected name or array"},
      {"[/Pattern /DeviceRGB /DeviceGray]", -1, "Bad Pattern color space"},
      {"[/Pattern /Fancy]", -1, "Bad Pattern color space (underlying color space)"},
      {"[/CalGray]", -1, "Bad CalGray color space"},
      {"[/CalRGB /DeviceRGB]", -1, "Bad CalRGB color space"},
      {"[/Lab [1 1 1]]", -1, "Bad Lab color space"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ReportLog log;
    const auto space = ParseSpace(row.text);
    if (row.kind < 0) {
      EXPECT_EQ(space, nullptr);
      EXPECT_EQ(log.Count(row.report), 1);
      continue;
    }
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->GetKind(), row.kind);
    EXPECT_TRUE(log.Messages().empty());
  }
}

// Pattern arrays around a device space, levels deep.
std::string NestedPatterns(int levels) {
  // For two levels the text is "[/Pattern [/Pattern /DeviceGray]]".
  std::string text = "/DeviceGray";
  for (int i = 0; i < levels; ++i) text = "[/Pattern " + text + "]";
  return text;
}

TEST(ColourSpaceParse, NestingStopsAfterDepthEight) {
  {
    ReportLog log;
    // The device space lies at depth 8.
    const auto space = ParseSpace(NestedPatterns(kMaxColourSpaceDepth));
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(log.Messages().empty());
  }
  ReportLog log;
  // One level deeper is refused.
  EXPECT_EQ(ParseSpace(NestedPatterns(kMaxColourSpaceDepth + 1)), nullptr);
  EXPECT_EQ(log.Count("Loop detected in color space objects"), 1);
  // The loop is reported once, at the innermost level. Then each of the kMaxColourSpaceDepth + 1
  // Pattern arrays reports its underlying space as bad while the failure passes outward.
  EXPECT_EQ(log.Count("Bad Pattern color space (underlying color space)"),
            kMaxColourSpaceDepth + 1);
}

TEST(ColourSpaceConversions, DeviceCieAndPattern) {
  struct Row {
    const char* space;
    std::vector<std::int32_t> colour;
    std::int32_t gray;
    RgbValue rgb;
    CmykValue cmyk;
  };
  // Components are fixed point, with 65536 standing for 1.0: 32768 is 0.5 and 98304 is 1.5. Inputs
  // are clipped to [0, 65536], as -5 and 98304 show. Gray from RGB weighs red 0.3 and green 0.59,
  // then adds 0.5 and truncates. Gray given as CMYK puts 1 - gray in k. A Pattern has no
  // components and converts to black in all three models.
  const Row rows[] = {
      {"/DeviceGray", {32768}, 32768, {32768, 32768, 32768}, {0, 0, 0, 32768}},
      // 1.5 clips to white.
      {"/DeviceGray", {98304}, 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
      {"/DeviceGray", {-5}, 0, {0, 0, 0}, {0, 0, 0, 65536}},
      // 0.3 * 65536 + 0.5 = 19661.3.
      {"/DeviceRGB", {65536, 0, 0}, 19661, {65536, 0, 0}, {0, 65536, 65536, 0}},
      {"/DeviceRGB", {65536, 65536, 65536}, 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
      // 19660.8 + 19333.12 + 0.5; CMYK: k is the smallest of 0, 32768, 65536.
      {"/DeviceRGB", {65536, 32768, 0}, 38994, {65536, 32768, 0}, {0, 32768, 65536, 0}},
      {"/DeviceRGB", {-100, 70000, 2147483647}, 65536, {0, 65536, 65536}, {65536, 0, 0, 0}},
      // Cyan: its table row times 65536, truncated; gray 65536 - 19660.8 + 0.5.
      {"/DeviceCMYK", {65536, 0, 0, 0}, 45875, {0, 44459, 61426}, {65536, 0, 0, 0}},
      {"/DeviceCMYK", {0, 0, 0, 65536}, 0, {8998, 7969, 8224}, {0, 0, 0, 65536}},
      {"/DeviceCMYK", {0, 0, 0, 0}, 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
      // (0.25, 0.5, 0.75, 0.1): all sixteen corners weigh in.
      {"/DeviceCMYK",
       {16384, 32768, 49152, 6554},
       29327,
       {44776, 29790, 16768},
       {16384, 32768, 49152, 6554}},
      // Cyan 1.2 extrapolates (clipping it first would give 44459, 61426).
      {"/DeviceCMYK", {78643, 0, 0, 0}, 41943, {0, 40244, 60605}, {65536, 0, 0, 0}},
      {"[/CalGray << /Gamma 2.2 /WhitePoint [0.9 1 0.8] >>]",
       {32768},
       32768,
       {32768, 32768, 32768},
       {0, 0, 0, 32768}},
      // The CalRGB weights: 0.299 * 65536 + 0.5 = 19595.3.
      {"[/CalRGB << /Gamma [2.2 2.2 2.2] >>]",
       {65536, 0, 0},
       19595,
       {65536, 0, 0},
       {0, 65536, 65536, 0}},
      {"[/Lab << >>]", {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 0, 65536}},
      {"[/Lab << >>]", {50 * 65536, 0, 0}, 28126, {28126, 28126, 28126}, {0, 0, 0, 37410}},
      {"[/Lab << >>]", {100 * 65536, 0, 0}, 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
      {"[/Lab << >>]",
       {50 * 65536, 20 * 65536, -30 * 65536},
       28806,
       {30642, 25368, 41696},
       {11054, 16328, 0, 23840}},
      {"/Pattern", {}, 0, {0, 0, 0}, {0, 0, 0, 65536}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.space << " " << ::testing::PrintToString(row.colour));
    const auto space = ParseSpace(row.space);
    ASSERT_NE(space, nullptr);
    // Colour zero-fills the components it is not given, so the Pattern row passes an all-zero
    // value.
    const ColourValue colour = Colour(row.colour);
    EXPECT_EQ(space->GetGray(colour), row.gray);
    EXPECT_EQ(space->GetRgb(colour), row.rgb);
    EXPECT_EQ(space->GetCmyk(colour), row.cmyk);
    // A copy converts the same way.
    EXPECT_EQ(space->Copy()->GetRgb(colour), row.rgb);
  }
}

TEST(ColourSpaceDefaults, ColoursRangesAndComponents) {
  struct Row {
    const char* space;
    int components;
    std::vector<std::int32_t> colour;
    std::vector<double> low;
    std::vector<double> range;
  };
  // The default colour is black in each device space, so CMYK sets k to 65536. Lab keeps L at 0
  // and takes the point of each a/b Range nearest 0. Ranges come back as a low end and a width, so
  // [-50 -10] gives low -50 and width 40.
  const Row rows[] = {
      {"/DeviceGray", 1, {0}, {0}, {1}},
      {"/DeviceRGB", 3, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {"/DeviceCMYK", 4, {0, 0, 0, 65536}, {0, 0, 0, 0}, {1, 1, 1, 1}},
      {"[/CalRGB << >>]", 3, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {"[/Lab << >>]", 3, {0, 0, 0}, {0, -100, -100}, {100, 200, 200}},
      // The point of each range nearest to 0.
      {"[/Lab << /Range [0 100 -50 -10] >>]", 3, {0, 0, -10 * 65536}, {0, 0, -50}, {100, 100, 40}},
      {"[/Lab << /Range [5 100 -50 -10] >>]",
       3,
       {0, 5 * 65536, -10 * 65536},
       {0, 5, -50},
       {100, 95, 40}},
      // A Range of three numbers, or with a name in it, leaves the default.
      {"[/Lab << /Range [0 100 -50] >>]", 3, {0, 0, 0}, {0, -100, -100}, {100, 200, 200}},
      {"[/Lab << /Range [0 100 /x -10] >>]", 3, {0, 0, 0}, {0, -100, -100}, {100, 200, 200}},
      {"/Pattern", 0, {}, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.space);
    const auto space = ParseSpace(row.space);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->GetComponentCount(), row.components);
    ColourValue colour;
    // Filling with 12345 first shows that GetDefaultColour writes only its components; the slot
    // just past them must still hold 12345.
    colour.fill(12345);
    space->GetDefaultColour(colour);
    for (std::size_t i = 0; i < row.colour.size(); ++i) EXPECT_EQ(colour[i], row.colour[i]) << i;
    EXPECT_EQ(colour[row.colour.size()], 12345);  // nothing past the components
    DecodeValues low{};
    DecodeValues range{};
    space->GetDefaultRanges(low, range, 255);
    for (std::size_t i = 0; i < row.low.size(); ++i) {
      EXPECT_DOUBLE_EQ(low[i], row.low[i]) << i;
      EXPECT_DOUBLE_EQ(range[i], row.range[i]) << i;
    }
  }
}

TEST(CieColourSpaces, CalibrationEntries) {
  const auto calRgb = ParseSpace(
      "[/CalRGB << /Gamma 2.2 /WhitePoint [2 1 3] /BlackPoint [0 0 (x)] "
      "/Matrix [1 2 3 4 5 6 7 8 9] >>]");
  ASSERT_NE(calRgb, nullptr);
  const auto& rgb = static_cast<const CalRgbSpace&>(*calRgb);
  // Gamma of CalRGB is an array of three: a single number keeps 1, 1, 1.
  EXPECT_EQ(rgb.gamma, (std::array<double, 3>{1, 1, 1}));
  EXPECT_EQ(rgb.whitePoint, (std::array<double, 3>{2, 1, 3}));
  // An element that is not a number keeps the entry's default.
  EXPECT_EQ(rgb.blackPoint, (std::array<double, 3>{0, 0, 0}));
  // Matrix elements are read in order, so the ninth lands in matrix[8].
  EXPECT_EQ(rgb.matrix[8], 9);

  // CalGray takes Gamma as one number. A WhitePoint of only two numbers is not used, and the
  // default 1 1 1 stays.
  const auto calGray = ParseSpace("[/CalGray << /Gamma 1.8 /WhitePoint [1 1] >>]");
  ASSERT_NE(calGray, nullptr);
  EXPECT_DOUBLE_EQ(static_cast<const CalGraySpace&>(*calGray).gamma, 1.8);
  EXPECT_EQ(static_cast<const CalGraySpace&>(*calGray).whitePoint,
            (std::array<double, 3>{1, 1, 1}));

  const auto lab = ParseSpace("[/Lab << /WhitePoint [1 1 1] >>]");
  ASSERT_NE(lab, nullptr);
  const auto& whiteScale = static_cast<const LabSpace&>(*lab).whiteScale;
  // With a white point of all ones, each scale is the reciprocal of one matrix row's sum, so the
  // expected values are those reciprocals.
  EXPECT_DOUBLE_EQ(whiteScale[0], 1 / 1.204782);
  EXPECT_DOUBLE_EQ(whiteScale[1], 1 / 0.948302);
  EXPECT_DOUBLE_EQ(whiteScale[2], 1 / 0.908846);
}

TEST(CieColourSpaces, LabWhitePointWithAZeroRowIsRefused) {
  // Every row of the XYZ matrix sums to 0 over a black white point: its
  // scale would be infinite.
  ReportLog log;
  // Refused with a single report instead of keeping an infinite scale.
  EXPECT_EQ(ParseSpace("[/Lab << /WhitePoint [0 0 0] >>]"), nullptr);
  EXPECT_EQ(log.Count("Bad Lab color space"), 1);
}

}  // namespace
}  // namespace tv
