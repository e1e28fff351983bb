// The read-back of what an update writes again: on the raw road (stamped
// through the handle API) and on the parsed update (stamped through the
// stamp job), a page written wrong (a test's edit of its text as it is
// written), or an Info or a stream an input object held directly, fails
// the update and leaves the file as it was; written right, they stamp,
// also a page the update writes more than once. And the raw road stamps
// the reader's pages only: a file whose tree its own walk reads otherwise
// is left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "engine/job/HandleStamping.h"
#include "engine/job/StampJob.h"
#include "engine/job/WriterHandles.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/WriterStamping.h"
#include "tests/engine/job/UpdateInputs.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ReportLog.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPdfBuilder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using test::ReadAll;

// Page 1 of three-pages.pdf is object 3: its own media box and resources
// (font F1 10 0 R), its content stream 7, its parent 2.
constexpr std::int32_t kFirstPage = 3;

struct WrongPage {
  const char* what;
  const char* pattern;  // in the page's text as it is written
  const char* replacement;
};

// Each makes the writer write page 1 wrong in another way.
const WrongPage kWrongPages[] = {
    {"an entry dropped", R"(/Type\s*/Page\b)", ""},
    {"a value changed", R"(/Parent\s+2\s+0\s+R)", "/Parent 4 0 R"},
    {"the input's stream dropped from /Contents", R"(\b7\s+0\s+R)", ""},
    {"a resource dropped", R"(/F1\s+10\s+0\s+R)", ""},
    {"an entry the page had not", R"(/Type\s*/Page\b)", "/Type /Page /UserUnit 2"},
    {"a dictionary that does not close", R"(>>\s*endobj\s*$)", "endobj "},
};

// Edits page 1's text as it is written, while it lives.
class PageEdit {
 public:
  explicit PageEdit(const WrongPage& wrong) {
    SetRewriteEditHookForTesting([&wrong](std::int32_t number, std::string& text) {
      if (number == kFirstPage)
        text = std::regex_replace(text, std::regex(wrong.pattern), wrong.replacement);
    });
  }
  ~PageEdit() { SetRewriteEditHookForTesting({}); }
  PageEdit(const PageEdit&) = delete;
  PageEdit& operator=(const PageEdit&) = delete;
};

std::string FixtureBytes(const std::string& name) {
  return ReadAll(std::string(TV_FIXTURES_DIR) + "/pdf/" + name);
}

// Stamps page 1 of the file at path on the raw road; true when the
// update told of success.
bool StampRaw(const std::string& path, WriterStampPages pages = {1, 1}) {
  const std::int32_t handle = pdfw_open_for_stamping(path.c_str());
  if (handle <= 0) return false;
  if (pdfw_add_text_stamp(handle, -1, -1, 0, 0, "Stamp", 0xFF, 0, 0, 0, 0, 0, 0, 300, "", 12, 0,
                          nullptr, 0) != 1) {
    return false;
  }
  pdfw_set_stamp_pages(pdfw_handle_lookup(handle), pages);
  return pdfw_stamp_and_close(handle);
}

bool DrawBox(PdfWriter& writer) {
  pdfw_rect(&writer, 10, 10, 50, 30);
  pdfw_fill_stroke(&writer);
  return true;
}

// Stamps page 1 through the parsed update of the stamp job; true when the
// job closed with success.
bool StampParsed(const std::string& path) {
  StampJob job;
  if (job.Open(path.c_str(), nullptr, nullptr) != kStampJobOpened) return false;
  const bool stamped = job.StampPage(1, DrawBox);
  return job.Close() && stamped;
}

TEST(ReadBackTest, APageWrittenWrongFailsTheRawUpdateAndLeavesTheFileAsItWas) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = FixtureBytes("three-pages.pdf");
  for (const WrongPage& wrong : kWrongPages) {
    SCOPED_TRACE(wrong.what);
    const std::string path = folder.Write("raw.pdf", input);
    const PageEdit edit(wrong);
    EXPECT_FALSE(StampRaw(path));
    EXPECT_EQ(ReadAll(path), input);
  }
  // Written right, the same stamp goes through.
  const std::string path = folder.Write("raw.pdf", input);
  ASSERT_TRUE(StampRaw(path));
  EXPECT_GT(ReadAll(path).size(), input.size());
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
}

