// The colour spaces that lean on another space: ICCBased, Indexed,
// Separation and DeviceN.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/CalculatorFn.h"
#include "engine/content/DeviceNSpace.h"
#include "engine/content/IccBasedSpace.h"
#include "engine/content/IndexedSpace.h"
#include "engine/content/SeparationSpace.h"
#include "tests/engine/content/ColourTestSupport.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

using test::Colour;
using test::ParseSpace;

// Wraps the given entries into an ICCBased array whose stream holds placeholder profile text.
std::string Icc(const std::string& entries) {
  return "[/ICCBased " + test::StreamText(entries, "profile bytes") + "]";
}

// The tint transform 1 - t, into one component.
const std::string kInvert =
    test::StreamText("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 exch sub }");

// Rows show the alternate chosen from N when none is given (1 gray, 3 RGB, 4 CMYK), N 5 cut to 4,
// N 0 allowed only with an Alternate, and N 2, a negative N, a real N, a dictionary and a missing
// element refused.
TEST(IccBasedSpace, ParsesThroughItsAlternate) {
  struct Row {
    const char* what;
    std::string text;
    int components;  // -1: refused
    int alternateKind = -1;
    const char* report = nullptr;
  };
  const Row rows[] = {
      {"N 3 without Alternate", Icc("/N 3"), 3, kColourSpaceDeviceRgb},
      {"N 1 without Alternate", Icc("/N 1"), 1, kColourSpaceDeviceGray},
      {"N 4 without Alternate", Icc("/N 4"), 4, kColourSpaceDeviceCmyk},
      {"an Alternate is taken as it is", Icc("/N 3 /Alternate /DeviceGray"), 3,
       kColourSpaceDeviceGray},
      {"a bad Alternate gives way to N", Icc("/N 3 /Alternate /Fancy"), 3, kColourSpaceDeviceRgb,
       "Bad color space '{0:s}'"},
      {"N 5 is cut to 4", Icc("/N 5 /Alternate /DeviceCMYK"), 4, kColourSpaceDeviceCmyk,
       "ICCBased color space with too many ({0:d} > 4) components"},
      {"N 0 with an Alternate", Icc("/N 0 /Alternate /DeviceGray"), 0, kColourSpaceDeviceGray},
      {"N 2 without Alternate", Icc("/N 2"), -1, -1, "Bad ICCBased color space - invalid N"},
      {"a negative N even with an Alternate", Icc("/N -1 /Alternate /DeviceGray"), -1, -1,
       "Bad ICCBased color space - invalid N"},
      {"N a real", Icc("/N 3.0"), -1, -1, "Bad ICCBased color space (N)"},
      {"no stream", "[/ICCBased << /N 3 >>]", -1, -1, "Bad ICCBased color space (stream)"},
      {"no element 1", "[/ICCBased]", -1, -1, "Bad ICCBased color space"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ReportLog log;
    const auto space = ParseSpace(row.text);
    // The log is checked only for rows that name a report.
    if (row.report != nullptr) {
      EXPECT_EQ(log.Count(row.report), 1);
    }
    if (row.components < 0) {
      EXPECT_EQ(space, nullptr);
      continue;
    }
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->GetComponentCount(), row.components);
    // The alternate space is reached through the IccBasedSpace fields, so every accepted row must
    // have one.
    EXPECT_EQ(static_cast<const IccBasedSpace&>(*space).alternateSpace->GetKind(),
              row.alternateKind);
  }
  // N 3 converts exactly like DeviceRGB.
  const auto icc = ParseSpace(Icc("/N 3"));
  ASSERT_NE(icc, nullptr);
  const ColourValue colour = Colour({65536, 32768, 0});
  EXPECT_EQ(icc->GetGray(colour), 38994);
  // Each of C, M and Y is 65536 minus R, G or B, and K is 0 for this colour.
  EXPECT_EQ(icc->GetCmyk(colour), (CmykValue{0, 32768, 65536, 0}));
  EXPECT_EQ(icc->Copy()->GetRgb(colour), (RgbValue{65536, 32768, 0}));
}

