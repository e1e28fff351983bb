// Text blocks: a text file read and converted to the ANSI code page, its
// lines taken with tabs and form feeds, broken to the page width, spread
// over pages, and drawn into a new document, or onto an opened document's
// pages and pages added after them, that mutool reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/job/StampJob.h"
#include "engine/job/TextBlock.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/PageObjects.h"
#include "tests/engine/writer/RawTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/PageInk.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPdfBuilder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::MutoolText;
using testing::WriterFixture;

std::vector<std::string> Lines(std::string_view text, std::int32_t tabWidth, bool formFeeds) {
  std::vector<std::string> lines;
  std::size_t cursor = 0;
  std::string line;
  while (NextTextLine(text, cursor, line, TextBlockTabWidth(tabWidth), formFeeds)) {
    lines.push_back(line);
  }
  return lines;
}

TEST(TextBlockLinesTest, LineEndsTabsAndFormFeeds) {
  struct Case {
    const char* name;
    std::string text;
    std::int32_t tabWidth;
    bool formFeeds;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR LF, lone CR and lone LF each end one line",
       "a\r\nb\rc\nd",
       4,
       false,
       {"a", "b", "c", "d"}},
      {"an empty line is one blank", "a\n\nb\n", 4, false, {"a", " ", "b"}},
      {"tab width 0 stands for 4", "\tx", 0, false, {"    x"}},
      {"tab width above 16 counts as 16", "\t", 40, false, {std::string(16, ' ')}},
      {"a form feed ends a line and is one of its own", "ab\fcd", 4, true, {"ab", "\f", "cd"}},
      {"without form-feed lines it is dropped", "ab\fcd", 4, false, {"abcd"}},
      {"a form feed on an empty line", "a\n\f\nb", 4, true, {"a", "\f", " ", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(c.text, c.tabWidth, c.formFeeds), c.lines) << c.name;
  }
}

TEST(TextBlockEncodingTest, ByteOrderMarksChooseTheConversion) {
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string ansi;
  };
  const Case cases[] = {
      {"plain bytes stay", "caf\xE9", kTextPlain, "caf\xE9"},
      {"UTF-8",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9 \xE2\x82\xAC",
       kTextUtf8, "caf\xE9 \x80"},
      {"UTF-16LE",
       std::string("\xFF\xFE"
                   "c\0\xE9\0",
                   6),
       kTextUtf16Le, "c\xE9"},
      {"UTF-16BE", std::string("\xFE\xFF\0c\0\xE9", 6), kTextUtf16Be, "c\xE9"},
      {"a character CP1252 lacks is ?",
       "\xEF\xBB\xBF"
       "a\xE4\xB8\xAD"
       "b",
       kTextUtf8, "a?b"},
      {"a broken UTF-8 sequence is ?",
       "\xEF\xBB\xBF"
       "a\xC3"
       "b",
       kTextUtf8, "a?b"},
      {"a surrogate pair is one ?",
       std::string("\xFF\xFE"
                   "a\0\x3D\xD8\x00\xDE"
                   "b\0",
                   10),
       kTextUtf16Le, "a?b"},
      {"an odd last byte is ?",
       std::string("\xFF\xFE"
                   "a\0b",
                   5),
       kTextUtf16Le, "a?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectTextEncoding(c.bytes), c.encoding) << c.name;
    EXPECT_EQ(TextToAnsi(c.bytes, c.encoding), c.ansi) << c.name;
  }
}

TEST(TextBlockWordsTest, WordTailLengthKeepsTheLongerPartOfAWord) {
  // "say hello": a cut after "hel" takes the rest of the word, one after
  // "he" ends the line before it; a cut on a blank stays.
  EXPECT_EQ(WordTailLength("say hello", 7), 2);
  EXPECT_EQ(WordTailLength("say hello", 6), -2);
  EXPECT_EQ(WordTailLength("say hello", 3), 0);
  // The backward count stops at the text's start.
  EXPECT_EQ(WordTailLength("hello", 2), -2);
  EXPECT_EQ(WordTailLength("hello", 0), 0);
}

class TextBlockTest : public WriterFixture {
 protected:
  static constexpr std::int32_t kPageSide = 400;

