// The read-back of what an update writes again: on the raw road (stamped
// through the handle API) and on the parsed update (stamped through the
// stamp job), a page written wrong (a test's edit of its text as it is
// written), a /Contents holding what the page must not, or an Info or a
// stream an input object held directly, fails the update and leaves the
// file as it was; written right, they stamp, also a page the update
// writes more than once. And the raw road stamps the reader's pages only:
// a file whose tree its own walk reads otherwise is left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "engine/job/HandleStamping.h"
#include "engine/job/StampJob.h"
#include "engine/job/WriterHandles.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterStamping.h"
#include "engine/writer/fonts/FontLoading.h"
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

// Edits the text of the objects `edited` picks (every one by default) as
// each is written, while it lives: each match of the pattern replaced.
// Edits() tells how many texts it changed.
class WrittenTextEdit {
 public:
  WrittenTextEdit(const char* pattern, const char* replacement,
                  std::function<bool(std::int32_t)> edited = {})
      : pattern_(pattern), replacement_(replacement), edited_(std::move(edited)) {
    SetRewriteEditHookForTesting([this](std::int32_t number, std::string& text) {
      if ((edited_ && !edited_(number)) || !std::regex_search(text, pattern_)) return;
      text = std::regex_replace(text, pattern_, replacement_);
      ++edits_;
    });
  }
  ~WrittenTextEdit() { SetRewriteEditHookForTesting({}); }
  WrittenTextEdit(const WrittenTextEdit&) = delete;
  WrittenTextEdit& operator=(const WrittenTextEdit&) = delete;
  std::int32_t Edits() const { return edits_; }

 private:
  const std::regex pattern_;
  const std::string replacement_;
  const std::function<bool(std::int32_t)> edited_;
  std::int32_t edits_ = 0;
};

// Makes the writer write page 1 wrong, while it lives.
WrittenTextEdit PageEdit(const WrongPage& wrong) {
  return WrittenTextEdit(wrong.pattern, wrong.replacement,
                         [](std::int32_t number) { return number == kFirstPage; });
}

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
    const WrittenTextEdit edit = PageEdit(wrong);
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
    const WrittenTextEdit edit = PageEdit(wrong);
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

// Pages this update writes more than once (stamped twice in one job, then
// moved under a leaf of the new page tree when a page is added), and a page
// whose /Contents names an array object, moved unstamped: each holds what
// it held before, and the file stamps.
TEST(ReadBackTest, APageWrittenAgainByTheSameUpdateHoldsWhatItHeldAndStamps) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  // Page 1's /Contents names array object 7 of streams 4 and 6, page 2's
  // stream 6; each stamp adds three streams: the one that saves the page's
  // state before what it held, the one that closes it and the stamp's after.
  const struct {
    const char* what;
    std::vector<std::int32_t> stamped;  // in this order
    bool addPage;
    std::size_t elements[2];  // in the /Contents of pages 1 and 2 then (1: not an array)
  } cases[] = {
      {"page 1 stamped twice", {1, 1}, false, {2 + 3 + 3, 1}},
      {"page 1 stamped twice, a page added", {1, 2, 1}, true, {2 + 3 + 3, 1 + 3}},
      {"page 2 stamped twice, a page added: page 1 moved as it was", {2, 2}, true, {1, 1 + 3 + 3}},
  };
  const std::string input = test::ContentsVariants("/Contents 7 0 R");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.Write("again.pdf", input);
    {
      StampJob job;
      ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
      for (const std::int32_t page : c.stamped) ASSERT_TRUE(job.StampPage(page, DrawBox));
      if (c.addPage) {
        StampList blank;
        ASSERT_EQ(job.ApplyStamps(&blank, 2, 0), 1);
      }
      ASSERT_TRUE(job.Close());
    }
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = c.addPage ? 3 : 2}));
    EXPECT_EQ(PageContents(path, 1).size(), c.elements[0]);
    EXPECT_EQ(PageContents(path, 2).size(), c.elements[1]);
  }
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

// ---- what a written /Contents holds ---------------------------------------------------------

// Page 2 of three-pages.pdf is object 5, its content stream 8.
constexpr std::int32_t kSecondPage = 5;

