// The interpreter core: the operator table, operand checks and messages,
// the work counter with its flush and abort poll, compatibility sections,
// contents arrays and the debug trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/content/ContentTestSupport.h"

namespace tv {
namespace {

using test::ContentRunner;
using test::WithoutFlush;
using Lines = std::vector<std::string>;

TEST(OperatorTable, HasEverySeventyThreeRowsSortedAndFindsThem) {
  const auto table = ContentInterpreter::OperatorTable();
  ASSERT_EQ(table.size(), 73u);
  for (const ContentOperator& row : table) {
    EXPECT_EQ(ContentInterpreter::FindOperator(row.name), &row) << row.name;
  }
  for (const char* unknown : {"", "A", "BDCX", "Z", "zz", "\xff", "b**", "q "}) {
    EXPECT_EQ(ContentInterpreter::FindOperator(unknown), nullptr) << unknown;
  }
  // Rows that share a handler.
  const auto handler = [](const char* name) {
    return ContentInterpreter::FindOperator(name)->handler;
  };
  EXPECT_TRUE(handler("F") == handler("f"));
  EXPECT_TRUE(handler("BMC") == handler("BDC"));
  EXPECT_TRUE(handler("MP") == handler("DP"));
}

TEST(OperatorTable, ArgKindsAcceptTheirObjectTypes) {
  const PdfObject objects[] = {
      PdfObject::MakeBool(true),     PdfObject::MakeInt(1),
      PdfObject::MakeReal(1.5),      PdfObject::MakeString(EngineString("s")),
      PdfObject::MakeName("n"),      PdfObject::MakeNull(),
      PdfObject::MakeArray(nullptr), PdfObject::MakeDict(nullptr)};
  // Rows: kind; columns: the objects above (bool int real string name null
  // array dict).
  const std::vector<std::pair<ArgKind, std::string>> rows = {
      {kArgBool, "10000000"},       {kArgInt, "01000000"},
      {kArgNum, "01100000"},        {kArgString, "00010000"},
      {kArgName, "00001000"},       {kArgArray, "00000010"},
      {kArgDictOrName, "00001001"}, {kArgNumOrName, "01101000"},
      {kArgNone, "00000000"},       {static_cast<ArgKind>(9), "00000000"}};
  for (const auto& [kind, accepted] : rows) {
    for (std::size_t i = 0; i < std::size(objects); ++i) {
      EXPECT_EQ(ContentInterpreter::CheckArgKind(objects[i], kind), accepted[i] == '1')
          << "kind " << int{kind} << ", object " << objects[i].TypeName();
    }
  }
}

struct DispatchCase {
  const char* content;
  Lines lines;
  std::vector<std::string> messages;
};

TEST(Dispatch, ChecksOperandsAndReportsAsTheTableSays) {
  const std::vector<DispatchCase> cases = {
      // Surplus operands of a fixed count are dropped from the front.
      {"1 2 3 g", {"UpdateFillColourSpace DeviceGray", "UpdateFillColour 196608"}, {}},
      {"5 w", {"UpdateLineWidth 5"}, {}},
      {"/Foo 1 w", {"UpdateLineWidth 1"}, {}},
      {"/Foo w", {}, {"Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})"}},
      {"1.5 J", {}, {"Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})"}},
      {"w", {}, {"Too few ({0:d}) args to '{1:s}' operator"}},
      // A variable count: at most four for sc, none accepted.
      {"1 2 3 4 5 sc", {}, {"Too many ({0:d}) args to '{1:s}' operator"}},
      {"sc", {}, {"Incorrect number of arguments in 'sc' command"}},
      {"0.5 sc", {"UpdateFillColour 32768"}, {}},
      {"1 2 foo", {}, {"Unknown operator '{0:s}'"}},
      {"BX 1 2 foo EX 3 w", {"UpdateLineWidth 3"}, {}},
      {"BX BX EX foo EX bar", {}, {"Unknown operator '{0:s}'"}},
      {"EX foo", {}, {"Unknown operator '{0:s}'"}},
      {"1 2", {}, {"Leftover args in content stream"}},
      {"ri /Perceptual ri", {}, {"Too few ({0:d}) args to '{1:s}' operator"}},
      // Errors of the lexer are operands like any other.
      {") w",
       {},
       {"Illegal character '{0:c}'", "Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})"}},
  };
  for (const DispatchCase& c : cases) {
    ContentRunner runner;
    runner.Run(c.content);
    EXPECT_EQ(WithoutFlush(runner.Lines()), c.lines) << c.content;
    EXPECT_EQ(runner.Messages(), c.messages) << c.content;
  }
}

TEST(Dispatch, ThirtyFourthOperandIsDroppedAndTheOperatorStillRuns) {
  std::string content;
  for (int i = 0; i < 34; ++i) content += "0 ";
  content += "0 0 m 1 0 l f";
  ContentRunner runner;
  runner.Run(content);
  // 34 numbers, then two more before "m": each beyond the 33rd is refused.
  EXPECT_EQ(runner.ReportCount("Too many args in content stream"), 3);
  EXPECT_EQ(WithoutFlush(runner.Lines()), (Lines{"Fill M 0 0 L 1 0"}));
}

TEST(Contents, ArraysRunAsOneStreamAndOtherValuesAreRefused) {
  ContentRunner runner;
  runner.Object(901, test::StreamText("", "0 0 m 5 5"))
      .Object(902, test::StreamText("", " l S"))
      .Object(903, "<< /Not /AStream >>");
  runner.RunObject("[901 0 R 902 0 R]");
  EXPECT_EQ(runner.Lines(), (Lines{"Stroke M 0 0 L 5 5", "Flush"}));

  // A dictionary in the array: nothing of the first stream runs.
  runner.RunObject("[901 0 R 903 0 R]");
  EXPECT_EQ(runner.Lines(), Lines{});
  EXPECT_EQ(runner.Messages(), std::vector<std::string>{"Weird page contents"});
  EXPECT_EQ(runner.reports[0].category, kErrSyntaxError);

  runner.RunObject("42");
  EXPECT_EQ(runner.Messages(), std::vector<std::string>{"Weird page contents"});

  // An empty array runs nothing, and a page run still flushes once.
  runner.RunObject("[]");
  EXPECT_EQ(runner.Lines(), Lines{"Flush"});
  EXPECT_TRUE(runner.reports.empty());
}

std::string Repeat(const std::string& text, int count) {
  std::string result;
  result.reserve(text.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

TEST(WorkCounter, FlushesAtTheNineteenThousandNineHundredNinetyNinthOperator) {
  // "n" on an empty path tells the target nothing.
  ContentRunner runner;
  runner.Run(Repeat("n\n", 19998));
  EXPECT_EQ(runner.Lines(), Lines{"Flush"});  // only the page's final flush
  EXPECT_EQ(runner.interpreter->OperatorCount(), 19999);

  runner.Run(Repeat("n\n", 19999));
  // The counter reaches 20000 and is set to 0: no second flush at the end.
  EXPECT_EQ(runner.Lines(), Lines{"Flush"});
  EXPECT_EQ(runner.interpreter->OperatorCount(), 0);

  runner.Run(Repeat("n\n", 20000) + "1 w");
  EXPECT_EQ(runner.Lines(), (Lines{"Flush", "UpdateLineWidth 1", "Flush"}));
}

TEST(WorkCounter, AbortIsPolledEveryElevenUnitsAlsoAfterAFlush) {
  std::vector<int> polls;
  int stopAt = -1;
  ContentRunner runner;
  const auto setup = [&](ContentInterpreter& interpreter) {
    interpreter.abortCheck = [&] {
      polls.push_back(runner.interpreter->OperatorCount());
      return static_cast<int>(polls.size()) == stopAt;
    };
  };
  // First poll after the 10th operator (counter 11), then every 11.
  stopAt = 1;
  runner.Run(Repeat("1 w\n", 30) + "1 2", setup);
  EXPECT_EQ(polls, std::vector<int>{11});
  EXPECT_EQ(runner.target.Count("UpdateLineWidth 1"), 10);
  // Ended by the callback: the trailing operands are never read.
  EXPECT_EQ(runner.ReportCount("Leftover args in content stream"), 0);

  // Across the flush the poll mark starts again with the counter.
  polls.clear();
  stopAt = -1;
  runner.Run(Repeat("n\n", 20030), setup);
  ASSERT_GE(polls.size(), 3u);
  EXPECT_EQ(polls[polls.size() - 3], 19998);
  EXPECT_EQ(polls[polls.size() - 2], 11);
  EXPECT_EQ(polls.back(), 22);
}

TEST(Trace, PrintsOperatorsOperandsAndDiscardedOperands) {
  ContentRunner runner;
  std::string content;
  for (int i = 0; i < 34; ++i) content += "1 ";
  testing::internal::CaptureStdout();
  runner.Run("/Name 2.5 (s) 3 w /X BMC\n" + content + "n 7 8",
             [](ContentInterpreter& interpreter) { interpreter.printCommands = true; });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "w /Name 2.5 (s) 3\n"
            "BMC /X\n"
            "  marked content: X \n"
            "throwing away arg: 1\n"
            "n " +
                Repeat("1 ", 32) +
                "1\n"
                "2 leftovers: 7 8\n");
}

}  // namespace
}  // namespace tv
