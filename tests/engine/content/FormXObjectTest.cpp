// "Do" with forms and PostScript XObjects: the form's matrix, clip, save
// levels, resources, groups, optional content and nesting limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/content/ContentTestSupport.h"

namespace tv {
namespace {

using test::ContentRunner;
using test::StreamText;
using test::WithoutFlush;
using Lines = std::vector<std::string>;
using Messages = std::vector<std::string>;

// Adds the XObject type and Form subtype ahead of the caller's entries, so each form below lists
// only its BBox, Matrix, Group or Resources.
std::string Form(const std::string& entries, const std::string& content) {
  return StreamText("/Type /XObject /Subtype /Form " + entries, content);
}

// Forms 1 to 9 and the page's resources naming them.
void DefineForms(ContentRunner& runner) {
  // Objects 9 to 14 are not forms. They are PostScript with and without a Level1 stream, an image,
  // an unknown subtype and a stream with no subtype. Objects 15 to 18 carry a short or non-numeric
  // BBox or Matrix. /Number names a direct number rather than a stream. /Self names form 3, whose
  // content draws /Self again through these page resources.
  runner
      .Object(1, Form("/BBox [0 0 10 10] /Matrix [2 0 0 2 10 10]", "1 0 0 1 3 0 cm 0 0 m 1 1 l S"))
      .Object(2, Form("/BBox [0 0 10 10]", "q q 5 w"))
      .Object(3, Form("/BBox [0 0 1 1]", "/Self Do"))
      .Object(4, Form("/BBox [0 0 1 1] /FormType 2", "0 0 m 1 1 l S"))
      .Object(5, Form("/BBox << /A 1 >>", "0 0 m 1 1 l S"))
      .Object(6, Form("/BBox [0 0 4 4] /Group << /S /Transparency /I true >>", "0 0 m 1 1 l S"))
      .Object(7, Form("/BBox [0 0 4 4] /Group << /S /Luminosity >>", "0 0 m 1 1 l S"))
      .Object(8, Form("/BBox [0 0 1 1] /Resources << /ExtGState << /G << /LW 9 >> >> >>",
                      "/G gs /Page gs"))
      .Object(9, StreamText("/Subtype /PS", "0 0 moveto"))
      .Object(10, StreamText("/Subtype /PS /Level1 11 0 R", "0 0 moveto"))
      .Object(11, StreamText("", "%level 1"))
      .Object(12, StreamText("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8"
                             " /ColorSpace /DeviceGray",
                             "x"))
      .Object(13, StreamText("/Subtype /Nonsense", ""))
      .Object(14, StreamText("", ""))
      .Object(15, Form("/BBox [0 0 1] /Matrix [1 0 0 1 0 0]", "0 0 m 1 1 l S"))
      .Object(16, Form("/BBox [0 0 (x) 1]", "0 0 m 1 1 l S"))
      .Object(17, Form("/BBox [0 0 1 1] /Matrix [3 0 0 3 0]", "0 0 m 1 1 l S"))
      .Object(18, Form("/BBox [0 0 1 1] /Matrix [3 0 0 3 /x 0]", "0 0 m 1 1 l S"))
      .Resources(
          "<< /XObject << /Scaled 1 0 R /Open 2 0 R /Self 3 0 R /Type2 4 0 R /BadBox 5 0 R"
          " /Group 6 0 R /NoGroup 7 0 R /OwnRes 8 0 R /PS 9 0 R /PS1 10 0 R /Img 12 0 R"
          " /Odd 13 0 R /NoType 14 0 R /Short 15 0 R /NameBox 16 0 R /Matrix5 17 0 R"
          " /MatrixName 18 0 R /Number 7 >>"
          " /ExtGState << /G << /LW 2 >> /Page << /LC 1 >> >> >>");
}

// The order is a save, then the form's Matrix, then the clip to its BBox, then its content.
// Worked: BBox 0..10 under [2 0 0 2 10 10] maps to 10..30 on each axis, which is the clip's device
// box. Afterwards the CTM is back to identity and no form remains open.
TEST(FormXObjects, MatrixThenClipThenContentInANestedState) {
  ContentRunner runner;
  DefineForms(runner);
  runner.Run("/Scaled Do");
  EXPECT_EQ(WithoutFlush(runner.Lines()),
            (Lines{"SaveState", "UpdateCtm 2 0 0 2 10 10",
                   "Clip M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z | 10 10 30 30",
                   "UpdateCtm 1 0 0 1 3 0", "Stroke M 0 0 L 1 1", "RestoreState"}));
  EXPECT_TRUE(runner.reports.empty());
  EXPECT_EQ(runner.State().ctm, kIdentityMatrix);
  EXPECT_EQ(runner.interpreter->FormDepth(), 0);
}

// Form 2 leaves two "q" unclosed, and the form's end closes them as well. So three RestoreState
// lines follow, and line width 5 does not leak out.
TEST(FormXObjects, UnbalancedSaveLevelsCloseWithTheForm) {
  ContentRunner runner;
  DefineForms(runner);
  runner.Run("0 0 m /Open Do 1 1 l S");
  EXPECT_EQ(WithoutFlush(runner.Lines()),
            (Lines{"SaveState", "UpdateCtm 1 0 0 1 0 0",
                   "Clip M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z | 0 0 10 10", "SaveState", "SaveState",
                   "UpdateLineWidth 5", "RestoreState", "RestoreState", "RestoreState",
                   // The path begun before the form goes on after it.
                   "Stroke M 0 0 L 1 1"}));
  EXPECT_EQ(runner.State().lineWidth, 1);
  // A null Parent() shows that the state stack is back at its bottom level.
  EXPECT_EQ(runner.State().Parent(), nullptr);
}

// Form 3 keeps drawing itself until the nesting stops, giving 101 saves and 101 restores in all.
// There are no reports, and the depth is 0 at the end.
TEST(FormXObjects, AFormDrawingItselfStopsSilentlyAHundredAndOneDeep) {
  ContentRunner runner;
  DefineForms(runner);
  runner.Run("/Self Do");
  EXPECT_EQ(runner.target.Count("SaveState"), 101);
  EXPECT_EQ(runner.target.Count("RestoreState"), 101);
  EXPECT_TRUE(runner.reports.empty());
  EXPECT_EQ(runner.interpreter->FormDepth(), 0);
}

TEST(FormXObjects, DictionaryEntriesAndResourceLookups) {
  ContentRunner runner;
  DefineForms(runner);
  struct Case {
    const char* content;
    Lines lines;
    Messages messages;
  };
  // This is how a one-unit form looks when drawn with the identity matrix and its unit clip. The
  // Type2 case and both bad-Matrix cases must match it.
  const Lines drawnAtIdentity = {"SaveState", "UpdateCtm 1 0 0 1 0 0",
                                 "Clip M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z | 0 0 1 1",
                                 "Stroke M 0 0 L 1 1", "RestoreState"};
  // An unknown FormType is reported but still drawn. A bad BBox is reported and draws nothing, not
  // even the save. In /OwnRes, /G comes from the form's own resources (LW 9, not 2), while /Page,
  // absent there, comes from the page.
  const std::vector<Case> cases = {
      {"/Type2 Do", drawnAtIdentity, {"Unknown form type"}},
      {"/BadBox Do", {}, {"Bad form bounding box"}},
      {"/Short Do", {}, {"Bad form bounding box"}},
      {"/NameBox Do", {}, {"Bad form bounding box"}},
      // A matrix not of six numbers is the identity.
      {"/Matrix5 Do", drawnAtIdentity, {}},
      {"/MatrixName Do", drawnAtIdentity, {}},
      // The form's own resources first, the page's after them.
      {"/OwnRes Do",
       {"SaveState", "UpdateCtm 1 0 0 1 0 0", "Clip M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z | 0 0 1 1",
        "UpdateLineWidth 9", "UpdateLineCap 1", "RestoreState"},
       {}},
      {"/PS Do", {"DrawPostScriptXObject null"}, {}},
      {"/PS1 Do", {"DrawPostScriptXObject level1"}, {}},
      {"/Img Do", {"DrawImage R 12 0 1x1 DeviceGray 8 | 1 8cdc1683"}, {}},
      {"/Odd Do", {}, {"Unknown XObject subtype '{0:s}'"}},
      {"/NoType Do", {}, {"XObject subtype is missing or wrong type"}},
      {"/Number Do", {}, {"XObject '{0:s}' is wrong type"}},
      {"/Missing Do", {}, {"XObject '{0:s}' is unknown"}},
  };
  for (const Case& c : cases) {
    runner.Run(c.content);
    EXPECT_EQ(WithoutFlush(runner.Lines()), c.lines) << c.content;
    EXPECT_EQ(runner.Messages(), c.messages) << c.content;
  }
  // A target without images gets nothing for an image.
  runner.target.drawsImagesAndPatterns = false;
  runner.Run("/Img Do");
  EXPECT_TRUE(runner.reports.empty());

  // A target that draws forms by reference gets the reference instead.
  runner.target.drawsFormsByReference = true;
  runner.Run("/Scaled Do");
  EXPECT_EQ(WithoutFlush(runner.Lines()), Lines{"DrawFormReference 1 0"});
}

TEST(FormXObjects, TransparencyGroupsBracketTheContent) {
  ContentRunner runner;
  DefineForms(runner);
  // Object 20 is reached through a reference in ExtGState, so the gs lookup follows references.
  runner.Object(20, "<< /BM /Multiply /ca 0.5 /CA 0.5 >>");
  runner.Resources(
      "<< /XObject << /Group 6 0 R /NoGroup 7 0 R >> /ExtGState << /Blend 20 0 R >> >>");
  std::vector<std::string> insideGroup;
  // onLine runs as each line is recorded. That lets the test read the interpreter's state at the
  // moment the form's stroke is drawn.
  runner.target.onLine = [&](const std::string& line) {
    if (line.starts_with("Stroke")) {
      const GraphicsState& s = runner.interpreter->State();
      insideGroup.push_back(std::to_string(s.blendMode) + " " + test::Num(s.fillAlpha) + " " +
                            test::Num(s.strokeAlpha));
    }
  };
  runner.Run("/Blend gs /Group Do");
  // Inside the group, the blend mode and both opacities are reset and the soft mask is cleared
  // before BeginTransparencyGroup. The group ends inside the form's save, and
  // CompositeTransparencyGroup with the BBox follows the restore.
  EXPECT_EQ(
      WithoutFlush(runner.Lines()),
      (Lines{"UpdateBlendMode 1", "UpdateFillOpacity 0.5", "UpdateStrokeOpacity 0.5", "SaveState",
             "UpdateCtm 1 0 0 1 0 0", "Clip M 0 0 L 4 0 L 4 4 L 0 4 L 0 0 Z | 0 0 4 4",
             "UpdateBlendMode 0", "UpdateFillOpacity 1", "UpdateStrokeOpacity 1", "ClearSoftMask",
             "BeginTransparencyGroup 0 0 4 4 none 1 0 0", "Stroke M 0 0 L 1 1",
             "EndTransparencyGroup", "RestoreState", "CompositeTransparencyGroup 0 0 4 4"}));
  EXPECT_EQ(insideGroup, Lines{"0 1 1"});
  // After the form, the page's Multiply blend mode (1) is in force again.
  EXPECT_EQ(runner.State().blendMode, 1);

  // A group of another kind is an ordinary form.
  runner.Run("/NoGroup Do");
  EXPECT_EQ(WithoutFlush(runner.Lines()), (Lines{"SaveState", "UpdateCtm 1 0 0 1 0 0",
                                                 "Clip M 0 0 L 4 0 L 4 4 L 0 4 L 0 0 Z | 0 0 4 4",
                                                 "Stroke M 0 0 L 1 1", "RestoreState"}));
}

// Worked: the page CTM translates by 100. The form matrix [2 0 0 2 10 10] placed under it gives [2
// 0 0 2 110 10] as the base during the form's stroke, and the form's own "cm" does not change that
// base. The page's later stroke sees the page CTM again.
TEST(FormXObjects, PatternSpaceInsideAFormIsTheFormsSpace) {
  ContentRunner runner;
  DefineForms(runner);
  std::vector<Matrix> bases;
  runner.target.onLine = [&](const std::string& line) {
    if (line.starts_with("Stroke")) bases.push_back(runner.interpreter->BaseMatrix());
  };
  runner.Ctm({1, 0, 0, 1, 100, 0});
  runner.Run("/Scaled Do 0 0 m 1 1 l S");
  ASSERT_EQ(bases.size(), 2u);
  EXPECT_EQ(bases[0], (Matrix{2, 0, 0, 2, 110, 10}));
  EXPECT_EQ(bases[1], (Matrix{1, 0, 0, 1, 100, 0}));
}

}  // namespace
}  // namespace tv
