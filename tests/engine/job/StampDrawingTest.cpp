// Line breaking, alignment, font names and picture kinds of the stamp
// drawing, measured in real standard fonts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "engine/job/StampDrawing.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterQueries.h"
#include "engine/writer/WriterParameters.h"
#include "engine/writer/fonts/FontLoading.h"
#include "tests/engine/writer/WriterTestSupport.h"

namespace tv {
namespace {

class SplitTest : public testing::WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
    pdfw_begin_page(ctx, 600, 800, 0);
    courier = pdfw_load_font(ctx, "Courier", "host", 0);
    ASSERT_GE(courier, 0);
  }
  // Courier 10: every character is 6 points wide.
  StampTextLines Split(const std::string& text, std::int32_t boxWidth, std::int32_t boxHeight,
                       bool wrap, std::int32_t pageWidth = 600) {
    return SplitStampText(ctx, courier, 10, boxWidth, boxHeight, wrap, text, pageWidth);
  }
  std::int32_t courier = -1;
};

TEST_F(SplitTest, BreaksAtLineFeedsBoxWidthAndPageWidth) {
  struct Case {
    const char* name;
    std::string text;
    std::int32_t boxWidth;
    std::int32_t boxHeight;
    bool wrap;
    std::int32_t pageWidth;
    std::vector<std::string> lines;
  };
  const std::string longWord(120, 'x');  // 720 points
  const Case cases[] = {
      {"line feed", "A\nB", 0, 0, true, 600, {"A", "B"}},
      {"empty line kept", "A\n\nB", 0, 0, true, 600, {"A", "", "B"}},
      {"box height allows two lines", "a\nb\nc", 0, 20, true, 600, {"a", "b"}},
      {"wrap at the last blank keeps it", "abc def ghij", 50, 0, true, 600, {"abc def", " ghij"}},
      {"box break without wrap", "abcdefghij", 30, 0, false, 600, {"abcde", "fghij"}},
      {"box break without a blank keeps what fits",
       "abcdefghij",
       30,
       0,
       true,
       600,
       {"abcde", "fghij"}},
      {"page break drops the rest of the word",
       longWord + " tail",
       0,
       0,
       true,
       600,
       {std::string(99, 'x'), "tail"}},
      {"page break at a blank skips the blanks", "aaaa   bbbb", 0, 0, true, 50, {"aaaa  ", "bbbb"}},
      {"page break without wrap",
       std::string(12, 'y'),
       0,
       0,
       false,
       50,
       {std::string(8, 'y'), std::string(4, 'y')}},
  };
  for (const Case& c : cases) {
    const StampTextLines lines = Split(c.text, c.boxWidth, c.boxHeight, c.wrap, c.pageWidth);
    EXPECT_EQ(lines.texts, c.lines) << c.name;
    ASSERT_EQ(lines.widths.size(), lines.texts.size()) << c.name;
    for (std::size_t i = 0; i < lines.texts.size(); ++i) {
      EXPECT_EQ(lines.widths[i], static_cast<std::int32_t>(6 * lines.texts[i].size())) << c.name;
    }
  }
}

// The breaker adds up each line's width as it walks; the last line of a
// segment keeps that sum, a line ended by a break is measured again. Both
// must give what the writer's own measure gives, in a proportional font with
// character spacing and horizontal scaling (word spacing is left at 0: the
// two add it in another order).
TEST_F(SplitTest, LineWidthsAreTheWritersMeasure) {
  const std::int32_t helvetica = pdfw_load_font(ctx, "Helvetica", "host", 0);
  ASSERT_GE(helvetica, 0);
  pdfw_set_value(ctx, "charspacing", 0.37f);
  pdfw_set_value(ctx, "horizscaling", 93);
  const char* texts[] = {"Page 17 of 2000", "Wij lijken, zei Iwan, op wilde ijsvogels",
                         "jjjj iiii WWWW mmmm", "a\nMMM llll ffff\n", "(x) {y} [z]"};
  for (const bool wrap : {true, false}) {
    for (const std::int32_t boxWidth : {0, 37, 61, 150}) {
      for (const char* text : texts) {
        const StampTextLines lines =
            SplitStampText(ctx, helvetica, 11.3f, boxWidth, 0, wrap, text, 600);
        ASSERT_EQ(lines.widths.size(), lines.texts.size());
        for (std::size_t i = 0; i < lines.texts.size(); ++i) {
          const std::string& line = lines.texts[i];
          const float measured =
              line.empty() ? 0
                           : pdfw_stringwidth_len(ctx, line.data(), static_cast<int>(line.size()),
                                                  helvetica, 11.3f);
          EXPECT_EQ(lines.widths[i], static_cast<std::int32_t>(measured))
              << text << " | box " << boxWidth << " | line " << i;
        }
      }
    }
  }
}

