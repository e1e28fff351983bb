// Link annotations: the records a page collects, the /Annots entry of a new
// page and the merge into an existing page text, and the link objects byte
// for byte, escaped or encrypted; then every kind of link on the page of a
// whole document, new or updated, as qpdf and mutool read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "ContentTestSupport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/ResourceText.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/WriterQueries.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "tests/engine/writer/ContextTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::ContentFixture;
using testing::EndAsRawUpdate;
using testing::NumberObjectsAfter;
using testing::ReadInputFrom;

class AnnotationTest : public ContentFixture {
 protected:
  void SetUp() override {
    ContentFixture::SetUp();
    OpenPage();
  }
  // The annotation objects written for the page's links, after its entry.
  std::string WriteLinks() {
    // Writing the /Annots entry first is the step that numbers the links; the page text is then
    // thrown away. For example, with object 1 already taken, the entry lists 2 and 3, and the
    // objects are later written under those numbers. Output() drops whatever was written up to
    // that point.
    std::string page;
    pdfw_write_annots_entry(ctx, page);
    Output();
    pdfw_write_annotations(ctx);
    return Output();
  }
};

TEST_F(AnnotationTest, TheStampJobsWebLinkHasAnInvisibleBorder) {
  // Solid style at width 0 writes a zero-width /BS, a zero /Border and a black /C.
  pdfw_set_border_style(ctx, "solid", 0);
  pdfw_add_weblink(ctx, 10, 20, 110, 40.5f, "http://example.org/a?b=1");
  std::string page = "<</Type /Page /Contents 5 0 R >>";
  pdfw_merge_annots(ctx, page);
  // The entry is inserted before the final ">>", with a leading space.
  EXPECT_EQ(page, "<</Type /Page /Contents 5 0 R  /Annots [ 1 0 R ] >>");
  pdfw_write_annotations(ctx);
  EXPECT_EQ(Output(),
            "1 0 obj  <</Rect[10 20 110 40.5] /BS <</Type/Border /W 0 >> /Border[0 0 0] "
            "/C[0 0 0] /A<</S/URI/URI(http://example.org/a?b=1)>> /Subtype /Link "
            "/Type /Annot >> endobj ");
}

TEST_F(AnnotationTest, BorderEntries) {
  struct Case {
    const char* style;
    float width;
    const char* entries;
  };
  const Case cases[] = {
      {"solid", 1, ""},  // the defaults: nothing at all
      {nullptr, 1, ""},
      {"dashed", 2, "/BS <</Type/Border /W 2 /S/D /D[3 3] >> /Border[0 0 2[3 3]] /C[0 0 0] "},
      {"solid", 0.5f, "/BS <</Type/Border /W 0.5 >> /Border[0 0 0.5] /C[0 0 0] "},
  };
  for (const Case& c : cases) {
    pdfw_begin_page_state(ctx);
    pdfw_set_border_style(ctx, c.style, c.width);
    pdfw_add_launch_link(ctx, 0, 0, 1, 1, "run.sh");
    const std::string out = WriteLinks();
    // 15 is the length of "/Rect[0 0 1 1] ". The text from there up to the action is exactly the
    // border entries.
    const std::size_t start = out.find("/Rect[0 0 1 1] ") + 15;
    const std::size_t end = out.find("/A <<");
    EXPECT_EQ(out.substr(start, end - start), c.entries) << (c.style ? c.style : "null");
  }
}

TEST_F(AnnotationTest, TheBorderIsCopiedWhenTheLinkIsAdded) {
  pdfw_set_border_style(ctx, "dashed", 2);
  pdfw_add_weblink(ctx, 0, 0, 1, 1, "a:");
  pdfw_set_border_style(ctx, "solid", 1);
  pdfw_add_weblink(ctx, 0, 0, 1, 1, "b:");
  const std::vector<WriterAnnotation>& links = pdfw_annotations(ctx);
  ASSERT_EQ(links.size(), 2u);
  // Style 1 is the dashed style. The link added first keeps it even though the style was changed
  // afterwards.
  EXPECT_EQ(links[0].border.style, 1);
  EXPECT_EQ(links[1].border, WriterBorder{});
}