  void SetUp() override {
    WriterFixture::SetUp();
    ASSERT_EQ(pdfw_open_file(ctx, path_.c_str()), 1);
    list_.PageWidth(kPageSide);
    list_.PageHeight(kPageSide);
    pdfw_begin_page(ctx, kPageSide, kPageSide, 0);
    item_.font_name = "Courier";  // 0.6 em per byte: widths are easy to count
    item_.font_size = 20;
    item_.margin_left = item_.margin_right = item_.margin_top = item_.margin_bottom = 20;
  }

  std::int32_t Font() { return LoadTextBlockFont(ctx, item_); }

  std::vector<std::string> Wrapped(std::vector<std::string> lines) {
    WrapTextLines(ctx, item_, kPageSide, Font(), lines);
    return lines;
  }

  // Draws the block from a file and closes the document; mutool's text.
  std::string Drawn(const std::string& bytes) {
    item_.path = folder_.Write("block.txt", bytes);
    EXPECT_EQ(DrawTextBlock(ctx, item_, list_), 1);
    pdfw_end_page(ctx);
    EXPECT_EQ(pdfw_close(ctx), 1);
    return MutoolText(path_);
  }

  const TempFolder folder_;
  const std::string path_ = folder_.Path() + "/block.pdf";
  StampList list_;
  TextBlockItem item_;
};

TEST_F(TextBlockTest, WrappingKeepsWordsWholeWhereItCanAndAlwaysMovesOn) {
  // 359 points of room at 12 points a byte: 29 bytes to a line.
  item_.margin_right = 21;
  item_.wrap = 1;
  // A cut after "hel" of "hello" takes the word whole...
  EXPECT_EQ(Wrapped({"aaaa bbbb cccc dddd eeee hello world"}),
            (std::vector<std::string>{"aaaa bbbb cccc dddd eeee hello", " world"}));
  // ...one after "he" ends the line before it.
  EXPECT_EQ(Wrapped({"aaaa bbbb cccc dddd eeee f hello"}),
            (std::vector<std::string>{"aaaa bbbb cccc dddd eeee f ", "hello"}));
  // A word wider than the page is cut where the page ends, and its longer
  // tail is then kept whole: the cursor always moves on.
  const std::string word(70, 'w');
  EXPECT_EQ(Wrapped({word}),
            (std::vector<std::string>{std::string(29, 'w'), std::string(41, 'w')}));
  // Any wrap but 1 cuts where the page ends.
  item_.wrap = 2;
  EXPECT_EQ(Wrapped({"aaaa bbbb cccc dddd eeee hello world"})[0], "aaaa bbbb cccc dddd eeee hell");
  // Widen pages leaves the lines as they are.
  item_.widen_pages = 1;
  EXPECT_EQ(Wrapped({word}), std::vector<std::string>{word});
}

TEST_F(TextBlockTest, PaginatingPutsAPageBreakWhereAPageIsFull) {
  item_.paginate = 1;
  std::vector<std::string> lines(40, "x");
  EXPECT_TRUE(PaginateTextLines(ctx, item_, kPageSide, true, lines));
  // 20 x 19 + 40 = 420 > 400: the break comes before the line met with n = 19.
  ASSERT_EQ(lines.size(), 42u);
  EXPECT_EQ(lines[19], "\f");
  EXPECT_EQ(lines[20], "x");
  EXPECT_EQ(lines[20 + 19], "\f") << "and again a page further";

  // An explicit form feed starts the count again.
  std::vector<std::string> broken = {"x", "x", "\f", "x"};
  EXPECT_TRUE(PaginateTextLines(ctx, item_, kPageSide, true, broken));
  EXPECT_EQ(broken.size(), 4u);
}

TEST_F(TextBlockTest, LengtheningGrowsTheFirstPageAndStopsAtTheLargestPage) {
  item_.lengthen_page = 1;
  std::vector<std::string> lines(30, "x");
  EXPECT_TRUE(PaginateTextLines(ctx, item_, kPageSide, true, lines));
  EXPECT_EQ(lines.size(), 30u);
  EXPECT_EQ(pdfw_page_frame(ctx).height, 20 * 30 + 40);
  lines.assign(2000, "x");
  EXPECT_TRUE(PaginateTextLines(ctx, item_, kPageSide, true, lines));
  EXPECT_EQ(pdfw_page_frame(ctx).height, kMaxTextBlockPageSize);
}

