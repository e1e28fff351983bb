// Text blocks: a text file read and converted to the ANSI code page, its
// lines taken with tabs and form feeds, broken to the page width, spread
// over pages, and drawn into a new document that mutool reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job/StampJob.h"
#include "engine/job/TextBlock.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/PageObjects.h"
#include "tests/engine/writer/RawTestSupport.h"
#include "tests/support/TempFolder.h"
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
  void SetUp() override {
    WriterFixture::SetUp();
    ASSERT_EQ(pdfw_open_file(ctx, path_.c_str()), 1);
    list_.PageWidth(400);
    list_.PageHeight(400);
    pdfw_begin_page(ctx, 400, 400, 0);
    item_.font_name = "Courier";  // 0.6 em per byte: widths are easy to count
    item_.font_size = 20;
    item_.margin_left = item_.margin_right = item_.margin_top = item_.margin_bottom = 20;
  }

  std::int32_t Font() { return LoadTextBlockFont(ctx, item_); }

  std::vector<std::string> Wrapped(std::vector<std::string> lines) {
    WrapTextLines(ctx, item_, list_, Font(), lines);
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
  PaginateTextLines(ctx, item_, list_, lines);
  // 20 x 19 + 40 = 420 > 400: the break comes before the line met with n = 19.
  ASSERT_EQ(lines.size(), 42u);
  EXPECT_EQ(lines[19], "\f");
  EXPECT_EQ(lines[20], "x");
  EXPECT_EQ(lines[20 + 19], "\f") << "and again a page further";

  // An explicit form feed starts the count again.
  std::vector<std::string> broken = {"x", "x", "\f", "x"};
  PaginateTextLines(ctx, item_, list_, broken);
  EXPECT_EQ(broken.size(), 4u);
}

TEST_F(TextBlockTest, LengtheningGrowsTheFirstPageAndStopsAtTheLargestPage) {
  item_.lengthen_page = 1;
  std::vector<std::string> lines(30, "x");
  PaginateTextLines(ctx, item_, list_, lines);
  EXPECT_EQ(lines.size(), 30u);
  EXPECT_EQ(ctx->pageHeight, 20 * 30 + 40);
  lines.assign(2000, "x");
  PaginateTextLines(ctx, item_, list_, lines);
  EXPECT_EQ(ctx->pageHeight, kMaxTextBlockPageSize);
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

// A stamp list's text block through the stamp job: set onto the pages of a
// new document, one more page at each page break, together with the list's
// other stamps on its first page; an opened document's pages take none, and
// the file stays as it was.
TEST(TextBlockJobTest, ANewDocumentTakesTheBlockAndAnOpenedOneRefusesIt) {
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

  const std::string input = testing::ReadFileText(testing::FixturePath("pdf/minimal.pdf"));
  const std::string opened = folder.Write("opened.pdf", input);
  StampJob update;
  ASSERT_EQ(update.Open(opened.c_str(), nullptr, nullptr), kStampJobOpened);
  EXPECT_EQ(update.ApplyStamps(&list, 1, 1), kStampJobFailed);
  update.Close();
  EXPECT_EQ(testing::ReadFileText(opened), input);
}

}  // namespace
}  // namespace tv