TEST(ReadBackTest, APageWrittenWrongFailsTheParsedUpdateAndLeavesTheFileAsItWas) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = FixtureBytes("three-pages.pdf");
  for (const WrongPage& wrong : kWrongPages) {
    SCOPED_TRACE(wrong.what);
    const std::string path = folder.Write("parsed.pdf", input);
    const PageEdit edit(wrong);
    EXPECT_FALSE(StampParsed(path));
    EXPECT_EQ(ReadAll(path), input);
  }
  const std::string path = folder.Write("parsed.pdf", input);
  ASSERT_TRUE(StampParsed(path));
  EXPECT_GT(ReadAll(path).size(), input.size());
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
}

// ---- pages this update writes more than once ------------------------------------------------

// The /Contents of page `page` of the file at path, as our reader reads it.
std::vector<PdfObject> PageContents(const std::string& path, std::int32_t page) {
  PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()), nullptr,
                       nullptr);
  std::vector<PdfObject> elements;
  if (!document.Ok() || page > document.Catalog()->PageCount()) return elements;
  const PdfObject contents = document.Catalog()->PageDictAt(page).GetDict()->LookupRaw("Contents");
  if (!contents.IsArray()) return {contents};
  for (std::int32_t i = 0; i < contents.GetArray()->Count(); ++i) {
    elements.push_back(contents.GetArray()->ItemAt(i));
  }
  return elements;
}

// A page object the tree lists twice, stamped for both places on the raw
// road: its second write keeps what its first gave it (the input's stream
// and the first place's stamp), as the parsed update does.
TEST(ReadBackTest, APageListedTwiceCarriesTheStampsOfBothOnTheRawRoad) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const auto listing = [](const std::string& kids) {
    TestPdfBuilder pdf;
    test::CommonObjects(pdf, true, kids);
    pdf.Object(3, test::kFirstPage);
    pdf.EndSection("/Root 1 0 R");
    return pdf.Bytes();
  };
  const std::string once = folder.Write("once.pdf", listing("[3 0 R 8 0 R] /Count 2"));
  const std::string twice = folder.Write("twice.pdf", listing("[3 0 R 8 0 R 3 0 R] /Count 3"));
  ReportLog log;
  ASSERT_TRUE(StampRaw(once, {0, 0}));
  ASSERT_TRUE(StampRaw(twice, {0, 0})) << (log.Messages().empty() ? "" : log.Messages().back());
  // qpdf warns of the repeated kid, in the input as in the output.
  EXPECT_TRUE(CheckWrittenPdf(once, {.pages = 2}));
  EXPECT_TRUE(CheckWrittenPdf(twice, {.pages = 3, .qpdfWarningsAllowed = true}));
  // The page's own stream, and the streams of one stamp twice over.
  const std::vector<PdfObject> stampedOnce = PageContents(once, 1);
  const std::vector<PdfObject> stampedTwice = PageContents(twice, 1);
  EXPECT_EQ(stampedTwice.size() - 1, 2 * (stampedOnce.size() - 1));
  EXPECT_EQ(std::ranges::count_if(stampedTwice,
                                  [](const PdfObject& element) { return element.GetRefNum() == 4; }),
            1);
}

// Object 4 (an inner page-tree node, which no stamp writes again) as the
// file holds it.
constexpr const char* kInnerNode =
    "4 0 obj << /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >> endobj ";

// Writes the node again the way a road that skipped the read-back would:
// its new offset listed for the cross-reference section, nothing noted.
void WriteAgainUnnoted(PdfWriter* writer) {
  pdfw_set_parsed_object(writer, 4, pdfw_tell(writer), 0, kParsedRewritten);
  pdfw_puts(writer, kInnerNode);
}

// An input object written again by another way than the one door that
// notes it for the read-back fails the update, which leaves the file as it
// was: on the parsed update (between its pages) and on the raw road
// (before its pages).
TEST(ReadBackTest, AnObjectWrittenAgainWithoutANoteFailsTheUpdate) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = FixtureBytes("three-pages.pdf");
  {
    const std::string path = folder.Write("parsed.pdf", input);
    StampJob job;
    ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
    ASSERT_TRUE(job.StampPage(1, DrawBox));
    WriteAgainUnnoted(job.Writer());
    EXPECT_FALSE(job.Close());
    EXPECT_EQ(ReadAll(path), input);
  }
  {
    const std::string path = folder.Write("raw.pdf", input);
    const std::int32_t handle = pdfw_open_for_stamping(path.c_str());
    ASSERT_GT(handle, 0);
    ASSERT_EQ(pdfw_add_text_stamp(handle, -1, -1, 0, 0, "Stamp", 0xFF, 0, 0, 0, 0, 0, 0, 300, "",
                                  12, 0, nullptr, 0),
              1);
    WriteAgainUnnoted(pdfw_handle_lookup(handle));
    EXPECT_FALSE(pdfw_stamp_and_close(handle));
    EXPECT_EQ(ReadAll(path), input);
  }
  // Through the door, the same object goes through.
  const std::string path = folder.Write("door.pdf", input);
  StampJob job;
  ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
  ASSERT_TRUE(job.StampPage(1, DrawBox));
  pdfw_write_again(job.Writer(), 4, RewrittenKind::kPageTreeNode, kInnerNode);
  EXPECT_TRUE(job.Close());
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
}

