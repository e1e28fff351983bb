// The pages of a raw update: the page tree walked over object texts (what a
// page inherits written into its text, loops and deep trees refused, blank
// pages kept), and a page rewritten with its new content streams and merged
// resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfPage.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/RawPages.h"
#include "engine/writer/RawScanner.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/WriterQueries.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/images/ImageSlots.h"
#include "tests/engine/writer/ContentTestSupport.h"
#include "tests/engine/writer/RawTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::DecodedStream;
using testing::DrawMark;
using testing::FetchObject;
using testing::FixturePath;
using testing::kCatalog;
using testing::kFont;
using testing::MutoolText;
using testing::OpenWritten;
using testing::RawPdf;
using testing::ReadFileText;
using testing::StreamText;
using testing::WriterFixture;


std::string Content(const std::string& label) {
  return StreamText("BT /F1 12 Tf 20 100 Td (" + label + ") Tj ET");
}

// The text with every run of blanks made one blank.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

class RawPagesTest : public WriterFixture {
 protected:
  int Open(const std::string& bytes) {
    path_ = folder_.Write("input.pdf", bytes);
    input_ = bytes;
    return pdfw_open_update_file(ctx, path_.c_str());
  }
  // The page's text as it is rewritten, blanks squeezed.
  std::string PageText(std::int32_t index) {
    return Squeezed(pdfw_raw_page_text(ctx, index).value_or("(none)"));
  }
  void Stamp(std::int32_t index, const std::string& label) {
    if (font_ < 0) font_ = pdfw_load_font(ctx, "Helvetica", "host", 0);
    pdfw_begin_raw_page_update(ctx, index);
    DrawMark(ctx, font_, label);
    pdfw_end_raw_page_update(ctx, index);
  }
  bool KeepsInput() const { return ReadFileText(path_).compare(0, input_.size(), input_) == 0; }
  // Fills a square on page 1 with a spot colour: a colour space of the
  // writer's that the page's resources take.
  void FillWithASpotColour() {
    WriterColorSpace spot;
    spot.objectNumber = pdfw_alloc_object(ctx);
    spot.name = "Gold";
    spot.base = WriterColor{kColorRgb, {1, 0.8f, 0, 0}};
    testing::AddColorSpaceRow(ctx, spot);
    pdfw_begin_raw_page_update(ctx, 0);
    pdfw_setcolor(ctx, "fill", "spot", 0, 0.5f, 0, 0);
    pdfw_rect(ctx, 100, 100, 50, 50);
    pdfw_fill_stroke(ctx);
    pdfw_end_raw_page_update(ctx, 0);
  }

  TempFolder folder_{TempFolder::Keep::kOnFailure};
  std::string path_;
  std::string input_;
  std::int32_t font_ = -1;
};

