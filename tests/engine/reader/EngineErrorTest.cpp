#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/reader/EngineError.h"

namespace tv {
namespace {

TEST(EngineErrorTest, ReportsReachTheInnermostObserverOnly) {
  std::vector<std::string> outer, inner;
  ScopedEngineErrorObserver outer_scope(
      [&](const EngineErrorRecord& record) { outer.emplace_back(record.message); });
  ReportEngineError(kErrSyntaxError, 42, "Unexpected token {0:s}", "x");
  {
    ScopedEngineErrorObserver inner_scope([&](const EngineErrorRecord& record) {
      inner.emplace_back(record.message);
      EXPECT_EQ(record.category, kErrUnimplemented);
      EXPECT_EQ(record.position, -1);
    });
    ReportEngineError(kErrUnimplemented, -1, "Bad argument {0:d}", 7);
  }
  ReportEngineError(kErrIO, 0, "Could not open file");
  EXPECT_EQ(outer, (std::vector<std::string>{"Unexpected token {0:s}", "Could not open file"}));
  EXPECT_EQ(inner, std::vector<std::string>{"Bad argument {0:d}"});
}

// A report made while no observer lives reaches none: not one that has
// gone, nor one made later; an observer on another thread never sees this
// thread's reports.
TEST(EngineErrorTest, WithoutObserverReportsAreDiscarded) {
  int seen = 0;
  {
    ScopedEngineErrorObserver gone([&](const EngineErrorRecord&) { ++seen; });
  }
  ReportEngineError(kErrInternal, -1, "nothing listens");
  ScopedEngineErrorObserver later([&](const EngineErrorRecord&) { ++seen; });
  EXPECT_EQ(seen, 0);
  std::thread([] { ReportEngineError(kErrInternal, -1, "another thread"); }).join();
  EXPECT_EQ(seen, 0);
  ReportEngineError(kErrInternal, -1, "now one listens");
  EXPECT_EQ(seen, 1);
}

// An observer that throws changes nothing for the engine: the report
// returns, and the next report reaches the observer again.
TEST(EngineErrorTest, AThrowingObserverDoesNotEscape) {
  int calls = 0;
  ScopedEngineErrorObserver scope([&](const EngineErrorRecord&) {
    ++calls;
    throw 1;
  });
  EXPECT_NO_THROW(ReportEngineError(kErrSyntaxWarning, 3, "ignored"));
  EXPECT_NO_THROW(ReportEngineError(kErrSyntaxWarning, 4, "ignored again"));
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tv
