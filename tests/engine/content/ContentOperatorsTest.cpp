// Colour, path and graphics-state operators: content in, the target's lines
// and the reports out, one table per family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/content/ContentTestSupport.h"

namespace tv {
namespace {

using test::ContentRunner;
using test::WithoutFlush;
using Lines = std::vector<std::string>;
using Messages = std::vector<std::string>;

struct Case {
  const char* content;
  Lines lines;
  Messages messages = {};
};

void RunCases(ContentRunner& runner, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    runner.Run(c.content);
    EXPECT_EQ(WithoutFlush(runner.Lines()), c.lines) << c.content;
    EXPECT_EQ(runner.Messages(), c.messages) << c.content;
  }
}

// Colour spaces of the resources: an ICCBased RGB, a Pattern space over
// DeviceGray and a bare Pattern space; one unparsable space; one shading
// pattern.
void DefineColourResources(ContentRunner& runner) {
  runner.Object(1, test::StreamText("/N 3", ""))
      .Resources(
          "<< /ColorSpace << /Icc [/ICCBased 1 0 R] /PGray [/Pattern /DeviceGray]"
          " /P [/Pattern] /Bad [/Nonsense] /Null null >>"
          " /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray"
          " /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >> >> >>");
}

TEST(ColourOperators, SetSpacesAndColoursOnEachSide) {
  ContentRunner runner;
  DefineColourResources(runner);
  RunCases(
      runner,
      {
          {"0.5 g", {"UpdateFillColourSpace DeviceGray", "UpdateFillColour 32768"}},
          {"1 0.5 -0.3 RG",
           {"UpdateStrokeColourSpace DeviceRGB", "UpdateStrokeColour 65536 32768 -19660"}},
          {"0 0 0 1 k", {"UpdateFillColourSpace DeviceCMYK", "UpdateFillColour 0 0 0 65536"}},
          {"0 0 0 1 K", {"UpdateStrokeColourSpace DeviceCMYK", "UpdateStrokeColour 0 0 0 65536"}},
          {"0.25 G", {"UpdateStrokeColourSpace DeviceGray", "UpdateStrokeColour 16384"}},
          // A device name needs no resource; its default colour follows.
          {"/DeviceRGB cs", {"UpdateFillColourSpace DeviceRGB", "UpdateFillColour 0 0 0"}},
          {"/DeviceCMYK CS",
           {"UpdateStrokeColourSpace DeviceCMYK", "UpdateStrokeColour 0 0 0 65536"}},
          // A resource name is parsed from its value.
          {"/Icc cs 0.5 0.5 0.5 sc",
           {"UpdateFillColourSpace ICCBased", "UpdateFillColour 0 0 0",
            "UpdateFillColour 32768 32768 32768"}},
          // A null resource counts as absent: the name itself is parsed.
          {"/Null cs", {}, {"Bad color space '{0:s}'", "Bad color space (fill)"}},
          {"/Bad CS", {}, {"Bad color space", "Bad color space (stroke)"}},
          {"/Unknown cs", {}, {"Bad color space '{0:s}'", "Bad color space (fill)"}},
          {"/DeviceGray cs 1 2 3 sc",
           {"UpdateFillColourSpace DeviceGray", "UpdateFillColour 0"},
           {"Incorrect number of arguments in 'sc' command"}},
          {"0 0 0 0 k 1 2 3 sc",
           {"UpdateFillColourSpace DeviceCMYK", "UpdateFillColour 0 0 0 0"},
           {"Incorrect number of arguments in 'sc' command"}},
          {"1 SC", {"UpdateStrokeColour 65536"}},
          {"1 2 SC", {}, {"Incorrect number of arguments in 'SC' command"}},
          {"/DeviceRGB cs 0.5 1 0 scn",
           {"UpdateFillColourSpace DeviceRGB", "UpdateFillColour 0 0 0",
            "UpdateFillColour 32768 65536 0"}},
          {"/DeviceRGB cs 1 1 1 1 scn",
           {"UpdateFillColourSpace DeviceRGB", "UpdateFillColour 0 0 0"},
           {"Incorrect number of arguments in 'scn' command"}},
          // A name among the components leaves its component 0.
          {"/DeviceRGB CS 1 /x 1 SCN",
           {"UpdateStrokeColourSpace DeviceRGB", "UpdateStrokeColour 0 0 0",
            "UpdateStrokeColour 65536 0 65536"}},
          {"1 2 3 4 5 SCN", {}, {"Incorrect number of arguments in 'SCN' command"}},
      });
}

TEST(ColourOperators, PatternSpacesTakeAnUnderlyingColourAndAPatternName) {
  ContentRunner runner;
  DefineColourResources(runner);
  RunCases(runner,
           {
               // The pattern name alone: no target call.
               {"/P cs /P0 scn", {"UpdateFillColourSpace Pattern", "UpdateFillColour "}},
               {"/P cs /Missing scn",
                {"UpdateFillColourSpace Pattern", "UpdateFillColour "},
                {"Unknown pattern '{0:s}'"}},
               // A number alone in a Pattern space does nothing.
               {"/P cs 0.5 scn", {"UpdateFillColourSpace Pattern", "UpdateFillColour "}},
               {"/P cs scn", {"UpdateFillColourSpace Pattern", "UpdateFillColour "}},
               // The underlying gray colour, then the pattern.
               {"/PGray CS 0.5 /P0 SCN",
                {"UpdateStrokeColourSpace Pattern", "UpdateStrokeColour ", "UpdateStrokeColour "}},
               {"/PGray cs 0.5 0.5 /P0 scn",
                {"UpdateFillColourSpace Pattern", "UpdateFillColour "},
                {"Incorrect number of arguments in 'scn' command"}},
               {"/P cs 0.5 /P0 scn",
                {"UpdateFillColourSpace Pattern", "UpdateFillColour "},
                {"Incorrect number of arguments in 'scn' command"}},
           });
  runner.Run("/PGray cs 0.5 /Missing scn");
  EXPECT_EQ(runner.State().fillColour[0], 32768);
  EXPECT_EQ(runner.State().fillPattern, nullptr);
  // The pattern stays when a later name is unknown; "cs" clears it.
  runner.Run("/P cs /P0 scn /Missing scn");
  ASSERT_NE(runner.State().fillPattern, nullptr);
  EXPECT_EQ(runner.State().fillPattern->patternType, kShadingPattern);
  runner.Run("/P cs /P0 scn /P cs");
  EXPECT_EQ(runner.State().fillPattern, nullptr);
}

TEST(PathOperators, BuildPaintAndClip) {
  ContentRunner runner;
  RunCases(
      runner,
      {
          {"10 20 m 30 40 l S", {"Stroke M 10 20 L 30 40"}},
          {"0 0 m 10 0 l 10 10 l s", {"Stroke M 0 0 L 10 0 L 10 10 L 0 0 Z"}},
          // "v" takes the current point as its first control point.
          {"10 20 m 1 2 3 4 v f", {"Fill M 10 20 C 10 20 1 2 3 4"}},
          {"0 0 m 1 2 3 4 y F", {"Fill M 0 0 C 1 2 3 4 3 4"}},
          {"0 0 m 1 2 3 4 5 6 c f*", {"EvenOddFill M 0 0 C 1 2 3 4 5 6"}},
          {"1 2 0 0 re B", {"Fill M 1 2 L 1 2 L 1 2 L 1 2 Z", "Stroke M 1 2 L 1 2 L 1 2 L 1 2 Z"}},
          {"0 0 m 5 0 l 5 5 l B*", {"EvenOddFill M 0 0 L 5 0 L 5 5", "Stroke M 0 0 L 5 0 L 5 5"}},
          {"0 0 m 5 0 l 5 5 l b",
           {"Fill M 0 0 L 5 0 L 5 5 L 0 0 Z", "Stroke M 0 0 L 5 0 L 5 5 L 0 0 Z"}},
          {"0 0 m 5 0 l 5 5 l b*",
           {"EvenOddFill M 0 0 L 5 0 L 5 5 L 0 0 Z", "Stroke M 0 0 L 5 0 L 5 5 L 0 0 Z"}},
          // The clip of W takes effect after the painting of its path.
          {"0 0 10 10 re W f",
           {"Fill M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z",
            "Clip M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z | 0 0 10 10"}},
          {"5 5 10 10 re W* n", {"EvenOddClip M 5 5 L 15 5 L 15 15 L 5 15 L 5 5 Z | 5 5 15 15"}},
          // A bare move paints nothing, but ends the path with its clip.
          {"3 4 m W S", {"Clip  | 0 0 0 0"}},
          // An empty path: nothing, and the clip waits for the next path.
          {"W S 0 0 2 2 re n", {"Clip M 0 0 L 2 0 L 2 2 L 0 2 L 0 0 Z | 0 0 2 2"}},
          {"5 5 l", {}, {"No current point in lineto"}},
          {"0 0 m n 5 5 l", {}, {"No current point in lineto"}},
          {"1 2 3 4 5 6 c", {}, {"No current point in curveto"}},
          {"1 2 3 4 v", {}, {"No current point in curveto1"}},
          {"1 2 3 4 y", {}, {"No current point in curveto2"}},
          {"h", {}, {"No current point in closepath"}},
          // Closing a bare move gives a closed point.
          {"7 8 m h S", {"Stroke M 7 8 Z"}},
          // A Pattern fill space without a pattern paints nothing, and
          // the path still ends; the stroke is painted.
          {"/Pattern cs /DeviceGray CS 0 0 m 1 1 l B 2 2 m 3 3 l S",
           {"UpdateFillColourSpace Pattern", "UpdateFillColour ",
            "UpdateStrokeColourSpace DeviceGray", "UpdateStrokeColour 0", "Stroke M 0 0 L 1 1",
            "Stroke M 2 2 L 3 3"}},
      });
  runner.Run("0 0 m 1 1 l 2 3 0 0 re");
  EXPECT_EQ(runner.State().currentX, 2);
  EXPECT_EQ(runner.State().currentY, 3);
}

TEST(PathOperators, ClipUnderAQuarterTurnNarrowsTheDeviceBox) {
  ContentRunner runner;
  // The page turned a quarter: user (x, y) is device (-y, x) + (792, 0).
  runner.Ctm({0, 1, -1, 0, 792, 0});
  runner.Run("10 20 30 40 re W n q 0 0 612 792 re W n Q");
  EXPECT_EQ(
      WithoutFlush(runner.Lines()),
      (Lines{"Clip M 10 20 L 40 20 L 40 60 L 10 60 L 10 20 Z | 732 10 772 40", "SaveState",
             "Clip M 0 0 L 612 0 L 612 792 L 0 792 L 0 0 Z | 732 10 772 40", "RestoreState"}));
  EXPECT_EQ(runner.State().clipBox, (BoundingBox{732, 10, 772, 40}));
  const BoundingBox user = runner.State().GetUserClipBox();
  EXPECT_EQ(user, (BoundingBox{10, 20, 40, 60}));
}

TEST(GraphicsStateOperators, SetParametersAndNestStates) {
  ContentRunner runner;
  RunCases(runner, {
                       {"2 0 0 2 0 0 cm", {"UpdateCtm 2 0 0 2 0 0"}},
                       {"3 w 1 J 2 j 4.5 M 1.9 i",
                        {"UpdateLineWidth 3", "UpdateLineCap 1", "UpdateLineJoin 2",
                         "UpdateMiterLimit 4.5", "UpdateFlatness 1"}},
                       {"[] 0 d", {"UpdateLineDash [] 0"}},
                       {"[3 2] 1 d", {"UpdateLineDash [3 2] 1"}},
                       // A dash element that is not a number reads 0.
                       {"[3 /x (s)] 0 d", {"UpdateLineDash [3 0 0] 0"}},
                       {"/Perceptual ri", {}},
                       {"1 ri", {}, {"Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})"}},
                       {"q 5 w Q", {"SaveState", "UpdateLineWidth 5", "RestoreState"}},
                       // A lone Q keeps the state and still tells the target.
                       {"Q", {"RestoreState"}},
                   });
  runner.Run("2 0 0 2 0 0 cm q 1 0 0 1 5 5 cm 7 w Q");
  EXPECT_EQ(runner.State().ctm, (Matrix{2, 0, 0, 2, 0, 0}));
  EXPECT_EQ(runner.State().lineWidth, 1);
  EXPECT_TRUE(runner.interpreter->FontChanged());
  // A path begun inside a save level survives its restore.
  runner.Run("q 0 0 m 5 5 l Q S");
  EXPECT_EQ(WithoutFlush(runner.Lines()),
            (Lines{"SaveState", "RestoreState", "Stroke M 0 0 L 5 5"}));
}

void DefineExtGStates(ContentRunner& runner) {
  runner.Object(1, test::StreamText("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{1 exch sub}"))
      .Object(2, test::StreamText("/Subtype /Form /BBox [0 0 10 20] /Group << /S /Transparency"
                                  " /CS /DeviceRGB >>",
                                  "0 0 1 1 re f"))
      .Object(3, test::StreamText("/Subtype /Form /Group << /S /Transparency >>", "f"))
      .Object(4, test::StreamText("/Subtype /Form /BBox [0 0 1 1]", ""))
      .Object(5, "<< /LW 4 >>")
      .Resources(
          "<< /ExtGState <<"
          " /Lines << /LW 2 /LC 1.0 /LJ 2 /ML 3.5 /D [[4 1] 2] /FL 2.7 >>"
          " /Dash << /D [[4 1]] >>"
          " /Ref 5 0 R"
          " /Blend << /BM /Multiply /ca 1.5 /CA -0.2 >>"
          " /BadBlend << /BM 5 /ca 0.25 >>"
          " /OPOnly << /OP true >>"
          " /Both << /op false /OP true /OPM 1 /SA true >>"
          " /TR2Wins << /TR2 /Default /TR 1 0 R >>"
          " /OneTR << /TR 1 0 R >>"
          " /FourTR << /TR [1 0 R 1 0 R /Identity 1 0 R] >>"
          " /ThreeTR << /TR [1 0 R 1 0 R 1 0 R] >>"
          " /BadFourTR << /TR [1 0 R 1 0 R 7 1 0 R] >>"
          " /NoMask << /SMask /None >>"
          " /OtherMask << /SMask /Other >>"
          " /Lum << /SMask << /S /Luminosity /G 2 0 R >> >>"
          " /Alpha << /SMask << /S /Alpha /G 2 0 R /BC [0.5] /TR 1 0 R >> >>"
          " /BadTR << /SMask << /G 2 0 R /TR << /FunctionType 2 /Domain [0 1] /N 1"
          " /C0 [0 0] /C1 [1 1] >> >> >>"
          " /NoGroup << /SMask << /G 4 0 R >> >>"
          " /NoG << /SMask << /S /Alpha >> >>"
          " /NoBBox << /SMask << /G 3 0 R >> >>"
          " /NotADict 7 >> >>");
}

TEST(ExtGState, AppliesEachEntryInOrder) {
  ContentRunner runner;
  DefineExtGStates(runner);
  RunCases(runner,
           {
               // LC given as a real is skipped; the others go through their
               // operators.
               {"/Lines gs",
                {"UpdateLineWidth 2", "UpdateLineJoin 2", "UpdateMiterLimit 3.5",
                 "UpdateLineDash [4 1] 2", "UpdateFlatness 2"}},
               {"/Dash gs", {}},
               {"/Ref gs", {"UpdateLineWidth 4"}},
               {"/Blend gs", {"UpdateBlendMode 1", "UpdateFillOpacity 1", "UpdateStrokeOpacity 0"}},
               {"/BadBlend gs", {"UpdateFillOpacity 0.25"}, {"Invalid blend mode in ExtGState"}},
               // OP without op sets both, stroke first.
               {"/OPOnly gs", {"UpdateStrokeOverprint 1", "UpdateFillOverprint 1"}},
               {"/Both gs",
                {"UpdateFillOverprint 0", "UpdateStrokeOverprint 1", "UpdateOverprintMode 1",
                 "UpdateStrokeAdjust 1"}},
               {"/TR2Wins gs", {"UpdateTransfer null null null null"}},
               {"/OneTR gs", {"UpdateTransfer fn null null null"}},
               {"/FourTR gs", {"UpdateTransfer fn fn fn fn"}},
               {"/ThreeTR gs", {}, {"Invalid transfer function in ExtGState"}},
               {"/BadFourTR gs", {}, {"Expected function dictionary or stream"}},
               {"/NoMask gs", {"ClearSoftMask"}},
               {"/OtherMask gs", {}, {"Invalid soft mask in ExtGState"}},
               {"/NoGroup gs", {}, {"Invalid soft mask in ExtGState - missing group"}},
               {"/NoG gs", {}, {"Invalid soft mask in ExtGState - missing group"}},
               {"/Missing gs", {}, {"ExtGState '{0:s}' is unknown"}},
               {"/NotADict gs", {}, {"ExtGState '{0:s}' is wrong type"}},
           });
  runner.Run("/Blend gs");
  EXPECT_EQ(runner.State().blendMode, 1);
  EXPECT_EQ(runner.State().fillAlpha, 1);
  EXPECT_EQ(runner.State().strokeAlpha, 0);
}

TEST(ExtGState, SoftMasksRunTheirGroupAndInstallTheMask) {
  ContentRunner runner;
  DefineExtGStates(runner);
  const Lines groupRun = {
      "SaveState",
      "UpdateCtm 1 0 0 1 0 0",
      "Clip M 0 0 L 10 0 L 10 20 L 0 20 L 0 0 Z | 0 0 10 20",
      "ClearSoftMask",
      "BeginTransparencyGroup 0 0 10 20 DeviceRGB 0 0 1",
      "Fill M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z",
      "EndTransparencyGroup",
      "RestoreState",
  };
  // A luminosity mask without BC takes the RGB default colour as backdrop.
  runner.Run("/Lum gs");
  Lines expected = groupRun;
  expected.push_back("SetSoftMask 0 0 10 20 luminosity null 0 0 0");
  EXPECT_EQ(WithoutFlush(runner.Lines()), expected);
  EXPECT_TRUE(runner.reports.empty()) << runner.reports[0].message;

  // An alpha mask with a transfer function and BC [0.5].
  runner.Run("/Alpha gs");
  expected = groupRun;
  expected.push_back("SetSoftMask 0 0 10 20 alpha fn 32768 0 0");
  EXPECT_EQ(WithoutFlush(runner.Lines()), expected);

  // A transfer function with two outputs is refused; the mask is drawn
  // without one.
  runner.Run("/BadTR gs");
  expected = groupRun;
  expected.push_back("SetSoftMask 0 0 10 20 luminosity null 0 0 0");
  EXPECT_EQ(WithoutFlush(runner.Lines()), expected);
  EXPECT_EQ(runner.Messages(), Messages{"Invalid transfer function in soft mask in ExtGState"});

  // A group form without BBox is not drawn.
  runner.Run("/NoBBox gs");
  EXPECT_EQ(WithoutFlush(runner.Lines()), Lines{});
  EXPECT_EQ(runner.Messages(), Messages{"Bad form bounding box"});

  // The group's content starts opaque and unblended.
  runner.Run("/Blend gs /BadBlend gs /Lum gs");
  EXPECT_EQ(runner.target.Count("UpdateBlendMode 0"), 1);
  EXPECT_EQ(runner.target.Count("UpdateFillOpacity 1"), 2);
  EXPECT_EQ(runner.target.Count("UpdateStrokeOpacity 1"), 1);
  EXPECT_EQ(runner.State().blendMode, 1);
}

}  // namespace
}  // namespace tv
