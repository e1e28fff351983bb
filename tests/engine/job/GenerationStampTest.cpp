// Files whose catalog, page-tree root, first page and Info are generation 1,
// as numbers an earlier update freed and reused leave them, plain and
// encrypted with RC4: every road stamps them, all pages or some, and what
// an update writes again keeps its generation (its header, its row, its
// strings' key) and is named by it wherever the update names it (the
// trailer's /Root and /Info, a new tree's /Kids). qpdf (its check and its
// copy of the pages), mutool and our reader read every page with its own
// text and its stamp, and the Info with its entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/job/HandleStamping.h"
#include "engine/job/StampJob.h"
#include "engine/job/WriterHandles.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/writer/WriterStamping.h"
#include "tests/engine/job/JobTestSupport.h"
#include "tests/support/DocumentInfoEntries.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using test::ReadAll;

// The objects of generation 1 in the fixtures, and each page's own text.
constexpr std::int32_t kCatalog = 1;
constexpr std::int32_t kPagesRoot = 2;
constexpr std::int32_t kFirstPage = 3;
constexpr std::int32_t kInfo = 9;
const char* const kOwnText[] = {"Generation one", "Second page", "Third page"};

const TextStamp kNumbered = Text("Page \\p of \\c", kPosBottomRight);

struct Row {
  const char* name;
  const char* fixture;
  Way way;
  std::vector<std::int32_t> pages;
  // The password the written file is checked with (an encrypted fixture
  // opens without one: its user password is empty).
  const char* password = nullptr;
};

const Row kRows[] = {
    {"parsed update, every page", "generation-one.pdf", Way::kParsedUpdate, {1, 2, 3}},
    {"parsed update, the odd pages", "generation-one.pdf", Way::kParsedUpdate, {1, 3}},
    {"rebuilt copy, every page", "generation-one-xref-stream.pdf", Way::kRebuiltCopy, {1, 2, 3}},
    {"rebuilt copy, page 2", "generation-one-xref-stream.pdf", Way::kRebuiltCopy, {2}},
    {"raw update, every page", "generation-one.pdf", Way::kRawUpdate, {1, 2, 3}},
    {"raw update, the odd pages", "generation-one.pdf", Way::kRawUpdate, {1, 3}},
    {"parsed update, RC4", "generation-one-rc4.pdf", Way::kParsedUpdate, {1, 3}, "owner"},
    {"rebuilt copy, RC4", "generation-one-rc4-xref-stream.pdf", Way::kRebuiltCopy, {1, 3},
     "owner"},
    {"raw update, RC4", "generation-one-rc4.pdf", Way::kRawUpdate, {1, 3}, "owner"},
};

// The pages as the raw road is asked for them: all, or the odd ones.
WriterStampPages RawPages(const std::vector<std::int32_t>& pages) {
  return pages.size() == 3 ? WriterStampPages{0, 0} : WriterStampPages{-2, -2};
}

// Stamps "Page n of 3" on the row's pages of the file at path.
::testing::AssertionResult StampPages(const std::string& path, const Row& row) {
  if (row.way != Way::kRawUpdate) {
    StampList list;
    if (!list.AddText(kNumbered)) return ::testing::AssertionFailure() << "the stamp is refused";
    std::vector<std::uint8_t> mask(3, 0);
    for (const std::int32_t page : row.pages) mask[static_cast<std::size_t>(page - 1)] = 1;
    const StampRun run = Stamp(path, list, nullptr, mask);
    if (run.applied != 1 || !run.closed) {
      return ::testing::AssertionFailure()
             << "applied " << run.applied << ", closed " << run.closed;
    }
    return ::testing::AssertionSuccess();
  }
  const std::int32_t handle = pdfw_open_for_stamping(path.c_str());
  if (handle <= 0) return ::testing::AssertionFailure() << "no handle: " << handle;
  pdfw_set_stamp_pages(pdfw_handle_lookup(handle), RawPages(row.pages));
  if (pdfw_add_text_stamp(handle, kNumbered.x, kNumbered.y, 0, 0, kNumbered.text.c_str(), 0, 0, 0,
                          0, 0, 0, 0, 300, "", 12, 0, nullptr, 0) != 1) {
    return ::testing::AssertionFailure() << "the record is refused";
  }
  if (!pdfw_stamp_and_close(handle)) return ::testing::AssertionFailure() << "not written";
  return ::testing::AssertionSuccess();
}

// The text mutool shows on page `page` of the file.
std::string PageText(const std::string& path, std::int32_t page) {
  return RunCommand("mutool draw -q -F txt -o - '" + path + "' " + std::to_string(page));
}