TEST_F(AnnotationTest, BorderSettingsLastUntilTheNextDocument) {
  pdfw_set_border_style(ctx, "dashed", 0);
  // Border settings survive a new page state.
  pdfw_begin_page_state(ctx);  // a new page keeps them
  EXPECT_EQ(pdfw_border(ctx).style, 1);
  pdfw_add_weblink(ctx, 0, 0, 1, 1, "a:");
  pdfw_end_document(ctx);
  // Ending the document drops the collected links.
  EXPECT_TRUE(pdfw_annotations(ctx).empty());
  pdfw_set_scope(ctx, kScopeObject);
  OpenPage();
  // The next document starts over with the default border.
  EXPECT_EQ(pdfw_border(ctx), WriterBorder{});
}

TEST_F(AnnotationTest, EveryKindByteForByte) {
  // This records page 3 as object 40, so local links to page 3 can name "40 0 R".
  testing::KnowPageObject(ctx, 3, 40);  // page 3 is known
  // A null destination gives /XYZ null null 0, and "fitheight" gives /FitV 0.
  pdfw_add_locallink(ctx, 1, 2, 3, 4, 3, nullptr);
  pdfw_add_locallink(ctx, 1, 2, 3, 4, 3, "fitheight");
  // The remote /D page is one less than the page given: page 2 becomes 1, and page 1 becomes 0. A
  // null destination gives /Fit, and "fitwidth" gives /FitH 2000.
  pdfw_add_file_link(ctx, 1, 2, 3, 4, "other.pdf", 2, nullptr);
  pdfw_add_file_link(ctx, 1, 2, 3, 4, "other.pdf", 1, "fitwidth");
  pdfw_add_launch_link(ctx, 1, 2, 3, 4, "C:/tools/run.exe");
  EXPECT_EQ(
      WriteLinks(),
      "1 0 obj  <</Subtype/Link /Rect[1 2 3 4] /Dest[40 0 R /XYZ null null 0] "
      "/Type /Annot >> endobj "
      "2 0 obj  <</Subtype/Link /Rect[1 2 3 4] /Dest[40 0 R /FitV 0] /Type /Annot >> endobj "
      "3 0 obj  <</Rect[1 2 3 4] /A <</Type/Action/S/GoToR /D[1 /Fit] "
      "/F <</Type/FileSpec /F(other.pdf) /A<</S/URI/URI(other.pdf)>> >> >> "
      "/Subtype/Link /Type /Annot >> endobj "
      "4 0 obj  <</Rect[1 2 3 4] /A <</Type/Action/S/GoToR /D[0 /FitH 2000] "
      "/F <</Type/FileSpec /F(other.pdf) /A<</S/URI/URI(other.pdf)>> >> >> "
      "/Subtype/Link /Type /Annot >> endobj "
      "5 0 obj  <</Rect[1 2 3 4] /A <</Type /Action /S /Launch "
      "/F <</Type /FileSpec /F(C:/tools/run.exe) >> >> /Subtype /Link /Type /Annot >> endobj ");
}

TEST_F(AnnotationTest, AddressesAndFileNamesAreEscaped) {
  pdfw_add_weblink(ctx, 0, 0, 1, 1, "http://x.org/a)/S/Launch(\\");
  pdfw_add_launch_link(ctx, 0, 0, 1, 1, "dir\\(x).pdf");
  const std::string out = WriteLinks();
  // Each of ')', '(' and '\\' gets a backslash, so "/S/Launch" stays inside the URI string.
  EXPECT_NE(out.find("/URI(http://x.org/a\\)/S/Launch\\(\\\\)>> "), std::string::npos) << out;
  EXPECT_NE(out.find("/F(dir\\\\\\(x\\).pdf) "), std::string::npos) << out;
}

