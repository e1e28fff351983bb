// Resource lookups through nested scopes: the innermost scope first, a null
// value counting as absent, references kept where the lookup is raw, fonts
// built from the Font dictionary, and the report of each kind's miss.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/FillPattern.h"
#include "engine/content/ResourceScope.h"
#include "engine/content/ShadingDef.h"
#include "engine/fonts/PdfFont.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "tests/engine/content/PdfObjects.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

class ResourceScopeTest : public testing::Test {
 protected:
  void SetUp() override {
    file_.Define(1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    file_.Define(2, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    file_.Define(3, "<< /Type /OCG /Name (Layer) >>");
    file_.Define(4, "<< /LW 4 >>");
    file_.Define(5, "<< /F1 1 0 R >>");
    // [page resources, form resources]
    objects_ = file_.Read(
        "[<< /Font 5 0 R /ExtGState << /Page 4 0 R /Both << /LW 1 >> /Hole << /LW 2 >> >>"
        " /ColorSpace << /CS [/ICCBased 9 0 R] >> /Properties << /MC 3 0 R >>"
        " /XObject << /X 7 >> /Shading << /Sh << >> >> /Pattern << /P << >> >> >>"
        " << /Font << /F2 2 0 R >> /ExtGState << /Both << /LW 3 >> /Hole null >>"
        " /XObject 42 >>]");
    page_ = objects_.GetArray()->Get(0);
    form_ = objects_.GetArray()->Get(1);
    const CrossRefTable* table = objects_.GetArray()->Table();
    scope_ = std::make_unique<ResourceScope>(
        table, form_.GetDict(), std::make_unique<ResourceScope>(table, page_.GetDict(), nullptr));
  }

  test::ObjectFile file_;
  PdfObject objects_;
  PdfObject page_;
  PdfObject form_;
  std::unique_ptr<ResourceScope> scope_;
};

TEST_F(ResourceScopeTest, InnerScopesComeFirstAndNullsFallThrough) {
  const ReportLog log;
  PdfObject out;
  ASSERT_TRUE(scope_->LookupExtGState("Both", out));
  EXPECT_EQ(out.GetDict()->Lookup("LW").GetInt(), 3);
  // A key whose value is null in the inner scope is looked up outside.
  ASSERT_TRUE(scope_->LookupExtGState("Hole", out));
  EXPECT_EQ(out.GetDict()->Lookup("LW").GetInt(), 2);
  // Resolved through its reference.
  ASSERT_TRUE(scope_->LookupExtGState("Page", out));
  EXPECT_EQ(out.GetDict()->Lookup("LW").GetInt(), 4);
  // Properties stay references; XObjects resolve or not as asked (the
  // form's XObject entry is no dictionary and counts as absent).
  ASSERT_TRUE(scope_->LookupProperties("MC", out));
  EXPECT_TRUE(out.IsRef());
  ASSERT_TRUE(scope_->LookupXObject("X", out));
  EXPECT_EQ(out.GetInt(), 7);
  scope_->LookupColourSpace("CS", out);
  EXPECT_TRUE(out.IsArray());
  EXPECT_TRUE(log.Messages().empty());
}

TEST_F(ResourceScopeTest, FontsComeFromTheirOwnScopeFirst) {
  const ReportLog log;
  const PdfFont* outer = scope_->LookupFont("F1");
  const PdfFont* inner = scope_->LookupFont("F2");
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(outer->Tag().View(), "F1");
  EXPECT_EQ(inner->Tag().View(), "F2");
  // The set is built once and lends the same font again.
  EXPECT_EQ(scope_->LookupFont("F1"), outer);
  EXPECT_TRUE(log.Messages().empty());
}

TEST_F(ResourceScopeTest, MissesReportByKindButColourSpacesStaySilent) {
  const ReportLog log;
  PdfObject out;
  EXPECT_EQ(scope_->LookupFont("F9"), nullptr);
  EXPECT_FALSE(scope_->LookupXObject("Nope", out));
  EXPECT_FALSE(scope_->LookupXObjectRaw("Nope", out));
  EXPECT_FALSE(scope_->LookupExtGState("Nope", out));
  EXPECT_FALSE(scope_->LookupProperties("Nope", out));
  EXPECT_EQ(scope_->LookupPattern("Nope"), nullptr);
  EXPECT_EQ(scope_->LookupShading("Nope"), nullptr);
  scope_->LookupColourSpace("DeviceRGB", out);
  EXPECT_TRUE(out.IsNull());
  EXPECT_EQ(log.Messages(),
            (std::vector<std::string>{"Unknown font tag '{0:s}'", "XObject '{0:s}' is unknown",
                                      "XObject '{0:s}' is unknown", "ExtGState '{0:s}' is unknown",
                                      "Properties '{0:s}' is unknown", "Unknown pattern '{0:s}'",
                                      "Unknown shading '{0:s}'"}));
  // A scope without resources finds nothing.
  const ResourceScope empty(nullptr, nullptr, nullptr);
  EXPECT_FALSE(empty.LookupExtGState("Page", out));
  EXPECT_EQ(empty.LookupFont("F1"), nullptr);
}

TEST_F(ResourceScopeTest, PatternsAndShadingsAreParsedWhereFound) {
  const ReportLog log;
  // Found in the page's scope, they are parsed: an empty pattern has no
  // PatternType (null without a report), an empty shading no ShadingType.
  EXPECT_EQ(scope_->LookupPattern("P"), nullptr);
  EXPECT_EQ(scope_->LookupShading("Sh"), nullptr);
  EXPECT_EQ(log.Messages(),
            (std::vector<std::string>{"Invalid ShadingType in shading dictionary"}));
}

}  // namespace
}  // namespace tv