TEST_F(SplitTest, LineCountIsBounded) {
  std::string many;
  for (int i = 0; i < kMaxStampLines + 1; ++i) many += "a\n";
  EXPECT_EQ(Split(many, 0, 0, true).texts.size(), static_cast<std::size_t>(kMaxStampLines));
  // A box narrower than the first character: only empty lines, as many as allowed.
  const StampTextLines narrow = Split("abc", 3, 0, true);
  EXPECT_EQ(narrow.texts.size(), static_cast<std::size_t>(kMaxStampLines));
  EXPECT_EQ(narrow.texts.front(), "");
  EXPECT_EQ(Split("abc", 3, 40, true).texts.size(), 4u);
}

TEST_F(SplitTest, AlignmentPutsBlanksNarrowerThanTheGap) {
  StampTextLines centred = Split("AB", 0, 0, true);
  AlignStampLines(ctx, courier, 10, 52, true, centred);
  EXPECT_EQ(centred.texts.front(), "   AB");  // gap 20: 3 blanks are 18, 4 would be 24
  EXPECT_EQ(centred.widths.front(), 12);      // stored widths stay
  StampTextLines right = Split("AB", 0, 0, true);
  AlignStampLines(ctx, courier, 10, 52, false, right);
  EXPECT_EQ(right.texts.front(), "      AB");  // gap 40: 6 blanks are 36
  StampTextLines exact = Split("AB", 0, 0, true);
  AlignStampLines(ctx, courier, 10, 24, true, exact);
  EXPECT_EQ(exact.texts.front(), "AB");  // gap 6: one blank is as wide
  StampTextLines wide = Split("AB", 0, 0, true);
  AlignStampLines(ctx, courier, 10, 100000, false, wide);
  EXPECT_EQ(wide.texts.front().size(), static_cast<std::size_t>(kMaxAlignmentBlanks) + 2);
}

TEST_F(SplitTest, CharactersTheFontLacksBecomeQuestionMarks) {
  EXPECT_EQ(StampTextInFontCodes(ctx, courier, "caf\xC3\xA9"), "caf\xE9");
  EXPECT_EQ(StampTextInFontCodes(ctx, courier, "a\xE4\xB8\x80z"), "a?z");
  EXPECT_EQ(StampTextInFontCodes(ctx, courier, "\xFF"), "?");
}

// The frame and number of the page being drawn on, set per page.
class TestPage : public StampPageValues {
 public:
  PageFrame Frame() const override { return frame; }
  std::int32_t PageNumber() const override { return number; }
  std::int32_t PageCount() const override { return 4; }
  std::optional<std::string_view> DocumentInfo(DocumentInfoKey) const override {
    return std::nullopt;
  }
  std::string_view DocumentFilePath() const override { return "/tmp/doc.pdf"; }
  std::string_view WorkFilePath() const override { return {}; }
  LocalDateTime LocalNow() const override { return {}; }

  PageFrame frame;
  std::int32_t number = 1;
};

// A document keeps its pictures open from page to page. It must write what
// it wrote when every page looked the pictures up and opened them anew:
// pages of other boxes and turns, two pages of one TIFF file, one file
// placed twice, texts whose codes change per page, in two fonts.
class DocumentCacheTest : public testing::WriterFixture {
 protected:
  static std::string Fixture(const char* name) {
    return std::string(TV_FIXTURES_DIR) + "/" + name;
  }

