// Marked content: optional content hides (and only hides), actual text is
// told to the target, sequences close with the content that opened them;
// hidden forms are skipped or walked with drawing off.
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

// Group 10 is on, group 11 off; membership dictionary 12 is visible when
// any of its groups is (the default policy), 13 only when all are.
void DefineOptionalContent(ContentRunner& runner) {
  runner.Object(10, "<< /Type /OCG /Name (On) >>")
      .Object(11, "<< /Type /OCG /Name (Off) >>")
      .Object(12, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] >>")
      .Object(13, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOn >>")
      .Object(20, StreamText("/Subtype /Form /BBox [0 0 1 1] /OC 11 0 R", "0 0 m 1 1 l S 3 w"))
      .Object(21, StreamText("/Subtype /Form /BBox [0 0 1 1]", "/OC /On BDC 0 0 m 1 1 l S EMC"))
      .Object(22, StreamText("/Subtype /Form /BBox [0 0 1 1]", "/OC /Off BDC"))
      .Object(23, StreamText("/Subtype /Form /BBox [0 0 1 1]", "EMC 0 0 m 1 1 l S"))
      .Object(24, StreamText("/Subtype /Form /BBox [0 0 1 1] /OC 11 0 R", "/Shown Do"))
      .Object(25, StreamText("/Subtype /Form /BBox [0 0 1 1]", "/Span << /ActualText (x) >> BDC"))
      .Resources(
          "<< /Properties << /On 10 0 R /Off 11 0 R /Any 12 0 R /All 13 0 R >>"
          " /XObject << /Hidden 20 0 R /Shown 21 0 R /Opens 22 0 R /Closes 23 0 R"
          " /HiddenOuter 24 0 R /OpensSpan 25 0 R >> >>")
      .OptionalContent("<< /OCGs [10 0 R 11 0 R] /D << /OFF [11 0 R] >> >>");
}

const std::string kDraw = "0 0 m 1 1 l S";
const char* kStroke = "Stroke M 0 0 L 1 1";

TEST(OptionalContent, HiddenSequencesDrawNothingButStillRun) {
  ContentRunner runner;
  DefineOptionalContent(runner);
  struct Case {
    std::string content;
    Lines lines;
    Messages messages;
  };
  const std::vector<Case> cases = {
      {"/OC /On BDC " + kDraw + " EMC", {kStroke}, {}},
      // The state changes of hidden content happen and are told.
      {"/OC /Off BDC 5 w " + kDraw + " EMC " + kDraw, {"UpdateLineWidth 5", kStroke}, {}},
      {"/OC /Any BDC " + kDraw + " EMC", {kStroke}, {}},
      {"/OC /All BDC " + kDraw + " EMC", {}, {}},
      // A visible group inside a hidden one stays hidden, also through a
      // plain sequence between them; each EMC brings back its start.
      {"/OC /Off BDC /X BMC /OC /On BDC " + kDraw + " EMC " + kDraw + " EMC " + kDraw + " EMC " +
           kDraw,
       {kStroke},
       {}},
      // An unknown property list is an ordinary sequence.
      {"/OC /Nowhere BDC " + kDraw + " EMC", {kStroke}, {"Properties '{0:s}' is unknown"}},
      // Only a name names a property list.
      {"/OC << /Type /OCMD /OCGs [11 0 R] >> BDC " + kDraw + " EMC", {kStroke}, {}},
      {"EMC " + kDraw, {kStroke}, {"Mismatched EMC operator"}},
      {"/X /Y DP /X MP " + kDraw, {kStroke}, {}},
      // A sequence left open hides to the end of the page only.
      {"/OC /Off BDC", {}, {}},
  };
  for (const Case& c : cases) {
    runner.Run(c.content);
    EXPECT_EQ(WithoutFlush(runner.Lines()), c.lines) << c.content;
    EXPECT_EQ(runner.Messages(), c.messages) << c.content;
  }
  runner.Run("EMC");
  EXPECT_EQ(runner.CategoryOf("Mismatched EMC operator"), kErrSyntaxWarning);
  runner.Run("/OC /Off BDC");
  EXPECT_TRUE(runner.interpreter->ContentVisible());
}

TEST(OptionalContent, ActualTextSpansAreToldToTheTarget) {
  ContentRunner runner;
  DefineOptionalContent(runner);
  struct Case {
    const char* content;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"/Span << /ActualText <FEFF0041> >> BDC EMC", {"BeginActualText 65", "EndActualText"}},
      {"/Span << /ActualText <FEFF> >> BDC EMC", {"BeginActualText", "EndActualText"}},
      {"/Span << /ActualText <FEFF00410042FF> >> BDC EMC",
       {"BeginActualText 65 66", "EndActualText"}},
      // PDFDocEncoding: 0x93 is the fi ligature.
      {"/Span << /ActualText <9341> >> BDC EMC", {"BeginActualText 64257 65", "EndActualText"}},
      {"/Span << /ActualText /NotAString >> BDC EMC", {}},
      {"/Span /On BDC EMC", {}},
      {"/Span BMC EMC", {}},
      // Inside hidden content the span is still told, and its end keeps the
      // content hidden.
      {"/OC /Off BDC /Span << /ActualText (a) >> BDC EMC 0 0 m 1 1 l S EMC",
       {"BeginActualText 97", "EndActualText"}},
  };
  for (const Case& c : cases) {
    runner.Run(c.content);
    EXPECT_EQ(WithoutFlush(runner.Lines()), c.lines) << c.content;
    EXPECT_TRUE(runner.reports.empty()) << c.content;
  }
}

