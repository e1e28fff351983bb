// The handle-based stamping interface: the process's handle table, text
// stamp records stored by handle, the page selection, and stamping and
// closing a raw update by handle.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/job/HandleStamping.h"
#include "engine/job/StampRecordDrawing.h"
#include "engine/job/StampRecords.h"
#include "engine/job/WriterHandles.h"
#include "engine/job/WriterPageValues.h"
#include "engine/writer/RawPages.h"
#include "engine/writer/RawUpdateOpen.h"
#include "engine/writer/WriterStamping.h"
#include "tests/engine/job/JobTestSupport.h"
#include "tests/engine/writer/RawTestSupport.h"
#include "tests/support/DocumentInfoEntries.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/PageInk.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPdfBuilder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using test::InfoEntries;
using testing::FixturePath;
using testing::MutoolText;
using testing::ReadFileText;

// True when the bytes hold the header of object `number`.
bool WritesObject(const std::string& bytes, std::int32_t number) {
  const std::string header = std::to_string(number) + " 0 obj";
  for (std::size_t at = bytes.find(header); at != std::string::npos;
       at = bytes.find(header, at + 1)) {
    if (at == 0 || !std::isdigit(static_cast<unsigned char>(bytes[at - 1]))) return true;
  }
  return false;
}

// Contexts that are never opened: the table only stores their addresses.
std::vector<PdfWriter*> NewContexts(std::size_t count) {
  std::vector<PdfWriter*> contexts;
  for (std::size_t i = 0; i < count; ++i) contexts.push_back(pdfw_new());
  return contexts;
}

TEST(WriterHandlesTest, TheTableHoldsTheWritersOf1To1023AndReusesTheLowestFreeHandle) {
  std::vector<PdfWriter*> contexts = NewContexts(kMaxWriterHandles + 1);
  std::vector<std::int32_t> handles;
  for (std::int32_t i = 0; i < kMaxWriterHandles; ++i) {
    handles.push_back(pdfw_handle_register(contexts[static_cast<std::size_t>(i)]));
    ASSERT_EQ(handles.back(), i + 1);
  }
  EXPECT_EQ(pdfw_handle_register(contexts.back()), 0) << "the 1024th writer has no handle";
  EXPECT_EQ(pdfw_handle_lookup(5), contexts[4]);

  EXPECT_EQ(pdfw_handle_release(5), 1);
  EXPECT_EQ(pdfw_handle_lookup(5), nullptr);
  EXPECT_EQ(pdfw_handle_register(contexts.back()), 5);
  EXPECT_EQ(pdfw_handle_lookup(5), contexts.back());

  for (const std::int32_t handle : {0, -1, kMaxWriterHandles + 1, 1024}) {
    EXPECT_EQ(pdfw_handle_lookup(handle), nullptr) << handle;
    EXPECT_EQ(pdfw_handle_release(handle), 0) << handle;
  }
  EXPECT_EQ(pdfw_handle_register(nullptr), 0);
  for (std::int32_t handle = 1; handle <= kMaxWriterHandles; ++handle) pdfw_handle_release(handle);
  for (PdfWriter* ctx : contexts) pdfw_delete(ctx);
}

class HandleStampingTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A handle a test left open is closed without writing anything more.
    if (PdfWriter* ctx = pdfw_handle_lookup(handle_); ctx != nullptr) {
      pdfw_handle_release(handle_);
      pdfw_delete(ctx);
    }
  }

  std::int32_t OpenFixture(const std::string& name) {
    input_ = ReadFileText(FixturePath("pdf/" + name));
    path_ = folder_.Write(name, input_);
    handle_ = pdfw_open_for_stamping(path_.c_str());
    return handle_;
  }

  int AddText(const char* text, std::int32_t base14Code = 300, const char* fontName = "",
              std::int32_t color = 0xFF, std::int32_t rotation = 0, std::int32_t size = 12,
              std::int32_t boxWidth = 0) {
    return pdfw_add_text_stamp(handle_, -1, -1, boxWidth, 0, text, color, 0, 0, 0, rotation, 0, 0,
                               base14Code, fontName, size, 0, nullptr, 0);
  }

  PdfWriter* Context() const { return pdfw_handle_lookup(handle_); }
  const WriterStampRecord& Record(std::size_t row) const { return pdfw_stamp_records(Context()).at(row); }

  const TempFolder folder_;
  std::string input_;
  std::string path_;
  std::int32_t handle_ = 0;
};