TEST_F(AnnotationTest, ANewPageNamesItsLinksWithConsecutiveNumbers) {
  std::string page = "<</Type/Page ";
  pdfw_write_annots_entry(ctx, page);
  EXPECT_EQ(page, "<</Type/Page ");  // no links: nothing
  pdfw_alloc_object(ctx);            // object 1 is taken
  pdfw_add_weblink(ctx, 0, 0, 1, 1, "a:");
  pdfw_add_weblink(ctx, 0, 0, 1, 1, "b:");
  pdfw_write_annots_entry(ctx, page);
  EXPECT_EQ(page, "<</Type/Page /Annots[2 0 R 3 0 R ] ");
  pdfw_write_annotations(ctx);
  const std::string out = Output();
  // Links are numbered and written in the order they were added.
  EXPECT_LT(out.find("2 0 obj"), out.find("3 0 obj"));
  EXPECT_LT(out.find("(a:)"), out.find("(b:)"));
  pdfw_free_annotations(ctx);
  EXPECT_TRUE(pdfw_annotations(ctx).empty());
}

TEST_F(AnnotationTest, MergingIntoExistingAnnots) {
  struct Case {
    const char* page;
    const char* merged;
  };
  const Case cases[] = {
      {"<</Annots [ 7 0 R 8 0 R ] /Type /Page >>",
       "<</Annots [ 7 0 R 8 0 R  1 0 R  2 0 R ] /Type /Page >>"},
      {"<</Type/Page/Annots 9 0 R/Parent 2 0 R>>",
       "<</Type/Page/Annots [ 9 0 R  1 0 R  2 0 R ] /Parent 2 0 R>>"},
      // Only the key itself: a key of another case, and a name that is a
      // value, are other entries.
      {"<</Type/Page/annots 9 0 R/Parent 2 0 R>>",
       "<</Type/Page/annots 9 0 R/Parent 2 0 R /Annots [ 1 0 R  2 0 R ] >>"},
      {"<</Note /Annots /Annots [ 7 0 R ]>>", "<</Note /Annots /Annots [ 7 0 R  1 0 R  2 0 R ]>>"},
      {"<</Type/Page /Resources <</Font <<>> >> >>",
       "<</Type/Page /Resources <</Font <<>> >>  /Annots [ 1 0 R  2 0 R ] >>"},
      // Damaged or unusual input: the links never go into another array.
      {"<</Annots null /MediaBox [0 0 9 9]>>", "<</Annots [ 1 0 R  2 0 R ]  /MediaBox [0 0 9 9]>>"},
      {"<</Annots 5 /MediaBox [0 0 9 9]>>", "<</Annots [ 1 0 R  2 0 R ]  /MediaBox [0 0 9 9]>>"},
      {"<</AnnotsOld [4 0 R] /Type/Page>>",
       "<</AnnotsOld [4 0 R] /Type/Page /Annots [ 1 0 R  2 0 R ] >>"},
      {"<</Annots <<>> /Type/Page>>", "<</Annots <<>> /Type/Page>>"},
      // An annotation written inline holds arrays of its own: the links go
      // before the /Annots array's own "]", not into the /Rect.
      {"<</Annots [ << /Rect [0 0 9 9] /Border [0 0 0] >> 7 0 R ] /Type/Page>>",
       "<</Annots [ << /Rect [0 0 9 9] /Border [0 0 0] >> 7 0 R  1 0 R  2 0 R ] /Type/Page>>"},
      {"<</Type/Page /Annots [", "<</Type/Page /Annots ["},
  };
  for (const Case& c : cases) {
    // Starting a new document for each case means the two links are numbered 1 and 2 every time.
    pdfw_end_document(ctx);
    pdfw_set_scope(ctx, kScopeObject);
    OpenPage();
    pdfw_add_weblink(ctx, 0, 0, 1, 1, "a:");
    pdfw_add_weblink(ctx, 0, 0, 1, 1, "b:");
    std::string page = c.page;
    pdfw_merge_annots(ctx, page);
    EXPECT_EQ(page, c.merged);
  }
  pdfw_clear_annotations(ctx);
  std::string page = "<</Type/Page>>";
  pdfw_merge_annots(ctx, page);  // no links: unchanged
  EXPECT_EQ(page, "<</Type/Page>>");
}