// The references of a page text's /Contents array ("n g R" each), given to
// `edit` and written back in their place.
void EditContents(std::string& text, const std::function<void(std::vector<std::string>&)>& edit) {
  static const std::regex kArray(R"(/Contents\s*\[([^\]]*)\])");
  static const std::regex kReference(R"(\d+\s+\d+\s+R)");
  std::smatch array;
  if (!std::regex_search(text, array, kArray)) return;
  const std::string inner = array[1].str();
  std::vector<std::string> references;
  for (auto it = std::sregex_iterator(inner.begin(), inner.end(), kReference);
       it != std::sregex_iterator(); ++it) {
    references.push_back(it->str());
  }
  edit(references);
  std::string written = "/Contents [";
  for (const std::string& reference : references) written += reference + " ";
  text.replace(static_cast<std::size_t>(array.position(0)),
               static_cast<std::size_t>(array.length(0)), written + "]");
}

// A font the update wrote that the page text's resources name ("n 0 R"),
// empty for none: an object numbered past three-pages.pdf's.
std::string StampFont(const std::string& text) {
  static const std::regex kFonts(R"(/Font\s*<<([^>]*)>>)");
  static const std::regex kNew(R"(\b(1[2-9]|[2-9]\d|\d{3,})\s+0\s+R)");
  std::smatch fonts;
  std::smatch font;
  if (!std::regex_search(text, fonts, kFonts)) return {};
  const std::string names = fonts[1].str();
  return std::regex_search(names, font, kNew) ? font.str() : std::string();
}

// Inserts `reference` (when there is one) into `references` before the
// element `at`; false when the array lacks `at`.
bool InsertBefore(std::vector<std::string>& references, const std::string& at,
                  const std::string& reference) {
  const auto found = std::find(references.begin(), references.end(), at);
  if (found == references.end() || reference.empty()) return false;
  references.insert(found, reference);
  return true;
}

// Each makes the writer write a /Contents of page 1 or 2 that holds what
// it must not: given the page's text, and the streams this update's write
// of page 1 gave its /Contents.
struct WrongContents {
  const char* what;
  std::int32_t page;  // the object edited
  std::function<bool(std::vector<std::string>&, const std::string& text,
                      const std::vector<std::string>& firstPage)>
      edit;
};

const WrongContents kWrongContents[] = {
    {"another page's stamp stream", kSecondPage,
     [](std::vector<std::string>& references, const std::string&,
        const std::vector<std::string>& firstPage) {
       // Page 1's last stream: the one its stamp drew into.
       return !firstPage.empty() && InsertBefore(references, "8 0 R", firstPage.back());
     }},
    {"the stamp's font dictionary", kFirstPage,
     [](std::vector<std::string>& references, const std::string& text,
        const std::vector<std::string>&) {
       return InsertBefore(references, "7 0 R", StampFont(text));
     }},
    {"the stream closing the page's state before its own content", kFirstPage,
     [](std::vector<std::string>& references, const std::string&,
        const std::vector<std::string>&) {
       const auto own = std::find(references.begin(), references.end(), "7 0 R");
       return own != references.end() && own + 1 != references.end() &&
              InsertBefore(references, "7 0 R", *(own + 1));
     }},
};

// Makes the writer write pages 1 and 2 with the edit, while it lives;
// Edited() tells whether it found what it edits.
class ContentsEdit {
 public:
  explicit ContentsEdit(const WrongContents& wrong) {
    SetRewriteEditHookForTesting([this, &wrong](std::int32_t number, std::string& text) {
      if (number == kFirstPage && firstPage_.empty()) {
        EditContents(text, [this](std::vector<std::string>& references) {
          firstPage_ = references;
        });
      }
      if (number == wrong.page && !edited_) {
        EditContents(text, [&](std::vector<std::string>& references) {
          edited_ = wrong.edit(references, text, firstPage_);
        });
      }
    });
  }
  ~ContentsEdit() { SetRewriteEditHookForTesting({}); }
  ContentsEdit(const ContentsEdit&) = delete;
  ContentsEdit& operator=(const ContentsEdit&) = delete;
  bool Edited() const { return edited_; }

 private:
  std::vector<std::string> firstPage_;
  bool edited_ = false;
};

