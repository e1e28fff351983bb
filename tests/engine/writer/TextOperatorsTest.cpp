// Text objects and text state: implicit BT and ET, the lazily written
// leading and spacings, shows at a position and on the next line, and text
// widths from the font slot's width table.
#include <gtest/gtest.h>

#include <functional>

#include "ContentTestSupport.h"
#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/TextOperators.h"

namespace tv {
namespace {

using testing::AddPlainTestFont;
using testing::AddTestFont;
using testing::ContentFixture;

class TextTest : public ContentFixture {
 protected:
  void SetUp() override {
    ContentFixture::SetUp();
    OpenPage();
    helvetica = AddTestFont(ctx, "Helvetica");
    ASSERT_EQ(helvetica, 0);
  }
  // "/F<prefix><font> <size> Tf "
  std::string Tf(int font, const char* size) {
    return "/F" + Prefix() + std::to_string(font) + " " + size + " Tf ";
  }
  std::int32_t helvetica = -1;
};

TEST_F(TextTest, FontPositionAndTwoShows) {
  // The first setfont opens a text object by itself, so "BT " comes before the Tf. It also sets
  // the leading to the font size, marks slot 0 as used on the page, and sets the page's text
  // procset bit.
  pdfw_setfont(ctx, helvetica, 12);
  EXPECT_EQ(Output(), "BT " + Tf(0, "12"));
  EXPECT_FLOAT_EQ(pdfw_level(ctx).text.leading, 12);
  EXPECT_EQ(pdfw_font_table(ctx).slots[0].usedOnPage, 1);
  EXPECT_NE(pdfw_page_procset_flags(ctx) & kProcSetBitText, 0);
  pdfw_set_text_pos(ctx, 100, 200);
  // A position is written as a full text matrix with unit scale, and it resets the line matrix as
  // well as the text matrix.
  EXPECT_EQ(Output(), "1 0 0 1 100 200 Tm ");
  pdfw_show(ctx, "Hello");
  // The leading is not written by setfont. It is written as "12 TL" just before the first show
  // that needs it.
  EXPECT_EQ(Output(), "12 TL (Hello)Tj ");
  // "Hello" in Helvetica: 722 556 222 222 556 thousandths at size 12.
  EXPECT_NEAR(pdfw_level(ctx).text.textMatrix[4], 100 + 2278 * 0.012, 1e-3);
  pdfw_show(ctx, "(a\\b)");
  // Both parentheses and the backslash each get a backslash, so the string literal cannot end
  // early inside the text.
  EXPECT_EQ(Output(), "(\\(a\\\\b\\))Tj ");
}

// Short texts are escaped on the stack, long ones through the output layer:
// both write the same string, on either side of the boundary.
TEST_F(TextTest, ShortAndLongTextsAreEscapedAlike) {
  pdfw_setfont(ctx, helvetica, 12);
  pdfw_set_text_pos(ctx, 0, 0);
  pdfw_show(ctx, "x");
  // Draining the output here removes the BT, Tf, Tm and TL preamble, so the loop's expectations
  // see only the string and its operator.
  Output();
  // Lengths 99, 100 and 101 sit on either side of the boundary, and 400 is well past it.
  for (const std::size_t length : {99u, 100u, 101u, 400u}) {
    std::string text;
    std::string escaped;
    for (std::size_t i = 0; i < length; ++i) {
      // The six bytes repeat in a cycle. For example, i = 7 picks '(' and i = 10 picks '\n'.
      const char byte = "a(\\)\n\r"[i % 6];
      text += byte;
      // Newline and carriage return become \n and \r, 'a' stays as it is, and '(' , '\\' and ')'
      // each get a backslash in front.
      escaped += byte == '\n'   ? std::string("\\n")
                 : byte == '\r' ? std::string("\\r")
                 : byte == 'a'  ? std::string(1, byte)
                                : std::string{'\\', byte};
    }
    pdfw_show_len(ctx, text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(Output(), "(" + escaped + ")Tj ") << length;
    pdfw_continue_text_len(ctx, text.data(), static_cast<int>(text.size()));
    // The next-line show ends with "'" and a newline, where a plain show ends with "Tj" and a
    // space.
    EXPECT_EQ(Output(), "(" + escaped + ")'\n") << length;
  }
}

TEST_F(TextTest, SpacingsAreWrittenWithTheNextShow) {
  pdfw_setfont(ctx, helvetica, 12);
  pdfw_set_text_pos(ctx, 0, 0);
  pdfw_show(ctx, "a");
  Output();
  pdfw_set_char_spacing(ctx, 0.5f);
  // A nonzero character spacing is held back and written with the next show.
  EXPECT_EQ(Output(), "");
  pdfw_show(ctx, "b");
  EXPECT_EQ(Output(), "12 TL 0.5 Tc (b)Tj ");
  pdfw_set_word_spacing(ctx, 2);
  pdfw_show(ctx, "c");
  // A change of word spacing makes the whole preamble due again: leading first, then word spacing,
  // then the pending nonzero character spacing.
  EXPECT_EQ(Output(), "12 TL 2 Tw 0.5 Tc (c)Tj ");
  pdfw_set_char_spacing(ctx, 0);  // zero is written at once
  EXPECT_EQ(Output(), "0 Tc ");
  pdfw_set_leading(ctx, 12);  // unchanged: the preamble is not due again
  pdfw_show(ctx, "d");
  // Character spacing is now zero, so it drops out of the preamble. Leading and word spacing are
  // written again.
  EXPECT_EQ(Output(), "12 TL 2 Tw (d)Tj ");
}

TEST_F(TextTest, ZeroSpacingOpensATextObject) {
  pdfw_set_char_spacing(ctx, 0);
  // Setting a spacing to zero writes it at once, and it opens a text object if none is open yet.
  EXPECT_EQ(Output(), "BT 0 Tc ");
  pdfw_set_word_spacing(ctx, 0);
  EXPECT_EQ(Output(), "0 Tw ");
}

TEST_F(TextTest, AShowAfterASaveReopensAtTheReachedPosition) {
  // The three widths are in thousandths for 'A', 'B' and the space. This follows from the width
  // test: "AB" at size 10 measures 13, and the space adds 2.5.
  const std::int32_t plain = AddPlainTestFont(ctx, 600, 700, 250);
  pdfw_setfont(ctx, plain, 10);
  pdfw_set_text_pos(ctx, 50, 60);
  pdfw_show(ctx, "AB");
  Output();
  pdfw_save(ctx);
  pdfw_show(ctx, "A");
  // "AB" at size 10 from x = 50 advances 6 + 7 = 13, to 63. The save closes the text object,
  // writes q, and the next show reopens it at 63 60 with the leading repeated.
  EXPECT_EQ(Output(), "ET q BT 1 0 0 1 63 60 Tm 10 TL (A)Tj ");
}

TEST_F(TextTest, WidthsComeFromTheSlotAndTheSpacings) {
  const std::int32_t plain = AddPlainTestFont(ctx, 600, 700, 250);
  // (600 + 700) / 1000 × 10 = 13.
  EXPECT_FLOAT_EQ(pdfw_stringwidth(ctx, "AB", plain, 10), 13);
  // Only the first two bytes, "AB", are measured.
  EXPECT_FLOAT_EQ(pdfw_stringwidth_len(ctx, "ABAB", 2, plain, 10), 13);
  pdfw_set_word_spacing(ctx, 2);
  Output();
  // Word spacing 2 is added once for the single space, and the space glyph itself measures 250 /
  // 1000 × 10 = 2.5.
  EXPECT_FLOAT_EQ(pdfw_stringwidth(ctx, "A B", plain, 10), 13 + 2 + 2.5f);
  pdfw_set_char_spacing(ctx, 1);
  // Character spacing 1 is added for each of the three bytes.
  EXPECT_FLOAT_EQ(pdfw_stringwidth(ctx, "A B", plain, 10), 13 + 2 + 2.5f + 3);
  pdfw_set_horiz_scaling(ctx, 50);
  // Scaling 50 halves the sum: 20.5 × 0.5 = 10.25.
  EXPECT_FLOAT_EQ(pdfw_stringwidth(ctx, "A B", plain, 10), (13 + 2 + 2.5f + 3) * 0.5f);
  EXPECT_EQ(pdfw_stringwidth(ctx, "", plain, 10), 0);
  EXPECT_EQ(pdfw_stringwidth(ctx, nullptr, plain, 10), 0);
  // Standard widths: "Hi" in Times-Roman is 722 + 278.
  const std::int32_t times = AddTestFont(ctx, "Times-Roman");
  // Beginning the page state again must clear the spacings and the scaling. With character spacing
  // 1 the result would be 1002, and with scaling 50 it would be 501, instead of the bare (722 +
  // 278) × 1000 / 1000.
  pdfw_begin_page_state(ctx);
  EXPECT_FLOAT_EQ(pdfw_stringwidth(ctx, "Hi", times, 1000), 1000);
}

TEST_F(TextTest, ACmapFontMeasuresZeroAndDoesNotAdvance) {
  const std::int32_t cjk = AddPlainTestFont(ctx, 600, 700, 250, testing::kTestCmapEncoding);
  EXPECT_EQ(pdfw_stringwidth(ctx, "AB", cjk, 10), 0);
  pdfw_setfont(ctx, cjk, 10);
  pdfw_show_xy(ctx, "AB", 5, 5);
  // A font with the cmap encoding measures zero, so the show leaves x at the position it was
  // given.
  EXPECT_FLOAT_EQ(pdfw_level(ctx).text.textMatrix[4], 5);
}

TEST_F(TextTest, ClippingModesEndTheTextObjectAfterEachShow) {
  pdfw_setfont(ctx, helvetica, 10);
  // The second call to set mode 7 writes nothing, because only changes are written.
  pdfw_set_text_rendering(ctx, 7);
  pdfw_set_text_rendering(ctx, 7);
  pdfw_show(ctx, "a");
  pdfw_show(ctx, "b");
  EXPECT_EQ(Output(),
            "BT " + Tf(0, "10") + "7 Tr 10 TL (a)Tj ET BT 1 0 0 1 5.56 0 Tm 10 TL (b)Tj ET ");
}

TEST_F(TextTest, NextLineInsideAndOutsideATextObject) {
  pdfw_setfont(ctx, helvetica, 10);
  pdfw_set_text_pos(ctx, 20, 100);
  pdfw_continue_text(ctx, "x");
  // Inside an open text object, the next-line show uses "'", which moves down one leading from y
  // 100 to 90.
  EXPECT_EQ(Output(), "BT " + Tf(0, "10") + "1 0 0 1 20 100 Tm 10 TL (x)'\n");
  pdfw_end_text_object(ctx);
  pdfw_continue_text(ctx, "y");
  // Outside a text object, the line after 90 is placed explicitly at 100 − 10 − 10 = 80 and shown
  // with Tj.
  EXPECT_EQ(Output(), "ET BT 1 0 0 1 20 80 Tm 10 TL (y)Tj ");
}

TEST_F(TextTest, TheStampPatternPutsTheSecondLineOneLeadingBelow) {
  pdfw_setfont(ctx, helvetica, 10);
  pdfw_set_text_pos(ctx, 20, 100);
  pdfw_show(ctx, "first");
  Output();
  // An empty next-line show still writes "()'" so that the line moves down one leading.
  pdfw_continue_text(ctx, "");
  EXPECT_EQ(Output(), "()'\n");
  pdfw_show(ctx, "second");
  EXPECT_EQ(Output(), "(second)Tj ");
  // The next show lands at 100 − 10 = 90, and the line start keeps x = 20.
  EXPECT_FLOAT_EQ(pdfw_level(ctx).text.textMatrix[5], 90);
  EXPECT_FLOAT_EQ(pdfw_level(ctx).text.lineMatrix[4], 20);
  pdfw_continue_text(ctx, nullptr);  // null stands for the empty text
  EXPECT_EQ(Output(), "()'\n");
}

TEST_F(TextTest, ShowAtAPosition) {
  pdfw_setfont(ctx, helvetica, 10);
  Output();
  // A null text writes nothing but sets both the text matrix and the line matrix to 7, 8.
  pdfw_show_xy(ctx, nullptr, 7, 8);  // only moves
  EXPECT_EQ(Output(), "");
  EXPECT_FLOAT_EQ(pdfw_level(ctx).text.textMatrix[4], 7);
  EXPECT_FLOAT_EQ(pdfw_level(ctx).text.lineMatrix[5], 8);
  // An empty text is ignored completely: the position stays 7 and does not become 1.
  pdfw_show_xy(ctx, "", 1, 1);  // empty: nothing, position kept
  EXPECT_FLOAT_EQ(pdfw_level(ctx).text.textMatrix[4], 7);
  pdfw_show_xy(ctx, "ab", 30, 40);
  // With length 1 only "a" is shown. The leading was already written by the earlier show, so only
  // the Tm is repeated.
  pdfw_show_xy_len(ctx, "abc", 1, 50, 40);
  EXPECT_EQ(Output(), "1 0 0 1 30 40 Tm 10 TL (ab)Tj 1 0 0 1 50 40 Tm (a)Tj ");
}

TEST_F(TextTest, TextStateSettersWriteOnlyChanges) {
  // All three values equal the defaults, so nothing is written and no text object is opened.
  pdfw_set_horiz_scaling(ctx, 100);  // the default
  pdfw_set_text_rise(ctx, 0);
  pdfw_set_text_rendering(ctx, 0);
  EXPECT_EQ(Output(), "");
  pdfw_set_horiz_scaling(ctx, 80);
  pdfw_set_horiz_scaling(ctx, 80);
  pdfw_set_text_rise(ctx, 3);
  pdfw_set_text_rise(ctx, 3);
  pdfw_set_text_rendering(ctx, 1);
  pdfw_set_text_rendering(ctx, 0);
  // The first change opens the text object. Repeated values are dropped, but the rendering mode 1
  // followed by 0 is written twice because each call is a change.
  EXPECT_EQ(Output(), "BT 80 Tz 3 Ts 1 Tr 0 Tr ");
  // In document scope the setters only store their values. The scaling is kept as a fraction, so
  // 50 is stored as 0.5.
  pdfw_set_scope(ctx, kScopeDocument);  // stored only
  pdfw_set_horiz_scaling(ctx, 50);
  pdfw_set_text_rise(ctx, 4);
  pdfw_set_char_spacing(ctx, 0);
  EXPECT_EQ(Output(), "");
  EXPECT_FLOAT_EQ(pdfw_level(ctx).text.horizScaling, 0.5f);
  EXPECT_FLOAT_EQ(pdfw_level(ctx).text.rise, 4);
}

// Each case's output may hold '%', which is replaced by the fixture's font prefix before it is
// compared.
TEST_F(TextTest, ErrorsAndWhatFollowsThem) {
  struct Case {
    const char* what;
    std::function<void(PdfWriter*)> calls;
    std::vector<int> codes;
    const char* output;
  };
  const Case cases[] = {
      {"show without a font", [](PdfWriter* c) { pdfw_show(c, "x"); }, {kWriterErrNesting}, ""},
      {"next line without a font",
       [](PdfWriter* c) { pdfw_continue_text(c, "x"); },
       {kWriterErrNesting},
       ""},
      {"font outside the table",
       [](PdfWriter* c) { pdfw_setfont(c, 1, 10); },
       {kWriterErrArgument},
       ""},
      {"negative font", [](PdfWriter* c) { pdfw_setfont(c, -1, 10); }, {kWriterErrArgument}, ""},
      {"size 0 is reported and taken",
       [](PdfWriter* c) { pdfw_setfont(c, 0, 0); },
       {kWriterErrArgument},
       "BT /F%0 0 Tf "},
      {"width with a font outside the table",
       [](PdfWriter* c) { EXPECT_EQ(pdfw_stringwidth(c, "x", 7, 10), 0); },
       {kWriterErrArgument},
       ""},
      {"width at size 0",
       [](PdfWriter* c) { EXPECT_EQ(pdfw_stringwidth(c, "x", 0, 0), 0); },
       {kWriterErrArgument},
       ""},
      {"rendering mode 8",
       [](PdfWriter* c) { pdfw_set_text_rendering(c, 8); },
       {kWriterErrRange},
       ""},
      {"horizontal scaling 0 is reported and taken",
       [](PdfWriter* c) { pdfw_set_horiz_scaling(c, 0); },
       {kWriterErrArgument},
       "BT 0 Tz "},
      {"a negative length",
       [](PdfWriter* c) {
         pdfw_setfont(c, 0, 10);
         pdfw_show_len(c, "x", -4);
       },
       {kWriterErrArgument},
       "BT /F%0 10 Tf "},
  };
  for (const Case& c : cases) {
    pdfw_begin_page_state(ctx);
    // Ending the text object and draining the output before each case means that a case which
    // opens text shows its own "BT ".
    pdfw_end_text_object(ctx);
    Output();
    Reports reports;
    c.calls(ctx);
    EXPECT_EQ(reports.codes, c.codes) << c.what;
    std::string expected = c.output;
    if (const std::size_t at = expected.find('%'); at != std::string::npos) {
      expected.replace(at, 1, Prefix());
    }
    EXPECT_EQ(Output(), expected) << c.what;
  }
  // The rejected mode 8 leaves the rendering mode at its value of 0.
  EXPECT_EQ(pdfw_level(ctx).text.renderingMode, 0);
}

TEST_F(TextTest, ACallWithoutAContextDoesNothing) {
  pdfw_setfont(nullptr, 0, 10);
  pdfw_show(nullptr, "x");
  EXPECT_EQ(pdfw_stringwidth(nullptr, "x", 0, 10), 0);
  // Null-context calls have no effect: the width is zero and slot 0 is still unused on the page.
  EXPECT_EQ(pdfw_font_table(ctx).slots[0].usedOnPage, 0);
}

}  // namespace
}  // namespace tv