// A page that inherits its media box and resources, and a resources object
// the page names, written again on the raw road: the inherited values the
// page takes in and the merged resources read back as the reader's.
TEST(ReadBackTest, InheritedValuesAndAnIndirectResourcesObjectReadBackOnTheRawRoad) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2,
             "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 200] /Rotate 90 "
             "/Resources 6 0 R >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 99 0 R] >>");
  pdf.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources 7 0 R >>");
  pdf.Stream(5, "", "0 0 1 rg 10 10 50 50 re f");
  pdf.Object(6, "<< /Font << /F1 8 0 R >> /ProcSet [/PDF /Text] >>");
  pdf.Object(7, "<< /Font << /F1 8 0 R >> /ProcSet /PDF >>");
  pdf.Object(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.EndSection("/Root 1 0 R");
  const std::string input = pdf.Bytes();
  const std::string path = folder.Write("inherits.pdf", input);
  ASSERT_TRUE(StampRaw(path, {0, 0}));
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 2}));

  // The resources object written wrong: one of its fonts dropped.
  const std::string wrong = folder.Write("wrong.pdf", input);
  SetRewriteEditHookForTesting([](std::int32_t number, std::string& text) {
    if (number == 7) text = std::regex_replace(text, std::regex(R"(/F1\s+8\s+0\s+R)"), "");
  });
  EXPECT_FALSE(StampRaw(wrong, {0, 0}));
  SetRewriteEditHookForTesting({});
  EXPECT_EQ(ReadAll(wrong), input);
}

// An input for the other doors: an Info with an entry of its own (/Foo),
// and a page whose annotation holds its appearance stream directly
// (hidden), which every road writes as an object of its own.
std::string OtherDoorsInput() {
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] >>");
  pdf.Object(3,
             "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> "
             "/Annots [<< /Type /Annot /Subtype /Square /F 2 /Rect [20 20 60 40] /AP << /N << "
             "/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Length 14 >>\nstream\n"
             "0 0 40 20 re f\nendstream\n>> >>] >>");
  pdf.Stream(4, "", "BT /F1 12 Tf 20 100 Td (Own text) Tj ET");
  pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.Object(9, "<< /Title (Doors) /Foo (kept) >>");
  pdf.EndSection("/Root 1 0 R /Info 9 0 R");
  return pdf.Bytes();
}

// A wrong write through one of the other doors, by the text it edits.
struct WrongWrite {
  const char* what;
  const char* pattern;
  const char* replacement;
};

const WrongWrite kWrongWrites[] = {
    // The Info (written piece by piece on the raw road).
    {"the Info without an entry it had", R"(/Foo\s*\(kept\))", ""},
    {"the Info with an entry changed", R"(\(kept\))", "(kepT)"},
    // The appearance stream, one byte of its data changed.
    {"a stream held directly, its data changed", R"(0 0 40 20 re f)", "0 0 40 21 re f"},
};

// Each wrong write through the doors other than pdfw_write_again (the
// Info's, written piece by piece on the raw road, and a stream an input
// object held directly) fails the update, which leaves the file as it
// was, on both roads. Written right, the same stamps go through.
TEST(ReadBackTest, AWrongInfoOrDirectStreamFailsTheUpdate) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = OtherDoorsInput();
  for (const WrongWrite& wrong : kWrongWrites) {
    SCOPED_TRACE(wrong.what);
    std::int32_t edits = 0;
    SetRewriteEditHookForTesting([&](std::int32_t, std::string& text) {
      const std::regex pattern(wrong.pattern);
      if (!std::regex_search(text, pattern)) return;
      text = std::regex_replace(text, pattern, wrong.replacement);
      ++edits;
    });
    const std::string raw = folder.Write("raw.pdf", input);
    EXPECT_FALSE(StampRaw(raw));
    EXPECT_EQ(ReadAll(raw), input);
    EXPECT_GT(std::exchange(edits, 0), 0);
    const std::string parsed = folder.Write("parsed.pdf", input);
    EXPECT_FALSE(StampParsed(parsed));
    EXPECT_EQ(ReadAll(parsed), input);
    EXPECT_GT(edits, 0);
    SetRewriteEditHookForTesting({});
  }
  for (const bool parsedRoad : {false, true}) {
    const std::string path = folder.Write("right.pdf", input);
    ASSERT_TRUE(parsedRoad ? StampParsed(path) : StampRaw(path));
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
  }
}

