// New documents: page objects with their boxes and resources, the page tree
// over groups of ten pages, the catalog entries, closing and the header
// written again; whole documents read back by our reader, qpdf and mutool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/writer/Bookmarks.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/PageTree.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/WriterParameters.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "tests/engine/writer/ContentTestSupport.h"
#include "tests/engine/writer/ContextTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::AddTestFont;
using testing::FetchObject;
using testing::OpenWithAction;
using testing::OpenWritten;
using testing::UseTransition;
using testing::WriteAtLevel;
using testing::WriterFixture;

// Tests how the writer builds a new document: page objects held as pending text until close, the
// resources, page tree, Info and catalog written at the end, the header written again, and page
// calls made out of turn. Most tests open with an empty path, which writes into memory, and
// CloseInMemory closes and returns all the text; tests on files use a temporary folder. The
// parameterised suite writes documents of 0 to 600 pages, plain or encrypted, and reads them back
// with the project's reader, qpdf and mutool through CheckWrittenPdf. It then checks the tree
// shape, the catalog entries, the page attributes and the outline.
class NewDocumentTest : public WriterFixture {
 protected:
  // Everything the document wrote, from its header on.
  std::string CloseInMemory() {
    // A close that succeeds returns 1; the whole document is then in the output.
    EXPECT_EQ(pdfw_close(ctx), 1);
    return Output();
  }
};

// A short stroked path, so each page has content to write.
void DrawLine(PdfWriter* ctx) {
  pdfw_moveto(ctx, 10, 10);
  pdfw_lineto(ctx, 50, 50);
  pdfw_stroke(ctx);
}

TEST_F(NewDocumentTest, APageIsWrittenAtTheEndWithItsOwnResourcesObject) {
  // An empty path opens the document in memory.
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  for (int i = 0; i < 2; ++i) {
    pdfw_begin_page(ctx, 595, 842, 0);
    DrawLine(ctx);
    pdfw_end_page(ctx);
  }
  // Page 1, its stream and length, the leaf, its resources; page 2 likewise
  // without a leaf of its own.
  const std::vector<PendingPageText>& pending = pdfw_pending_pages(ctx);
  ASSERT_EQ(pending.size(), 2u);
  // Page 1 is object 1, its content stream 2 and the stream's length 3. The first leaf is 4 and
  // page 1's resources 5, so page 2 becomes object 6.
  EXPECT_EQ(pending[0].text,
            "1 0 obj  <</Parent 4     0 R /MediaBox[0 0 595.000000 842.000000] /Type /Page "
            "/Contents[2 0 R ] /Resources 5 0 R >> endobj ");
  EXPECT_EQ(pending[1].objectNumber, 6);
  EXPECT_NE(pending[1].text.find("/Parent 4     0 R /MediaBox[0 0 595.000000 842.000000]"),
            std::string::npos);
  const std::string out = CloseInMemory();
  // With no fonts or images used, the resources hold only the /PDF procedure set.
  EXPECT_NE(out.find("5 0 obj  <</ProcSet[/PDF ] >> endobj "), std::string::npos) << out;
  EXPECT_NE(out.find("4 0 obj  <</Type /Pages /Count 2 /Kids[1 0 R 6 0 R ]>> endobj "),
            std::string::npos);
  // Info, page tree and catalog, then the pages, then the table.
  const std::size_t info = out.find("/Producer");
  const std::size_t tree = out.find("/Type /Pages");
  const std::size_t catalog = out.find("/Type /Catalog");
  const std::size_t page = out.find("1 0 obj  <</Parent");
  const std::size_t table = out.find("xref");
  // Info, tree and catalog come before the page objects, which are flushed from the pending list
  // just before the cross-reference table.
  EXPECT_LT(info, tree);
  EXPECT_LT(tree, catalog);
  EXPECT_LT(catalog, page);
  EXPECT_LT(page, table);
}