TEST_F(TextBlockTest, LineBarsAreRefusedOutsideThePageRange) {
  EXPECT_EQ(DrawTextLineBar(ctx, 10, 10, 50, 30, 1, 0xFF, true, 0xFF00), 1);
  EXPECT_EQ(DrawTextLineBar(ctx, -1, 10, 50, 30, 1, 0, false, 0), 0);
  EXPECT_EQ(DrawTextLineBar(ctx, 10, 10, 14400, 30, 1, 0, false, 0), 0);
  EXPECT_EQ(DrawTextLineBar(ctx, 10, 10, 10, 30, 1, 0, false, 0), 0);
  EXPECT_EQ(DrawTextLineBar(ctx, 10, 30, 50, 30, 1, 0, false, 0), 0);
}

TEST_F(TextBlockTest, AUtf16FileWithFormFeedsIsSetOnPagesThatMutoolReads) {
  item_.paginate = 1;
  item_.background_color = 0xE0E0E0;
  item_.rotation = 0;
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("Caf\xE9 one\r\n\tTabbed\r\n\fSecond page\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  const std::string text = Drawn(utf16);
  const std::size_t page = text.find('\f');
  ASSERT_NE(page, std::string::npos) << text;
  EXPECT_NE(text.substr(0, page).find("Café one"), std::string::npos) << text;
  EXPECT_NE(text.substr(0, page).find("Tabbed"), std::string::npos) << text;
  EXPECT_NE(text.substr(page).find("Second page"), std::string::npos) << text;
  EXPECT_TRUE(CheckWrittenPdf(path_, {.pages = 2}));
}

TEST_F(TextBlockTest, RotatedOutlinedLinesOnAWidenedPage) {
  item_.widen_pages = 1;
  item_.outline = 1;
  item_.rotation = -90;  // a true modulo: a quarter turn the other way
  const std::string line(50, 'W');
  const std::string text = Drawn("\xEF\xBB\xBF" + line + "\nshort\n");
  EXPECT_NE(text.find("short"), std::string::npos) << text;
  EXPECT_TRUE(CheckWrittenPdf(path_, {.pages = 1}));
  // 50 bytes at 12 points and both margins.
  const std::string pdf = testing::ReadFileText(path_);
  EXPECT_NE(pdf.find("/MediaBox[0 0 640.000000 400.000000]"), std::string::npos);
}

TEST_F(TextBlockTest, AMissingFileOrAnUnknownFontDrawsNothing) {
  item_.path = folder_.Path() + "/missing.txt";
  EXPECT_EQ(DrawTextBlock(ctx, item_, list_), 0);
  item_.path = folder_.Write("block.txt", "x");
  item_.font_name = "";  // every other name gets a face
  EXPECT_EQ(DrawTextBlock(ctx, item_, list_), 0);
}

TEST_F(TextBlockTest, AFileBeyondTheLimitIsNotRead) {
  item_.path = folder_.Write("big.txt", std::string(kMaxTextBlockFileBytes + 1, 'x'));
  TextLines lines;
  EXPECT_EQ(ReadTextFileLines(item_, lines), 0);
}

TEST_F(TextBlockTest, EveryNewPageWidensFromTheListsWidth) {
  // The first page widens to 50 bytes, the second to its own 45: a page
  // begun after a wider one does not keep that one's width as its measure.
  item_.widen_pages = 1;
  item_.paginate = 1;
  Drawn(std::string(50, 'W') + "\n\f" + std::string(45, 'W') + "\n");
  EXPECT_TRUE(CheckWrittenPdf(path_, {.pages = 2}));
  const std::string pdf = testing::ReadFileText(path_);
  EXPECT_NE(pdf.find("/MediaBox[0 0 640.000000 400.000000]"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox[0 0 580.000000 400.000000]"), std::string::npos) << pdf;
}

// A stamp list's text block through the stamp job on a new document: set
// onto its pages, one more page at each page break, together with the
// list's other stamps on its first page.
TEST(TextBlockJobTest, ANewDocumentTakesTheBlock) {
  const TempFolder folder;
  PageSetup setup;
  setup.paper_code = 0;
  setup.width = 300;
  setup.height = 200;
  StampList list(setup);
  TextStamp heading;
  heading.text = "heading";
  heading.font_name = "Helvetica";
  heading.font_size = 10;
  heading.x = heading.y = kPosBottomRight;
  ASSERT_TRUE(list.AddText(heading));
  TextBlockItem block;
  block.path = folder.Write("block.txt", "first line\nsecond line\n\fthird line\n");
  block.font_name = "Courier";
  block.font_size = 12;
  block.margin_left = block.margin_right = block.margin_top = block.margin_bottom = 20;
  block.paginate = 1;
  ASSERT_TRUE(list.AddTextBlock(block));

  const std::string path = folder.Path() + "/new.pdf";
  StampJob job;
  ASSERT_EQ(job.CreateNew(path.c_str(), 14), kStampJobOpened);
  EXPECT_EQ(job.ApplyStamps(&list, 2, 0), 1);
  ASSERT_TRUE(job.Close());
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 2}));
  const std::string text = MutoolText(path);
  const std::size_t page = text.find('\f');
  ASSERT_NE(page, std::string::npos) << text;
  const std::string first = text.substr(0, page);
  EXPECT_NE(first.find("heading"), std::string::npos) << text;
  EXPECT_LT(first.find("first line"), first.find("second line")) << text;
  EXPECT_NE(text.find("third line", page), std::string::npos) << text;
}

