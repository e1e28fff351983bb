// Pattern and shading fills traced through the recording target: tiling
// cells in order or handed to the target, uncoloured cells in the colour
// given with the pattern, shading patterns with their background, "sh",
// the pieces of every shading family, and the limits that end hostile
// patterns and meshes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/MeshShadings.h"
#include "engine/content/ShadingDef.h"
#include "tests/engine/content/ContentTestSupport.h"
#include "tests/engine/content/ShadingTestSupport.h"

namespace tv {
namespace {

using test::ContentRunner;
using test::MeshBits;
using test::StreamText;
using test::WithoutFlush;
using Lines = std::vector<std::string>;

constexpr const char* kConstantGray =
    "<< /FunctionType 2 /Domain [0 1] /C0 [0.25] /C1 [0.25] /N 1 >>";

// A tiling pattern stream with a cell of bbox [0 0 10 10] whose content
// fills a 5 by 5 square.
std::string TilingPattern(const std::string& entries) {
  return StreamText("/PatternType 1 /TilingType 1 /BBox [0 0 10 10] /Resources << >> " + entries,
                    "0 0 5 5 re f");
}

Lines Matching(const Lines& lines, std::string_view prefix) {
  Lines matching;
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) matching.push_back(line);
  }
  return matching;
}

// The lines from the first one equal to first on.
Lines From(const Lines& lines, std::string_view first) {
  const auto start = std::find(lines.begin(), lines.end(), first);
  return Lines(start, lines.end());
}

const char* kSquareClip = "Clip M 0 0 L 25 0 L 25 25 L 0 25 L 0 0 Z | 0 0 25 25";

TEST(TilingPatternFill, CellsThatCanMeetTheClipRunRowByRow) {
  for (const char* steps : {"/XStep 10 /YStep 10", "/XStep -10 /YStep -10"}) {
    ContentRunner runner;
    runner.Object(1, TilingPattern(std::string("/PaintType 1 ") + steps))
        .Resources("<< /Pattern << /P 1 0 R >> >>")
        .Run("0 0 25 25 re W n /Pattern cs /P scn 0 0 25 25 re f");
    const Lines lines = From(WithoutFlush(runner.Lines()), "SaveState");
    ASSERT_GE(lines.size(), 6u) << runner.target.Text();
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 6),
              (Lines{"SaveState", "UpdateFillColourSpace DeviceGray",
                     "UpdateStrokeColourSpace DeviceGray", "UpdateLineWidth 0", kSquareClip,
                     "SaveState"}));
    // xi0 = ceil((0 - 10) / 10) = -1, xi1 = floor(25 / 10) + 1 = 3: cells
    // -1 to 2 each way, the row j = -1 first.
    Lines expected;
    for (int j = -1; j <= 2; ++j) {
      for (int i = -1; i <= 2; ++i) {
        expected.push_back("UpdateCtm 1 0 0 1 " + std::to_string(i * 10) + ' ' +
                           std::to_string(j * 10));
      }
    }
    EXPECT_EQ(Matching(lines, "UpdateCtm"), expected) << steps;
    EXPECT_EQ(runner.target.Count("Fill M 0 0 L 5 0 L 5 5 L 0 5 L 0 0 Z"), 16);
    EXPECT_EQ(lines.back(), "RestoreState");
    EXPECT_TRUE(runner.reports.empty());
    // The state comes back as it was: the pattern space, no path.
    EXPECT_EQ(runner.State().fillColourSpace->GetKind(), kColourSpacePattern);
    EXPECT_FALSE(runner.State().CurrentPath().HasCurrentPoint());
  }
}

TEST(TilingPatternFill, TargetThatTilesGetsTheRangeWithAbsoluteSteps) {
  ContentRunner runner;
  runner.target.drawsTilingPatterns = true;
  runner.Object(1, TilingPattern("/PaintType 1 /XStep -10 /YStep 10 /Matrix [1 0 0 1 0 0]"))
      .Resources("<< /Pattern << /P 1 0 R >> >>")
      .Run("0 0 25 25 re W n /Pattern cs /P scn 0 0 25 25 re f");
  EXPECT_EQ(From(WithoutFlush(runner.Lines()), "SaveState"),
            (Lines{"SaveState", "UpdateFillColourSpace DeviceGray",
                   "UpdateStrokeColourSpace DeviceGray", "UpdateLineWidth 0", kSquareClip,
                   "PaintTilingPattern 1 resources [1 0 0 1 0 0] 0 0 10 10 -1 -1 3 3 10 10",
                   "RestoreState"}));
}