TEST_F(NewDocumentTest, PageEntriesFollowTheirOrderAndAnEmptyBoxIsReportedButWritten) {
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  pdfw_set_new_page_rotation(ctx, 270);
  pdfw_set_value(ctx, "duration", 2.5f);
  UseTransition(ctx, kTransitionWipe);
  pdfw_begin_page(ctx, 612, 792, 0);
  Reports reports;
  pdfw_set_value(ctx, "CropBox.llx", 10);
  pdfw_set_value(ctx, "CropBox.lly", 20);
  // urx equals llx, so the crop box has no width: reported as an argument error but written as
  // given.
  pdfw_set_value(ctx, "CropBox.urx", 10);  // as wide as nothing
  pdfw_set_value(ctx, "CropBox.ury", 700);
  pdfw_set_value(ctx, "ArtBox.llx", 1);
  pdfw_set_value(ctx, "ArtBox.lly", 2);
  pdfw_set_value(ctx, "ArtBox.urx", 300.25f);
  pdfw_set_value(ctx, "ArtBox.ury", 400);
  const std::int32_t font = AddTestFont(ctx, "Helvetica");
  pdfw_setfont(ctx, font, 12);
  pdfw_show_xy(ctx, "text", 50, 50);
  pdfw_add_weblink(ctx, 0, 0, 10, 10, "http://example.org/");
  testing::UseThumbnail(ctx, 77);
  pdfw_end_page(ctx);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument});
  ASSERT_EQ(pdfw_pending_pages(ctx).size(), 1u);
  const std::string& text = pdfw_pending_pages(ctx)[0].text;
  const std::vector<std::string> inOrder = {"/MediaBox[0 0 612.000000 792.000000] ",
                                            "/CropBox[10.000000 20.000000 10.000000 700.000000] ",
                                            "/ArtBox[1.000000 2.000000 300.250000 400.000000] ",
                                            "/Type /Page ",
                                            "/Rotate 270 ",
                                            "/Dur 2.500000 ",
                                            "/Trans <</S/Wipe>> ",
                                            "/Contents[",
                                            "/Resources ",
                                            "/Thumb 77 0 R ",
                                            "/Annots[",
                                            ">> endobj "};
  // Each entry is searched after the end of the previous one, so this checks their order, not just
  // their presence.
  std::size_t at = 0;
  for (const std::string& entry : inOrder) {
    const std::size_t found = text.find(entry, at);
    ASSERT_NE(found, std::string::npos) << entry << " in " << text;
    at = found + entry.size();
  }
  // No bleed box was set, so none is written.
  EXPECT_EQ(text.find("/BleedBox"), std::string::npos);
  const std::string out = CloseInMemory();
  // Showing text with a font adds /Text to the procedure set and a /Font entry to the resources.
  EXPECT_NE(out.find("/ProcSet[/PDF /Text] /Font"), std::string::npos) << out;
}

TEST_F(NewDocumentTest, PageSizesOutsideWhatTheLevelAllowsAreReportedAndKept) {
  struct Case {
    std::int32_t version;
    float width;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {14, 2, {kWriterErrRange}},
      {14, 14400, {}},
      {14, 14401, {kWriterErrRange}},
      {12, 50, {kWriterErrNesting}},
      {12, 72, {}},
      {14, 0, {kWriterErrArgument, kWriterErrRange}},
  };
  for (const Case& c : cases) {
    WriteAtLevel(ctx, c.version);
    ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
    {
      Reports reports;
      pdfw_begin_page(ctx, c.width, 100, 0);
      EXPECT_EQ(reports.codes, c.codes) << c.version << " " << c.width;
    }
    pdfw_end_page(ctx);
    // In every case the width is kept as given, whatever was reported.
    EXPECT_EQ(pdfw_page_frame(ctx).width, static_cast<std::int32_t>(c.width));
    CloseInMemory();
  }
}