// A parsed input file behind the read and seek callbacks, for the raw merge.
struct MemoryFile {
  std::string bytes;
  std::size_t position = 0;
};
MemoryFile* g_input = nullptr;

std::size_t ReadInput(PdfWriter*, void* out, std::size_t count) {
  // Copies at most what is left after the position, and returns 0 at the end of the file.
  const std::size_t n = std::min(count, g_input->bytes.size() - g_input->position);
  std::memcpy(out, g_input->bytes.data() + g_input->position, n);
  g_input->position += n;
  return n;
}

int SeekInput(PdfWriter*, std::int64_t offset, int whence) {
  // Whence 2 counts from the end and 1 from the current position; any other value counts from the
  // start. A target outside 0 to size returns 0 and leaves the position unchanged.
  const std::int64_t base = whence == 2   ? static_cast<std::int64_t>(g_input->bytes.size())
                            : whence == 1 ? static_cast<std::int64_t>(g_input->position)
                                          : 0;
  if (base + offset < 0 || base + offset > static_cast<std::int64_t>(g_input->bytes.size()))
    return 0;
  g_input->position = static_cast<std::size_t>(base + offset);
  return 1;
}

TEST_F(AnnotationTest, TheRawMergeInlinesAnIndirectAnnotsArray) {
  MemoryFile input;
  input.bytes = "%PDF-1.4\n9 0 obj [ 20 0 R 21 0 R ] endobj 10 0 obj << >> endobj";
  g_input = &input;
  ReadInputFrom(ctx, nullptr, ReadInput, SeekInput);
  EndAsRawUpdate(ctx);  // the raw road reads the input's objects
  // Object 9 starts right after the 9-byte "%PDF-1.4\n". Object 10 starts 33 bytes after that, at
  // 42.
  pdfw_set_parsed_offset(ctx, 9, 9);
  pdfw_set_parsed_offset(ctx, 10, 42);
  // New objects are numbered from 31, so the first link becomes 31.
  NumberObjectsAfter(ctx, 30);
  pdfw_add_weblink(ctx, 0, 0, 1, 1, "a:");
  std::string page = "<</Type/Page/Annots 9 0 R/Parent 2 0 R>>";
  pdfw_merge_annots_raw(ctx, page);
  // The array held in object 9 is read from the input and written inline, followed by the new
  // link.
  EXPECT_EQ(page, "<</Type/Page/Annots [  20 0 R 21 0 R  31 0 R ] /Parent 2 0 R>>");
  // An inline array whose first element is an annotation stays as it is.
  pdfw_add_weblink(ctx, 0, 0, 1, 1, "b:");
  page = "<</Annots [10 0 R]>>";
  pdfw_merge_annots_raw(ctx, page);
  // Both links in the list, a: and b:, get fresh numbers, 32 and 33.
  EXPECT_EQ(page, "<</Annots [10 0 R 32 0 R  33 0 R ]>>");
  // Detaching the callbacks and the global keeps later code from reading this local file after it
  // is gone.
  ReadInputFrom(ctx, nullptr, nullptr, nullptr);
  g_input = nullptr;
}