TEST_F(HandleStampingTest, OpeningGivesAHandleOrTheRawOpensResult) {
  EXPECT_EQ(pdfw_open_for_stamping(nullptr), 0);
  EXPECT_EQ(pdfw_open_for_stamping(""), 0);
  EXPECT_EQ(pdfw_open_for_stamping((folder_.Path() + "/missing.pdf").c_str()), kRawFailed);
  const std::string newer = folder_.Write("newer.pdf", "%PDF-1.7\n%%EOF\n");
  EXPECT_EQ(pdfw_open_for_stamping(newer.c_str()), kRawBadVersion);

  ASSERT_GT(OpenFixture("three-pages.pdf"), 0);
  EXPECT_TRUE(pdfw_is_raw_update(Context()));
  EXPECT_EQ(pdfw_raw_pages(Context()).size(), 3u);
}

TEST_F(HandleStampingTest, WithEveryHandleTakenAFileIsRefusedAndStaysAsItWas) {
  std::vector<PdfWriter*> contexts = NewContexts(kMaxWriterHandles);
  std::vector<std::int32_t> taken;
  for (PdfWriter* ctx : contexts) {
    if (const std::int32_t handle = pdfw_handle_register(ctx); handle > 0) taken.push_back(handle);
  }
  EXPECT_EQ(OpenFixture("minimal.pdf"), -1);
  EXPECT_EQ(ReadFileText(path_), input_);
  for (const std::int32_t handle : taken) pdfw_handle_release(handle);
  for (PdfWriter* ctx : contexts) pdfw_delete(ctx);
}