TEST_F(NewDocumentTest, CatalogEntryTexts) {
  EXPECT_EQ(pdfw_open_action_entry(2, 5, 12), "/OpenAction[12 0 R /FitH] ");
  EXPECT_EQ(pdfw_open_action_entry(3, 1, 12), "/OpenAction[12 0 R /FitV 0] ");
  EXPECT_EQ(pdfw_open_action_entry(0, 2, 12), "/OpenAction[12 0 R /Fit] ");
  EXPECT_EQ(pdfw_open_action_entry(0, 1, 12), "");
  EXPECT_EQ(pdfw_page_mode_entry(6), "/PageMode /UseAttachments ");
  EXPECT_EQ(pdfw_page_mode_entry(7), "");
  // No flag the writer knows: the document title is shown all the same.
  EXPECT_EQ(pdfw_viewer_preferences_entry(0x40000),
            "/ViewerPreferences <</DisplayDocTitle true >> ");
  // 0x9000 sets two bits, 0x1000 and 0x8000, and yields two entries; the whole-document test shows
  // that 0x8000 is /FitWindow.
  EXPECT_EQ(pdfw_viewer_preferences_entry(0x9000),
            "/ViewerPreferences <</HideToolbar true /FitWindow true >> ");
}

TEST_F(NewDocumentTest, TheOpenActionPageIsClampedToThePagesThereAre) {
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  // Page 7 is asked for, but only five pages are written.
  OpenWithAction(ctx, 2, 7);
  for (int i = 0; i < 5; ++i) {
    pdfw_begin_page(ctx, 100, 100, 0);
    pdfw_end_page(ctx);
  }
  // The object number of page 5, the last page, is the one the clamped open action must name.
  const std::int32_t last = pdfw_counted_pages(ctx)[4];
  const std::string out = CloseInMemory();
  EXPECT_NE(out.find("/OpenAction[" + std::to_string(last) + " 0 R /FitH] "), std::string::npos);
}

TEST_F(NewDocumentTest, TheHeaderIsWrittenAgainWithTheVersionRaisedWhileWriting) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "raised.pdf").string();
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  pdfw_begin_page(ctx, 100, 100, 0);
  pdfw_end_page(ctx);
  // The version is raised after the header was already written, so closing must write the header
  // again.
  WriteAtLevel(ctx, 16);
  ASSERT_EQ(pdfw_close(ctx), 1);
  std::ifstream file(path, std::ios::binary);
  std::string head(8, '\0');
  file.read(head.data(), 8);
  EXPECT_EQ(head, "%PDF-1.6");
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));

  // In memory the buffer is patched.
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  pdfw_begin_page(ctx, 100, 100, 0);
  pdfw_end_page(ctx);
  WriteAtLevel(ctx, 15);
  // The in-memory case patches the header at the start of the buffer in the same way.
  EXPECT_EQ(CloseInMemory().substr(0, 9), "%PDF-1.5\n");
}

TEST_F(NewDocumentTest, ClosingEndsAPageLeftOpenAndASecondCloseDoesNothing) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "open-page.pdf").string();
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  pdfw_begin_page(ctx, 200, 200, 0);
  DrawLine(ctx);
  {
    Reports reports;
    EXPECT_EQ(pdfw_close(ctx), 1);
    // Closing with a page still open reports nesting but ends the page and writes the document.
    EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrNesting});
    // The document is already closed, so the second call returns -1.
    EXPECT_EQ(pdfw_close(ctx), -1);
  }
  EXPECT_EQ(pdfw_scope(ctx), kScopeObject);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
}

