// Bookmarks of a new document: the outline root and items as written, their
// counts through open and closed items, and their titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/writer/Bookmarks.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "tests/engine/writer/ContextTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::FetchObject;
using testing::OpenWritten;
using testing::WriterFixture;

class BookmarksTest : public WriterFixture {
 protected:
  // An in-memory document with page 1 open: the page is object 1, its
  // stream 2 and the stream's length 3, so the outline root is object 4.
  void OpenPage() {
    ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
    pdfw_begin_page(ctx, 100, 100, 0);
  }
  std::string Close() {
    if (pdfw_scope(ctx) == kScopePage) pdfw_end_page(ctx);
    EXPECT_EQ(pdfw_close(ctx), 1);
    return Output();
  }
};

TEST_F(BookmarksTest, OneBookmarkAndItsRoot) {
  OpenPage();
  EXPECT_EQ(pdfw_add_bookmark(ctx, "Chapter 1", 0, 1), 1);
  EXPECT_EQ(pdfw_page_mode(ctx), 2);
  const std::string out = Close();
  EXPECT_NE(out.find("4 0 obj  <</Count 1 /First 5 0 R /Last 5 0 R >> endobj "), std::string::npos)
      << out;
  EXPECT_NE(out.find("5 0 obj  <</Parent 4 0 R  /Dest[1 0 R /XYZ null null 0] /Title(Chapter 1) "
                     ">> endobj "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("/PageMode /UseOutlines /Pages"), std::string::npos);
  EXPECT_NE(out.find("/Outlines 4 0 R >> endobj "), std::string::npos);
}

TEST_F(BookmarksTest, SiblingsAreLinkedAndTheRootCountsThem) {
  OpenPage();
  testing::UsePageMode(ctx, 4);  // a page mode set before stays
  pdfw_add_bookmark(ctx, "first", 0, 1);
  pdfw_add_bookmark(ctx, "second", 0, 1);
  pdfw_add_bookmark(ctx, "third", 0, 1);
  const std::string out = Close();
  EXPECT_NE(out.find("4 0 obj  <</Count 3 /First 5 0 R /Last 7 0 R >> endobj "), std::string::npos);
  EXPECT_NE(out.find("/Title(second) /Prev 5 0 R  /Next 7 0 R  >> endobj "), std::string::npos)
      << out;
  EXPECT_NE(out.find("/PageMode /FullScreen "), std::string::npos);
}

// The count of an item counts what was added beneath it through open items
// and stops at the first closed one; a closed item writes it negatively.
TEST_F(BookmarksTest, ClosedItemsStopTheCount) {
  OpenPage();
  const std::int32_t open = pdfw_add_bookmark(ctx, "open", 0, 1);
  const std::int32_t closed = pdfw_add_bookmark(ctx, "closed", open, 0);
  pdfw_add_bookmark(ctx, "inside", closed, 1);
  const std::vector<BookmarkEntry>& rows = pdfw_bookmarks(ctx);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].count, 1);
  EXPECT_EQ(rows[1].count, 1);
  EXPECT_EQ(rows[2].count, 1);
  const std::string out = Close();
  EXPECT_NE(out.find("/Title(closed) /First 7 0 R  /Last 7 0 R  /Count -1  >>"), std::string::npos)
      << out;
  EXPECT_NE(out.find("/Title(open) /First 6 0 R  /Last 6 0 R  /Count 1  >>"), std::string::npos);
}

TEST_F(BookmarksTest, MisuseIsReported) {
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  Reports reports;
  // No title: refused.
  EXPECT_EQ(pdfw_add_bookmark(ctx, nullptr, 0, 1), 0);
  EXPECT_TRUE(pdfw_bookmarks(ctx).empty());
  // No page open: added all the same, pointing at the last page begun.
  pdfw_begin_page(ctx, 100, 100, 0);
  pdfw_end_page(ctx);
  EXPECT_EQ(pdfw_add_bookmark(ctx, "after the page", 0, 1), 1);
  // A parent that does not exist: added under the root.
  pdfw_begin_page(ctx, 100, 100, 0);
  EXPECT_EQ(pdfw_add_bookmark(ctx, "orphan", 5, 1), 2);
  EXPECT_EQ(pdfw_bookmarks(ctx)[2].parent, 0);
  EXPECT_EQ(pdfw_bookmarks(ctx)[1].pagePosition, 1);
  EXPECT_EQ(reports.codes,
            (std::vector<int>{kWriterErrArgument, kWriterErrNesting, kWriterErrArgument}));
  const std::string out = Close();
  EXPECT_NE(out.find("/Dest[1 0 R /XYZ null null 0] /Title(after the page)"), std::string::npos)
      << out;
}

// Titles of an encrypted document: 8-bit and UTF-16 ones are encrypted
// whole, the zero bytes of UTF-16 included, and come back as they were.
TEST_F(BookmarksTest, EncryptedTitlesComeBackWhole) {
  const std::string utf16("\xFE\xFF\x01\x00\x00\x41\x30\x42", 8);  // "ĀAあ"
  for (const std::int32_t crypt : {kWriterCryptRc4, kWriterCryptAes128}) {
    SCOPED_TRACE(crypt);
    const TempFolder folder(TempFolder::Keep::kOnFailure);
    const std::string path = (folder / "titles.pdf").string();
    ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
    pdfw_set_encryption(ctx, crypt, 0, 16, "owner", "user");
    pdfw_begin_page(ctx, 100, 100, 0);
    pdfw_add_bookmark(ctx, (utf16 + std::string(2, '\0')).c_str(), 0, 1);
    pdfw_add_bookmark(ctx, "plain (8-bit)", 0, 1);
    pdfw_end_page(ctx);
    ASSERT_EQ(pdfw_close(ctx), 1);
    ASSERT_TRUE(CheckWrittenPdf(path, {.password = "user", .pages = 1}));
    const auto document = OpenWritten(path, "user");
    const PdfObject catalog = FetchObject(*document, document->Table()->RootNumber());
    const PdfObject first = catalog.GetDict()->Lookup("Outlines").GetDict()->Lookup("First");
    const PdfObject title = first.GetDict()->Lookup("Title");
    EXPECT_EQ(std::string(title.GetString()->Text(), title.GetString()->Length()), utf16);
    const PdfObject second = first.GetDict()->Lookup("Next").GetDict()->Lookup("Title");
    EXPECT_EQ(std::string(second.GetString()->Text(), second.GetString()->Length()),
              "plain (8-bit)");
  }
}

}  // namespace
}  // namespace tv