// Each default component is 0 clipped into that component's Range: [10 20] gives 10, [-20 -10]
// gives -10, and 0 already lies within Lab's ranges.
TEST(IccBasedSpace, RangeGivesTheDefaultColour) {
  struct Row {
    std::string range;
    std::vector<std::int32_t> colour;
  };
  const Row rows[] = {
      {"/N 3 /Range [0 100 -128 127 -128 127]", {0, 0, 0}},
      {"/N 1 /Range [10 20]", {10 * 65536}},
      {"/N 1 /Range [-20 -10]", {-10 * 65536}},
      {"/N 1 /Range [10 20 30 40]", {0}},  // the wrong length is ignored
      {"/N 1 /Range [10 /x]", {0}},        // so is a name
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.range);
    const auto space = ParseSpace(Icc(row.range));
    ASSERT_NE(space, nullptr);
    ColourValue colour{};
    // Filling with 7 shows any component GetDefaultColour leaves untouched.
    colour.fill(7);
    space->GetDefaultColour(colour);
    for (std::size_t i = 0; i < row.colour.size(); ++i) EXPECT_EQ(colour[i], row.colour[i]);
  }
}

TEST(IccBasedSpace, KeepsTheProfileReference) {
  test::ObjectFile file;
  file.Define(7, test::StreamText("/N 1", "profile"));
  const auto space = ColourSpace::Parse(file.Read("[/ICCBased 7 0 R]"));
  ASSERT_NE(space, nullptr);
  // An ICCBased stream given by reference keeps its object and generation numbers; a direct stream
  // keeps {0, 0}.
  EXPECT_EQ(static_cast<const IccBasedSpace&>(*space).profileRef,
            (std::array<std::int32_t, 2>{7, 0}));
  const auto direct = ParseSpace(Icc("/N 1"));
  EXPECT_EQ(static_cast<const IccBasedSpace&>(*direct).profileRef,
            (std::array<std::int32_t, 2>{0, 0}));
}