TEST_F(AnnotationTest, LocalLinksToPagesNotWrittenYetReserveTheirNumbers) {
  NumberObjectsAfter(ctx, 100);
  pdfw_alloc_object(ctx);
  // "fitpage" gives /Fit, "fitbbox" gives /FitB and "retain" gives /XYZ null null 0. Both links to
  // page 2000 share one reserved number.
  pdfw_add_locallink(ctx, 0, 0, 1, 1, 2000, "fitpage");  // beyond the 512-entry table
  pdfw_add_locallink(ctx, 0, 0, 1, 1, 2000, "fitbbox");
  pdfw_add_locallink(ctx, 0, 0, 1, 1, -4, "retain");  // below 1: page 1
  const std::string out = WriteLinks();
  // Links 2..4, then page 2000 reserved as 105, page 1 as 106.
  EXPECT_NE(out.find("/Dest[105 0 R /Fit] "), std::string::npos) << out;
  EXPECT_NE(out.find("/Dest[105 0 R /FitB] "), std::string::npos) << out;
  EXPECT_NE(out.find("/Dest[106 0 R /XYZ null null 0] "), std::string::npos) << out;
  // The table holds the context's own number, as pages put there do.
  EXPECT_GE(pdfw_page_table(ctx).size(), 2001u);
  // The reserved object 105, minus the base of 100, gives 5.
  EXPECT_EQ(pdfw_page_table(ctx)[2000], 5);
}

TEST_F(AnnotationTest, APageNumberBeyondTheLimitGetsNoDestination) {
  Reports reports;
  pdfw_add_locallink(ctx, 0, 0, 1, 1, kMaxLinkTargetPage + 1, nullptr);
  const std::string out = WriteLinks();
  // The link is still written, with the destination left out. The page table does not grow toward
  // the limit.
  EXPECT_EQ(out, "1 0 obj  <</Subtype/Link /Rect[0 0 1 1] /Type /Annot >> endobj ");
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument});
  EXPECT_LT(pdfw_page_table(ctx).size(), static_cast<std::size_t>(kMaxLinkTargetPage));
  EXPECT_GT(pdfw_link_target_object(ctx, kMaxLinkTargetPage), 0);  // the limit itself is fine
}

TEST_F(AnnotationTest, Errors) {
  struct Case {
    const char* what;
    std::function<void(PdfWriter*)> calls;
    std::vector<int> codes;
    std::size_t links;
  };
  // Each case starts from a fresh page state with the default border. The count is the number of
  // links that case leaves.
  const Case cases[] = {
      {"web link without an address",
       [](PdfWriter* c) { pdfw_add_weblink(c, 0, 0, 1, 1, nullptr); },
       {kWriterErrArgument},
       0},
      {"web link with an empty address",
       [](PdfWriter* c) { pdfw_add_weblink(c, 0, 0, 1, 1, ""); },
       {kWriterErrArgument},
       0},
      {"file link without a name",
       [](PdfWriter* c) { pdfw_add_file_link(c, 0, 0, 1, 1, nullptr, 1, nullptr); },
       {kWriterErrArgument},
       0},
      {"launch link without a name",
       [](PdfWriter* c) { pdfw_add_launch_link(c, 0, 0, 1, 1, nullptr); },
       {kWriterErrArgument},
       0},
      {"unknown destination: the kind's default",
       [](PdfWriter* c) { pdfw_add_locallink(c, 0, 0, 1, 1, 1, "FitPage"); },
       {kWriterErrArgument},
       1},
      {"outside a page: reported and added",
       [](PdfWriter* c) {
         // Adding a link in document scope is reported, yet the link is still added. The scope is
         // restored so the next case runs on a page.
         pdfw_set_scope(c, kScopeDocument);
         pdfw_add_weblink(c, 0, 0, 1, 1, "a:");
         pdfw_set_scope(c, kScopePage);
       },
       {kWriterErrNesting},
       1},
      {"unknown border style",
       [](PdfWriter* c) { pdfw_set_border_style(c, "dotted", 1); },
       {kWriterErrArgument},
       0},
      {"negative border width",
       [](PdfWriter* c) { pdfw_set_border_style(c, "solid", -1); },
       {kWriterErrArgument},
       0},
  };
  for (const Case& c : cases) {
    pdfw_begin_page_state(ctx);
    pdfw_set_border_style(ctx, "solid", 1);  // the defaults again
    Reports reports;
    c.calls(ctx);
    EXPECT_EQ(reports.codes, c.codes) << c.what;
    EXPECT_EQ(pdfw_annotations(ctx).size(), c.links) << c.what;
  }
  // The negative width is reported and still stored.
  EXPECT_EQ(pdfw_border(ctx).width, -1);  // taken after the report
  EXPECT_EQ(pdfw_annotations(ctx)[0].destination, kDestRetain);
}