// ---- text blocks on an opened document's pages ---------------------------------------------

// A line of text as mutool shows the page: its characters, where its first
// character's baseline starts (from the shown page's top-left corner), and
// its writing direction.
struct ShownLine {
  std::string text;
  double x = 0;
  double baseline = 0;
  std::string dir;
};

struct ShownPage {
  double width = 0;
  double height = 0;
  std::vector<ShownLine> lines;
};

std::string Attribute(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return {};
  const std::size_t from = at + key.size();
  return tag.substr(from, tag.find('"', from) - from);
}

std::string Unescaped(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) {
      text.replace(at, std::strlen(entity), plain);
    }
  }
  return text;
}

// Every page of the file as mutool's structured text shows it.
std::vector<ShownPage> ShownPages(const std::string& path, const char* password) {
  std::string command = "mutool draw -q -F stext -o - ";
  if (password != nullptr) command += std::string("-p '") + password + "' ";
  int status = -1;
  std::istringstream xml(RunCommand(command + "'" + path + "' 2>/dev/null", &status));
  EXPECT_EQ(status, 0);
  std::vector<ShownPage> pages;
  for (std::string tag; std::getline(xml, tag);) {
    if (tag.starts_with("<page ")) {
      pages.push_back(
          {std::stod(Attribute(tag, "width")), std::stod(Attribute(tag, "height")), {}});
    } else if (tag.starts_with("<line ") && !pages.empty()) {
      pages.back().lines.push_back({"", 0, 0, Attribute(tag, "dir")});
    } else if (tag.starts_with("<char ") && !pages.empty() && !pages.back().lines.empty()) {
      ShownLine& line = pages.back().lines.back();
      if (line.text.empty()) {
        line.x = std::stod(Attribute(tag, "x"));
        line.baseline = std::stod(Attribute(tag, "y"));
      }
      line.text += Unescaped(Attribute(tag, "c"));
    }
  }
  return pages;
}

// The block's lines on a page (those starting with "Line ").
std::vector<const ShownLine*> BlockLines(const ShownPage& page) {
  std::vector<const ShownLine*> lines;
  for (const ShownLine& line : page.lines) {
    if (line.text.starts_with("Line ")) lines.push_back(&line);
  }
  return lines;
}

bool HasLine(const ShownPage& page, const std::string& text) {
  return std::any_of(page.lines.begin(), page.lines.end(),
                     [&](const ShownLine& line) { return line.text == text; });
}

// "Line 001" to "Line `count`", one a line.
std::string NumberedLines(std::int32_t count) {
  std::string text;
  for (std::int32_t i = 1; i <= count; ++i) {
    char line[24];  // room for any int, so the compiler sees nothing cut
    std::snprintf(line, sizeof line, "Line %03d\n", static_cast<int>(i));
    text += line;
  }
  return text;
}