TEST_F(NewDocumentTest, PagesEndedOrBegunOutOfTurnAreReportedAndTheTreeStaysSound) {
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  {
    Reports reports;
    pdfw_end_page(ctx);
    pdfw_begin_page(ctx, 100, 100, 0);
    pdfw_end_page(ctx);
    pdfw_end_page(ctx);
    // Both stray end_page calls are reported and add nothing; only the one real page is pending.
    EXPECT_EQ(reports.codes, (std::vector<int>{kWriterErrNesting, kWriterErrNesting}));
  }
  EXPECT_EQ(pdfw_pending_pages(ctx).size(), 1u);
  EXPECT_EQ(pdfw_pages_in_leaf(ctx), 1);
  // A page begun while one is open ends that one first.
  pdfw_begin_page(ctx, 100, 100, 0);
  DrawLine(ctx);
  {
    Reports reports;
    // Beginning a page while one is open ends the open page first, with one report.
    pdfw_begin_page(ctx, 100, 100, 0);
    EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrNesting});
  }
  pdfw_end_page(ctx);
  // Three pages are pending: the first, the one ended by the new begin, and the last.
  EXPECT_EQ(pdfw_pending_pages(ctx).size(), 3u);
  const std::string out = CloseInMemory();
  EXPECT_NE(out.find("/Count 3 /Kids["), std::string::npos);
}

TEST_F(NewDocumentTest, ALinkToALaterPageNamesThatPage) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "links.pdf").string();
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  for (int page = 1; page <= 3; ++page) {
    pdfw_begin_page(ctx, 200, 200, 0);
    DrawLine(ctx);
    // The link names page 3 before that page exists; its destination must be filled in when page 3
    // is written.
    if (page == 1) pdfw_add_locallink(ctx, 0, 0, 50, 50, 3, "fitpage");
    pdfw_end_page(ctx);
  }
  ASSERT_EQ(pdfw_close(ctx), 1);
  ASSERT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
  const auto document = OpenWritten(path);
  const PdfObject first = FetchObject(*document, document->Catalog()->PageRefAt(1).number);
  const PdfObject link = first.GetDict()->Lookup("Annots").GetArray()->Get(0);
  const PdfObject target = link.GetDict()->Lookup("Dest").GetArray()->GetRaw(0);
  EXPECT_EQ(target.GetRefNum(), document->Catalog()->PageRefAt(3).number);
}

// ---- whole documents ------------------------------------------------------------

// The page tree below a node as text: a node of pages alone is its count,
// any other node its count and its kids in brackets. Every kid's /Parent
// must name the node that lists it.
std::string TreeShape(const PdfDocument& document, const PdfObject& ref) {
  // Walks the tree recursively from the given reference. For example, 25 pages in leaves of ten
  // come back as "25[10,10,5]".
  const PdfObject node = FetchObject(document, ref.GetRefNum());
  const PdfDict& dict = *node.GetDict();
  const PdfArray& kids = *dict.Lookup("Kids").GetArray();
  std::string inner;
  bool pagesOnly = true;
  for (std::int32_t i = 0; i < kids.Count(); ++i) {
    const PdfObject kid = kids.Get(i);
    const PdfObject parent = kid.GetDict()->LookupRaw("Parent");
    // Any kid whose /Parent does not point back at this node turns the whole shape into "bad
    // parent".
    if (!parent.IsRef() || parent.GetRefNum() != ref.GetRefNum()) return "bad parent";
    if (kid.GetDict()->IsOfType("Pages")) {
      pagesOnly = false;
      // Only /Pages kids add a part to the bracket text; a node with page kids alone shows as its
      // count.
      inner += (inner.empty() ? "" : ",") + TreeShape(document, kids.GetRaw(i));
    }
  }
  const std::string count = std::to_string(dict.Lookup("Count").GetInt());
  // A leaf must count exactly its kids, otherwise the shape becomes "bad count".
  if (pagesOnly) return std::to_string(kids.Count()) == count ? count : "bad count";
  return count + "[" + inner + "]";
}

std::string Repeated(const std::string& item, int times) {
  std::string text;
  // Joins the item the given number of times with commas, with no leading comma.
  for (int i = 0; i < times; ++i) text += (i == 0 ? "" : ",") + item;
  return text;
}

