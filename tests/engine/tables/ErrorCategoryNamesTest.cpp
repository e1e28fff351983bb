#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "engine/reader/EngineError.h"
#include "engine/tables/ErrorCategoryNames.h"

namespace tv {
namespace {

// Prints one report in a shape, as a report printer would.
template <typename... Args>
std::string PrintReport(const char* shape, Args... args) {
  char line[256];
  std::snprintf(line, sizeof line, shape, args...);
  return line;
}

// Every category the reader reports has a name of its own, and a report
// printed in either shape is one line that names its category.
TEST(ErrorCategoryNamesTest, EveryCategoryHasItsOwnNameForAPrintedReport) {
  static_assert(kErrorCategoryCount == kErrInternal + 1);
  std::set<std::string_view> names;
  for (int category = kErrSyntaxWarning; category <= kErrInternal; ++category) {
    ASSERT_NE(ErrorCategoryNames[category], nullptr) << category;
    EXPECT_FALSE(std::string_view(ErrorCategoryNames[category]).empty()) << category;
    names.insert(ErrorCategoryNames[category]);
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kErrorCategoryCount));
  EXPECT_EQ(PrintReport(kReportShapeWithPosition, ErrorCategoryNames[kErrSyntaxError], 42,
                        "Unexpected token"),
            "Syntax Error (42): Unexpected token\n");
  EXPECT_EQ(
      PrintReport(kReportShapeWithoutPosition, ErrorCategoryNames[kErrIO], "Could not open file"),
      "I/O Error: Could not open file\n");
}

// The trace prints whole lines: a text either ends its line, or opens a
// quoted word that the next text closes; the table ends with the file modes
// and the separator the trace's output is opened with.
TEST(ErrorCategoryNamesTest, TraceTextsPrintWholeLines) {
  int quoted = 0;
  for (int i = 0; i < kTextLayoutTraceTextCount - 3; ++i) {
    const std::string_view text = TextLayoutTraceTexts[i];
    ASSERT_FALSE(text.empty()) << i;
    if (text.back() == '\'' && text != "'\n") {
      ++quoted;
      EXPECT_STREQ(TextLayoutTraceTexts[i + 1], "'\n") << i;
    } else {
      EXPECT_EQ(text.back(), '\n') << i << ": " << text;
    }
  }
  EXPECT_EQ(quoted, 6);
  EXPECT_STREQ(TextLayoutTraceTexts[kTextLayoutTraceTextCount - 2], "ab");
  EXPECT_STREQ(TextLayoutTraceTexts[kTextLayoutTraceTextCount - 1], "wb");
}

}  // namespace
}  // namespace tv
