#include <gtest/gtest.h>

#include <string>

#include "engine/reader/EngineError.h"
#include "engine/tables/ErrorCategoryNames.h"

namespace tv {
namespace {

TEST(ErrorCategoryNamesTest, NamesFollowTheCategoryNumbers) {
  EXPECT_STREQ(ErrorCategoryNames[kErrSyntaxWarning], "Syntax Warning");
  EXPECT_STREQ(ErrorCategoryNames[kErrConfig], "Config Error");
  EXPECT_STREQ(ErrorCategoryNames[kErrCommandLine], "Command Line Error");
  EXPECT_STREQ(ErrorCategoryNames[kErrPermission], "Permission Error");
  EXPECT_STREQ(ErrorCategoryNames[kErrInternal], "Internal Error");
  EXPECT_STREQ(kReportShapeWithPosition, "%s (%d): %s\n");
  EXPECT_STREQ(kReportShapeWithoutPosition, "%s: %s\n");
}

TEST(ErrorCategoryNamesTest, TraceTextsEndWhereTheyShould) {
  EXPECT_STREQ(TextLayoutTraceTexts[0], "*** initial words ***\n");
  EXPECT_STREQ(TextLayoutTraceTexts[kTextLayoutTraceTextCount - 1], "wb");
  // A text that ends in an apostrophe is followed by the one that closes it.
  for (int i = 0; i + 1 < kTextLayoutTraceTextCount; ++i) {
    const std::string text = TextLayoutTraceTexts[i];
    if (!text.empty() && text.back() == '\'') {
      EXPECT_STREQ(TextLayoutTraceTexts[i + 1], "'\n");
    }
  }
}

}  // namespace
}  // namespace tv