TEST(TilingPatternFill, PatternSpaceIsTheDefaultSpaceOfThePage) {
  // The CTM scales by 2 after the page began: the cells keep the page's
  // space, so in user space they are half as large.
  ContentRunner runner;
  runner.Object(1, TilingPattern("/PaintType 1 /XStep 10 /YStep 10 /Matrix [1 0 0 1 5 0]"))
      .Resources("<< /Pattern << /P 1 0 R >> >>")
      .Run("2 0 0 2 0 0 cm 0 0 5 5 re W n /Pattern cs /P scn 0 0 5 5 re f");
  const Lines ctms = Matching(From(runner.Lines(), "UpdateLineWidth 0"), "UpdateCtm");
  ASSERT_FALSE(ctms.empty());
  // Clip 0..10 in device space: cells -1 and 0 in x (shifted by 5), -1 to
  // 1 in y.
  EXPECT_EQ(ctms.front(), "UpdateCtm 0.5 0 0 0.5 -2.5 -5");
  EXPECT_EQ(ctms.size(), 6u);
}

TEST(TilingPatternFill, UncolouredCellsPaintInTheColourGivenWithThePattern) {
  ContentRunner runner;
  runner.Object(1, TilingPattern("/PaintType 2 /XStep 10 /YStep 10"))
      .Resources("<< /Pattern << /U 1 0 R >> /ColorSpace << /PRGB [/Pattern /DeviceRGB] >> >>");
  runner.Run("0 0 25 25 re W n 1 0 0 RG /PRGB cs 0 1 0 /U scn 0 0 25 25 re f");
  Lines lines = From(runner.Lines(), "SaveState");
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 7),
            (Lines{"SaveState", "UpdateFillColourSpace DeviceRGB",
                   "UpdateStrokeColourSpace DeviceRGB", "UpdateFillColour 0 65536 0",
                   "UpdateStrokeColour 0 65536 0", "UpdateLineWidth 0", kSquareClip}));

  // A stroke paints in the stroke colour, clipped to the stroke outline;
  // the line width stays.
  runner.Run("0 0 25 25 re W n 1 0 0 rg /PRGB CS 0 0 1 /U SCN 0 0 25 25 re S");
  lines = From(runner.Lines(), "SaveState");
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(
      Lines(lines.begin(), lines.begin() + 6),
      (Lines{"SaveState", "UpdateFillColourSpace DeviceRGB", "UpdateStrokeColourSpace DeviceRGB",
             "UpdateFillColour 0 0 65536", "UpdateStrokeColour 0 0 65536",
             "ClipToStrokeOutline M 0 0 L 25 0 L 25 25 L 0 25 L 0 0 Z | 0 0 25 25"}));
  EXPECT_EQ(runner.State().fillColour[0], 65536);
  EXPECT_EQ(runner.State().strokeColourSpace->GetKind(), kColourSpacePattern);

  // Without an underlying space an uncoloured pattern paints like a
  // coloured one.
  runner.Run("0 0 25 25 re W n /Pattern cs /U scn 0 0 25 25 re f*");
  lines = From(runner.Lines(), "SaveState");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1], "UpdateFillColourSpace DeviceGray");
  EXPECT_EQ(lines[3], "UpdateLineWidth 0");
  EXPECT_TRUE(lines[4].starts_with("EvenOddClip ")) << lines[4];
}

TEST(TilingPatternFill, CellsOutsideTheClipDoNotRun) {
  ContentRunner runner;
  runner.Object(1, TilingPattern("/PaintType 1 /XStep 100 /YStep 100"))
      .Resources("<< /Pattern << /P 1 0 R >> >>")
      .Run("20 20 10 10 re W n /Pattern cs /P scn 20 20 10 10 re f");
  EXPECT_EQ(runner.target.Count("SaveState"), 1);
  EXPECT_TRUE(Matching(runner.Lines(), "Fill").empty());
  // An empty clip paints nothing either.
  runner.Run("0 0 1 1 re W n 5 5 1 1 re W n /Pattern cs /P scn 0 0 1 1 re f");
  EXPECT_EQ(runner.target.Count("SaveState"), 1);
  EXPECT_TRUE(Matching(runner.Lines(), "Fill").empty());
}