bool DrawText(PdfWriter& writer) {
  const std::int32_t font = pdfw_load_font(&writer, "Helvetica", "winansi", 0);
  if (font < 0) return false;
  pdfw_setfont(&writer, font, 12);
  pdfw_show_xy(&writer, "Stamp", 20, 60);
  return true;
}

// Stamps pages 1 and 2 with a text through the parsed update.
bool StampTwoPagesParsed(const std::string& path) {
  StampJob job;
  if (job.Open(path.c_str(), nullptr, nullptr) != kStampJobOpened) return false;
  const bool stamped = job.StampPage(1, DrawText) && job.StampPage(2, DrawText);
  return job.Close() && stamped;
}

bool StampTwoPagesRaw(const std::string& path) { return StampRaw(path, {1, 2}); }

// A /Contents holding another page's stamp stream, the stamp's font
// dictionary, or the stream that closes the page's state before the page's
// own content as well fails the update on either road and leaves the file
// as it was; written right, the same stamps go through.
TEST(ReadBackTest, AContentsHoldingWhatThePageMustNotFailsTheUpdate) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = FixtureBytes("three-pages.pdf");
  const struct {
    const char* name;
    bool (*stamp)(const std::string&);
  } roads[] = {{"raw road", StampTwoPagesRaw}, {"parsed update", StampTwoPagesParsed}};
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    for (const WrongContents& wrong : kWrongContents) {
      SCOPED_TRACE(wrong.what);
      const std::string path = folder.Write("contents.pdf", input);
      const ContentsEdit edit(wrong);
      EXPECT_FALSE(road.stamp(path));
      EXPECT_TRUE(edit.Edited());
      EXPECT_EQ(ReadAll(path), input);
    }
    const std::string path = folder.Write("contents.pdf", input);
    ASSERT_TRUE(road.stamp(path));
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
  }
}

// ---- the Info ------------------------------------------------------------------------------

// The Info of the file at path, as our reader reads it: each entry's string.
std::string InfoString(const std::string& path, std::string_view key) {
  PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()), nullptr,
                       nullptr);
  if (!document.Ok()) return "(unread)";
  const PdfObject info = document.Table()->Trailer().GetDict()->Lookup("Info");
  const PdfObject value = info.IsDict() ? info.GetDict()->Lookup(key) : PdfObject();
  return value.IsString() ? std::string(value.GetString()->View()) : "(none)";
}