TextBlockItem CourierBlock(const std::string& path) {
  TextBlockItem block;
  block.path = path;
  block.font_name = "Courier";
  block.font_size = 12;
  block.margin_left = block.margin_right = block.margin_top = block.margin_bottom = 20;
  return block;
}

TextStamp Label(const std::string& text, std::int32_t position) {
  TextStamp stamp;
  stamp.text = text;
  stamp.font_name = "Helvetica";
  stamp.font_size = 10;
  stamp.x = stamp.y = position;
  return stamp;
}

std::int32_t FilesIn(const TempFolder& folder) {
  return static_cast<std::int32_t>(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                                 std::filesystem::directory_iterator()));
}

struct UpdateInput {
  const char* fixture;
  const char* password;
  bool rebuilt;  // the cross-reference data is a stream: stamped on a copy
};

// page-tree-levels.pdf's six pages as the opened file, on both roads, plain
// and protected: pages turned by 90 and 270 degrees, one cropped at an
// offset, one cropped to a box of its own.
constexpr UpdateInput kTreeInputs[] = {
    {"pdf/page-tree-levels.pdf", nullptr, false},
    {"qpdf/objstm.pdf", nullptr, true},
    {"qpdf/encrypted-rc4.pdf", "user", false},
    {"qpdf/encrypted-aes256.pdf", "user", true},
};

// A block that needs more than its page, on the first three pages of a
// file: each page keeps its own content and takes the block's first lines,
// upright within its box as a viewer shows it, and the rest goes on upright
// pages of the page's shown size, inserted right after it. The list's other
// stamps go on the page the block starts on (before it) and on its last
// page (after it), with their numbers.
TEST(TextBlockUpdateTest, ABlockGoesOnAfterEachPageItStartsOn) {
  for (const UpdateInput& input : kTreeInputs) {
    SCOPED_TRACE(input.fixture);
    const TempFolder folder(TempFolder::Keep::kOnFailure);
    const std::string original = testing::ReadFileText(testing::FixturePath(input.fixture));
    const std::string path = folder.Write("work.pdf", original);
    const std::vector<ShownPage> before = ShownPages(path, input.password);
    ASSERT_EQ(before.size(), 6u);

    StampList list;
    ASSERT_TRUE(list.AddText(Label("before \\p", kPosBottomRight)));
    TextBlockItem block = CourierBlock(folder.Write("block.txt", NumberedLines(100)));
    block.paginate = 1;
    ASSERT_TRUE(list.AddTextBlock(block));
    ASSERT_TRUE(list.AddText(Label("after \\p", kPosBottomRight)));
    {
      StampJob job;
      ASSERT_EQ(job.Open(path.c_str(), input.password, input.password), kStampJobOpened);
      job.SetOption(kOptPageMask, 0, 0, std::vector<std::uint8_t>{1, 1, 1, 0, 0, 0}, nullptr);
      ASSERT_EQ(job.ApplyStamps(&list, 1, 0), 1);
      ASSERT_TRUE(job.Close());
    }
    // 12-point lines between margins of 20: 47 lines on a page shown 600
    // high, 38 on 490 and 30 on 390.
    const std::int32_t added[] = {2, 2, 3};
    EXPECT_TRUE(CheckWrittenPdf(path, {.password = input.password, .pages = 6 + 2 + 2 + 3}));
    EXPECT_EQ(testing::ReadFileText(path).compare(0, original.size(), original) == 0,
              !input.rebuilt);
    EXPECT_EQ(FilesIn(folder), 2) << "the work file and the text file";

    const std::vector<ShownPage> after = ShownPages(path, input.password);
    ASSERT_EQ(after.size(), 13u);
    std::size_t at = 0;
    for (std::size_t old = 0; old < 6; ++old) {
      SCOPED_TRACE("old page " + std::to_string(old + 1));
      const ShownPage& page = after[at];
      EXPECT_EQ(page.width, before[old].width);
      EXPECT_EQ(page.height, before[old].height);
      EXPECT_TRUE(HasLine(page, "page " + std::to_string(old + 1))) << "its own content";
      if (old >= 3) {
        EXPECT_TRUE(BlockLines(page).empty());
        ++at;
        continue;
      }
      EXPECT_TRUE(HasLine(page, "before " + std::to_string(at + 1)));
      std::vector<std::string> lines;
      for (std::int32_t k = 0; k <= added[old]; ++k) {
        const ShownPage& shown = after[at + static_cast<std::size_t>(k)];
        const std::vector<const ShownLine*> block = BlockLines(shown);
        ASSERT_FALSE(block.empty()) << "page " << at + k + 1;
        // Upright, from the top-left margins of the page as shown.
        EXPECT_EQ(block.front()->dir, "1 0");
        EXPECT_NEAR(block.front()->x, 20, 0.5);
        EXPECT_NEAR(block.front()->baseline, 20 + 12, 0.5);
        EXPECT_LT(block.back()->baseline, shown.height) << "the last line is on the page";
        if (k > 0) {  // a page of its own, of the shown size
          EXPECT_EQ(shown.width, page.width);
          EXPECT_EQ(shown.height, page.height);
        }
        for (const ShownLine* line : block) lines.push_back(line->text);
      }
      const std::size_t last = at + static_cast<std::size_t>(added[old]);
      EXPECT_TRUE(HasLine(after[last], "after " + std::to_string(last + 1)));
      ASSERT_EQ(lines.size(), 100u);
      EXPECT_EQ(lines.front(), "Line 001");
      EXPECT_EQ(lines.back(), "Line 100");
      EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
      at = last + 1;
    }
  }
}