TEST(ShadingPatternFill, BackgroundFirstThenTheShadingInPatternSpace) {
  ContentRunner runner;
  runner
      .Resources(std::string("<< /Pattern << /S << /PatternType 2 /Matrix [1 0 0 1 5 5]"
                             " /Shading << /ShadingType 2 /ColorSpace /DeviceGray"
                             " /Background [0.5] /BBox [0 0 20 20] /Coords [0 0 20 0]"
                             " /Function ") +
                 kConstantGray + " >> >> >> >>")
      .Run("0 0 25 25 re W n /Pattern cs /S scn 0 0 25 25 re f");
  EXPECT_EQ(From(WithoutFlush(runner.Lines()), "SaveState"),
            (Lines{"SaveState", kSquareClip, "UpdateCtm 1 0 0 1 5 5",
                   "Clip M 0 0 L 20 0 L 20 20 L 0 20 L 0 0 Z | 5 5 25 25",
                   "UpdateFillColourSpace DeviceGray", "UpdateFillColour 32768",
                   "Fill M 0 0 L 20 0 L 20 20 L 0 20 L 0 0 Z", "SetInShadingFill 1",
                   // A constant axial shading: four strips of 64 steps.
                   "UpdateFillColour 16384", "Fill M 0 0 L 0 20 L 5 20 L 5 0 L 0 0 Z",
                   "UpdateFillColour 16384", "Fill M 5 0 L 5 20 L 10 20 L 10 0 L 5 0 Z",
                   "UpdateFillColour 16384", "Fill M 10 0 L 10 20 L 15 20 L 15 0 L 10 0 Z",
                   "UpdateFillColour 16384", "Fill M 15 0 L 15 20 L 20 20 L 20 0 L 15 0 Z",
                   "SetInShadingFill 0", "RestoreState"}));
  EXPECT_EQ(runner.State().ctm, kIdentityMatrix);
  EXPECT_EQ(runner.State().fillColourSpace->GetKind(), kColourSpacePattern);
}

TEST(ShadingFill, ShClipsToTheBoxAndRestoresThePageColour) {
  ContentRunner runner;
  runner
      .Resources(std::string("<< /Shading << /Sh << /ShadingType 1 /ColorSpace /DeviceGray"
                             " /BBox [0 0 10 10] /Background [1] /Domain [0 2 0 1] /Function ") +
                 kConstantGray + " >> >> >>")
      .Run("0.75 g /Sh sh");
  // A constant function shading: one piece per quarter of the domain,
  // filled with the colour at its centre. The background is not painted.
  EXPECT_EQ(
      WithoutFlush(runner.Lines()),
      (Lines{"UpdateFillColourSpace DeviceGray", "UpdateFillColour 49152", "SaveState",
             "Clip M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z | 0 0 10 10",
             "UpdateFillColourSpace DeviceGray", "SetInShadingFill 1", "UpdateFillColour 16384",
             "Fill M 0 0 L 1 0 L 1 0.5 L 0 0.5 L 0 0 Z", "UpdateFillColour 16384",
             "Fill M 0 0.5 L 1 0.5 L 1 1 L 0 1 L 0 0.5 Z", "UpdateFillColour 16384",
             "Fill M 1 0 L 2 0 L 2 0.5 L 1 0.5 L 1 0 Z", "UpdateFillColour 16384",
             "Fill M 1 0.5 L 2 0.5 L 2 1 L 1 1 L 1 0.5 Z", "SetInShadingFill 0", "RestoreState"}));
  EXPECT_EQ(runner.State().fillColour[0], 49152);
  // An unknown name is reported and draws nothing.
  runner.Run("/Nope sh");
  EXPECT_TRUE(WithoutFlush(runner.Lines()).empty());
  EXPECT_EQ(runner.Messages(), (std::vector<std::string>{"Unknown shading '{0:s}'"}));

  // Hidden content: "sh" looks nothing up and tells the target nothing.
  ContentRunner hidden;
  hidden.Object(5, "<< /Type /OCG /Name (Off) >>")
      .OptionalContent("<< /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>")
      .Resources(std::string("<< /Properties << /Off 5 0 R >> /Shading << /Sh << /ShadingType 1"
                             " /ColorSpace /DeviceGray /Function ") +
                 kConstantGray + " >> >> >>")
      .Run("/OC /Off BDC /Sh sh /Nope sh EMC");
  EXPECT_TRUE(WithoutFlush(hidden.Lines()).empty()) << hidden.target.Text();
  EXPECT_TRUE(hidden.reports.empty());
}

TEST(ShadingFill, TargetTakesTypesOneToThreeOrDeclines) {
  struct Case {
    const char* shading;
    const char* question;
  };
  const std::string f = std::string(" /ColorSpace /DeviceGray /Function ") + kConstantGray;
  for (const Case& c : {Case{"/ShadingType 1", "PaintFunctionShading"},
                        Case{"/ShadingType 2 /Coords [0 0 1 0]", "PaintAxialShading"},
                        Case{"/ShadingType 3 /Coords [0 0 0 0 0 1]", "PaintRadialShading"}}) {
    for (const bool takes : {true, false}) {
      ContentRunner runner;
      runner.target.drawsShadings = true;
      runner.target.paintsShadings = takes;
      runner.Resources("<< /Shading << /Sh << " + std::string(c.shading) + f + " >> >> >>")
          .Run("/Sh sh");
      EXPECT_EQ(runner.target.Count(c.question), 1) << c.shading;
      EXPECT_EQ(Matching(runner.Lines(), "Fill").empty(), takes) << c.shading;
      EXPECT_EQ(runner.target.Count("SetInShadingFill 0"), 1);
    }
  }
}