TEST_F(HandleStampingTest, TextRecordsTakeTheirFontAndDefaults) {
  ASSERT_GT(OpenFixture("minimal.pdf"), 0);
  struct Case {
    std::int32_t code;
    const char* name;
    const char* stored;
  };
  const Case cases[] = {
      {300, "", "Helvetica"},
      {203, "Arial", "Courier-BoldOblique"},  // a known code wins over the name
      {999, "Courier", "Times-Roman"},        // an unknown code falls back
      {0, "Courier", "Courier"},
      {0, "", "Times-Roman"},
      {-5, "Courier", "Times-Roman"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_EQ(AddText("x", cases[i].code, cases[i].name), 1);
    EXPECT_EQ(Record(i).fontName, cases[i].stored) << cases[i].code << " " << cases[i].name;
  }

  // A font name longer than a record keeps is cut.
  const std::string longName(200, 'F');
  ASSERT_EQ(AddText("x", 0, longName.c_str()), 1);
  EXPECT_EQ(Record(std::size(cases)).fontName, longName.substr(0, kStampFontNameBytes));

  ASSERT_EQ(AddText("defaults", 300, "", 0, -90, 0), 1);
  const WriterStampRecord& record = Record(std::size(cases) + 1);
  EXPECT_EQ(record.kind, kStampRecordText);
  EXPECT_EQ(record.text, "defaults");
  EXPECT_EQ(record.color, kStampNearBlack);
  EXPECT_EQ(record.rotation, 270);
  EXPECT_EQ(record.fontSize, kStampDefaultFontSize);
}

TEST_F(HandleStampingTest, RefusedRecordsAreNotStored) {
  ASSERT_GT(OpenFixture("minimal.pdf"), 0);
  EXPECT_EQ(AddText(nullptr), 0);
  EXPECT_EQ(AddText(""), 0);
  EXPECT_EQ(AddText("x", 300, "", 0, 0, 12, -1), 0) << "a negative box";
  EXPECT_EQ(pdfw_add_text_stamp(kMaxWriterHandles + 1, 0, 0, 0, 0, "x", 0, 0, 0, 0, 0, 0, 0, 300,
                                "", 12, 0, nullptr, 0),
            0);
  // A context that is no raw update takes no records.
  PdfWriter* other = pdfw_new();
  const std::int32_t otherHandle = pdfw_handle_register(other);
  EXPECT_EQ(pdfw_add_text_stamp(otherHandle, 0, 0, 0, 0, "x", 0, 0, 0, 0, 0, 0, 0, 300, "", 12, 0,
                                nullptr, 0),
            0);
  pdfw_handle_release(otherHandle);
  pdfw_delete(other);
  for (const WriterStampRecord& record : pdfw_stamp_records(Context())) {
    EXPECT_EQ(record.kind, kStampRecordFree);
  }
}

TEST_F(HandleStampingTest, TheRecordTableDoublesWhenFull) {
  ASSERT_GT(OpenFixture("minimal.pdf"), 0);
  const std::size_t initial = pdfw_stamp_records(Context()).size();
  for (std::size_t i = 0; i <= initial; ++i) ASSERT_EQ(AddText(std::to_string(i).c_str()), 1);
  EXPECT_EQ(pdfw_stamp_records(Context()).size(), 2 * initial);
  EXPECT_EQ(Record(initial).text, std::to_string(initial));
  EXPECT_EQ(Record(initial + 1).kind, kStampRecordFree);
}

TEST_F(HandleStampingTest, PageSelections) {
  ASSERT_GT(OpenFixture("three-pages.pdf"), 0);
  PdfWriter* ctx = Context();
  // Five pages make the even and odd selections tell apart.
  ListLastPageAgain(ctx, 5);
  struct Case {
    std::int32_t first;
    std::int32_t count;
    std::vector<std::int32_t> pages;
  };
  const Case cases[] = {
      {0, 0, {1, 2, 3, 4, 5}},  // a new context stamps every page
      {-1, -1, {2, 4}},
      {-2, -2, {1, 3, 5}},
      {-3, -3, {5}},
      {2, 2, {2, 3}},
      {4, 0, {4, 5}},
      {4, 9, {4, 5}},
      {9, 0, {5}},  // a first page beyond the last is
                    // the last
      {-1, 2, {1, 2}},
  };
  for (const Case& c : cases) {
    pdfw_set_stamp_pages(ctx, {c.first, c.count});
    EXPECT_EQ(pdfw_stamp_page_selection(ctx), c.pages) << c.first << " " << c.count;
  }
}

TEST_F(HandleStampingTest, StampingAndClosingRewritesTheSelectedPagesOnly) {
  ASSERT_GT(OpenFixture("three-pages.pdf"), 0);
  ASSERT_EQ(AddText("Stamp"), 1);
  pdfw_set_stamp_pages(Context(), {-3, -3});
  const std::vector<std::int32_t> pageObjects = pdfw_raw_pages(Context());
  EXPECT_TRUE(pdfw_stamp_and_close(handle_));
  EXPECT_EQ(pdfw_handle_lookup(handle_), nullptr) << "the handle is freed";
  EXPECT_FALSE(pdfw_stamp_and_close(handle_));

  const std::string output = ReadFileText(path_);
  ASSERT_GT(output.size(), input_.size());
  EXPECT_EQ(output.compare(0, input_.size(), input_), 0) << "the input stays a byte prefix";
  const std::string update = output.substr(input_.size());
  EXPECT_FALSE(WritesObject(update, pageObjects[0]));
  EXPECT_FALSE(WritesObject(update, pageObjects[1]));
  EXPECT_TRUE(WritesObject(update, pageObjects[2]));
  EXPECT_TRUE(CheckWrittenPdf(path_, {.pages = 3}));
}

// A file that opens for a raw update but has no page the update can stamp
// among those asked for is not stamped: the call fails, the handle is freed
// and the file keeps its bytes, as the stamp job leaves such a file.
TEST_F(HandleStampingTest, AFileWithNoPageToStampIsRefusedAsItWas) {
  struct Case {
    const char* name;
    WriterStampPages pages;
  };
  const Case cases[] = {
      {"zero-pages.pdf", {0, 0}},         // /Kids []
      {"inline-pages-only.pdf", {0, 0}},  // every page written in /Kids
      {"minimal.pdf", {-1, -1}},          // the even pages of a one-page file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(OpenFixture(c.name), 0);
    ASSERT_EQ(AddText("Stamp"), 1);
    pdfw_set_stamp_pages(Context(), c.pages);
    EXPECT_FALSE(pdfw_stamp_and_close(handle_));
    EXPECT_EQ(pdfw_handle_lookup(handle_), nullptr) << "the handle is freed";
    EXPECT_EQ(ReadFileText(path_), input_);
  }
}

TEST_F(HandleStampingTest, EveryPageOfANewHandleIsRewrittenAndTheFileStaysReadable) {
  for (const char* name : {"page-tree-levels.pdf", "incremental.pdf", "rc4-40-empty-user.pdf"}) {
    SCOPED_TRACE(name);
    ASSERT_GT(OpenFixture(name), 0);
    const std::size_t pages = pdfw_raw_pages(Context()).size();
    ASSERT_EQ(AddText("Stamp"), 1);
    EXPECT_TRUE(pdfw_stamp_and_close(handle_));
    EXPECT_TRUE(CheckWrittenPdf(path_, {.pages = static_cast<std::int32_t>(pages)}));
  }
}

// The raw road reads numbers with a "+" sign as numbers: the page keeps its
// turn and the box it inherits (written in the writer's form: +200.0 is a
// real), and the entries it writes again as the input has them stay as
// they were.
TEST_F(HandleStampingTest, SignedNumbersKeepTheirValuesOnTheRawRoad) {
  ASSERT_GT(OpenFixture("signed-numbers.pdf"), 0);
  EXPECT_EQ(pdfw_pages_root_count(Context()), 1);
  const std::optional<std::string> page = pdfw_raw_page_text(Context(), 0);
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("/Rotate +90 /UserUnit +1.0"), std::string::npos) << *page;
  EXPECT_NE(page->find("/MediaBox [0 0 300 200.0]"), std::string::npos) << *page;
  ASSERT_EQ(AddText("Stamp"), 1);
  EXPECT_TRUE(pdfw_stamp_and_close(handle_));
  EXPECT_TRUE(CheckWrittenPdf(path_, {.pages = 1}));
  PdfDocument after(EngineString(path_.c_str()), nullptr, nullptr);
  ASSERT_TRUE(after.Ok());
  EXPECT_EQ(after.Catalog()->PageAt(1)->Attributes().rotation, 90);
  EXPECT_EQ(after.Catalog()->PageAt(1)->Attributes().media_box, (PdfBox{0, 0, 300, 200}));
  EXPECT_TRUE(after.Catalog()->PageDictAt(1).GetDict()->Lookup("UserUnit").IsReal());
}