// Where a block's ink lands on a page turned by each quarter turn and cut
// by a crop box away from the origin: a line on a dark bar, at the top-left
// margins of the page as a viewer shows it.
TEST(TextBlockUpdateTest, ABlockLiesAtTheShownPagesTopLeftWhateverItsTurnAndBox) {
  for (const std::int32_t rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE("rotation " + std::to_string(rotation));
    const TempFolder folder(TempFolder::Keep::kOnFailure);
    TestPdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /CropBox [30 40 330 240] "
               "/Rotate " +
                   std::to_string(rotation) + " /Contents 4 0 R >>");
    pdf.Stream(4, "", "");
    pdf.EndSection("/Root 1 0 R");
    const std::string path = folder.Write("work.pdf", pdf.Bytes());
    TextBlockItem block = CourierBlock(folder.Write("block.txt", "Line 001\n"));
    block.background_color = 0x404040;
    StampList list;
    ASSERT_TRUE(list.AddTextBlock(block));
    {
      StampJob job;
      ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
      ASSERT_EQ(job.ApplyStamps(&list, 1, 1), 1);
      ASSERT_TRUE(job.Close());
    }
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
    const InkBox ink = PageInk(folder, path, 1);
    const bool turned = rotation == 90 || rotation == 270;
    EXPECT_EQ(ink.width, turned ? 200 : 300);
    EXPECT_EQ(ink.height, turned ? 300 : 200);
    // The bar: from the left margin to the line's width (8 bytes of 7.2
    // points, truncated), from 2 points above the line's top to 2 above its
    // foot; its stroke reaches half a point further.
    EXPECT_NEAR(ink.left, 20, 1.5);
    EXPECT_NEAR(ink.top, 18, 1.5);
    EXPECT_NEAR(ink.right, 77, 1.5);
    EXPECT_NEAR(ink.bottom, 30, 1.5);
  }
}