// The points of the first subpath of a fill line.
int FirstSubpathPoints(const std::string& fill) {
  const std::string first = fill.substr(0, fill.find(" Z"));
  return 1 + static_cast<int>(std::count(first.begin(), first.end(), 'L'));
}

TEST(ShadingFill, RadialRingsAndTheirPolygons) {
  struct Case {
    double radius;
    Matrix ctm;
    int vertices;
  };
  for (const Case& c : {Case{0.5, kIdentityMatrix, 3}, Case{10, kIdentityMatrix, 22},
                        Case{100, kIdentityMatrix, 70}, Case{50, {0, -2, 1, 0, 0, 0}, 70},
                        Case{1000, kIdentityMatrix, 200}, Case{5000, kIdentityMatrix, 200}}) {
    ContentRunner runner;
    runner.Ctm(c.ctm)
        .Resources(
            "<< /Shading << /Sh << /ShadingType 3 /ColorSpace /DeviceGray"
            " /Coords [0 0 0 0 0 " +
            test::Num(c.radius) + "] /Function " + kConstantGray + " >> >> >>")
        .Run("/Sh sh");
    const Lines fills = Matching(runner.Lines(), "Fill ");
    // Concentric circles of one colour: the first ring is halved anyway,
    // then each ring halves the rest: 9 rings.
    ASSERT_EQ(fills.size(), 9u) << c.radius;
    EXPECT_EQ(FirstSubpathPoints(fills[0]), c.vertices) << c.radius;
  }

  // Enclosed circles extended both ways: the inner disc in the colour at
  // t0, the box outside the outer circle in the colour at t1.
  ContentRunner runner;
  runner
      .Resources(
          "<< /Shading << /Sh << /ShadingType 3 /ColorSpace /DeviceGray"
          " /Coords [0 0 0.5 0 0 0.9] /Extend [true true] /Function"
          " << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>")
      .Run("-10 -10 20 20 re W n /Sh sh");
  const Lines lines = WithoutFlush(runner.Lines());
  const Lines fills = Matching(lines, "Fill ");
  ASSERT_GE(fills.size(), 2u);
  // Three vertices: the larger radius is below one device unit.
  EXPECT_TRUE(fills[fills.size() - 2].starts_with("Fill M 0.5 0 L -0.2"))
      << fills[fills.size() - 2];
  EXPECT_EQ(FirstSubpathPoints(fills[fills.size() - 2]), 4);
  EXPECT_TRUE(
      fills.back().starts_with("Fill M -10 -10 L -10 10 L 10 10 L 10 -10 L -10 -10 Z M 0.9 0 L "))
      << fills.back();
  const Lines colours = Matching(lines, "UpdateFillColour");
  EXPECT_EQ(colours[colours.size() - 2], "UpdateFillColour 0");
  EXPECT_EQ(colours.back(), "UpdateFillColour 65536");

  // Distinct centres with equal radii are not enclosed: each ring is two
  // closed subpaths from the same point.
  runner
      .Resources(std::string("<< /Shading << /Sh << /ShadingType 3 /ColorSpace /DeviceGray"
                             " /Coords [0 0 0.5 4 0 0.5] /Function ") +
                 kConstantGray + " >> >> >>")
      .Run("/Sh sh");
  const Lines bands = Matching(runner.Lines(), "Fill ");
  ASSERT_FALSE(bands.empty());
  EXPECT_EQ(std::count(bands[0].begin(), bands[0].end(), 'M'), 2);
  EXPECT_TRUE(bands[0].starts_with("Fill M 3.061616997868383e-17 0.5 L ")) << bands[0];
}