// A page of 612 by 792 turned by 90, its own, and one that takes both
// from its node; each page's text as written edited by `pattern`.
struct WrongGeometry {
  const char* what;
  const char* pattern;
  const char* replacement;
};

const WrongGeometry kWrongGeometry[] = {
    {"/Rotate 89 where the page holds 90", R"(/Rotate\s+90\b)", "/Rotate 89"},
    {"a box moved by 0.005", R"(/MediaBox\s*\[\s*0\s+0\s+612\s+792\s*\])",
     "/MediaBox [0 0 612.005 792]"},
    {"a box with its corners swapped", R"(/MediaBox\s*\[\s*0\s+0\s+612\s+792\s*\])",
     "/MediaBox [612 792 0 0]"},
};

// A page written with its rotation or a box off by a little fails the
// update on either road and leaves the file as it was; written right,
// every page stamps.
TEST(ReadBackTest, ARotationOrBoxWrittenOtherwiseThanTheInputsFailsTheUpdate) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 4 0 R >>");
  pdf.Stream(4, "", "0 0 1 rg 10 10 50 50 re f");
  pdf.EndSection("/Root 1 0 R");
  const std::string input = pdf.Bytes();
  for (const WrongGeometry& wrong : kWrongGeometry) {
    SCOPED_TRACE(wrong.what);
    SetRewriteEditHookForTesting([&wrong](std::int32_t number, std::string& text) {
      if (number == 3) text = std::regex_replace(text, std::regex(wrong.pattern), wrong.replacement);
    });
    const std::string raw = folder.Write("raw.pdf", input);
    EXPECT_FALSE(StampRaw(raw));
    EXPECT_EQ(ReadAll(raw), input);
    const std::string parsed = folder.Write("parsed.pdf", input);
    EXPECT_FALSE(StampParsed(parsed));
    EXPECT_EQ(ReadAll(parsed), input);
    SetRewriteEditHookForTesting({});
  }
  for (const auto stamp : {StampParsed, +[](const std::string& path) { return StampRaw(path); }}) {
    const std::string path = folder.Write("right.pdf", input);
    ASSERT_TRUE(stamp(path));
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
  }
}

// A box the raw road copies from a node into the pages, with a real longer
// than the writer's twelve decimals: written in the writer's form, it
// reads back as the node's.
TEST(ReadBackTest, ANodesBoxWithALongRealReadsBackOnTheRawRoad) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2,
             "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 "
             "/MediaBox [0.30000001192092896 0 300 200] /CropBox [0 0 299.70000000000005 200] >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  pdf.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  pdf.Stream(5, "", "0 0 1 rg 10 10 50 50 re f");
  pdf.EndSection("/Root 1 0 R");
  const std::string path = folder.Write("long.pdf", pdf.Bytes());
  ASSERT_TRUE(StampRaw(path, {0, 0}));
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 2}));
  const std::string written = ReadAll(path);
  EXPECT_NE(written.find("/MediaBox [0.300000011921 0 300 200]"), std::string::npos);
  EXPECT_NE(written.find("/CropBox [0 0 299.7 200]"), std::string::npos);
}

// A tree the raw walk reads otherwise than the reader: node 3 of this
// damaged file never closes, and the reader reads it on past its "endobj"
// into node 4's kids, where the walk ends the node where the next object
// begins. Stamping through the handle API fails and leaves the file as it
// was, where the pages would have been stamped with other pages' numbers.
TEST(ReadBackTest, TheRawRoadLeavesAFileWhoseWalkFindsOtherPagesThanTheReader) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = FixtureBytes("mangled-kids.pdf");
  const std::string path = folder.Write("tree.pdf", input);
  EXPECT_FALSE(StampRaw(path, {0, 0}));
  EXPECT_EQ(ReadAll(path), input);
}

}  // namespace
}  // namespace tv