TEST(IndexedSpace, Parses) {
  struct Row {
    const char* what;
    std::string text;
    int indexHigh;  // -1: refused
    std::vector<std::string> reports;
  };
  const std::string shortStream = "[/Indexed /DeviceRGB 1 " + test::StreamText("", "abcd") + "]";
  // indexHigh is cut to the complete entries: "abcdef" holds two 3-byte RGB entries, so hival 2
  // becomes 1; the 4-byte stream completes only entry 0 and reports entry 1's two missing bytes;
  // with no complete entry the space is refused with a second report.
  const Row rows[] = {
      {"a table of two entries", "[/Indexed /DeviceRGB 1 (abcdef)]", 1, {}},
      {"a string too short keeps the complete entries",
       "[/Indexed /DeviceRGB 2 (abcdef)]",
       1,
       {"Bad Indexed color space (lookup table string too short)"}},
      {"a stream", "[/Indexed /DeviceGray 2 " + test::StreamText("", "abc") + "]", 2, {}},
      {"a stream ending inside entry 1 reports each missing byte",
       shortStream,
       0,
       {"Bad Indexed color space (lookup table stream too short)",
        "Bad Indexed color space (lookup table stream too short)"}},
      {"no complete entry in a string",
       "[/Indexed /DeviceRGB 1 (ab)]",
       -1,
       {"Bad Indexed color space (lookup table string too short)",
        "Bad Indexed color space (lookup table)"}},
      {"an empty stream",
       "[/Indexed /DeviceGray 0 " + test::StreamText("", "") + "]",
       -1,
       {"Bad Indexed color space (lookup table stream too short)",
        "Bad Indexed color space (lookup table)"}},
      {"a number for a table",
       "[/Indexed /DeviceGray 0 5]",
       -1,
       {"Bad Indexed color space (lookup table)"}},
      {"hival 256",
       "[/Indexed /DeviceRGB 256 (abc)]",
       -1,
       {"Bad Indexed color space (invalid indexHigh value)"}},
      {"hival -1",
       "[/Indexed /DeviceRGB -1 (abc)]",
       -1,
       {"Bad Indexed color space (invalid indexHigh value)"}},
      {"hival a real",
       "[/Indexed /DeviceRGB 1.0 (abcdef)]",
       -1,
       {"Bad Indexed color space (hival)"}},
      {"a bad base",
       "[/Indexed /Fancy 1 (ab)]",
       -1,
       {"Bad color space '{0:s}'", "Bad Indexed color space (base color space)"}},
      {"three elements", "[/Indexed /DeviceGray 1]", -1, {"Bad Indexed color space"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ReportLog log;
    const auto space = ParseSpace(row.text);
    // The reports must match in order and number, including an empty list.
    EXPECT_EQ(log.Messages(), row.reports);
    if (row.indexHigh < 0) {
      EXPECT_EQ(space, nullptr);
      continue;
    }
    ASSERT_NE(space, nullptr);
    const auto& indexed = static_cast<const IndexedSpace&>(*space);
    EXPECT_EQ(indexed.indexHigh, row.indexHigh);
    // The table holds exactly (indexHigh + 1) times the base component count bytes, so a shortened
    // indexHigh also shortens the table.
    EXPECT_EQ(
        indexed.lookupTable->size(),
        static_cast<std::size_t>((row.indexHigh + 1) * indexed.baseSpace->GetComponentCount()));
  }
}

TEST(IndexedSpace, MapsIndexesToTheBase) {
  // The abbreviated family name /I parses as Indexed too.
  const auto gray = ParseSpace("[/I /DeviceGray 1 <00FF>]");
  ASSERT_NE(gray, nullptr);
  // Index 1.0 is entry 1, byte 0xFF, so the gray is 65536.
  EXPECT_EQ(gray->GetGray(Colour({65536})), 65536);
  EXPECT_EQ(gray->GetGray(Colour({0})), 0);
  // An Indexed space over DeviceGray carries kAllProcessColorants as its colorant mask.
  EXPECT_EQ(gray->colorantMask, kAllProcessColorants);

  // Entries 0, 1, 2 of gray 0x10, 0x20, 0x30.
  const auto three = ParseSpace("[/Indexed /DeviceGray 2 <102030>]");
  ASSERT_NE(three, nullptr);
  struct Row {
    std::int32_t index;
    std::int32_t gray;
  };
  // The fixed-point index is rounded to the nearest entry and clamped to 0..indexHigh: 91750 is
  // about 1.4, 104858 about 1.6, 5 and 2147483647 clamp to 2, and -3 clamps to 0.
  const Row rows[] = {
      {91750, 0x20 * 65536 / 255},      // 1.4 rounds to entry 1
      {104858, 0x30 * 65536 / 255},     // 1.6 rounds to entry 2
      {5 * 65536, 0x30 * 65536 / 255},  // above indexHigh: the last entry
      {-3 * 65536, 0x10 * 65536 / 255}, {2147483647, 0x30 * 65536 / 255},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(three->GetGray(Colour({row.index})), row.gray);
  }
  ColourValue base{};
  // MapToBase writes the entry's base-space components, scaled from its bytes.
  static_cast<const IndexedSpace&>(*three).MapToBase(Colour({65536}), base);
  EXPECT_EQ(base[0], 0x20 * 65536 / 255);

  // The base's ranges decode the bytes: Lab's a* spans -100 .. 100.
  const auto lab = ParseSpace("[/Indexed [/Lab << >>] 0 <FF0080>]");
  ASSERT_NE(lab, nullptr);
  static_cast<const IndexedSpace&>(*lab).MapToBase(Colour({0}), base);
  // L* byte 0xFF spans the full 0..100, and a* byte 0x00 is the bottom of -100..100.
  EXPECT_EQ(base[0], 100 * 65536);
  EXPECT_EQ(base[1], -100 * 65536);
  EXPECT_EQ(base[2], ToFixed(128 * 0.00392156862745098 * 200 - 100));

  // A copy shares the table.
  const auto copy = three->Copy();
  // The copy's lookupTable must compare equal to the original's.
  EXPECT_EQ(static_cast<const IndexedSpace&>(*copy).lookupTable,
            static_cast<const IndexedSpace&>(*three).lookupTable);
  // The copy still maps index 1 to gray 0x20, which appears as the red component of the RGB
  // result.
  EXPECT_EQ(copy->GetRgb(Colour({65536})).r, 0x20 * 65536 / 255);
}

TEST(SeparationSpace, ConvertsThroughTheTintTransform) {
  const auto space = ParseSpace("[/Separation /Spot /DeviceGray " + kInvert + "]");
  ASSERT_NE(space, nullptr);
  ColourValue colour{};
  space->GetDefaultColour(colour);
  EXPECT_EQ(colour[0], 65536);  // full tint
  EXPECT_EQ(space->GetGray(colour), 0);
  // Tint 16384 is 0.25, and 1 - 0.25 = 0.75 is 49152.
  EXPECT_EQ(space->GetGray(Colour({16384})), 49152);
  // The alternate gray is spread over all three RGB components.
  EXPECT_EQ(space->GetRgb(Colour({16384})), (RgbValue{49152, 49152, 49152}));
  // Gray 0.75 becomes K = 1 - 0.75 with no cyan, magenta or yellow.
  EXPECT_EQ(space->GetCmyk(Colour({16384})), (CmykValue{0, 0, 0, 16384}));
  EXPECT_FALSE(space->IsNonMarking());

  // A transform with fewer outputs than the alternate space has components:
  // the others are 0.
  const auto red = ParseSpace(
      "[/Separation /Red /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->GetRgb(Colour({65536})), (RgbValue{65536, 0, 0}));

  // A copy shares the calculator code.
  const auto copy = space->Copy();
  // The copy's calculator program must compare equal to the original's, and the copy still
  // converts the same way.
  EXPECT_EQ(
      static_cast<const CalculatorFn&>(*static_cast<const SeparationSpace&>(*copy).tintTransform)
          .program,
      static_cast<const CalculatorFn&>(*static_cast<const SeparationSpace&>(*space).tintTransform)
          .program);
  EXPECT_EQ(copy->GetGray(Colour({16384})), 49152);
}

TEST(SeparationSpace, ColorantsAndRefusals) {
  struct Row {
    std::string text;
    std::int32_t mask;  // -1: refused
    bool nonMarking = false;
    std::vector<std::string> reports = {};
  };
  // Masks take one bit per process colorant, Cyan 1 and Black 8; /None and any other name give 15,
  // and only /None is non-marking. A missing transform, a string name, a bad alternate and a bad
  // transform each give the listed reports.
  const Row rows[] = {
      {"[/Separation /None /DeviceGray " + kInvert + "]", 15, true},
      {"[/Separation /Cyan /DeviceCMYK " + kInvert + "]", 1},
      {"[/Separation /Black /DeviceCMYK " + kInvert + "]", 8},
      {"[/Separation /Gold /DeviceCMYK " + kInvert + "]", 15},
      {"[/Separation /Cyan /DeviceCMYK]", -1, false, {"Bad Separation color space"}},
      {"[/Separation (Cyan) /DeviceCMYK " + kInvert + "]",
       -1,
       false,
       {"Bad Separation color space (name)"}},
      {"[/Separation /Cyan /Fancy " + kInvert + "]",
       -1,
       false,
       {"Bad color space '{0:s}'", "Bad Separation color space (alternate color space)"}},
      // The transform's own report, and none of the space's.
      {"[/Separation /Cyan /DeviceCMYK /Fancy]",
       -1,
       false,
       {"Expected function dictionary or stream"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ReportLog log;
    const auto space = ParseSpace(row.text);
    EXPECT_EQ(log.Messages(), row.reports);
    if (row.mask < 0) {
      EXPECT_EQ(space, nullptr);
      continue;
    }
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->colorantMask, row.mask);
    EXPECT_EQ(space->IsNonMarking(), row.nonMarking);
    // A copy keeps the colorant mask.
    EXPECT_EQ(space->Copy()->colorantMask, row.mask);
  }
}

TEST(DeviceNSpace, ColorantsAndRefusals) {
  std::string names33;
  // Thirty-three names /C0 to /C32, one more than the 32 components accepted.
  for (int i = 0; i < 33; ++i) names33 += "/C" + std::to_string(i) + " ";
  const std::string average =
      test::StreamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 2 div }");
  struct Row {
    std::string names;
    int components;  // -1: refused
    std::int32_t mask = 0;
    bool nonMarking = false;
    std::vector<std::string> reports = {};
  };
  // Process names OR their bits (Cyan and Magenta 3, Black and Yellow 12); any spot name sets all
  // four bits, as does /None beside another name; the space is non-marking only when every name is
  // /None or there are none.
  const Row rows[] = {
      {"[/Cyan /Magenta]", 2, 3},
      {"[/Cyan /Spot]", 2, 15},
      {"[/Spot /Cyan]", 2, 15},  // 15 with 1 ORed in
      {"[/None /None]", 2, 15, true},
      {"[/None /Black]", 2, 15},
      {"[/Black /Yellow]", 2, 12},
      {"[]", 0, 0, true},
      {"[" + names33 + "]",
       32,
       15,
       false,
       {"DeviceN color space with too many ({0:d} > {1:d}) components"}},
      {"[/Cyan 3]", -1, 0, false, {"Bad DeviceN color space (names)"}},
      {"/Cyan", -1, 0, false, {"Bad DeviceN color space (names)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.names);
    ReportLog log;
    const auto space = ParseSpace("[/DeviceN " + row.names + " /DeviceGray " + average + "]");
    EXPECT_EQ(log.Messages(), row.reports);
    if (row.components < 0) {
      EXPECT_EQ(space, nullptr);
      continue;
    }
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->GetComponentCount(), row.components);
    EXPECT_EQ(space->colorantMask, row.mask);
    EXPECT_EQ(space->IsNonMarking(), row.nonMarking);
  }

  // The transform averages the two tints, and a fifth element, a dictionary, is accepted.
  const auto space = ParseSpace("[/DeviceN [/A /B] /DeviceGray " + average + " << >>]");
  ASSERT_NE(space, nullptr);
  // (1 + 0) / 2 is 0.5, 32768.
  EXPECT_EQ(space->GetGray(Colour({65536, 0})), 32768);
  ColourValue colour{};
  space->GetDefaultColour(colour);
  // Every component defaults to full tint, and components past the count stay 0.
  EXPECT_EQ(colour[0], 65536);
  EXPECT_EQ(colour[1], 65536);
  EXPECT_EQ(colour[2], 0);
  // The copy averages 0 and 0.5 to 0.25, 16384.
  EXPECT_EQ(space->Copy()->GetGray(Colour({0, 32768})), 16384);

  for (const char* elements :
       {"[/DeviceN [/A] /DeviceGray]", "[/DeviceN [/A] /DeviceGray 1 2 3]"}) {
    ReportLog log;
    EXPECT_EQ(ParseSpace(elements), nullptr);
    EXPECT_EQ(log.Count("Bad DeviceN color space"), 1);
  }
  ReportLog log;
  // An alternate that does not parse refuses the whole DeviceN space.
  EXPECT_EQ(ParseSpace("[/DeviceN [/A] /Fancy " + kInvert + "]"), nullptr);
  EXPECT_EQ(log.Count("Bad DeviceN color space (alternate color space)"), 1);
}

}  // namespace
}  // namespace tv