TEST(ShadingFill, AxialStripsCoverTheAxisOrTheWholeBox) {
  struct Case {
    const char* extend;
    std::string first;
    std::string last;
  };
  // A horizontal axis from (0, 0) to (100, 0) over the box (0, 0)-(200, 50).
  for (const Case& c : {Case{"[false false]", "Fill M 0 0 L 0 50 L 25 50 L 25 0 L 0 0 Z",
                             "Fill M 75 0 L 75 50 L 100 50 L 100 0 L 75 0 Z"},
                        Case{"[false true]", "Fill M 0 0 L 0 50 L 50 50 L 50 0 L 0 0 Z",
                             "Fill M 150 0 L 150 50 L 200 50 L 200 0 L 150 0 Z"}}) {
    ContentRunner runner;
    runner
        .Resources(std::string("<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceGray"
                               " /Coords [0 0 100 0] /Extend ") +
                   c.extend + " /Function " + kConstantGray + " >> >> >>")
        .Run("0 0 200 50 re W n /Sh sh");
    const Lines fills = Matching(runner.Lines(), "Fill ");
    ASSERT_EQ(fills.size(), 4u) << c.extend;
    EXPECT_EQ(fills.front(), c.first);
    EXPECT_EQ(fills.back(), c.last);
  }
  // An axis shorter than 0.01 both ways: four strips of no area.
  ContentRunner runner;
  runner
      .Resources(std::string("<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceGray"
                             " /Coords [1 1 1.005 1.001] /Function ") +
                 kConstantGray + " >> >> >>")
      .Run("/Sh sh");
  EXPECT_EQ(Matching(runner.Lines(), "Fill "), Lines(4, "Fill M 1 1 L 1 1 L 1 1 L 1 1 Z"));

  // A ramp from 0 to 1: every step changes by the closeness limit, so the
  // strips halve down to single steps, coloured by the halves.
  runner
      .Resources(
          "<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceGray"
          " /Coords [0 0 256 0] /Function"
          " << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>")
      .Run("0 0 256 1 re W n /Sh sh");
  const Lines colours = Matching(runner.Lines(), "UpdateFillColour ");
  ASSERT_EQ(colours.size(), 256u);
  // The first strip ends at step 1 but takes the colour last computed, at
  // step 2: (0 + 512) / 2.
  EXPECT_EQ(colours[0], "UpdateFillColour 256");
}

TEST(ShadingFill, ExtendAtTheStartReachesBeforeTheFirstPoint) {
  // The part of the box before the start of the axis, or inside the circles
  // that come before the first one, is painted only with the first Extend.
  struct Case {
    std::string shading;  // ShadingType, Coords and Extend
    std::string clip;
    std::string firstFill;  // how the first piece starts, or (after "last ") the last one
  };
  const std::vector<Case> cases = {
      // An axis from (0, 0) to (100, 0) over the box (-100, 0)-(100, 50).
      {"/ShadingType 2 /Coords [0 0 100 0] /Extend [true false]", "-100 0 200 50",
       "Fill M -100 0 L -100 50 L "},
      {"/ShadingType 2 /Coords [0 0 100 0] /Extend [false false]", "-100 0 200 50",
       "Fill M 0 0 L 0 50 L "},
      // Circles of radius 1 at (0, 0) to radius 2 at (4, 0): extended back
      // they shrink to a point at (-4, 0).
      {"/ShadingType 3 /Coords [0 0 1 4 0 2] /Extend [true false]", "-10 -10 20 20",
       "Fill M -4 0 L "},
      {"/ShadingType 3 /Coords [0 0 1 4 0 2] /Extend [false false]", "-10 -10 20 20",
       "Fill M -0.2499999999999999 0.9682458365518543 L "},
      // The first circle encloses the second: extended, the box outside the
      // first is painted last.
      {"/ShadingType 3 /Coords [0 0 0.9 0 0 0.5] /Extend [true false]", "-10 -10 20 20",
       "last Fill M -10 -10 L -10 10 L 10 10 L 10 -10 L -10 -10 Z M 0.9 0 L "},
      {"/ShadingType 3 /Coords [0 0 0.9 0 0 0.5] /Extend [false false]", "-10 -10 20 20",
       "last Fill M 0.5"},
  };
  for (const Case& c : cases) {
    ContentRunner runner;
    runner
        .Resources("<< /Shading << /Sh << /ColorSpace /DeviceGray " + c.shading +
                   " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"
                   " >> >> >>")
        .Run(c.clip + " re W n /Sh sh");
    const Lines fills = Matching(runner.Lines(), "Fill ");
    ASSERT_FALSE(fills.empty()) << c.shading;
    if (c.firstFill.starts_with("last ")) {
      EXPECT_TRUE(fills.back().starts_with(c.firstFill.substr(5))) << c.shading << "\n"
                                                                   << fills.back();
    } else {
      EXPECT_TRUE(fills.front().starts_with(c.firstFill)) << c.shading << "\n" << fills.front();
    }
  }
}

Lines GouraudFills(int third) {
  // 16-bit components over Decode [0 65535]: a value u is u / 65535 of
  // 1, in 16.16 u + u / 65535, truncated: u itself below 65535.
  MeshBits bits;
  bits.Record({{0, 8}, {0, 8}, {0, 8}, {0, 16}})
      .Record({{0, 8}, {8, 8}, {0, 8}, {256, 16}})
      .Record({{0, 8}, {0, 8}, {8, 8}, {static_cast<std::uint32_t>(third), 16}});
  ContentRunner runner;
  runner
      .Object(1, bits.Stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerFlag 8"
                             " /BitsPerCoordinate 8 /BitsPerComponent 16"
                             " /Decode [0 255 0 255 0 1]"))
      .Resources("<< /Shading << /Sh 1 0 R >> >>")
      .Run("/Sh sh");
  return Matching(runner.Lines(), "Fill ");
}