TEST_F(AnnotationTest, EncryptedTargetsAreHexStringsPerObject) {
  // RC4 with a 16-byte key writes the link targets as hex strings.
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 16, "owner", "user");
  pdfw_add_weblink(ctx, 0, 0, 1, 1, "http://example.org/");
  pdfw_add_weblink(ctx, 0, 0, 1, 1, "http://example.org/");
  pdfw_add_launch_link(ctx, 0, 0, 1, 1, "run");
  const std::string out = WriteLinks();
  const std::size_t first = out.find("/A<</S/URI/URI<");
  const std::size_t second = out.find("/A<</S/URI/URI<", first + 1);
  ASSERT_NE(second, std::string::npos) << out;
  const std::string a = out.substr(first + 15, 38);
  const std::string b = out.substr(second + 15, 38);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos) << a;
  // The same address in two objects encrypts differently.
  EXPECT_NE(a, b);
  EXPECT_EQ(out.substr(first + 15 + 38, 5), "> >> ");
  EXPECT_NE(out.find("/F<"), std::string::npos);
  // Neither the address nor the launch file name appears in plain text.
  EXPECT_EQ(out.find("example"), std::string::npos);
}

// ---- whole documents --------------------------------------------------------

struct LinkDocumentCase {
  const char* name;
  std::int32_t crypt;
};

class LinkDocumentTest : public testing::WriterFixture,
                         public ::testing::WithParamInterface<LinkDocumentCase> {
 protected:
  // Prints one object of the written file with qpdf, passing the user password.
  std::string Show(std::int32_t object) const {
    return RunCommand("qpdf --password=user --show-object=" + std::to_string(object) + " '" +
                      path_ + "'");
  }
  std::string path_;
};

// Page 1 of a two-page document carries a link of every kind, one to page
// 2, which is written after it under the number the link reserved.
TEST_P(LinkDocumentTest, EveryKindOfLinkOnAPage) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  path_ = (folder / "links.pdf").string();
  ASSERT_EQ(pdfw_open_file(ctx, path_.c_str()), 1);
  const bool encrypted = GetParam().crypt != kWriterCryptNone;
  // Each case sets its encryption before the first page.
  if (encrypted) pdfw_set_encryption(ctx, GetParam().crypt, 0, 16, "owner", "user");
  pdfw_begin_page(ctx, 200, 200, 0);
  pdfw_add_weblink(ctx, 10, 10, 90, 30, "http://example.org/a(b)\\c");
  pdfw_add_locallink(ctx, 10, 40, 90, 60, 2, "fitheight");
  pdfw_add_locallink(ctx, 10, 70, 90, 90, 1, nullptr);
  // The dashed border is set after the three first links, so only the file link and the launch
  // link carry a dash array.
  pdfw_set_border_style(ctx, "dashed", 2);
  pdfw_add_file_link(ctx, 10, 100, 90, 120, "other (1).pdf", 3, "fitwidth");
  pdfw_add_launch_link(ctx, 10, 130, 90, 150, "run.sh");
  pdfw_end_page(ctx);
  pdfw_begin_page(ctx, 200, 200, 0);
  pdfw_end_page(ctx);
  ASSERT_EQ(pdfw_close(ctx), 1);

  const char* password = encrypted ? "user" : nullptr;
  // The written file must pass the check with two pages, using the user password when it is
  // encrypted.
  ASSERT_TRUE(CheckWrittenPdf(path_, {.password = password, .pages = 2}));
  const auto document = testing::OpenWritten(path_, password);
  ASSERT_TRUE(document->Ok());
  const std::int32_t first = document->Catalog()->PageRefAt(1).number;
  const std::int32_t second = document->Catalog()->PageRefAt(2).number;
  const PdfObject annots = testing::FetchObject(*document, first).GetDict()->Lookup("Annots");
  ASSERT_TRUE(annots.IsArray());
  ASSERT_EQ(annots.GetArray()->Count(), 5);
  std::vector<std::int32_t> links;
  // The five references are in the order the links were added.
  for (std::int32_t i = 0; i < 5; ++i) links.push_back(annots.GetArray()->GetRaw(i).GetRefNum());
  const std::pair<std::int32_t, std::string> shown[] = {
      {links[0], "/URI (http://example.org/a\\(b\\)\\\\c)"},
      {links[1], "/Dest [ " + std::to_string(second) + " 0 R /FitV 0 ]"},
      {links[2], "/Dest [ " + std::to_string(first) + " 0 R /XYZ null null 0 ]"},
      {links[3], "/F (other \\(1\\).pdf)"},
      {links[3], "/D [ 2 /FitH 2000 ]"},
      {links[3], "/D [ 3 3 ]"},
      {links[4], "/S /Launch"},
      {links[4], "/F (run.sh)"},
  };
  for (const auto& [object, entry] : shown) {
    const std::string text = Show(object);
    EXPECT_NE(text.find(entry), std::string::npos) << entry << " in\n" << text;
  }
}

