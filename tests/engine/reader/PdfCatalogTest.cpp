#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/FilePaths.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "tests/engine/reader/DocumentTestFiles.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

using test::BuildPdf;
using test::OpenBytes;
using test::TempFolder;

const char* const kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";

std::vector<PageRef> Refs(const PdfDocument& doc) {
  std::vector<PageRef> refs;
  for (std::int32_t n = 1; n <= doc.PageCount(); ++n) refs.push_back(doc.Catalog()->PageRefAt(n));
  return refs;
}

std::vector<PageRef> Numbers(std::initializer_list<std::int32_t> numbers) {
  std::vector<PageRef> refs;
  for (std::int32_t n : numbers) refs.push_back(PageRef{n, 0});
  return refs;
}

// ------------------------------------------------------------ page count

TEST(PdfCatalogTest, ThePageCountIsThePagesFoundWhateverCountSays) {
  struct Case {
    const char* file;
    int invalid_count_reports;
    const char* why;
  };
  const Case cases[] = {
      {"pdf/page-tree-levels.pdf", 0, "three levels, counts right"},
      {"pdf/bogus-count.pdf", 1, "root /Count 1000000: no phantom pages"},
      {"pdf/missing-count.pdf", 0, "no /Count: not a single page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ReportLog log;
    const auto doc = test::OpenFixture(c.file);
    ASSERT_TRUE(doc->Ok());
    EXPECT_EQ(Refs(*doc), Numbers({10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(log.Count("Invalid page count in page tree"), c.invalid_count_reports);
  }
}

TEST(PdfCatalogTest, LoopsAndSharedNodesAreEnteredOnce) {
  ReportLog log;
  const auto loop = test::OpenFixture("pdf/page-tree-loop.pdf");
  ASSERT_TRUE(loop->Ok());
  EXPECT_EQ(Refs(*loop), Numbers({3, 5}));
  EXPECT_EQ(log.Count("Loop in Pages tree"), 1);

  // Each node lists the next one twice, 40 levels deep: 2^40 paths to the
  // one page, which its parent lists twice: two pages, not 2^40.
  std::vector<std::string> bodies = {kCatalog};
  for (int level = 0; level < 40; ++level) {
    const std::string next = std::to_string(level + 3) + " 0 R ";
    bodies.push_back("<< /Type /Pages /Kids [" + next + next + "] /Count 2 >>");
  }
  bodies.push_back("<< /Type /Page >>");
  const auto shared = OpenBytes(BuildPdf(bodies));
  ASSERT_TRUE(shared->Ok());
  EXPECT_EQ(Refs(*shared), Numbers({42, 42}));
}

// The slots of the tree that hold no page read and that other readers show
// as a page (a kid naming no object, a value no reference, a subtree met
// again away from its own path), each at the number of pages read before
// it; a loop back into the path is none, since they show no page there.
TEST(PdfCatalogTest, UnreadSlotsAreTheKidsOtherReadersShowAsPages) {
  const std::string page = "<< /Type /Page >>";
  struct Case {
    const char* why;
    std::vector<std::string> bodies;
    std::vector<PageRef> pages;
    std::vector<std::int32_t> slots;
  };
  const Case cases[] = {
      {"a kid naming an object past the table",
       {kCatalog, "<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R] >>", page, page},
       Numbers({3, 4}), {1}},
      {"a number and null among the kids",
       {kCatalog, "<< /Type /Pages /Kids [7 3 0 R null] >>", page},
       Numbers({3}), {0, 1}},
      {"a kid naming no dictionary",
       {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>", page, "42"},
       Numbers({3}), {1}},
      {"the root listing itself after its page",
       {kCatalog, "<< /Type /Pages /Kids [3 0 R 2 0 R] >>", page}, Numbers({3}), {}},
      {"the root listing itself before its page",
       {kCatalog, "<< /Type /Pages /Kids [2 0 R 3 0 R] >>", page}, Numbers({3}), {}},
      {"a node naming the root again below it",
       {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>", page,
        "<< /Type /Pages /Kids [5 0 R 2 0 R] >>", page},
       Numbers({3, 5}), {}},
      {"a node listed twice",
       {kCatalog, "<< /Type /Pages /Kids [3 0 R 3 0 R 5 0 R] >>",
        "<< /Type /Pages /Kids [4 0 R] >>", page, page},
       Numbers({4, 5}), {1}},
      {"a Kids array two nodes share",
       {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>", "<< /Type /Pages /Kids 5 0 R >>",
        "<< /Type /Pages /Kids 5 0 R >>", "[6 0 R]", page},
       Numbers({6}), {1}},
      {"a node whose Kids array is the one that lists it",
       {kCatalog, "<< /Type /Pages /Kids 3 0 R >>", "[4 0 R 5 0 R]", page,
        "<< /Type /Pages /Kids 3 0 R >>"},
       Numbers({4}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ReportLog log;
    const auto doc = OpenBytes(BuildPdf(c.bodies));
    ASSERT_TRUE(doc->Ok());
    const PdfCatalog& catalog = *doc->Catalog();
    EXPECT_EQ(Refs(*doc), c.pages);
    EXPECT_EQ(catalog.UnreadPageSlots(), c.slots);
  }
}

// The numbers beyond the table's last entry that the page tree names: an
// update keeps the text naming them, so its new objects must pass over
// them. References are searched in the kids, and in the dictionaries of the
// nodes and pages, nested ones included, each page once however often it is
// listed; a number below the table's end or one above what a table may hold
// is none.
TEST(PdfCatalogTest, NumbersNamedBeyondTheTable) {
  const std::string page = "<< /Type /Page >>";
  struct Case {
    const char* why;
    std::vector<std::string> bodies;  // objects 1 .. n: the table ends at n
    std::vector<std::int32_t> named;
  };
  const Case cases[] = {
      {"none", {kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", page}, {}},
      {"a kid", {kCatalog, "<< /Type /Pages /Kids [3 0 R 9 0 R] >>", page}, {9}},
      {"a kid of a Kids array object",
       {kCatalog, "<< /Type /Pages /Kids 3 0 R >>", "[4 0 R 30 0 R]", page},
       {30}},
      {"a page's box, listed twice",
       {kCatalog, "<< /Type /Pages /Kids [3 0 R 3 0 R] >>", "<< /Type /Page /MediaBox 12 0 R >>"},
       {12}},
      {"a node's resources, nested, and an inline page's",
       {kCatalog,
        "<< /Type /Pages /Resources << /Font << /F1 20 0 R >> >> /Kids 3 0 R >>",
        "[<< /Type /Page /Annots [7 0 R 5 0 R] >>]"},
       {5, 7, 20}},
      {"a number below the table's end, and one beyond any table",
       {kCatalog, "<< /Type /Pages /Kids [4 0 R] >>", "null",
        "<< /Type /Page /Thumb 3 0 R /PieceInfo 8388608 0 R /Foo 8388607 0 R >>"},
       {8388607}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ReportLog log;
    const auto doc = OpenBytes(BuildPdf(c.bodies));
    ASSERT_TRUE(doc->Ok());
    EXPECT_EQ(doc->Catalog()->NumbersNamedBeyondTable(), c.named);
  }
}

TEST(PdfCatalogTest, AKidsArraySharedByManyNodesIsWalkedOnce) {
  // Object 3 is one Kids array listing a page and many nodes that all name
  // object 3 as their Kids again: walking it once per node would be
  // quadratic in the file's size.
  const int nodes = 300;
  std::vector<std::string> bodies = {kCatalog, "<< /Type /Pages /Kids 3 0 R >>"};
  std::string kids = "[4 0 R";
  for (int i = 0; i < nodes; ++i) kids += " " + std::to_string(i + 5) + " 0 R";
  bodies.push_back(kids + "]");
  bodies.push_back("<< /Type /Page >>");
  for (int i = 0; i < nodes; ++i) bodies.push_back("<< /Type /Pages /Kids 3 0 R >>");
  ReportLog log;
  const auto doc = OpenBytes(BuildPdf(bodies));
  ASSERT_TRUE(doc->Ok());
  EXPECT_EQ(Refs(*doc), Numbers({4}));
  EXPECT_EQ(log.Count("Loop in Pages tree"), nodes);
}

TEST(PdfCatalogTest, DeepTreesGiveTheirPages) {
  // A chain of inner nodes with a page at its end, and one page beside the
  // chain at the top. The walk keeps no frame on the call stack per level:
  // a chain as long as the file allows gives its page.
  const auto chain = [](int inner_nodes) {
    std::vector<std::string> bodies = {kCatalog};
    for (int i = 0; i < inner_nodes; ++i) {
      std::string kids = std::to_string(i + 3) + " 0 R";
      if (i == 0) kids += " " + std::to_string(inner_nodes + 3) + " 0 R";
      bodies.push_back("<< /Type /Pages /Kids [" + kids + "] >>");
    }
    bodies.push_back("<< /Type /Page >>");  // at the end of the chain
    bodies.push_back("<< /Type /Page >>");  // beside it at the top
    return BuildPdf(bodies);
  };
  for (const int depth : {257, 100000}) {
    SCOPED_TRACE(depth);
    ReportLog log;
    const auto deep = OpenBytes(chain(depth));
    ASSERT_TRUE(deep->Ok());
    EXPECT_EQ(Refs(*deep), Numbers({depth + 2, depth + 3}));
    EXPECT_EQ(log.Count("Loop in Pages tree"), 0);
  }
}

TEST(PdfCatalogTest, BrokenKidsAreSkippedAndBrokenRootsFailTheCatalog) {
  ReportLog log;
  const auto doc =
      OpenBytes(BuildPdf({kCatalog,
                          "<< /Type /Pages /Kids [3 0 R 5 4 0 R 99 0 R 5 0 R 6 0 R 3 0 R]"
                          " /Count 9 >>",
                          "<< /Type /Page >>", "(a string)", "<< /Type /Pages /Kids [] /Count 3 >>",
                          "<< /Type /Page /Parent 2 0 R >>"}));
  ASSERT_TRUE(doc->Ok());
  // 5 is no reference, 4 no dictionary, 99 not in the table (null), node 5
  // holds no page, page 3 comes twice (a page each time): pages 3, 6, 3.
  EXPECT_EQ(Refs(*doc), Numbers({3, 6, 3}));
  EXPECT_EQ(log.Count("Page tree reference is wrong type ({0:s})"), 1);
  EXPECT_EQ(log.Count("Page tree object is wrong type ({0:s})"), 2);
  EXPECT_EQ(log.Count("Loop in Pages tree"), 0);

  struct Case {
    std::vector<std::string> bodies;
    const char* report;
  };
  const Case broken[] = {
      {{"<< /Type /Catalog /Pages << /Kids [] >> >>"},
       "Top-level pages reference is wrong type ({0:s})"},
      {{kCatalog, "[1 2 3]"}, "Top-level pages object is wrong type ({0:s})"},
      {{"[/Catalog]"}, "Catalog object is wrong type ({0:s})"},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.report);
    ReportLog broken_log;
    const auto failed = OpenBytes(BuildPdf(c.bodies));
    EXPECT_FALSE(failed->Ok());
    EXPECT_EQ(failed->ErrorCode(), kDocErrBadCatalog);
    // Once as read, once after the rebuild.
    EXPECT_EQ(broken_log.Count(c.report), 2);
    EXPECT_EQ(broken_log.Count("Couldn't read page catalog"), 2);
  }
}

// ------------------------------------------------------------ pages

TEST(PdfCatalogTest, PagesInheritAttributesDownTheTree) {
  const auto doc = test::OpenFixture("pdf/page-tree-levels.pdf");
  ASSERT_TRUE(doc->Ok());
  struct Expected {
    PdfBox media;
    PdfBox crop;
    std::int32_t has_crop;
    std::int32_t rotation;
  };
  const PdfBox root_media{0, 0, 600, 800};
  const PdfBox node_crop{10, 10, 500, 700};
  const Expected pages[] = {
      {root_media, root_media, 0, 90},                 // page 10: the root's
      {root_media, node_crop, 1, 270},                 // 11: node 4's CropBox, Rotate -90
      {{0, 0, 400, 400}, {10, 10, 400, 400}, 1, 270},  // 12: own MediaBox clips the crop
      {root_media, root_media, 0, 90},                 // 13: straight under the root
      {root_media, root_media, 0, 90},                 // 14: Rotate 450
      {root_media, root_media, 0, 90},                 // 15
  };
  for (std::int32_t n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    const PdfPage& page = *doc->Catalog()->PageAt(n);
    const Expected& e = pages[n - 1];
    EXPECT_EQ(page.Number(), n);
    EXPECT_EQ(page.Attributes().media_box, e.media);
    EXPECT_EQ(page.Attributes().crop_box, e.crop);
    EXPECT_EQ(page.Attributes().has_crop_box, e.has_crop);
    EXPECT_EQ(page.Attributes().rotation, e.rotation);
    EXPECT_EQ(page.Attributes().TrimBox(), e.crop);
    const PdfObject& resources = page.Attributes().resources;
    ASSERT_TRUE(resources.IsDict());
    EXPECT_TRUE(resources.GetDict()->Lookup("Font").IsDict());
    EXPECT_TRUE(page.HasUsableContent());
  }
  EXPECT_TRUE(doc->Catalog()->PageAt(1)->Annots().IsArray());
  EXPECT_TRUE(doc->Catalog()->PageAt(2)->Annots().IsNull());
}

TEST(PdfCatalogTest, APageWithInvalidContentsKeepsItsPlaceAndDrawsNothing) {
  ReportLog log;
  const auto doc = test::OpenFixture("pdf/bad-contents.pdf");
  ASSERT_TRUE(doc->Ok());
  ASSERT_EQ(doc->PageCount(), 6);
  const PdfPage& broken = *doc->Catalog()->PageAt(4);
  EXPECT_FALSE(broken.HasUsableContent());
  EXPECT_TRUE(broken.Contents().IsNull());
  // Still the file's page: its reference, boxes and resources stay.
  EXPECT_EQ(doc->Catalog()->PageRefAt(4), (PageRef{13, 0}));
  EXPECT_TRUE(doc->IsPageObject(13));
  EXPECT_EQ(broken.Attributes().media_box, (PdfBox{0, 0, 600, 800}));
  EXPECT_TRUE(broken.Attributes().resources.IsDict());
  EXPECT_EQ(log.Count("Page contents object (page {0:d}) is wrong type ({1:s})"), 1);
  for (std::int32_t n : {1, 2, 3, 5, 6}) EXPECT_TRUE(doc->Catalog()->PageAt(n)->HasUsableContent());

  // Unusable Annots are dropped the same way; the contents stay.
  ReportLog annots_log;
  const auto annots =
      OpenBytes(BuildPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>",
                          "<< /Type /Page /Annots (text) /Contents 4 0 R >>", "stream:q Q"}));
  ASSERT_TRUE(annots->Ok());
  const PdfPage& page = *annots->Catalog()->PageAt(1);
  EXPECT_TRUE(page.Annots().IsNull());
  EXPECT_TRUE(page.Contents().IsRef());
  EXPECT_TRUE(page.HasUsableContent());
  EXPECT_EQ(annots_log.Count("Page annotations object (page {0:d}) is wrong type ({1:s})"), 1);
}

// ------------------------------------------------------------ catalog entries

TEST(PdfCatalogTest, BaseUriComesFromTheCatalogOrTheFilesFolder) {
  const auto fixture = test::OpenFixture("pdf/page-tree-levels.pdf");
  // The fixture is opened without a name: the prefix and a slash.
  EXPECT_EQ(fixture->Catalog()->BaseUri().View(), "file://localhost/");

  TempFolder folder;
  const std::string path =
      folder.Write("a.pdf", BuildPdf({kCatalog, "<< /Type /Pages /Kids [] >>"}));
  PdfDocument named(EngineString(path.c_str()), nullptr, nullptr);
  ASSERT_TRUE(named.Ok());
  EXPECT_EQ(named.Catalog()->BaseUri().View(), "file://localhost" + folder.Path());

  const auto given =
      OpenBytes(BuildPdf({"<< /Type /Catalog /Pages 2 0 R"
                          " /URI << /Base (http://example.com/docs/) >> >>",
                          "<< /Type /Pages /Kids [] >>"}));
  EXPECT_EQ(given->Catalog()->BaseUri().View(), "http://example.com/docs/");
}

TEST(PdfCatalogTest, EmbeddedFilesComeFromTheNameTreeAndAttachments) {
  const std::string spec_uf =
      "<< /Type /Filespec /F (plain.txt) /UF <FEFF00E400620063> /EF << /F 9 0 R >> >>";
  const auto doc = OpenBytes(BuildPdf(
      {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 4 0 R >> >>",
       "<< /Type /Pages /Kids [3 0 R] >>",
       "<< /Type /Page /Annots [<< /Subtype /FileAttachment /Contents (note)"
       " /FS << /EF << /F 9 0 R >> >> >>] >>",
       // Kids: a leaf, and itself again (a loop).
       "<< /Kids [5 0 R 4 0 R] >>",
       "<< /Names [(first) " + spec_uf +
           " (second) << /F (f.txt) /EF << /F 9 0 R >> >>"
           " (third) << /EF << /F 9 0 R >> >> (no-stream) << /F (x) /EF << /F (direct) >> >> ] >>",
       "null", "null", "null", "stream:data"}));
  ASSERT_TRUE(doc->Ok());
  const auto& files = doc->Catalog()->EmbeddedFiles();
  const std::vector<std::vector<std::uint32_t>> names = {
      {0xE4, 'b', 'c'}, {'f', '.', 't', 'x', 't'}, {'t', 'h', 'i', 'r', 'd'}, {'n', 'o', 't', 'e'}};
  ASSERT_EQ(files.size(), names.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(*files[i].name, names[i]) << i;
    EXPECT_EQ(files[i].stream_ref.GetRefNum(), 9);
  }
  // A light open collects none.
  std::int32_t progress = 0;
  const auto light = OpenBytes(
      BuildPdf({"<< /Type /Catalog /Pages 2 0 R"
                " /Names << /EmbeddedFiles << /Names [(a) << /EF << /F 3 0 R >> >>] >> >> >>",
                "<< /Type /Pages /Kids [] >>", "stream:x"}),
      &progress, PdfCatalog::kOpenLight);
  ASSERT_TRUE(light->Ok());
  EXPECT_TRUE(light->Catalog()->EmbeddedFiles().empty());
}

TEST(PdfCatalogTest, TheEmbeddedFileNameTreeDepthIsBounded) {
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 3 0 R >> >>",
      "<< /Type /Pages /Kids [] >>"};
  const int levels = PdfCatalog::kMaxNameTreeDepth + 5;
  for (int i = 0; i < levels; ++i) {
    bodies.push_back("<< /Kids [" + std::to_string(i + 4) + " 0 R] >>");
  }
  bodies.push_back("<< /Names [(deep) << /EF << /F 1 0 R >> >>] >>");
  ReportLog log;
  const auto doc = OpenBytes(BuildPdf(bodies));
  ASSERT_TRUE(doc->Ok());
  EXPECT_TRUE(doc->Catalog()->EmbeddedFiles().empty());
  EXPECT_EQ(log.Count("Embedded file name tree is nested too deeply"), 1);
}

TEST(PdfCatalogTest, SharedArraysOfEmbeddedFilesAreReadOnce) {
  // Many name-tree leaves share one Names array, and inner nodes listed in a
  // Kids array name that same array as their Kids; many pages share one
  // Annots array, and the same attachment annotation again. Each array and
  // annotation offers its files once: read per sharer, the list would grow
  // with the square of the file's size.
  const int sharers = 200;
  const int first_leaf = 6;
  const int names_array = first_leaf + 2 * sharers;
  const int annots_array = names_array + 1;
  const int annotation = annots_array + 1;
  const int first_page = annotation + 1;
  const auto ref = [](int number) { return std::to_string(number) + " 0 R "; };
  std::string page_kids;
  for (int i = 0; i < sharers; ++i) page_kids += ref(first_page + i);
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 3 0 R >> >>",
      "<< /Type /Pages /Kids [" + page_kids + "] >>", "<< /Kids 4 0 R >>"};
  std::string tree_kids = "[";
  for (int i = 0; i < 2 * sharers; ++i) tree_kids += ref(first_leaf + i);
  bodies.push_back(tree_kids + "]");  // 4
  bodies.push_back("stream:data");    // 5
  for (int i = 0; i < sharers; ++i) bodies.push_back("<< /Names " + ref(names_array) + ">>");
  for (int i = 0; i < sharers; ++i) bodies.push_back("<< /Kids 4 0 R >>");
  bodies.push_back("[(tree) << /EF << /F 5 0 R >> >>]");
  bodies.push_back("[" + ref(annotation) + ref(annotation) + "]");
  bodies.push_back("<< /Subtype /FileAttachment /Contents (note) /FS << /EF << /F 5 0 R >> >> >>");
  for (int i = 0; i < sharers; ++i) {
    bodies.push_back("<< /Type /Page /Annots " + ref(annots_array) + ">>");
  }
  const auto doc = OpenBytes(BuildPdf(bodies));
  ASSERT_TRUE(doc->Ok());
  ASSERT_EQ(doc->PageCount(), sharers);
  const auto& files = doc->Catalog()->EmbeddedFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(*files[0].name, (std::vector<std::uint32_t>{'t', 'r', 'e', 'e'}));
  EXPECT_EQ(*files[1].name, (std::vector<std::uint32_t>{'n', 'o', 't', 'e'}));
}

TEST(PdfCatalogTest, EmbeddedFilesNamingOneNameObjectShareItsText) {
  // Thousands of file references naming one long name object would
  // otherwise hold a decoded copy of it each.
  const std::string long_name(10000, 'f');
  std::string pairs;
  for (int i = 0; i < 100; ++i) pairs += "(k) << /UF 4 0 R /EF << /F 5 0 R >> >> ";
  const auto doc = OpenBytes(BuildPdf(
      {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [" + pairs + "] >> >> >>",
       "<< /Type /Pages /Kids [] >>", "null", "(" + long_name + ")", "stream:data"}));
  ASSERT_TRUE(doc->Ok());
  const auto& files = doc->Catalog()->EmbeddedFiles();
  ASSERT_EQ(files.size(), 100u);
  EXPECT_EQ(*files[0].name, std::vector<std::uint32_t>(long_name.begin(), long_name.end()));
  for (const auto& file : files) EXPECT_EQ(file.name, files[0].name);
}

}  // namespace
}  // namespace tv