TEST(ShadingFill, GouraudTrianglesSplitUntilTheirColoursAreClose) {
  // Values 256 apart are close: one piece in the first vertex's colour.
  EXPECT_EQ(GouraudFills(512), (Lines{"Fill M 0 0 L 8 0 L 0 8 L 0 0 Z"}));
  // 257 apart are not: the triangle is split into four.
  const Lines split = GouraudFills(513);
  ASSERT_EQ(split.size(), 4u);
  EXPECT_EQ(split[0], "Fill M 0 0 L 4 0 L 0 4 L 0 0 Z");
  EXPECT_EQ(split[2], "Fill M 4 0 L 4 4 L 0 4 L 4 0 Z");
  EXPECT_TRUE(ColoursClose(ColourValue{256}, ColourValue{0}, 1));
  EXPECT_FALSE(ColoursClose(ColourValue{-257}, ColourValue{0}, 1));
  // Only the components of the space are compared.
  EXPECT_TRUE(ColoursClose(ColourValue{0, 9999}, ColourValue{0, 0}, 1));
}

// Counts the pieces a shading is filled with.
class CountingTarget : public DrawingTarget {
 public:
  void Fill(const GraphicsState&) override { ++fills; }
  std::int64_t fills = 0;
};

// A Coons patch mesh of count patches whose corners alternate between 0
// and 1: no piece is ever flat. 1-bit fields throughout.
std::string AlternatingPatches(int count) {
  MeshBits bits;
  for (int i = 0; i < count; ++i) {
    bits.Fields({{0, 1}});
    for (int p = 0; p < 24; ++p) bits.Fields({{static_cast<std::uint32_t>(p % 2), 1}});
    // Corners [0][0], [0][1], [1][1], [1][0]: the colour changes along j
    // only, halving at every split.
    bits.Record({{0, 1}, {1, 1}, {1, 1}, {0, 1}});
  }
  return bits.Stream(
      "/ShadingType 6 /ColorSpace /DeviceGray /BitsPerFlag 1"
      " /BitsPerCoordinate 1 /BitsPerComponent 1 /Decode [0 1 0 1 0 1]");
}

TEST(ShadingFill, LargerPatchMeshesStartDeeper) {
  struct Case {
    int patches;
    std::int64_t pieces;
  };
  for (const Case& c : {Case{16, 16 * 4096}, Case{17, 17 * 1024}, Case{64, 64 * 1024},
                        Case{65, 65 * 256}, Case{128, 128 * 256}, Case{129, 129 * 64}}) {
    CountingTarget counter;
    ContentRunner runner;
    runner.Target(&counter)
        .Object(1, AlternatingPatches(c.patches))
        .Resources("<< /Shading << /Sh 1 0 R >> >>")
        .Run("/Sh sh");
    EXPECT_EQ(counter.fills, c.pieces) << c.patches;
  }
  // A flat patch is one piece in the colour of p[0][0], outlined by four
  // curves.
  MeshBits bits;
  bits.Fields({{0, 8}});
  for (const auto& [x, y] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0},
                                                                                 {1, 0},
                                                                                 {2, 0},
                                                                                 {3, 0},
                                                                                 {3, 1},
                                                                                 {3, 2},
                                                                                 {3, 3},
                                                                                 {2, 3},
                                                                                 {1, 3},
                                                                                 {0, 3},
                                                                                 {0, 2},
                                                                                 {0, 1}}) {
    bits.Fields({{x, 8}, {y, 8}});
  }
  bits.Record({{51, 8}, {51, 8}, {51, 8}, {51, 8}});
  ContentRunner runner;
  runner
      .Object(1, bits.Stream("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerFlag 8"
                             " /BitsPerCoordinate 8 /BitsPerComponent 8"
                             " /Decode [0 255 0 255 0 1]"))
      .Resources("<< /Shading << /Sh 1 0 R >> >>")
      .Run("/Sh sh");
  EXPECT_EQ(Matching(runner.Lines(), "Fill "),
            (Lines{"Fill M 0 0 C 1 0 2 0 3 0 C 3 1 3 2 3 3 C 2 3 1 3 0 3 C 0 2 0 1 0 0 Z"}));
  EXPECT_EQ(runner.target.Count("UpdateFillColour 13107"), 1);
}