// Every page of the file shows its own text, and the stamped ones "Page n
// of 3" (the others none).
::testing::AssertionResult PagesShown(const std::string& path,
                                      const std::vector<std::int32_t>& stamped) {
  for (std::int32_t page = 1; page <= 3; ++page) {
    const std::string text = PageText(path, page);
    const bool stamp = text.find("Page " + std::to_string(page) + " of 3") != std::string::npos;
    const bool meant = std::find(stamped.begin(), stamped.end(), page) != stamped.end();
    if (text.find(kOwnText[page - 1]) == std::string::npos || stamp != meant) {
      return ::testing::AssertionFailure() << path << " page " << page << " shows:\n" << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// The generation our reader finds object `number` under in the file's table.
std::int32_t GenerationOf(const PdfDocument& document, std::int32_t number) {
  return document.Table()->Entry(number).generation;
}

TEST(GenerationStampTest, ObjectsOfGenerationOneStampOnEveryRoad) {
  ASSERT_TRUE(ToolInstalled("qpdf"));
  ASSERT_TRUE(ToolInstalled("mutool"));
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string input = ReadAll(std::string(TV_FIXTURES_DIR) + "/pdf/" + row.fixture);
    const std::string path = folder.Write("stamped.pdf", input);
    ASSERT_TRUE(StampPages(path, row));
    EXPECT_TRUE(CheckWrittenPdf(path, {.password = row.password, .pages = 3}));
    EXPECT_TRUE(PagesShown(path, row.pages));
    // qpdf's copy of the pages, which it takes from the tree's root down.
    const std::string copy = (folder / "qpdf-pages.pdf").string();
    int status = -1;
    RunCommand("qpdf --password=owner --empty --pages '" + path + "' 1-z -- '" + copy + "'",
               &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RunCommand("qpdf --show-npages '" + copy + "'"), "3\n");
    EXPECT_TRUE(PagesShown(copy, row.pages));

    const std::map<std::string, std::string> info = test::InfoEntries(path, row.password);
    EXPECT_EQ(info.count("Title") == 1 ? info.at("Title") : "", "(Generations)");
    EXPECT_EQ(info.count("Foo") == 1 ? info.at("Foo") : "", "(kept)");
    const EngineString password(row.password != nullptr ? row.password : "");
    PdfDocument document(EngineString(path.c_str()), &password, &password);
    ASSERT_TRUE(document.Ok());
    const PdfObject annots = document.Catalog()->PageDictAt(1).GetDict()->Lookup("Annots");
    ASSERT_TRUE(annots.IsArray());
    const PdfObject note = annots.GetArray()->Get(0).GetDict()->Lookup("Contents");
    ASSERT_TRUE(note.IsString());
    EXPECT_EQ(note.GetString()->View(), "First note");
    if (row.way == Way::kRebuiltCopy) continue;  // a new file, numbered anew

    // The update names the objects of generation 1 as they are.
    ASSERT_EQ(ReadAll(path).compare(0, input.size(), input), 0);
    const CrossRefTable& table = *document.Table();
    EXPECT_EQ(table.RootNumber(), kCatalog);
    EXPECT_EQ(table.RootGeneration(), 1);
    const PdfObject infoReference = table.Trailer().GetDict()->LookupRaw("Info");
    ASSERT_TRUE(infoReference.IsRef());
    EXPECT_EQ(infoReference.GetRefNum(), kInfo);
    EXPECT_EQ(infoReference.GetRefGen(), 1);
    for (const std::int32_t number : {kCatalog, kPagesRoot, kFirstPage, kInfo}) {
      EXPECT_EQ(GenerationOf(document, number), 1) << "object " << number;
    }
    // The first page and the Info were written again.
    EXPECT_GE(table.Entry(kFirstPage).offset, static_cast<std::int64_t>(input.size()));
    EXPECT_GE(table.Entry(kInfo).offset, static_cast<std::int64_t>(input.size()));
  }
}

// An update that adds a page writes the catalog again, generation 1, naming
// a new tree whose /Kids name the first page by its generation.
TEST(GenerationStampTest, AnAddedPageKeepsTheCatalogsGeneration) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  for (const char* fixture : {"generation-one.pdf", "generation-one-rc4.pdf"}) {
    SCOPED_TRACE(fixture);
    const std::string input = ReadAll(std::string(TV_FIXTURES_DIR) + "/pdf/" + fixture);
    const std::string path = folder.Write("added.pdf", input);
    {
      StampJob job;
      ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
      StampList list;
      ASSERT_TRUE(list.AddText(kNumbered));
      ASSERT_EQ(job.ApplyStamps(&list, 2, 0), 1);
      ASSERT_TRUE(job.Close());
    }
    EXPECT_TRUE(CheckWrittenPdf(path, {.password = "owner", .pages = 4}));
    EXPECT_EQ(RunCommand("qpdf --password=owner --show-npages '" + path + "'"), "4\n");
    PdfDocument document(EngineString(path.c_str()), nullptr, nullptr);
    ASSERT_TRUE(document.Ok());
    const CrossRefTable& table = *document.Table();
    EXPECT_EQ(table.RootGeneration(), 1);
    EXPECT_EQ(GenerationOf(document, kCatalog), 1);
    EXPECT_GE(table.Entry(kCatalog).offset, static_cast<std::int64_t>(input.size()));
    EXPECT_EQ(document.Catalog()->PageRefAt(1).number, kFirstPage);
    EXPECT_EQ(document.Catalog()->PageRefAt(1).generation, 1);
    EXPECT_EQ(PageText(path, 1).find("Page"), std::string::npos);
    EXPECT_NE(PageText(path, 4).find("Page 4 of 4"), std::string::npos);
  }
}

}  // namespace
}  // namespace tv