// A block that cannot be placed fails the whole file, which stays byte for
// byte as it was: the opened document's page would have to grow taller
// (lengthen page) or wider (widen pages), the text file cannot be read, or
// no page can follow one beyond the largest page size.
TEST(TextBlockUpdateTest, ABlockThatCannotBePlacedLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    std::string text;
    std::int32_t lengthen = 0;
    std::int32_t widen = 0;
    bool missingFile = false;
    bool hugePage = false;
  };
  const Case cases[] = {
      {"lengthen page", NumberedLines(100), 1},
      {"widen pages", std::string(200, 'W') + "\n", 0, 1},
      {"no text file", "", 0, 0, true},
      {"a page too wide to follow", NumberedLines(100), 0, 0, false, true},
  };
  for (const Case& c : cases) {
    for (const bool xrefStream : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (xrefStream ? ", rebuild road" : ", classic road"));
      const TempFolder folder(TempFolder::Keep::kOnFailure);
      std::string original;
      if (c.hugePage) {
        TestPdfBuilder pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20000 300] /Contents 4 0 R >>");
        pdf.Stream(4, "", "0 0 1 rg 10 10 50 50 re f");
        pdf.EndSection("/Root 1 0 R");
        original = pdf.Bytes();
      } else {
        original = testing::ReadFileText(testing::FixturePath("pdf/page-tree-levels.pdf"));
      }
      if (xrefStream) {
        const std::string in = folder.Write("in.pdf", original);
        const std::string out = (folder / "stream.pdf").string();
        int status = -1;
        RunCommand("qpdf --object-streams=generate '" + in + "' '" + out + "'", &status);
        ASSERT_EQ(status, 0);
        original = testing::ReadFileText(out);
        std::filesystem::remove(in);
        std::filesystem::remove(out);
      }
      const std::string path = folder.Write("work.pdf", original);
      TextBlockItem block = CourierBlock(c.missingFile ? (folder / "missing.txt").string()
                                                       : folder.Write("block.txt", c.text));
      block.paginate = 1;
      block.lengthen_page = c.lengthen;
      block.widen_pages = c.widen;
      StampList list;
      ASSERT_TRUE(list.AddText(Label("stamped", kPosTopLeft)));
      ASSERT_TRUE(list.AddTextBlock(block));
      std::vector<std::string> reports;
      {
        ScopedEngineErrorObserver observer([&](const EngineErrorRecord& record) {
          reports.push_back(std::string(record.message));
        });
        StampJob job;
        ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
        job.SetOption(kOptPageMask, 0, 0, std::vector<std::uint8_t>(6, 1), nullptr);
        EXPECT_EQ(job.ApplyStamps(&list, 1, 0), kStampJobFailed);
        EXPECT_FALSE(job.Close());
      }
      EXPECT_FALSE(reports.empty());
      EXPECT_EQ(testing::ReadFileText(path), original);
      EXPECT_EQ(FilesIn(folder), c.missingFile ? 1 : 2) << "no copy is left";
    }
  }
}

// A block on a page the update adds: the pages it goes on to have the
// list's size and follow that page, before the document's own pages.
TEST(TextBlockUpdateTest, ABlockOnAnAddedPageGoesOnRightAfterIt) {
  for (const UpdateInput& input : {kTreeInputs[0], kTreeInputs[1]}) {
    SCOPED_TRACE(input.fixture);
    const TempFolder folder(TempFolder::Keep::kOnFailure);
    const std::string path =
        folder.Write("work.pdf", testing::ReadFileText(testing::FixturePath(input.fixture)));
    PageSetup setup;
    setup.paper_code = 0;
    setup.width = 300;
    setup.height = 200;
    StampList list(setup);
    TextBlockItem block = CourierBlock(folder.Write("block.txt", NumberedLines(20)));
    block.paginate = 1;
    ASSERT_TRUE(list.AddTextBlock(block));
    {
      StampJob job;
      ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
      ASSERT_EQ(job.ApplyStamps(&list, 2, 2), 1);
      ASSERT_TRUE(job.Close());
    }
    // 14 lines on a page 200 high.
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 8}));
    const std::vector<ShownPage> pages = ShownPages(path, nullptr);
    ASSERT_EQ(pages.size(), 8u);
    EXPECT_TRUE(HasLine(pages[0], "page 1"));
    for (const std::size_t added : {1, 2}) {
      EXPECT_EQ(pages[added].width, 300);
      EXPECT_EQ(pages[added].height, 200);
      const std::vector<const ShownLine*> lines = BlockLines(pages[added]);
      ASSERT_EQ(lines.size(), added == 1 ? 14u : 6u);
      EXPECT_EQ(lines.front()->text, added == 1 ? "Line 001" : "Line 015");
    }
    EXPECT_TRUE(HasLine(pages[3], "page 2"));
  }
}
}  // namespace
}  // namespace tv