  // The whole document, drawn with one cache or a new cache on each page.
  std::string Drawn(bool oneCache) {
    pdfw_delete(ctx);
    ctx = pdfw_new();
    pdfw_use_clock(ctx, clock);
    pdfw_use_entropy(ctx, sameEntropy.emplace(7));  // the same /ID for both
    OpenInMemory();
    const std::string jpeg = Fixture("dct/baseline-444.jpg");
    const std::string tiff = Fixture("images/three-pages.tif");
    ImageStamp logo;
    logo.path = jpeg;
    logo.x = logo.y = kPosTopRight;
    logo.width = 100;
    logo.height = 50;
    ImageStamp second;
    second.path = tiff;
    second.tiff_page = 2;
    second.x = second.y = kPosCentre;
    ImageStamp third = second;
    third.tiff_page = 3;
    third.rotation = 30;
    ImageStamp turned = logo;
    turned.x = turned.y = kPosBottomLeft;
    turned.rotation = 45;
    TextStamp pageText;
    pageText.font_name = "Helvetica";
    pageText.font_size = 12;
    pageText.text = "Page \\p of \\c";
    pageText.x = pageText.y = kPosBottomCentre;
    TextStamp otherFont = pageText;
    otherFont.font_name = "Courier";
    otherFont.text = "\\P+8";
    otherFont.x = otherFont.y = kPosTopLeft;
    TextStamp converted = pageText;  // a line to convert beside one that needs none
    converted.text = "Caf\xC3\xA9 \\p\nplain";
    converted.x = converted.y = kPosCentreLeft;

    const PageFrame frames[] = {
        {0, 0, 600, 800, 0}, {10, 20, 300, 400, 90}, {0, 0, 600, 800, 180}, {5, 5, 500, 700, 270}};
    TestPage page;
    StampDocumentCache shared;
    for (std::size_t i = 0; i < std::size(frames); ++i) {
      page.frame = frames[i];
      page.number = static_cast<std::int32_t>(i) + 1;
      StampDocumentCache own;
      StampCanvas canvas{*ctx, page, oneCache ? shared : own};
      pdfw_begin_page(ctx, static_cast<float>(frames[i].width),
                      static_cast<float>(frames[i].height), 0);
      EXPECT_EQ(DrawImageStamp(canvas, ImageStampView::Of(logo)), 1);
      EXPECT_EQ(DrawTextStamp(canvas, TextStampView::Of(pageText), LoadStandardFont), 1);
      EXPECT_EQ(DrawImageStamp(canvas, ImageStampView::Of(second)), 1);
      EXPECT_EQ(DrawTextStamp(canvas, TextStampView::Of(otherFont), LoadStandardFont), 1);
      EXPECT_EQ(DrawTextStamp(canvas, TextStampView::Of(converted), LoadStandardFont), 1);
      EXPECT_EQ(DrawImageStamp(canvas, ImageStampView::Of(third)), 1);
      EXPECT_EQ(DrawImageStamp(canvas, ImageStampView::Of(turned)), 1);
      pdfw_end_page(ctx);
    }
    if (oneCache) {
      EXPECT_EQ(shared.pictures.at(jpeg).handles.size(), 1u);  // opened once
      EXPECT_EQ(shared.pictures.at(tiff).handles.size(), 2u);  // once per TIFF page
    }
    EXPECT_EQ(pdfw_close(ctx), 1);
    return Output();
  }

  std::optional<platform::DeterministicEntropy> sameEntropy;
};

TEST_F(DocumentCacheTest, KeptPicturesWriteWhatOpeningThemAnewWrites) {
  const std::string anew = Drawn(false);
  const std::string kept = Drawn(true);
  EXPECT_TRUE(kept == anew) << "the kept pictures wrote another document";
  EXPECT_NE(anew.find("/Width 61"), std::string::npos);  // the pictures were written
}

TEST(StampFontNames, StandardNamesAnyCase) {
  EXPECT_EQ(Base14FontCodeFromName("times-roman"), kFontTimesRoman);
  EXPECT_EQ(Base14FontCodeFromName("ZAPFDINGBATS"), kFontZapfDingbats);
  EXPECT_EQ(Base14FontCodeFromName("Arial"), 0);
  EXPECT_EQ(Base14FontCodeFromName("Courier-Bol"), 0);
  EXPECT_STREQ(Base14FontName(kFontHelveticaBoldOblique), "Helvetica-BoldOblique");
  EXPECT_EQ(Base14FontName(104), nullptr);
}

TEST(StampPictureKinds, FirstBytesDecide) {
  EXPECT_EQ(StampImageSignature("II*\0rest"), 1);
  EXPECT_EQ(StampImageSignature("MM\0*rest"), 1);
  EXPECT_EQ(StampImageSignature("\xFF\xD8\xFF\xE0"), 2);
  EXPECT_EQ(StampImageSignature("GIF89a"), 3);
  EXPECT_EQ(StampImageSignature("\x89PNG\r\n"), 4);
  EXPECT_EQ(StampImageSignature("BM6\0\0\0"), 0);
}

}  // namespace
}  // namespace tv