// The Info written again keeps every entry of the file's that the update
// gives no value of its own (strings, a name, numbers, a boolean, an array,
// a dictionary, a reference to an object that names the Info again,
// /Trapped, a key written with an escape) as the file writes it, plain and
// encrypted with RC4, the Info of generation 0 or 1 (which it keeps, so
// that the reference back to it names it still): our reader reads them
// back with their strings decrypted, qpdf shows them, and only /ModDate
// changes, to the time of writing.
TEST_F(HandleStampingTest, TheInfoKeepsEveryEntryOfTheFile) {
  struct Row {
    const char* name;
    const char* password;
    const char* infoObject = "6";  // as qpdf is asked for it
  };
  const Row rows[] = {{"info-keys.pdf", nullptr},
                      {"info-keys-rc4.pdf", "owner"},
                      {"info-keys-rc4-generation-1.pdf", "owner", "6,1"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::map<std::string, std::string> before =
        InfoEntries(FixturePath(std::string("pdf/") + row.name), row.password);
    ASSERT_EQ(before.size(), 14u);
    ASSERT_GT(OpenFixture(row.name), 0);
    ASSERT_EQ(AddText("Stamp"), 1);
    ASSERT_TRUE(pdfw_stamp_and_close(handle_));
    const std::string output = ReadFileText(path_);
    ASSERT_EQ(output.compare(0, input_.size(), input_), 0) << "the input stays a byte prefix";
    EXPECT_TRUE(CheckWrittenPdf(path_, {.password = row.password, .pages = 1}));

    std::map<std::string, std::string> after = InfoEntries(path_, row.password);
    EXPECT_TRUE(after["ModDate"].starts_with("(D:")) << after["ModDate"];
    EXPECT_NE(after["ModDate"], before["ModDate"]);
    test::ExpectInfoKept(before, after);
    EXPECT_NE(output.find("/Cost#20Centre ", input_.size()), std::string::npos);

    const std::string password = row.password != nullptr ? row.password : "";
    const std::string shown =
        RunCommand("qpdf --password='" + password + "' --show-object=" + row.infoObject + " '" +
                   path_ + "'");
    for (const char* entry :
         {"/Department (Sales \\(north\\))", "/Accessibility /Tagged",
          "/Reviewers [ (Ann) (Bob) /Carl 3 ]", "/Notes << /Kind /Memo /Text (See the annex) >>",
          "/Annex 7 0 R", "/Trapped /False", "/Cost#20Centre (4711)"}) {
      EXPECT_NE(shown.find(entry), std::string::npos) << entry << "\n" << shown;
    }
  }
}

// A string of the page's resources or annotations as our reader reads it
// from the file (decrypted), found by its path of keys and array indexes
// from the page's dictionary; "(none)" where the path ends early.
std::string PageString(const PdfDocument& document, std::int32_t page,
                       const std::vector<std::string>& path) {
  PdfObject value = document.Catalog()->PageAt(page)->Attributes().resources;
  if (path.front() == "Annots") value = document.Catalog()->PageDictAt(page);
  for (const std::string& step : path) {
    if (value.IsDict()) {
      value = value.GetDict()->Lookup(step);
    } else if (value.IsArray()) {
      value = value.GetArray()->Get(std::stoi(step));
    } else {
      return "(none)";
    }
  }
  return value.IsString() ? std::string(value.GetString()->View()) : "(none)";
}

// The strings a rewritten page takes from another object of an RC4 file
// are encrypted again for the page: its node's /Resources (node 6 of
// generation 1 gives an /Indexed lookup, a /Properties title and an array
// of a string to pages 3, 4 and 5 of generation 2), and the annotation
// written inline in the /Annots array object the page names, whose
// elements the page takes when the stamp adds a link. Stamped whole or in
// part, the file reads in our reader and qpdf with every string as it was.
// The raw road takes no crypt filters: the AES-128 variant stays as it was.
TEST_F(HandleStampingTest, StringsAPageTakesFromAnotherObjectAreEncryptedForIt) {
  using Path = std::vector<std::string>;
  struct Row {
    const char* name;
    WriterStampPages pages;
    std::vector<std::int32_t> stamped;
    // Each string: its path from the page, and what it holds.
    std::vector<std::pair<Path, std::string>> strings;
    // What qpdf shows of a stamped page object.
    std::vector<std::string> shown;
  };
  const std::vector<std::pair<Path, std::string>> inherited = {
      {{"ColorSpace", "CS0", "3"}, "RGBrgb"},
      {{"Properties", "MC0", "Title"}, "Inherited title"},
      {{"Properties", "MC0", "Tags", "0"}, "inner"}};
  const std::vector<std::string> inheritedShown = {"/CS0 [ /Indexed /DeviceRGB 1 (RGBrgb) ]",
                                                   "/Title (Inherited title)", "/Tags [ (inner) ]"};
  const Row rows[] = {
      {"inherited-strings-rc4.pdf", {0, 0}, {1, 2, 3}, inherited, inheritedShown},
      {"inherited-strings-rc4.pdf", {-2, -2}, {1, 3}, inherited, inheritedShown},
      {"shared-strings-rc4.pdf",
       {0, 0},
       {1},
       {{{"ColorSpace", "CS0", "3"}, "RGBrgb"}, {{"Annots", "0", "Contents"}, "Shared note"}},
       {"/Contents (Shared note)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + std::string(" stamping ") + std::to_string(row.stamped.size()));
    ASSERT_GT(OpenFixture(row.name), 0);
    ASSERT_EQ(pdfw_add_text_stamp(handle_, -1, -1, 0, 0, "Linked", 0, 0, 0, 0, 0, 0, 0, 300, "", 12,
                                  kLinkLocalPage, nullptr, 1),
              1);
    pdfw_set_stamp_pages(Context(), row.pages);
    const auto pages = static_cast<std::int32_t>(pdfw_raw_pages(Context()).size());
    ASSERT_TRUE(pdfw_stamp_and_close(handle_));
    ASSERT_EQ(ReadFileText(path_).compare(0, input_.size(), input_), 0);
    EXPECT_TRUE(CheckWrittenPdf(path_, {.pages = pages}));

    const PdfDocument after(EngineString(path_.c_str()), nullptr, nullptr);
    ASSERT_TRUE(after.Ok());
    for (std::int32_t page = 1; page <= pages; ++page) {
      for (const auto& [path, expected] : row.strings) {
        EXPECT_EQ(PageString(after, page, path), expected) << "page " << page << " " << path[0];
      }
    }
    for (const std::int32_t page : row.stamped) {
      const PageRef ref = after.Catalog()->PageRefAt(page);
      const std::string shown =
          RunCommand("qpdf --show-object=" + std::to_string(ref.number) + "," +
                     std::to_string(ref.generation) + " '" + path_ + "'");
      for (const std::string& entry : row.shown) {
        EXPECT_NE(shown.find(entry), std::string::npos) << entry << "\n" << shown;
      }
    }
  }
  EXPECT_EQ(OpenFixture("inherited-strings-aes.pdf"), -1);
  EXPECT_EQ(ReadFileText(path_), input_);
}

// Blank pages of 600 x 800 points under one root, in a classic file.
std::string BlankPages(std::int32_t count) {
  TestPdfBuilder pdf;
  std::string kids;
  for (std::int32_t i = 0; i < count; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                    " /MediaBox [0 0 600 800] >>");
  for (std::int32_t i = 0; i < count; ++i) {
    pdf.Object(10 + 2 * i,
               "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(11 + 2 * i) + " 0 R >>");
    pdf.Stream(11 + 2 * i, "", "q Q");
  }
  pdf.EndSection("/Root 1 0 R");
  return pdf.Bytes();
}

// A black JPEG picture made by ImageMagick.
std::string BlackPicture(const TempFolder& folder, const std::string& name, int width, int height) {
  const std::string path = (folder / name).string();
  int status = -1;
  const std::string log = RunCommand("convert -size " + std::to_string(width) + "x" +
                                         std::to_string(height) + " xc:black '" + path + "' 2>&1",
                                     &status);
  EXPECT_EQ(status, 0) << log;
  return path;
}

WriterStampRecord ImageRecord(const std::string& path, std::int32_t code) {
  WriterStampRecord record;
  record.kind = kStampRecordImage;
  record.imagePath = path;
  record.x = record.y = code;
  return record;
}

WriterStampRecord LineRecord(std::int32_t code, std::int32_t width, std::int32_t percentWidth) {
  WriterStampRecord record;
  record.kind = kStampRecordLine;
  record.lineX = record.lineY = code;
  record.width = width;
  record.zoomX = percentWidth;
  return record;
}

// A text, an image and a line record on the odd pages of a classic file:
// each lands where its position code puts it, the text's codes are expanded
// per page, and the pages left out stay blank.
TEST_F(HandleStampingTest, RecordsOfEveryKindAreDrawnOnTheSelectedPages) {
  path_ = folder_.Write("blank.pdf", BlankPages(3));
  handle_ = pdfw_open_for_stamping(path_.c_str());
  ASSERT_GT(handle_, 0);
  ASSERT_EQ(AddText("Page \\p of \\c"), 1);  // top-left
  WriterStampRecord image = ImageRecord(BlackPicture(folder_, "black.jpg", 61, 45), -5);
  image.zoomX = 200;  // 122 x 45, at the bottom-right
  pdfw_store_text_stamp(Context(), image);
  pdfw_store_text_stamp(Context(), LineRecord(-9, 4, 50));  // 300 points across the centre
  pdfw_set_stamp_pages(Context(), {-2, -2});
  ASSERT_TRUE(pdfw_stamp_and_close(handle_));
  EXPECT_TRUE(CheckWrittenPdf(path_, {.pages = 3}));

  const std::string text = MutoolText(path_);
  EXPECT_NE(text.find("Page 1 of 3"), std::string::npos) << text;
  EXPECT_NE(text.find("Page 3 of 3"), std::string::npos) << text;
  EXPECT_EQ(text.find("Page 2"), std::string::npos) << text;
  EXPECT_TRUE(PageInk(folder_, path_, 2).Empty());

  for (const int page : {1, 3}) {
    SCOPED_TRACE(page);
    const InkBox words = PageInk(folder_, path_, page, {0, 0, 300, 100});
    ASSERT_FALSE(words.Empty());
    EXPECT_LE(words.left, 4);
    EXPECT_LE(words.top, 6);
    const InkBox picture = PageInk(folder_, path_, page, {300, 600, 600, 800});
    EXPECT_NEAR(picture.right - picture.left + 1, 122, 2);
    EXPECT_NEAR(picture.bottom - picture.top + 1, 45, 2);
    EXPECT_GE(picture.right, 596);
    EXPECT_GE(picture.bottom, 796);
    const InkBox line = PageInk(folder_, path_, page, {100, 300, 500, 500});
    EXPECT_NEAR(line.right - line.left + 1, 300, 2);
    EXPECT_NEAR(line.bottom - line.top + 1, 4, 1);
    EXPECT_NEAR(line.CentreX(), 0.5, 0.01);
  }
}

// Results of the record drawing: a font nothing knows draws nothing, a
// picture too large is -1 (where the stamp job's drawing gives 0), a missing
// one 0, and a record is drawn by its own kind only.
TEST_F(HandleStampingTest, RecordResults) {
  ASSERT_GT(OpenFixture("minimal.pdf"), 0);
  PdfWriter* ctx = Context();
  StampDocumentCache cache;
  const WriterPageValues values(*ctx, 1, path_, "");
  StampCanvas canvas{*ctx, values, cache};
  pdfw_begin_raw_page_update(ctx, 0);

  WriterStampRecord text;
  text.kind = kStampRecordText;
  text.text = "x";
  text.fontSize = 12;
  text.fontName = "Helvetica";
  EXPECT_EQ(pdfw_draw_stamp_record(canvas, text), kRecordDrawn);
  text.fontName = "";  // every other name gets a face
  EXPECT_EQ(pdfw_draw_text_record(canvas, text), kRecordRefused);

  EXPECT_EQ(
      pdfw_draw_image_record(canvas, ImageRecord(BlackPicture(folder_, "wide.jpg", 15000, 2), -1)),
      kRecordImageTooLarge);
  EXPECT_EQ(pdfw_draw_image_record(canvas, ImageRecord(folder_.Path() + "/missing.jpg", -1)),
            kRecordRefused);
  EXPECT_EQ(pdfw_draw_stamp_record(canvas, LineRecord(-6, 2, 0)), kRecordDrawn);

  EXPECT_EQ(pdfw_draw_stamp_record(canvas, WriterStampRecord{}), kRecordRefused);
  EXPECT_EQ(pdfw_draw_text_record(canvas, LineRecord(-6, 2, 0)), kRecordRefused);
  EXPECT_EQ(pdfw_draw_line_record(canvas, text), kRecordRefused);
  pdfw_end_raw_page_update(ctx, 0);
}

}  // namespace
}  // namespace tv
