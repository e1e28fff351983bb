/*
 * Tests reading of the document outline's top level, from fixtures and from documents built by
 * WithOutline, where object 3 is the outline root. The checks cover titles decoded to code-point
 * vectors, open flags taken from /Count, the choice between /Dest and /A, sharing of one decoded
 * title, and how broken or looping /Next chains end. For looping chains, a single loop report and
 * a bounded number of object fetches are also checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/DocumentOutline.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfDocument.h"
#include "tests/engine/reader/DocumentTestFiles.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

// Widens each char to one code point, for expectations written in ASCII.
std::vector<std::uint32_t> Values(std::string_view text) { return {text.begin(), text.end()}; }

// A document whose catalog has /Outlines 3 0 R; objects 3, 4, ... are the
// bodies.
std::unique_ptr<PdfDocument> WithOutline(const std::vector<std::string>& bodies) {
  // The catalog points /Outlines at object 3, so the first body is always the outline root.
  std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>",
                                  "<< /Type /Pages /Kids [] >>"};
  all.insert(all.end(), bodies.begin(), bodies.end());
  auto doc = test::OpenBytes(test::BuildPdf(all));
  EXPECT_TRUE(doc->Ok());
  return doc;
}

std::size_t ItemCount(const PdfDocument& doc) {
  const OutlineItemList* items = doc.Outline()->Items();
  // Items may be null when there is no outline; that counts as zero items.
  return items != nullptr ? items->size() : 0;
}

TEST(DocumentOutlineTest, ReadsTitlesActionsAndOpenFlagsOfTheTopLevel) {
  const auto doc = test::OpenFixture("pdf/page-tree-levels.pdf");
  ASSERT_TRUE(doc->Ok());
  const OutlineItemList* items = doc->Outline()->Items();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->size(), 3u);
  const OutlineItem& first = *(*items)[0];
  EXPECT_EQ(first.Title(), Values("Second page"));
  ASSERT_NE(first.Action(), nullptr);
  EXPECT_EQ(first.Action()->GetKind(), kActionGoTo);
  EXPECT_FALSE(first.StartsOpen());
  const OutlineItem& second = *(*items)[1];
  EXPECT_EQ(second.Title(), Values("Web site"));  // UTF-16 with its BOM
  ASSERT_NE(second.Action(), nullptr);
  EXPECT_EQ(static_cast<const UriAction*>(second.Action())->Uri()->View(),
            "http://www.example.com");
  EXPECT_TRUE(second.StartsOpen());
  const OutlineItem& third = *(*items)[2];
  // A non-ASCII character in the title comes back as its single code point.
  EXPECT_EQ(third.Title(), (std::vector<std::uint32_t>{'T', 'h', 'i', 'r', 'd', ' ', 0x2022, ' ',
                                                       'p', 'a', 'g', 'e'}));
  EXPECT_EQ(static_cast<const GoToAction*>(third.Action())->Destination()->PageNumber(), 3);
  EXPECT_TRUE(third.Kids().empty());
}

TEST(DocumentOutlineTest, MissingOrMalformedOutlinesGiveNoItems) {
  struct Case {
    std::vector<std::string> bodies;
    std::size_t items;
    const char* why;
  };
  // A direct First gives nothing, because First must be a reference. When First equals Last,
  // reading stops after one item despite its Next. A chain that never reaches Last ends at the
  // item without Next. A Next that is not a dictionary ends the chain before it.
  const Case cases[] = {
      {{"null"}, 0, "no outline"},
      {{"<< /First << /Title (x) >> /Last 4 0 R >>", "<< /Title (x) >>"}, 0, "direct First"},
      {{"<< /First 4 0 R /Last 4 0 R >>", "<< /Title (one) /Next 5 0 R >>", "<< >>"},
       1,
       "First and Last the same"},
      {{"<< /First 4 0 R /Last 9 0 R >>", "<< /Next 5 0 R >>", "<< /Next 6 0 R >>", "<< >>"},
       3,
       "never reaches Last, ends without Next"},
      {{"<< /First 4 0 R /Last 6 0 R >>", "<< /Next 5 0 R >>", "(not an item)", "<< >>"},
       1,
       "a Next that is no dictionary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ItemCount(*WithOutline(c.bodies)), c.items);
  }
}

TEST(DocumentOutlineTest, TitlesCountsAndTheDestinationFirst) {
  // The first title is UTF-16 with a BOM. A numeric title decodes as empty. A /Count of 0, a
  // negative count or a real 3.0 all leave an item closed, and only the integer 3 opens it.
  const auto doc = WithOutline({"<< /First 4 0 R /Last 7 0 R >>",
                                "<< /Title <FEFF0041004200> /Count 0 /Next 5 0 R >>",
                                "<< /Title 5 /Count -2 /Next 6 0 R >>",
                                "<< /Count 3.0 /Next 7 0 R /Dest [0 /Fit]"
                                " /A << /S /URI /URI (x:y) >> >>",
                                "<< /Count 3 /Dest [0 /Unknown] /A << /S /URI /URI (x:y) >> >>"});
  const OutlineItemList& items = *doc->Outline()->Items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]->Title(), Values("AB"));  // a trailing odd byte is dropped
  EXPECT_TRUE(items[1]->Title().empty());
  EXPECT_FALSE(items[0]->StartsOpen());
  EXPECT_FALSE(items[1]->StartsOpen());
  EXPECT_FALSE(items[2]->StartsOpen());
  EXPECT_TRUE(items[3]->StartsOpen());
  // The destination wins over A; a bad destination gives no action at all.
  EXPECT_EQ(items[2]->Action()->GetKind(), kActionGoTo);
  EXPECT_EQ(items[3]->Action(), nullptr);
}

TEST(DocumentOutlineTest, ItemsNamingOneTitleObjectShareItsText) {
  // Each of many items decoding its own copy of one long title object
  // would hold the title's size once per item.
  const std::string title(10000, 'x');
  const auto doc =
      WithOutline({"<< /First 4 0 R /Last 6 0 R >>", "<< /Title 7 0 R /Next 5 0 R >>",
                   "<< /Title 7 0 R /Next 6 0 R >>", "<< /Title (own) >>", "(" + title + ")"});
  const OutlineItemList& items = *doc->Outline()->Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->Title(), Values(title));
  // Equal data pointers show that the two items share one decoded buffer instead of each holding a
  // copy.
  EXPECT_EQ(items[1]->Title().data(), items[0]->Title().data());
  EXPECT_EQ(items[2]->Title(), Values("own"));
}

TEST(DocumentOutlineTest, HostileChainsEndAtTheFirstRepeat) {
  ReportLog log;
  const auto doc = test::OpenFixture("pdf/hostile-outline.pdf");
  ASSERT_TRUE(doc->Ok());
  const OutlineItemList* items = doc->Outline()->Items();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->size(), 3u);
  // The loop is reported once, not once per repeated visit.
  EXPECT_EQ(log.Count("Loop detected in outline item list"), 1);
  EXPECT_TRUE((*items)[1]->StartsOpen());
  EXPECT_EQ((*items)[1]->Action(), nullptr);
  EXPECT_EQ((*items)[2]->Action(), nullptr);

  // A chain of 20,000 items whose last leads back to its middle: read in
  // linear time, each item once.
  const int kItems = 20000;
  std::vector<std::string> bodies = {"<< /First 4 0 R /Last 3 0 R >>"};
  for (int i = 0; i < kItems; ++i) {
    // Item i is object i + 4. The last item, i = 19999, points to object 10004, which is item
    // 10000, closing a loop over the second half.
    const int next = i + 1 < kItems ? i + 5 : kItems / 2 + 4;
    bodies.push_back("<< /Title (t) /Next " + std::to_string(next) + " 0 R >>");
  }
  ReportLog long_log;
  const auto long_chain = WithOutline(bodies);
  // Every item appears exactly once, so reading stops at the first repeat.
  EXPECT_EQ(ItemCount(*long_chain), static_cast<std::size_t>(kItems));
  EXPECT_EQ(long_log.Count("Loop detected in outline item list"), 1);
  // Each item is read once (and the catalog, page tree and outline root).
  EXPECT_LE(long_chain->Table()->FetchCount(), kItems + 8);
}

}  // namespace
}  // namespace tv