struct WholeCase {
  const char* name;
  std::int32_t pages;
  std::int32_t crypt;
  std::string shape;
};

void PrintTo(const WholeCase& c, std::ostream* out) { *out << c.name; }

class WholeDocumentTest : public WriterFixture, public ::testing::WithParamInterface<WholeCase> {};

TEST_P(WholeDocumentTest, OurReaderQpdfAndMutoolReadItAsWritten) {
  const WholeCase& c = GetParam();
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "document.pdf").string();
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  // Encrypted cases use a 16-byte key and "user" as the password for reading back.
  if (c.crypt != kWriterCryptNone) pdfw_set_encryption(ctx, c.crypt, 0, 16, "owner", "user");
  pdfw_set_info(ctx, kInfoTitle, "Whole (document)");
  // The open action names page 2; on a one-page document it must be clamped to page 1.
  OpenWithAction(ctx, 1, 2);
  testing::UsePageMode(ctx, 3);
  testing::UseViewerPreferences(ctx, 0x8000 | 0x20000);
  testing::UseUriBase(ctx, "http://example.org/base/");
  UseTransition(ctx, kTransitionDissolve);
  pdfw_set_new_page_rotation(ctx, 90);
  pdfw_set_value(ctx, "duration", 3);
  std::int32_t chapter = 0;
  std::int32_t closed = 0;
  for (std::int32_t page = 1; page <= c.pages; ++page) {
    pdfw_begin_page(ctx, 300, 400, 0);
    pdfw_set_value(ctx, "CropBox.llx", 10);
    pdfw_set_value(ctx, "CropBox.lly", 10);
    pdfw_set_value(ctx, "CropBox.urx", 290);
    pdfw_set_value(ctx, "CropBox.ury", 390);
    pdfw_set_value(ctx, "TrimBox.llx", 20);
    pdfw_set_value(ctx, "TrimBox.lly", 20);
    pdfw_set_value(ctx, "TrimBox.urx", 280);
    pdfw_set_value(ctx, "TrimBox.ury", 380);
    DrawLine(ctx);
    if (page == 1) {
      // Chapter is open (1), its child Closed section is closed (0), and Hidden sits inside the
      // closed section.
      chapter = pdfw_add_bookmark(ctx, "Chapter (one)", 0, 1);
      closed = pdfw_add_bookmark(ctx, "Closed section", chapter, 0);
      pdfw_add_bookmark(ctx, "Hidden", closed, 1);
    }
    // A second top-level item, added only when the document has more than one page.
    if (page == c.pages && page > 1) pdfw_add_bookmark(ctx, "Last", 0, 1);
    pdfw_end_page(ctx);
  }
  ASSERT_EQ(pdfw_close(ctx), 1);

  const char* password = c.crypt != kWriterCryptNone ? "user" : nullptr;
  if (c.pages > 0) {
    ASSERT_TRUE(CheckWrittenPdf(path, {.password = password, .pages = c.pages}));
  } else {
    // mutool draws no document without pages; it reads the empty tree.
    ASSERT_TRUE(written_pdf_detail::ReadWithOurReader(path, {.pages = 0}));
    ASSERT_TRUE(written_pdf_detail::CheckWithQpdf(path, {}));
    int status = -1;
    // The empty document's page tree must still count 0 when mutool reads it.
    EXPECT_EQ(RunCommand("mutool show '" + path + "' trailer/Root/Pages/Count", &status), "0\n");
    EXPECT_EQ(status, 0);
  }
  const auto document = OpenWritten(path, password);
  ASSERT_TRUE(document->Ok());
  const PdfObject catalog = FetchObject(*document, document->Table()->RootNumber());
  const PdfDict& entries = *catalog.GetDict();
  // Compares the tree read back with the case's expected shape, parents and counts included.
  EXPECT_EQ(TreeShape(*document, entries.LookupRaw("Pages")), c.shape);
  EXPECT_TRUE(entries.Lookup("PageMode").IsName("UseThumbs"));
  EXPECT_TRUE(entries.Lookup("ViewerPreferences").GetDict()->Lookup("FitWindow").GetBool());
  const PdfObject base = entries.Lookup("URI").GetDict()->Lookup("Base");
  EXPECT_EQ(std::string(base.GetString()->Text(), base.GetString()->Length()),
            "http://example.org/base/");
  if (c.pages == 0) {
    // With no pages there is no page for an open action or a bookmark, so neither entry is
    // written.
    EXPECT_FALSE(entries.Find("OpenAction"));
    EXPECT_FALSE(entries.Find("Outlines"));
    return;
  }
  const PdfObject action = entries.Lookup("OpenAction");
  EXPECT_EQ(action.GetArray()->GetRaw(0).GetRefNum(),
            document->Catalog()->PageRefAt(std::min(2, c.pages)).number);
  const PdfPage& first = *document->Catalog()->PageAt(1);
  EXPECT_EQ(first.Attributes().rotation, 90);
  EXPECT_EQ(first.Attributes().crop_box, (PdfBox{10, 10, 290, 390}));
  EXPECT_EQ(first.Attributes().TrimBox(), (PdfBox{20, 20, 280, 380}));

  // The outline: the root counts its open children, the closed section
  // counts its child negatively.
  const PdfObject outlines = entries.Lookup("Outlines");
  const PdfObject top = outlines.GetDict()->Lookup("First");
  const PdfObject title = top.GetDict()->Lookup("Title");
  EXPECT_EQ(std::string(title.GetString()->Text(), title.GetString()->Length()), "Chapter (one)");
  // The root counts 2 with Last present and 1 without it.
  EXPECT_EQ(outlines.GetDict()->Lookup("Count").GetInt(), c.pages > 1 ? 2 : 1);
  EXPECT_EQ(top.GetDict()->Lookup("Count").GetInt(), 1);
  // The closed section counts its one child as -1.
  EXPECT_EQ(top.GetDict()->Lookup("First").GetDict()->Lookup("Count").GetInt(), -1);
  EXPECT_EQ(top.GetDict()->Lookup("Dest").GetArray()->GetRaw(0).GetRefNum(),
            document->Catalog()->PageRefAt(1).number);
}