TEST(OptionalContent, NestedContentClosesItsOwnSequences) {
  ContentRunner runner;
  DefineOptionalContent(runner);
  // A form that leaves a hidden sequence open hides nothing after it.
  runner.Run("/Opens Do " + kDraw);
  EXPECT_EQ(runner.Lines().back(), "Flush");
  EXPECT_EQ(runner.Lines()[runner.Lines().size() - 2], kStroke);
  // A form cannot close the page's sequence.
  runner.target.processesHiddenContent = true;
  runner.Run("/OC /Off BDC /Closes Do " + kDraw + " EMC");
  EXPECT_EQ(runner.target.Count(kStroke), 0);
  EXPECT_EQ(runner.Messages(), Messages{"Mismatched EMC operator"});
  runner.target.processesHiddenContent = false;
  // A span left open in a form ends with the form.
  runner.Run("/OpensSpan Do");
  EXPECT_EQ(
      WithoutFlush(runner.Lines()),
      (Lines{"SaveState", "UpdateCtm 1 0 0 1 0 0", "Clip M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z | 0 0 1 1",
             "BeginActualText 120", "EndActualText", "RestoreState"}));
}

TEST(OptionalContent, HiddenFormsAreSkippedOrWalkedWithDrawingOff) {
  ContentRunner runner;
  DefineOptionalContent(runner);
  // Not even SaveState reaches a target that skips hidden content.
  runner.Run("/Hidden Do");
  EXPECT_EQ(WithoutFlush(runner.Lines()), Lines{});

  runner.target.processesHiddenContent = true;
  runner.Run("/Hidden Do " + kDraw);
  EXPECT_EQ(WithoutFlush(runner.Lines()), (Lines{"SaveState", "UpdateCtm 1 0 0 1 0 0",
                                                 "Clip M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z | 0 0 1 1",
                                                 "UpdateLineWidth 3", "RestoreState", kStroke}));
  EXPECT_TRUE(runner.interpreter->ContentVisible());

  // A visible sequence, and a visible form, inside a hidden form draw
  // nothing: a hidden form never turns drawing on.
  runner.Run("/HiddenOuter Do");
  EXPECT_EQ(runner.target.Count(kStroke), 0);
  EXPECT_EQ(runner.target.Count("SaveState"), 2);

  // Hidden by a sequence on the page: the form is walked or skipped alike.
  runner.Run("/OC /Off BDC /Shown Do EMC");
  EXPECT_EQ(runner.target.Count(kStroke), 0);
  EXPECT_EQ(runner.target.Count("SaveState"), 1);
  runner.target.processesHiddenContent = false;
  runner.Run("/OC /Off BDC /Shown Do /Missing Do EMC");
  EXPECT_EQ(WithoutFlush(runner.Lines()), Lines{});
  EXPECT_TRUE(runner.reports.empty());
}

}  // namespace
}  // namespace tv