TEST(ShadingFill, FunctionShadingSplitsWhereItsColourChanges) {
  // Colour x: the halves in x differ, the halves in y do not. Depth 6 is
  // the end: 4^6 pieces at most.
  CountingTarget counter;
  ContentRunner runner;
  runner.Target(&counter)
      .Resources(
          "<< /Shading << /Sh << /ShadingType 1 /ColorSpace /DeviceGray /Function"
          " << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>")
      .Run("/Sh sh");
  EXPECT_GT(counter.fills, 4);
  EXPECT_LE(counter.fills, 4096);
}

// --- hostile patterns and meshes -------------------------------------------

TEST(HostilePatterns, PatternsThatPaintWithThemselvesStopNesting) {
  // One cell meets the clip at every level, so each fill nests once more.
  ContentRunner runner;
  runner
      .Object(1, StreamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10]"
                            " /XStep 100 /YStep 100",
                            "/Pattern cs /P scn 0 0 10 10 re f"))
      .Object(2, StreamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10]"
                            " /XStep 100 /YStep 100",
                            "/Pattern cs /Q scn 0 0 10 10 re f"))
      .Object(3, StreamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10]"
                            " /XStep 100 /YStep 100",
                            "/Pattern cs /P scn 0 0 10 10 re f"))
      .Resources("<< /Pattern << /P 1 0 R /Q 2 0 R /R 3 0 R >> >>");
  for (const char* name : {"/P", "/Q"}) {
    runner.Run(std::string("0 0 10 10 re W n /Pattern cs ") + name + " scn 0 0 10 10 re f");
    EXPECT_EQ(runner.ReportCount("Patterns nested too deep"), 1) << name;
    EXPECT_EQ(runner.target.Count("SaveState"), runner.target.Count("RestoreState"));
    EXPECT_EQ(runner.State().Parent(), nullptr);
  }

  // Nine cells meet the clip at every level: the run's work limit ends it.
  CountingTarget counter;
  runner.Target(&counter)
      .Object(4, StreamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10]"
                            " /XStep 10 /YStep 10",
                            "/Pattern cs /W scn 0 0 10 10 re f"))
      .Resources("<< /Pattern << /W 4 0 R >> >>")
      .Run("0 0 10 10 re W n /Pattern cs /W scn 0 0 10 10 re f");
  EXPECT_EQ(runner.ReportCount("Too much work in content stream"), 1);
  EXPECT_EQ(runner.State().Parent(), nullptr);
}

TEST(TilingFill, AFinePatternPaintsEveryCellOfAPage) {
  // An A4 page filled with a 2-point cell: columns -1 to 297 and rows -1 to
  // 421 can meet the page, 299 x 423 cells, each painting its square.
  CountingTarget counter;
  ContentRunner runner;
  runner.Target(&counter)
      .Object(1, StreamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2]"
                            " /XStep 2 /YStep 2 /Resources << >>",
                            "0 0 1 1 re f"))
      .Resources("<< /Pattern << /P 1 0 R >> >>");
  runner.Run("0 0 595 842 re W n /Pattern cs /P scn 0 0 595 842 re f");
  EXPECT_TRUE(runner.reports.empty()) << runner.Messages().front();
  EXPECT_EQ(counter.fills, 299 * 423);
}

TEST(TilingFill, TheOwnerMayEndTheRunBetweenCells) {
  // Cells that draw nothing run no operator of their own: the abort
  // callback is asked after each, and the first true ends the run.
  struct StateCounter : DrawingTarget {
    void SaveState(const GraphicsState&) override { ++saves; }
    std::int64_t saves = 0;
  } counter;
  ContentRunner runner;
  runner.Target(&counter)
      .Object(1, StreamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1]"
                            " /XStep 0.001 /YStep 0.001 /Resources << >>",
                            ""))
      .Resources("<< /Pattern << /P 1 0 R >> >>");
  int polls = 0;
  runner.Run("0 0 100 100 re W n /Pattern cs /P scn 0 0 100 100 re f 0 0 1 1 re f",
             [&polls](ContentInterpreter& interpreter) {
               interpreter.abortCheck = [&polls] { return ++polls >= 100; };
             });
  // The fill's own state, then 100 cells; the second fill is never run.
  EXPECT_EQ(counter.saves, 1 + 100);
  EXPECT_EQ(polls, 100);
  EXPECT_TRUE(runner.reports.empty());
}