// Pages in the reader's order, each opened with the frame and rotation the
// reader gives it: crop box (within the media box) or media box, inherited
// through several levels, /Rotate inherited and brought into 0..359.
TEST_F(RawPagesTest, FramesAndRotationsAgreeWithTheReader) {
  ASSERT_EQ(Open(ReadFileText(FixturePath("pdf/page-tree-levels.pdf"))), kRawOpened);
  const std::unique_ptr<PdfDocument> document = OpenWritten(path_);
  ASSERT_EQ(static_cast<std::int32_t>(pdfw_raw_pages(ctx).size()), document->PageCount());
  EXPECT_EQ(pdfw_pages_root_count(ctx), document->PageCount());
  for (std::int32_t n = 1; n <= document->PageCount(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(pdfw_raw_pages(ctx)[static_cast<std::size_t>(n - 1)],
              document->Catalog()->PageRefAt(n).number);
    const PageAttributes& page = document->Catalog()->PageAt(n)->Attributes();
    pdfw_begin_raw_page_update(ctx, n - 1);
    const WriterPageFrame frame = pdfw_page_frame(ctx);
    EXPECT_EQ(frame.x, static_cast<std::int32_t>(page.crop_box.x1));
    EXPECT_EQ(frame.y, static_cast<std::int32_t>(page.crop_box.y1));
    EXPECT_EQ(frame.width, static_cast<std::int32_t>(page.crop_box.x2 - page.crop_box.x1));
    EXPECT_EQ(frame.height, static_cast<std::int32_t>(page.crop_box.y2 - page.crop_box.y1));
    EXPECT_EQ(frame.rotation, page.rotation);
    pdfw_end_raw_page_update(ctx, n - 1);
  }
  ASSERT_EQ(pdfw_close(ctx), 1);
  EXPECT_TRUE(KeepsInput());
  EXPECT_TRUE(CheckWrittenPdf(path_, {.pages = 6}));
}

// What a page inherits is written into its text before its dictionary's
// end, as the node holds it (-90 stays -90); what it has of its own stays,
// and a sibling after a subtree inherits from its own ancestors again.
TEST_F(RawPagesTest, InheritedValuesAreWrittenIntoThePageText) {
  const RawPdf input(
      {kCatalog,
       "<< /Type /Pages /Kids [3 0 R 4 0 R 9 0 R] /Count 3 /MediaBox [0 0 595 842] "
       "/Resources 5 0 R /Rotate 90 >>",
       "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 /Resources << "
       "/Font << /F2 8 0 R >> >> /CropBox 10 0 R /Rotate -90 >>",
       "<< /Font << /F1 8 0 R >> >>", Content("a"),
       "<< /Type /Page /Parent 4 0 R /Contents 6 0 R /MediaBox [0 0 300 300] >>", kFont,
       "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Rotate 0 /CropBox [1 2 3 4] >>",
       "[-10 -20.5 200 250]"});
  ASSERT_EQ(Open(input.Bytes()), kRawOpened);
  ASSERT_EQ(pdfw_raw_pages(ctx), (std::vector<std::int32_t>{3, 7, 9}));

  const std::string first = PageText(0);
  EXPECT_NE(first.find("/Contents 6 0 R /Resources 5 0 R /MediaBox [0 0 595 842] /CropBox "
                       "[0 0 595 842] /Rotate 90 >>"),
            std::string::npos)
      << first;
  const std::string second = PageText(1);
  EXPECT_NE(second.find("/MediaBox [0 0 300 300] /Resources << /Font << /F2 8 0 R >> >> "
                        "/CropBox [-10 -20.5 200 250] /Rotate -90 >>"),
            std::string::npos)
      << second;
  const std::string third = PageText(2);
  EXPECT_NE(third.find("/CropBox [1 2 3 4] /Resources 5 0 R /MediaBox [0 0 595 842] >>"),
            std::string::npos)
      << third;
  EXPECT_EQ(third.find("/Rotate 90"), std::string::npos);

  pdfw_begin_raw_page_update(ctx, 1);
  const WriterPageFrame frame = pdfw_page_frame(ctx);
  EXPECT_EQ(frame.rotation, 270);
  EXPECT_EQ(frame.x, 0);  // the crop box within the media box
  EXPECT_EQ(frame.y, 0);
  EXPECT_EQ(frame.width, 200);
  EXPECT_EQ(frame.height, 250);
  pdfw_end_raw_page_update(ctx, 1);
  pdfw_begin_raw_page_update(ctx, 2);
  EXPECT_EQ(pdfw_page_frame(ctx).rotation, 0);
  pdfw_end_raw_page_update(ctx, 2);
  ASSERT_EQ(pdfw_close(ctx), 1);
  EXPECT_TRUE(CheckWrittenPdf(path_, {.pages = 3}));
}

// Pages without /Contents and without any /Resources are listed (indexes
// do not shift) and can be stamped: they get a content array and an empty
// resources dictionary with what the stamp adds.
TEST_F(RawPagesTest, BlankPagesStayListedAndStampable) {
  const RawPdf input(
      {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 200] >>",
       "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F1 7 0 R "
       ">> >> >>",
       "<< /Type /Page /Parent 2 0 R >>",
       "<< /Type /Page /Parent 2 0 R /Contents null /Resources << /Font << /F1 7 0 R "
       ">> >> >>",
       Content("third"), kFont});
  ASSERT_EQ(Open(input.Bytes()), kRawOpened);
  ASSERT_EQ(pdfw_raw_pages(ctx), (std::vector<std::int32_t>{3, 4, 5}));
  EXPECT_NE(PageText(1).find("/Resources << >>"), std::string::npos);
  for (std::int32_t i = 0; i < 3; ++i) Stamp(i, "stamp " + std::to_string(i + 1));
  ASSERT_EQ(pdfw_close(ctx), 1);
  EXPECT_TRUE(KeepsInput());
  ASSERT_TRUE(CheckWrittenPdf(path_, {.pages = 3}));
  const std::string text = MutoolText(path_);
  for (const char* label : {"stamp 1", "stamp 2", "stamp 3"}) {
    EXPECT_NE(text.find(label), std::string::npos) << text;
  }
}