// Written right, the Info keeps the file's entries (/Title (Variants)
// /Producer (tests)) and takes the writer's dates on either road; the raw
// road takes a title its caller set (a UTF-16 one written as hex).
TEST(ReadBackTest, TheInfoKeepsTheFilesEntriesAndTakesATitleSet) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = test::ContentsVariants("/Contents 4 0 R");
  const std::string parsed = folder.Write("parsed.pdf", input);
  ASSERT_TRUE(StampParsed(parsed));
  EXPECT_TRUE(CheckWrittenPdf(parsed, {.pages = 2}));
  EXPECT_EQ(InfoString(parsed, "Title"), "Variants");
  EXPECT_EQ(InfoString(parsed, "Producer"), "tests");
  EXPECT_EQ(InfoString(parsed, "CreationDate").substr(0, 2), "D:");
  EXPECT_EQ(InfoString(parsed, "ModDate").substr(0, 2), "D:");
  for (const std::string& title : {std::string(), std::string("Set (title)"),
                                   std::string("\xFE\xFF\x00S\x00\xFC", 6)}) {
    SCOPED_TRACE(title);
    const std::string path = folder.Write("raw.pdf", input);
    const std::int32_t handle = pdfw_open_for_stamping(path.c_str());
    ASSERT_GT(handle, 0);
    if (!title.empty()) pdfw_set_info(pdfw_handle_lookup(handle), kInfoTitle, title);
    ASSERT_EQ(pdfw_add_text_stamp(handle, -1, -1, 0, 0, "Stamp", 0xFF, 0, 0, 0, 0, 0, 0, 300, "",
                                  12, 0, nullptr, 0),
              1);
    ASSERT_TRUE(pdfw_stamp_and_close(handle));
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 2}));
    EXPECT_EQ(InfoString(path, "Title"), title.empty() ? "Variants" : title);
    EXPECT_EQ(InfoString(path, "Producer"), "tests");
    EXPECT_EQ(InfoString(path, "ModDate").substr(0, 2), "D:");
  }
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
  {
    const WrittenTextEdit edit(R"(/F1\s+8\s+0\s+R)", "",
                               [](std::int32_t number) { return number == 7; });
    EXPECT_FALSE(StampRaw(wrong, {0, 0}));
  }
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
    {"the Info with its title changed by one byte", R"(\(Doors\))", "(Doorz)"},
    {"the Info without its title", R"(/Title\s*\(Doors\))", ""},
    {"the Info with the producer the writer gives it changed", R"(/Producer\s*\( +\))",
     "/Producer (x)"},
    {"the Info without the date of writing", R"(/ModDate\s*\([^)]*\))", ""},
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
    for (const auto stamp : {StampParsed, +[](const std::string& path) { return StampRaw(path); }}) {
      const WrittenTextEdit edit(wrong.pattern, wrong.replacement);
      const std::string path = folder.Write("wrong.pdf", input);
      EXPECT_FALSE(stamp(path));
      EXPECT_EQ(ReadAll(path), input);
      EXPECT_GT(edit.Edits(), 0);
    }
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
    for (const auto stamp : {StampParsed, +[](const std::string& path) { return StampRaw(path); }}) {
      const WrittenTextEdit edit(wrong.pattern, wrong.replacement,
                                 [](std::int32_t number) { return number == 3; });
      const std::string path = folder.Write("wrong.pdf", input);
      EXPECT_FALSE(stamp(path));
      EXPECT_EQ(ReadAll(path), input);
      EXPECT_GT(edit.Edits(), 0);
    }
  }
  for (const auto stamp : {StampParsed, +[](const std::string& path) { return StampRaw(path); }}) {
    const std::string path = folder.Write("right.pdf", input);
    ASSERT_TRUE(stamp(path));
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
  }
}

// Pages that inherit their rotation and boxes, moved under a leaf of the
// new page tree when a page is added: the input's node no longer gives
// them what they inherit, and a page written without it fails the update.
TEST(ReadBackTest, AMovedPageWrittenWithoutWhatItInheritsFailsTheUpdate) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2,
             "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] "
             "/CropBox [10 10 600 780] /Rotate 90 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  pdf.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  pdf.Stream(5, "", "0 0 1 rg 10 10 50 50 re f");
  pdf.EndSection("/Root 1 0 R");
  const std::string input = pdf.Bytes();
  // Stamps page 1 and adds a page after page 2; true when the job closed
  // with success.
  const auto stampAndAdd = [](const std::string& path) {
    StampJob job;
    if (job.Open(path.c_str(), nullptr, nullptr) != kStampJobOpened) return false;
    const bool stamped = job.StampPage(1, DrawBox);
    StampList blank;
    const bool added = job.ApplyStamps(&blank, 2, 0) == 1;
    return job.Close() && stamped && added;
  };
  const WrongGeometry dropped[] = {
      {"the rotation dropped", R"(/Rotate\s+90\b)", ""},
      {"the media box dropped", R"(/MediaBox\s*\[[^\]]*\])", ""},
      {"the crop box dropped", R"(/CropBox\s*\[[^\]]*\])", ""},
  };
  for (const WrongGeometry& wrong : dropped) {
    SCOPED_TRACE(wrong.what);
    const WrittenTextEdit edit(wrong.pattern, wrong.replacement,
                               [](std::int32_t number) { return number == 3 || number == 4; });
    const std::string path = folder.Write("moved.pdf", input);
    EXPECT_FALSE(stampAndAdd(path));
    EXPECT_EQ(ReadAll(path), input);
    EXPECT_GT(edit.Edits(), 0);
  }
  const std::string path = folder.Write("right.pdf", input);
  ASSERT_TRUE(stampAndAdd(path));
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
  PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()), nullptr,
                       nullptr);
  ASSERT_TRUE(document.Ok());
  for (const std::int32_t page : {1, 2}) {
    SCOPED_TRACE(page);
    const PdfObject dict = document.Catalog()->PageDictAt(page);
    EXPECT_EQ(dict.GetDict()->Lookup("Rotate").GetInt64(), 90);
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