TEST(HostilePatterns, StepsMatricesAndRangesThatCannotTile) {
  struct Case {
    std::string entries;
    std::string clip;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"/XStep 0 /YStep 10", "0 0 25 25", "Tiling pattern with a zero step"},
      {"/XStep 10 /YStep 0.0", "0 0 25 25", "Tiling pattern with a zero step"},
      {"/XStep 10 /YStep 10 /Matrix [0 0 0 0 0 0]", "0 0 25 25",
       "Singular matrix in tiling pattern"},
      {"/XStep 10 /YStep 10 /Matrix [1 2 2 4 0 0]", "0 0 25 25",
       "Singular matrix in tiling pattern"},
      {"/XStep 10 /YStep 10", "0 0 0 0 0 0 cm 0 0 25 25", "Singular matrix in tiling pattern"},
  };
  for (const Case& c : cases) {
    ContentRunner runner;
    runner
        .Object(1, StreamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1]"
                              " /Resources << >> " +
                                  c.entries,
                              "0 0 1 1 re f"))
        .Resources("<< /Pattern << /P 1 0 R >> >>");
    runner.Run(c.clip + " re W n /Pattern cs /P scn " + c.clip + " re f");
    EXPECT_EQ(runner.Messages(), (std::vector<std::string>{c.message})) << c.entries;
    EXPECT_TRUE(Matching(runner.Lines(), "Fill").empty()) << c.entries;
    EXPECT_EQ(runner.target.Count("SaveState"), runner.target.Count("RestoreState"));
  }
  // 10^9 cells and more: cells run until the run's work limit ends them
  // (a range past what an int holds is cut to it first).
  {
    CountingTarget counter;
    ContentRunner runner;
    runner.Target(&counter)
        .Object(1, StreamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1]"
                              " /Resources << >> /XStep 0.0000000001 /YStep 0.001",
                              "0 0 1 1 re f"))
        .Resources("<< /Pattern << /P 1 0 R >> >>");
    runner.Run("0 0 1 1 re W n /Pattern cs /P scn 0 0 1 1 re f");
    EXPECT_EQ(runner.Messages(), (std::vector<std::string>{"Too much work in content stream"}));
    EXPECT_GT(counter.fills, ContentInterpreter::kMaxRunWork / 2000);
    EXPECT_LT(counter.fills, ContentInterpreter::kMaxRunWork / 1000);
  }
  ContentRunner runner;
  // A target that tiles gets the huge range clamped to int.
  runner.target.drawsTilingPatterns = true;
  runner
      .Object(1, StreamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1]"
                            " /XStep 0.0000000001 /YStep 1",
                            ""))
      .Resources("<< /Pattern << /P 1 0 R >> >>")
      .Run("0 0 1 1 re W n /Pattern cs /P scn 0 0 1 1 re f");
  const Lines tiling = Matching(runner.Lines(), "PaintTilingPattern");
  ASSERT_EQ(tiling.size(), 1u);
  EXPECT_TRUE(tiling[0].starts_with(
      "PaintTilingPattern 1 null [1 0 0 1 0 0] 0 0 1 1 -2147483648 -1 2147483647 2 "))
      << tiling[0];
}

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
           data.size());
  out.resize(size);
  return out;
}

TEST(HostilePatterns, HugeMeshesEndCleanly) {
  // 10^7 one-byte vertex records: reading stops at the record limit with
  // the vertices read so far, all of one colour, one piece per triangle.
  {
    const std::string data = Deflate(std::string(10000000, '\0'));
    CountingTarget counter;
    ContentRunner runner;
    runner.Target(&counter)
        .Object(1, StreamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerFlag 1"
                              " /BitsPerCoordinate 1 /BitsPerComponent 1 /Decode [0 1 0 1 0 1]"
                              " /Filter /FlateDecode",
                              data))
        .Resources("<< /Shading << /Sh 1 0 R >> >>");
    runner.Run("/Sh sh");
    EXPECT_EQ(runner.Messages(),
              (std::vector<std::string>{"Too many vertices or patches in mesh shading"}));
    EXPECT_EQ(counter.fills, kMaxMeshRecords / 3);
  }
  // A million triangles, a strip of flag-1 vertices, none ever flat: the
  // run's work limit ends the fill.
  {
    std::string vertices;
    for (int i = 0; i < 1000002; ++i) {
      vertices += static_cast<char>((i >= 3 ? 0x80 : 0) | (i % 3 == 1 ? 0x10 : 0));
    }
    CountingTarget counter;
    ContentRunner runner;
    runner.Target(&counter)
        .Object(1, StreamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerFlag 1"
                              " /BitsPerCoordinate 1 /BitsPerComponent 1 /Decode [0 1 0 1 0 1]"
                              " /Filter /FlateDecode",
                              Deflate(vertices)))
        .Resources("<< /Shading << /Sh 1 0 R >> >>");
    runner.Run("/Sh sh 0 0 1 1 re f");
    EXPECT_EQ(runner.ReportCount("Too much work in content stream"), 1);
    EXPECT_LE(counter.fills,
              ContentInterpreter::kMaxRunWork / ContentInterpreter::kShadingPieceWork + 1);
  }
}

}  // namespace
}  // namespace tv
