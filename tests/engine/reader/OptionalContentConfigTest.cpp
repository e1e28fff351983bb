#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reader/EngineError.h"
#include "engine/reader/OptionalContentConfig.h"
#include "engine/reader/PdfDocument.h"
#include "tests/engine/reader/DocumentTestFiles.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

std::vector<std::uint32_t> Values(std::string_view text) { return {text.begin(), text.end()}; }

// Groups 3 "A" and 4 "B"; the catalog's OCProperties is the text given
// (objects 5, 6, ... are the further bodies).
std::unique_ptr<PdfDocument> WithProperties(const std::string& properties,
                                            const std::vector<std::string>& bodies = {}) {
  std::vector<std::string> all = {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties " + properties + " >>",
      "<< /Type /Pages /Kids [] >>", "<< /Type /OCG /Name (A) >>", "<< /Type /OCG /Name (B) >>"};
  all.insert(all.end(), bodies.begin(), bodies.end());
  auto doc = test::OpenBytes(test::BuildPdf(all));
  EXPECT_TRUE(doc->Ok());
  return doc;
}

TEST(OptionalContentConfigTest, GroupsStatesAndDisplayOrderOfAFile) {
  const auto doc = test::OpenFixture("pdf/page-tree-levels.pdf");
  ASSERT_TRUE(doc->Ok());
  const OptionalContentConfig& oc = *doc->OptionalContent();
  ASSERT_EQ(oc.GroupCount(), 2);
  EXPECT_EQ(*oc.GroupAt(0).name, Values("Layer on"));
  EXPECT_TRUE(oc.GroupAt(0).on);
  EXPECT_EQ(oc.GroupAt(0).view_state, kOcUsageUnset);
  EXPECT_FALSE(oc.GroupAt(1).on);
  EXPECT_EQ(oc.GroupAt(1).view_state, kOcUsageOff);
  EXPECT_EQ(oc.FindGroup(31, 0), &oc.GroupAt(1));
  EXPECT_EQ(oc.FindGroup(31, 1), nullptr);
  // Order [30 [31]]: group 30 with group 31 below it.
  const OcDisplayNode& root = oc.DisplayRoot();
  ASSERT_EQ(root.ChildCount(), 1);
  EXPECT_EQ(root.ChildAt(0)->Group(), &oc.GroupAt(0));
  ASSERT_EQ(root.ChildAt(0)->ChildCount(), 1);
  EXPECT_EQ(root.ChildAt(0)->ChildAt(0)->Name(), Values("Layer off"));
}

TEST(OptionalContentConfigTest, MissingAndMalformedConfigurations) {
  ReportLog log;
  const auto none = test::OpenFixture("pdf/minimal.pdf");
  EXPECT_EQ(none->OptionalContent()->GroupCount(), 0);
  EXPECT_EQ(none->OptionalContent()->DisplayRoot().ChildCount(), 0);

  const auto no_default = WithProperties("<< /OCGs [3 0 R 4 0 R] >>");
  EXPECT_EQ(no_default->OptionalContent()->GroupCount(), 2);
  EXPECT_EQ(log.Count("Missing or invalid default viewing OCCD"), 1);

  const auto bad_off = WithProperties("<< /OCGs [3 0 R 4 0 R] /D << /OFF [9 0 R 4 0 R] >> >>");
  EXPECT_EQ(log.Count("Invalid OCG reference in OFF array in default viewing OCCD"), 1);
  EXPECT_FALSE(bad_off->OptionalContent()->FindGroup(4, 0)->on);
  EXPECT_TRUE(bad_off->OptionalContent()->FindGroup(3, 0)->on);

  const auto label =
      WithProperties("<< /OCGs [3 0 R 4 0 R] /D << /Order [[(Label) 3 0 R [4 0 R]]] >> >>");
  const OcDisplayNode& root = label->OptionalContent()->DisplayRoot();
  EXPECT_TRUE(root.Name().empty());
  ASSERT_EQ(root.ChildCount(), 1);  // the label node
  const OcDisplayNode& labelled = *root.ChildAt(0);
  EXPECT_EQ(labelled.Name(), Values("Label"));
  EXPECT_EQ(labelled.Group(), nullptr);
  // The unlabelled array lists the children of the group before it.
  ASSERT_EQ(labelled.ChildCount(), 1);
  EXPECT_EQ(labelled.ChildAt(0)->Group(), label->OptionalContent()->FindGroup(3, 0));
  ASSERT_EQ(labelled.ChildAt(0)->ChildCount(), 1);
  EXPECT_EQ(labelled.ChildAt(0)->ChildAt(0)->Group(), label->OptionalContent()->FindGroup(4, 0));
}