// A loop in the page tree: each node is followed once, the pages found are
// listed, and the update is written. (The input itself fails qpdf and mutool.)
TEST_F(RawPagesTest, PageTreeLoopIsFollowedOnce) {
  ASSERT_EQ(Open(ReadFileText(FixturePath("pdf/page-tree-loop.pdf"))), kRawOpened);
  EXPECT_EQ(pdfw_raw_pages(ctx), (std::vector<std::int32_t>{3, 5}));
  EXPECT_NE(PageText(0).find("/Resources << >>"), std::string::npos);
  EXPECT_NE(PageText(1).find("/MediaBox [0 0 300 200]"), std::string::npos);
  Stamp(0, "first");
  Stamp(1, "second");
  ASSERT_EQ(pdfw_close(ctx), 1);
  EXPECT_TRUE(KeepsInput());
  const std::unique_ptr<PdfDocument> document = OpenWritten(path_);
  ASSERT_TRUE(document->Ok());
  const PdfObject page = FetchObject(*document, 5);
  const PdfObject contents = page.GetDict()->Lookup("Contents");
  ASSERT_TRUE(contents.IsArray());
  EXPECT_EQ(contents.GetArray()->Count(), 4);
}

// The slots of the tree that hold no page listed are those the reader
// finds, at the same places: a kid naming an object the file lacks, a value
// no reference, a subtree met again away from its own path; a loop back
// into the path is none. New objects follow the table's end and take none
// of the numbers the tree names beyond it.
TEST_F(RawPagesTest, UnreadSlotsAreTheReadersAndNoNewObjectTakesAKidsNumber) {
  const std::string page = "<< /Type /Page >>";
  struct Case {
    const char* why;
    std::vector<std::string> objects;
    std::vector<std::int32_t> slots;
  };
  const Case cases[] = {
      {"a kid naming an object past /Size",
       {kCatalog, "<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R] >>", page, page},
       {1}},
      {"a number and null among the kids",
       {kCatalog, "<< /Type /Pages /Kids [7 3 0 R null] >>", page},
       {0, 1}},
      {"the root listing itself after its page",
       {kCatalog, "<< /Type /Pages /Kids [3 0 R 2 0 R] >>", page},
       {}},
      {"the root listing itself before its page",
       {kCatalog, "<< /Type /Pages /Kids [2 0 R 3 0 R] >>", page},
       {}},
      {"a node naming the root again below it",
       {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>", page,
        "<< /Type /Pages /Kids [5 0 R 2 0 R] >>", page},
       {}},
      {"a node listed twice",
       {kCatalog, "<< /Type /Pages /Kids [3 0 R 3 0 R 5 0 R] >>",
        "<< /Type /Pages /Kids [4 0 R] >>", page, page},
       {1}},
      {"a Kids array two nodes share",
       {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>", "<< /Type /Pages /Kids 5 0 R >>",
        "<< /Type /Pages /Kids 5 0 R >>", "[6 0 R]", page},
       {1}},
      {"a node whose Kids array is the one that lists it",
       {kCatalog, "<< /Type /Pages /Kids 3 0 R >>", "[4 0 R 5 0 R]", page,
        "<< /Type /Pages /Kids 3 0 R >>"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    pdfw_delete(ctx);  // the last case's update, closed unwritten
    ctx = pdfw_new();
    pdfw_use_clock(ctx, clock);
    pdfw_use_entropy(ctx, entropy);
    ASSERT_EQ(Open(RawPdf(c.objects).Bytes()), kRawOpened);
    EXPECT_EQ(pdfw_raw_unread_page_slots(ctx), c.slots);
    const std::unique_ptr<PdfDocument> document = OpenWritten(path_);
    const PdfCatalog& catalog = *document->Catalog();
    EXPECT_EQ(pdfw_raw_unread_page_slots(ctx), catalog.UnreadPageSlots());
    ASSERT_EQ(static_cast<std::int32_t>(pdfw_raw_pages(ctx).size()), catalog.PageCount());
    for (std::int32_t n = 1; n <= catalog.PageCount(); ++n) {
      EXPECT_EQ(pdfw_raw_pages(ctx)[static_cast<std::size_t>(n - 1)], catalog.PageRefAt(n).number);
    }
    EXPECT_EQ(pdfw_object_base(ctx), static_cast<std::int32_t>(c.objects.size()));
    const std::vector<std::int32_t>& named = catalog.NumbersNamedBeyondTable();
    for (std::int32_t number = 0; !named.empty() && number < named.back();) {
      number = pdfw_object_base(ctx) + pdfw_alloc_object(ctx);
      EXPECT_FALSE(std::ranges::binary_search(named, number)) << number;
    }
  }
}

// A deep tree is walked whole: its depth is bounded by the loop check, not
// by the stack. Each node's first kid is a page at that level, its second
// the next node.
TEST_F(RawPagesTest, DeepTreesAreWalkedWhole) {
  const int levels = 5000;
  // Object 2 the root; 3 .. levels + 2 a chain of nodes.
  std::vector<std::string> objects = {kCatalog};
  const std::int32_t firstPage = levels + 3;
  for (int level = 0; level <= levels; ++level) {
    const std::int32_t page = firstPage + level;
    std::string kids = std::to_string(page) + " 0 R";
    if (level < levels) kids += " " + std::to_string(level + 3) + " 0 R";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count 1 >>");
  }
  for (int level = 0; level <= levels; ++level) {
    objects.push_back("<< /Type /Page /Contents 1 0 R /MediaBox [0 0 10 10] >>");
  }
  ASSERT_EQ(Open(RawPdf(objects).Bytes()), kRawOpened);
  ASSERT_EQ(static_cast<int>(pdfw_raw_pages(ctx).size()), levels + 1);
  EXPECT_EQ(pdfw_raw_pages(ctx).front(), firstPage);
  EXPECT_EQ(pdfw_raw_pages(ctx).back(), firstPage + levels);
}

// /Contents in every form: a reference, an array object, a direct array,
// absent. The new streams surround the old ones in each.
TEST_F(RawPagesTest, ContentsInEveryForm) {
  const std::string resources = " /Resources << /Font << /F1 9 0 R >> >> ";
  const RawPdf input({kCatalog,
                      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 300 "
                      "200] >>",
                      "<< /Type /Page /Parent 2 0 R /Contents 7 0 R" + resources + ">>",
                      "<< /Type /Page /Parent 2 0 R /Contents 10 0 R" + resources + ">>",
                      "<< /Type /Page /Parent 2 0 R /Contents [7 0 R 8 0 R]" + resources + ">>",
                      "<< /Type /Page /Parent 2 0 R" + resources + ">>", Content("one"),
                      Content("two"), kFont, "[ 7 0 R 8 0 R ]"});
  ASSERT_EQ(Open(input.Bytes()), kRawOpened);
  for (std::int32_t i = 0; i < 4; ++i) Stamp(i, "stamp");
  ASSERT_EQ(pdfw_close(ctx), 1);
  ASSERT_TRUE(CheckWrittenPdf(path_, {.pages = 4}));

  const std::unique_ptr<PdfDocument> document = OpenWritten(path_);
  const std::vector<std::vector<std::string>> expected = {
      {"q ", "one", "Q "}, {"q ", "one", "two", "Q "}, {"q ", "one", "two", "Q "}, {"q ", "Q "}};
  for (std::int32_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const PdfObject contents = document->Catalog()->PageAt(n)->Contents();
    ASSERT_TRUE(contents.IsArray());
    const PdfArray& streams = *contents.GetArray();
    ASSERT_EQ(streams.Count(), static_cast<std::int32_t>(expected[n - 1].size()) + 1);
    for (std::size_t i = 0; i < expected[n - 1].size(); ++i) {
      const std::string data = DecodedStream(streams.Get(static_cast<std::int32_t>(i)));
      EXPECT_NE(data.find(expected[n - 1][i]), std::string::npos) << data;
    }
    const std::string drawing = DecodedStream(streams.Get(streams.Count() - 1));
    EXPECT_NE(drawing.find("(stamp)"), std::string::npos) << drawing;
  }
}

// Resources the pages share by reference: the object is written again with
// each page's additions merged into the input's text (not into the copy an
// earlier page wrote), so no entry appears twice; an indirect /XObject
// dictionary gets the page's image once, written before the update's table.
TEST_F(RawPagesTest, SharedResourcesAreMergedFromTheInputsText) {
  const RawPdf input(
      {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 200] >>",
       "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources 5 0 R >>",
       "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources 5 0 R >>",
       "<< /Font << /F1 7 0 R >> /XObject 8 0 R >>", Content("old"), kFont, "<< >>"});
  ASSERT_EQ(Open(input.Bytes()), kRawOpened);
  const std::int32_t image =
      pdfw_open_image(ctx, "jpeg", FixturePath("images/jfif-dpcm.jpg").c_str(), "", 0);
  ASSERT_GE(image, 0);
  for (std::int32_t i = 0; i < 2; ++i) {
    font_ = pdfw_load_font(ctx, "Helvetica", "host", 0);
    pdfw_begin_raw_page_update(ctx, i);
    DrawMark(ctx, font_, "stamp");
    pdfw_place_image(ctx, image, 100, 50, 0.2f);
    pdfw_end_raw_page_update(ctx, i);
  }
  ASSERT_EQ(pdfw_close(ctx), 1);
  ASSERT_TRUE(CheckWrittenPdf(path_, {.pages = 2}));

  const std::string output = ReadFileText(path_);
  const std::string update = output.substr(input_.size());
  const std::string fontName = "/F" + std::string(pdfw_resource_prefix(ctx));
  // Object 5 written twice (once per page), each copy with the stamp font once.
  std::size_t copies = 0;
  for (std::size_t at = 0; (at = update.find(" 5 0 obj", at)) != std::string::npos; ++at) {
    ++copies;
    const std::size_t end = update.find("endobj", at);
    const std::string copy = update.substr(at, end - at);
    EXPECT_EQ(copy.find(fontName), copy.rfind(fontName)) << copy;
    EXPECT_NE(copy.find("/F1 7 0 R"), std::string::npos) << copy;
  }
  EXPECT_EQ(copies, 2u);
  // The /XObject dictionary, once, before the table.
  const std::size_t xobject = update.find(" 8 0 obj");
  ASSERT_NE(xobject, std::string::npos);
  EXPECT_EQ(update.find(" 8 0 obj", xobject + 1), std::string::npos);
  EXPECT_LT(xobject, update.find("xref"));
  EXPECT_NE(update.find("/I", xobject), std::string::npos);
}

// A resource dictionary the page names by reference, which takes entries
// of the writer's (a colour space here), is copied under a new number with
// them, the input's object left as it is: the strings of an RC4 file's
// dictionary are encrypted for the copy.
TEST_F(RawPagesTest, AResourceDictionaryCopiedUnderANewNumberHasItsStringsEncryptedForIt) {
  ASSERT_EQ(Open(ReadFileText(FixturePath("pdf/shared-strings-rc4.pdf"))), kRawOpened);
  FillWithASpotColour();
  ASSERT_EQ(pdfw_close(ctx), 1);
  ASSERT_TRUE(CheckWrittenPdf(path_, {.pages = 1}));

  const std::unique_ptr<PdfDocument> document = OpenWritten(path_);
  const PdfObject spaces =
      document->Catalog()->PageAt(1)->Attributes().resources.GetDict()->LookupRaw("ColorSpace");
  ASSERT_TRUE(spaces.IsRef());
  const std::int32_t copy = spaces.GetRefNum();
  EXPECT_GT(copy, 8);
  const PdfObject lookup = FetchObject(*document, copy).GetDict()->Lookup("CS0").GetArray()->Get(3);
  ASSERT_TRUE(lookup.IsString());
  EXPECT_EQ(lookup.GetString()->View(), "RGBrgb");
  const std::string shown =
      RunCommand("qpdf --show-object=" + std::to_string(copy) + " '" + path_ + "'");
  EXPECT_NE(shown.find("/CS0 [ /Indexed /DeviceRGB 1 (RGBrgb) ]"), std::string::npos) << shown;
  EXPECT_NE(shown.find("/CS" + std::string(pdfw_resource_prefix(ctx)) + "0 "), std::string::npos)
      << shown;
  EXPECT_EQ(ReadFileText(path_).find(" 6 0 obj", input_.size()), std::string::npos);
}

// That copy written wrong, without the colour space of the input's it
// holds (a test's edit of its text as it is written), fails the update,
// which leaves the file as it was.
TEST_F(RawPagesTest, ACopyUnderANewNumberWrittenWrongFailsTheUpdate) {
  ASSERT_EQ(Open(ReadFileText(FixturePath("pdf/shared-strings-rc4.pdf"))), kRawOpened);
  const std::regex inputsSpace(R"(/CS0\s*\[[^\]]*\])");
  std::int32_t edits = 0;
  SetRewriteEditHookForTesting([&](std::int32_t number, std::string& text) {
    if (number <= pdfw_object_base(ctx) || !std::regex_search(text, inputsSpace)) return;
    text = std::regex_replace(text, inputsSpace, "");
    ++edits;
  });
  FillWithASpotColour();
  EXPECT_NE(pdfw_close(ctx), 1);
  SetRewriteEditHookForTesting({});
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(ReadFileText(path_), input_);
}

// A page object larger than the scanner's window is read to its "endobj".
TEST_F(RawPagesTest, LargePageObjectsAreReadWhole) {
  const std::string padding(kScanWindowSize + 1000, ' ');
  const RawPdf input(
      {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R" + padding +
           "/MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
           ">> >> >>",
       Content("big"), kFont});
  ASSERT_EQ(Open(input.Bytes()), kRawOpened);
  ASSERT_EQ(pdfw_raw_pages(ctx).size(), 1u);
  Stamp(0, "stamp");
  ASSERT_EQ(pdfw_close(ctx), 1);
  ASSERT_TRUE(CheckWrittenPdf(path_, {.pages = 1}));
  EXPECT_NE(MutoolText(path_).find("stamp"), std::string::npos);
}

// A page written inline in /Kids has no object to rewrite: it is not listed.
TEST_F(RawPagesTest, InlinePagesAreNotListed) {
  ASSERT_EQ(Open(ReadFileText(FixturePath("pdf/inline-page.pdf"))), kRawOpened);
  EXPECT_EQ(pdfw_raw_pages(ctx), (std::vector<std::int32_t>{3}));
}

}  // namespace
}  // namespace tv
