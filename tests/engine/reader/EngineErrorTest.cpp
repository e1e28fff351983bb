#include "engine/reader/EngineError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      EXPECT_EQ(record.category, kWriterErrArgument);
      EXPECT_EQ(record.position, -1);
    });
    ReportEngineError(kWriterErrArgument, -1, "Bad argument {0:d}", 7);
  }
  ReportEngineError(kErrIO, 0, "Could not open file");
  EXPECT_EQ(outer, (std::vector<std::string>{"Unexpected token {0:s}", "Could not open file"}));
  EXPECT_EQ(inner, std::vector<std::string>{"Bad argument {0:d}"});
}

TEST(EngineErrorTest, WithoutObserverReportsAreDiscarded) {
  ReportEngineError(kErrInternal, -1, "nothing listens");
  SUCCEED();
}

TEST(EngineErrorTest, AThrowingObserverDoesNotEscape) {
  ScopedEngineErrorObserver scope([](const EngineErrorRecord&) { throw 1; });
  ReportEngineError(kErrSyntaxWarning, 3, "ignored");
  SUCCEED();
}

}  // namespace
}  // namespace tv