TEST(OptionalContentConfigTest, AGroupListedManyTimesIsReadOnce) {
  // Each listing of group 3 (or of object 5, no group) would fetch it again
  // and copy its name: a small OCGs array of repeats would cost the square
  // of the file's size.
  const int repeats = 2000;
  std::string ocgs = "[";
  for (int i = 0; i < repeats; ++i) ocgs += "3 0 R 5 0 R ";
  ReportLog log;
  const auto doc = WithProperties("<< /OCGs " + ocgs + "4 0 R 3 0 R] /D << /OFF [3 0 R] >> >>",
                                  {"<< /Type /OCG /Name 12 >>"});
  EXPECT_EQ(log.Count("Missing or invalid Name in OCG"), 1);
  const OptionalContentConfig& oc = *doc->OptionalContent();
  ASSERT_EQ(oc.GroupCount(), 2);
  EXPECT_EQ(*oc.GroupAt(0).name, Values("A"));
  EXPECT_FALSE(oc.GroupAt(0).on);
  EXPECT_EQ(*oc.GroupAt(1).name, Values("B"));
  EXPECT_EQ(oc.FindGroup(3, 0), &oc.GroupAt(0));
}

TEST(OptionalContentConfigTest, OrderNodesShareTheNamesTheyShow) {
  // An order listing one group, or one label object, thousands of times
  // would otherwise hold a copy of its name per listing.
  const std::string long_name(10000, 'n');
  std::string order = "[";
  for (int i = 0; i < 50; ++i) order += "5 0 R 6 0 R ";
  const auto doc = WithProperties(
      "<< /OCGs [5 0 R] /D << /Order " + order + "] >> >>",
      {"<< /Type /OCG /Name (" + long_name + ") >>", "[7 0 R 3 0 R]", "(" + long_name + ")"});
  const OptionalContentConfig& oc = *doc->OptionalContent();
  const OcDisplayNode& root = oc.DisplayRoot();
  ASSERT_EQ(root.ChildCount(), 100);
  const OcDisplayNode& group = *root.ChildAt(0);
  const OcDisplayNode& label = *root.ChildAt(1);
  EXPECT_EQ(group.Name(), Values(long_name));
  EXPECT_EQ(group.Group(), oc.FindGroup(5, 0));
  EXPECT_EQ(label.Name(), Values(long_name));
  EXPECT_EQ(label.Group(), nullptr);
  for (int i = 2; i < 100; i += 2) {
    EXPECT_EQ(root.ChildAt(i)->Name().data(), group.Name().data());
    EXPECT_EQ(root.ChildAt(i + 1)->Name().data(), label.Name().data());
  }

  // Groups naming one name object share it too.
  std::vector<std::string> groups;
  std::string ocgs = "[";
  for (int i = 0; i < 50; ++i) {
    groups.push_back("<< /Type /OCG /Name 5 0 R >>");
    ocgs += std::to_string(i + 6) + " 0 R ";
  }
  groups.insert(groups.begin(), "(" + long_name + ")");
  const auto named = WithProperties("<< /OCGs " + ocgs + "] /D << >> >>", groups);
  const OptionalContentConfig& shared = *named->OptionalContent();
  ASSERT_EQ(shared.GroupCount(), 50);
  EXPECT_EQ(*shared.GroupAt(0).name, Values(long_name));
  for (int i = 1; i < 50; ++i) EXPECT_EQ(shared.GroupAt(i).name, shared.GroupAt(0).name);
}