// One node of 100 pages over ten leaves of ten.
const std::string k100 = "100[" + Repeated("10", 10) + "]";

INSTANTIATE_TEST_SUITE_P(
    PagesAndEncryption, WholeDocumentTest,
    ::testing::Values(
        WholeCase{"none_plain", 0, kWriterCryptNone, "0"},
        WholeCase{"one_plain", 1, kWriterCryptNone, "1"},
        WholeCase{"one_rc4", 1, kWriterCryptRc4, "1"},
        WholeCase{"one_aes", 1, kWriterCryptAes128, "1"},
        WholeCase{"25_plain", 25, kWriterCryptNone, "25[10,10,5]"},
        WholeCase{"25_rc4", 25, kWriterCryptRc4, "25[10,10,5]"},
        WholeCase{"25_aes", 25, kWriterCryptAes128, "25[10,10,5]"},
        WholeCase{"150_plain", 150, kWriterCryptNone,
                  "150[" + k100 + ",50[" + Repeated("10", 5) + "]]"},
        WholeCase{"150_aes", 150, kWriterCryptAes128,
                  "150[" + k100 + ",50[" + Repeated("10", 5) + "]]"},
        WholeCase{"600_plain", 600, kWriterCryptNone, "600[" + Repeated(k100, 6) + "]"},
        WholeCase{"600_rc4", 600, kWriterCryptRc4, "600[" + Repeated(k100, 6) + "]"},
        WholeCase{"600_aes", 600, kWriterCryptAes128, "600[" + Repeated(k100, 6) + "]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv
