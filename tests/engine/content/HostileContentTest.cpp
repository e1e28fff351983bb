// Hostile content ends fast with a report: deep save levels and sequences,
// lone operators, nesting, binary data, forms and soft masks that draw
// themselves, and the limits that bound them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/engine/content/ContentTestSupport.h"

namespace tv {
namespace {

using test::ContentRunner;
using test::StreamText;
using test::WithoutFlush;
using Lines = std::vector<std::string>;

std::string Repeat(const std::string& text, int count) {
  std::string result;
  result.reserve(text.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

TEST(HostileContent, SaveLevelsBeyondTheLimitAreSkippedWithTheirRestores) {
  constexpr int kSaves = 100000;
  ContentRunner runner;
  runner.Run(Repeat("q ", kSaves) + "5 w " + Repeat("Q ", kSaves) + "0 0 m 1 1 l S");
  // The first state counts: 4095 saves are made, the rest refused.
  const int refused = kSaves - (ContentInterpreter::kMaxSaveDepth - 1);
  EXPECT_EQ(runner.ReportCount("Graphics states nested too deeply"), refused);
  EXPECT_EQ(runner.target.Count("SaveState"), ContentInterpreter::kMaxSaveDepth - 1);
  EXPECT_EQ(runner.target.Count("RestoreState"), ContentInterpreter::kMaxSaveDepth - 1);
  EXPECT_EQ(runner.State().Parent(), nullptr);
  EXPECT_EQ(runner.State().lineWidth, 1);
  EXPECT_EQ(runner.Lines()[runner.Lines().size() - 2], "Stroke M 0 0 L 1 1");

  // Exactly at the limit nothing is refused; the Q of a refused q does not
  // undo a level below it.
  runner.Run(Repeat("q ", ContentInterpreter::kMaxSaveDepth - 1) + "q 7 w Q 9 w");
  EXPECT_EQ(runner.ReportCount("Graphics states nested too deeply"), 1);
  EXPECT_EQ(runner.State().lineWidth, 9);
  EXPECT_NE(runner.State().Parent(), nullptr);
}

TEST(HostileContent, LoneOperatorsChangeNothing) {
  ContentRunner runner;
  runner.Run(Repeat("Q ", 1000) + Repeat("EMC ", 3) + Repeat("EX ", 3) + "BX BX BX nonsense");
  EXPECT_EQ(runner.target.Count("RestoreState"), 1000);
  EXPECT_EQ(runner.ReportCount("Mismatched EMC operator"), 3);
  EXPECT_EQ(runner.interpreter->CompatibilityDepth(), 3);
  EXPECT_EQ(runner.ReportCount("Unknown operator '{0:s}'"), 0);
}

TEST(HostileContent, SequencesBeyondTheLimitAreSkippedWithTheirEnds) {
  constexpr int kSequences = 5000;
  ContentRunner runner;
  runner.Run(Repeat("/X BMC ", kSequences) + Repeat("EMC ", kSequences) + "EMC");
  EXPECT_EQ(runner.ReportCount("Marked content nested too deeply"),
            kSequences - ContentInterpreter::kMaxMarkedContentDepth);
  EXPECT_EQ(runner.ReportCount("Mismatched EMC operator"), 1);
}

TEST(HostileContent, PathsStopGrowingAtTheirLimit) {
  // Each rectangle takes five points.
  const int rectangles = static_cast<int>(ContentInterpreter::kMaxPathPoints / 5) + 10;
  ContentRunner runner;
  runner.Run(Repeat("0 0 1 1 re\n", rectangles) + "1 1 l");
  EXPECT_GE(runner.ReportCount("Path has too many points"), 10);
  EXPECT_LE(runner.State().CurrentPath().PointCount(), ContentInterpreter::kMaxPathPoints);
}

TEST(HostileContent, DeepArraysAndBinaryDataEndWithReports) {
  ContentRunner runner;
  runner.Run(Repeat("[", 100000) + Repeat("]", 100000) + " d");
  EXPECT_FALSE(runner.reports.empty());

  std::mt19937 random(1234);
  std::string bytes(1 << 16, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  runner.Run(bytes);
  EXPECT_FALSE(runner.reports.empty());
}

// Counts saves, restores and strokes without writing lines.
class CountingTarget : public DrawingTarget {
 public:
  void SaveState(const GraphicsState&) override { ++saves; }
  void RestoreState(const GraphicsState&) override { ++restores; }
  void Stroke(const GraphicsState&) override { ++strokes; }
  long long saves = 0;
  long long restores = 0;
  long long strokes = 0;
};

TEST(HostileContent, FormsDrawingEachOtherEndAtTheWorkLimit) {
  CountingTarget counter;
  ContentRunner runner;
  runner.Target(&counter);
  runner.Object(1, StreamText("/Subtype /Form /BBox [0 0 1 1]", "/B Do /B Do"))
      .Object(2, StreamText("/Subtype /Form /BBox [0 0 1 1]", "/A Do /A Do"))
      .Resources("<< /XObject << /A 1 0 R /B 2 0 R >> >>");
  runner.Run("/A Do 0 0 m 1 1 l S");
  EXPECT_EQ(runner.ReportCount("Too much work in content stream"), 1);
  // The whole page ends: nothing after the Do runs.
  EXPECT_EQ(counter.strokes, 0);
  EXPECT_EQ(counter.saves, counter.restores);
  // Each run of a form costs its operators and the nested run's own charge.
  EXPECT_LE(counter.saves, ContentInterpreter::kMaxRunWork / ContentInterpreter::kNestedRunWork);
  EXPECT_EQ(runner.interpreter->FormDepth(), 0);
  // The next page starts with a fresh budget.
  runner.Target(nullptr);
  runner.Run("0 0 m 1 1 l S");
  EXPECT_EQ(WithoutFlush(runner.Lines()), Lines{"Stroke M 0 0 L 1 1"});
}

TEST(HostileContent, SoftMaskGroupsUsingThemselvesStopAtTheirDepth) {
  ContentRunner runner;
  runner
      .Object(1,
              StreamText("/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>", "/M gs"))
      .Object(2, "<< /SMask << /G 1 0 R >> >>")
      .Resources("<< /ExtGState << /M 2 0 R >> >>");
  runner.Run("/M gs");
  // Soft-mask groups nest while fewer than 21 forms run.
  EXPECT_EQ(runner.target.Count("EndTransparencyGroup"), ContentInterpreter::kMaxSoftMaskDepth + 1);
  EXPECT_TRUE(runner.reports.empty());
}

}  // namespace
}  // namespace tv