// The three cases share the test and are named after their name field.
INSTANTIATE_TEST_SUITE_P(Documents, LinkDocumentTest,
                         ::testing::Values(LinkDocumentCase{"plain", kWriterCryptNone},
                                           LinkDocumentCase{"rc4", kWriterCryptRc4},
                                           LinkDocumentCase{"aes", kWriterCryptAes128}),
                         [](const auto& info) { return std::string(info.param.name); });

class LinkUpdateTest : public testing::WriterFixture {};

// An update adds a link to a page whose links sit in an indirect array: the
// page written again names the old link and the new one.
TEST_F(LinkUpdateTest, ALinkJoinsThoseOfAnExistingPage) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  // The input's objects 1 to 5 are written in order. The page is object 3, its /Annots points to
  // array object 4, and that array holds the old link, object 5.
  testing::InputUpdate input(
      (folder / "update.pdf").string(),
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 4 0 R >>", "[ 5 0 R ]",
       "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Border [0 0 0] "
       "/A << /S /URI /URI (http://example.org/old) >> >>"});
  input.Begin(ctx);
  // A link needs page scope and a page state, otherwise it is reported as a nesting error.
  pdfw_set_scope(ctx, kScopePage);
  pdfw_begin_page_state(ctx);
  pdfw_add_weblink(ctx, 60, 60, 120, 80, "http://example.org/new");
  std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 4 0 R >>";
  pdfw_merge_annots_raw(ctx, page);
  // The link's own number is relative to the context's base, so the absolute number is the base
  // plus that number.
  const std::int32_t link = pdfw_object_base(ctx) + pdfw_annotations(ctx).at(0).objectNumber;
  // Object 3 is written again with the merged page text. Then the annotations are written and
  // freed, and the page and document scopes are closed before the update is finished.
  input.Rewrite(ctx, 3);
  pdfw_puts(ctx, page + " endobj ");
  pdfw_write_annotations(ctx);
  pdfw_free_annotations(ctx);
  pdfw_end_page_state(ctx);
  pdfw_set_scope(ctx, kScopeDocument);
  input.Finish(ctx);

  ASSERT_TRUE(CheckWrittenPdf(input.Path(), {.pages = 1}));
  const std::string shown = RunCommand("qpdf --show-object=3 '" + input.Path() + "'");
  // The rewritten page names the old link 5 followed by the new one.
  EXPECT_NE(shown.find("/Annots [ 5 0 R " + std::to_string(link) + " 0 R ]"), std::string::npos)
      << shown;
  EXPECT_NE(RunCommand("qpdf --show-object=" + std::to_string(link) + " '" + input.Path() + "'")
                .find("/URI (http://example.org/new)"),
            std::string::npos);
}

}  // namespace
}  // namespace tv