TEST(OptionalContentConfigTest, MembershipPoliciesDecideVisibility) {
  struct Case {
    const char* membership;
    bool visible;
  };
  // Group 3 is OFF, group 4 on.
  const Case cases[] = {
      {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AnyOn >>", true},
      {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] >>", true},
      {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AllOn >>", false},
      {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AnyOff >>", true},
      {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AllOff >>", false},
      {"<< /Type /OCMD /OCGs [3 0 R] /P /AnyOn >>", false},
      {"<< /Type /OCMD /OCGs [3 0 R] /P /AllOff >>", true},
      {"<< /Type /OCMD /OCGs 3 0 R /P /AllOn >>", false},
      {"<< /Type /OCMD /OCGs 3 0 R /P /AnyOff >>", true},
      {"<< /Type /OCMD /OCGs [] /P /AllOn >>", true},
      {"<< /Type /OCMD /OCGs [9 0 R] /P /AllOn >>", true},
      {"<< /Type /OCMD /VE [/Not 3 0 R] >>", true},
      {"<< /Type /OCMD /VE [/And 4 0 R 3 0 R] >>", false},
      {"<< /Type /OCMD /VE [/Or 3 0 R [/Not 3 0 R]] >>", true},
      {"<< /Type /OCMD /VE [/Or] >>", false},
      {"<< /Type /OCMD /VE [/And] >>", true},
      {"<< /Type /OCMD /VE [/Not 3 0 R 4 0 R] >>", true},  // reported, visible
      {"<< /Type /OCMD /VE [/Xor 3 0 R] >>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.membership);
    const auto doc =
        WithProperties("<< /OCGs [3 0 R 4 0 R] /D << /OFF [3 0 R] >> >>", {c.membership});
    bool visible = !c.visible;
    EXPECT_TRUE(doc->OptionalContent()->IsVisible(PdfObject::MakeRef(5, 0), visible));
    EXPECT_EQ(visible, c.visible);
  }
  const auto doc =
      WithProperties("<< /OCGs [3 0 R 4 0 R] /D << /OFF [3 0 R] >> >>", {"<< /Type /Other >>"});
  const OptionalContentConfig& oc = *doc->OptionalContent();
  bool visible = true;
  EXPECT_TRUE(oc.IsVisible(PdfObject::MakeRef(3, 0), visible));
  EXPECT_FALSE(visible);
  // Null, or not a group nor a membership dictionary: undecided, flag kept.
  visible = true;
  EXPECT_FALSE(oc.IsVisible(PdfObject::MakeNull(), visible));
  EXPECT_FALSE(oc.IsVisible(PdfObject::MakeRef(5, 0), visible));
  EXPECT_FALSE(oc.IsVisible(PdfObject::MakeInt(3), visible));
  EXPECT_TRUE(visible);
}

TEST(OptionalContentConfigTest, NestingAndSizeOfExpressionsAndOrderAreBounded) {
  // A visibility expression nested 52 levels: one report, visible.
  std::string nested = "3 0 R";
  for (int i = 0; i < 52; ++i) nested = "[/And " + nested + "]";
  ReportLog log;
  const auto deep =
      WithProperties("<< /OCGs [3 0 R] /D << >> >>", {"<< /Type /OCMD /VE " + nested + " >>"});
  bool visible = false;
  EXPECT_TRUE(deep->OptionalContent()->IsVisible(PdfObject::MakeRef(5, 0), visible));
  EXPECT_TRUE(visible);
  EXPECT_EQ(log.Count("Loop detected in optional content visibility expression"), 1);

  // Expressions and orders that name the same array many times at every
  // level: 2^50 paths. The work stops at the size bound, reported once.
  std::vector<std::string> bodies;
  for (int i = 0; i < 50; ++i) {
    const std::string next = std::to_string(i + 7) + " 0 R";  // level i is object i + 6
    bodies.push_back("[/And " + next + " " + next + "]");
  }
  bodies.back() = "[/And 4 0 R]";
  std::vector<std::string> order_bodies;
  for (int i = 0; i < 50; ++i) {
    const std::string next = std::to_string(i + 7) + " 0 R";
    order_bodies.push_back("[4 0 R " + next + " " + next + "]");
  }
  order_bodies.back() = "[4 0 R]";
  bodies.insert(bodies.begin(), "<< /Type /OCMD /VE 6 0 R >>");
  ReportLog size_log;
  const auto wide = WithProperties("<< /OCGs [3 0 R 4 0 R] /D << >> >>", bodies);
  visible = false;
  EXPECT_TRUE(wide->OptionalContent()->IsVisible(PdfObject::MakeRef(5, 0), visible));
  EXPECT_TRUE(visible);
  EXPECT_EQ(size_log.Count("Optional content visibility expression is too large"), 1);

  order_bodies.insert(order_bodies.begin(), "null");
  const auto order =
      WithProperties("<< /OCGs [3 0 R 4 0 R] /D << /Order 6 0 R >> >>", order_bodies);
  EXPECT_EQ(size_log.Count("Optional content order is too large"), 1);
  EXPECT_GT(order->OptionalContent()->DisplayRoot().ChildCount(), 0);

  // The hostile fixture: a group listed twice, one without a name, an
  // unknown OFF entry, an order naming itself, an expression naming itself.
  ReportLog fixture_log;
  const auto hostile = test::OpenFixture("pdf/hostile-outline.pdf");
  ASSERT_TRUE(hostile->Ok());
  const OptionalContentConfig& oc = *hostile->OptionalContent();
  EXPECT_EQ(oc.GroupCount(), 1);  // group 20, kept once
  EXPECT_EQ(oc.FindGroup(20, 0), &oc.GroupAt(0));
  EXPECT_EQ(fixture_log.Count("Missing or invalid Name in OCG"), 1);
  EXPECT_EQ(fixture_log.Count("Invalid OCG reference in OFF array in default viewing OCCD"), 1);
  // Order 21 names itself twice: the Order value as read holds 21 twice,
  // and each finds itself twice: four loops, each caught where it closes.
  EXPECT_EQ(fixture_log.Count("Loop detected in optional content order"), 4);
  EXPECT_EQ(fixture_log.Count("Optional content order is too large"), 0);
  EXPECT_EQ(oc.DisplayRoot().ChildCount(), 1);
  visible = false;
  EXPECT_TRUE(oc.IsVisible(PdfObject::MakeRef(22, 0), visible));
  EXPECT_TRUE(visible);
  // VE 23 is [/Or 23 0 R 23 0 R 20 0 R]: the first self-reference is a
  // loop, counted visible, which ends the Or.
  EXPECT_EQ(fixture_log.Count("Loop detected in optional content visibility expression"), 1);
}

}  // namespace
}  // namespace tv
