// Graphics-state and path operators: exact operator text, setters that write
// nothing when the state would not change, the ten-level save stack and the
// path scope.
#include <gtest/gtest.h>

#include <functional>

#include "ContentTestSupport.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterParameters.h"

namespace tv {
namespace {

using testing::ContentFixture;

// Tests the content-stream operators for graphics state and paths on an open page, comparing the
// exact operator text each call appends and the reports it raises. Setters compare against the
// current graphics level and write only on a change. Save and restore copy and drop levels on a
// stack that refuses a tenth level, and moveto opens a path scope that a painting operator closes.
// SetUp gives each test an open page, and table cases call pdfw_begin_page_state between runs so
// one case's state cannot hide the next one's output. Reports collects the error codes raised
// while it lives.
class GraphicsTest : public ContentFixture {
 protected:
  void SetUp() override {
    ContentFixture::SetUp();
    OpenPage();
  }
};

TEST_F(GraphicsTest, SettersWriteOnlyWhatChangesTheState) {
  struct Case {
    const char* what;
    std::function<void(PdfWriter*)> calls;
    const char* expected;
  };
  const Case cases[] = {
      {"width 1 is the page default", [](PdfWriter* c) { pdfw_setlinewidth(c, 1); }, ""},
      {"width 2, then 2 again",
       [](PdfWriter* c) {
         pdfw_setlinewidth(c, 2);
         pdfw_setlinewidth(c, 2);
       },
       "2 w "},
      {"width 0 and below are ignored",
       [](PdfWriter* c) {
         pdfw_setlinewidth(c, 0);
         pdfw_setlinewidth(c, -3);
       },
       ""},
      {"solid dash on a fresh page", [](PdfWriter* c) { pdfw_setdash(c, 0, 0); }, ""},
      {"dash, solid, solid again",
       [](PdfWriter* c) {
         pdfw_setdash(c, 3, 2);
         pdfw_setdash(c, 0, 0);
         pdfw_setdash(c, 0, 0);
       },
       "[3 2] 0 d [] 0 d "},
      {"the same dash twice is written twice",
       [](PdfWriter* c) {
         pdfw_setdash(c, 3, 2);
         pdfw_setdash(c, 3, 2);
       },
       "[3 2] 0 d [3 2] 0 d "},
      {"negative dash ignored", [](PdfWriter* c) { pdfw_setdash(c, -1, 2); }, ""},
      {"join 3 and -1 ignored, 2 written once",
       [](PdfWriter* c) {
         pdfw_setlinejoin(c, 3);
         pdfw_setlinejoin(c, -1);
         pdfw_setlinejoin(c, 2);
         pdfw_setlinejoin(c, 2);
       },
       "2 j "},
      {"cap 0 is the default, 1 written",
       [](PdfWriter* c) {
         pdfw_setlinecap(c, 0);
         pdfw_setlinecap(c, 1);
         pdfw_setlinecap(c, 5);
       },
       "1 J "},
      {"miter 10 is the default, below 1 ignored",
       [](PdfWriter* c) {
         pdfw_setmiterlimit(c, 10);
         pdfw_setmiterlimit(c, 0.5f);
         pdfw_setmiterlimit(c, 4.25f);
       },
       "4.25 M "},
      {"flatness outside 0..100 ignored, 50 once",
       [](PdfWriter* c) {
         pdfw_setflat(c, 101);
         pdfw_setflat(c, -1);
         pdfw_setflat(c, 50);
         pdfw_setflat(c, 50);
       },
       "50 i "},
      {"identity transforms write nothing",
       [](PdfWriter* c) {
         pdfw_translate(c, 0, 0);
         pdfw_scale(c, 1, 1);
         pdfw_rotate(c, 0);
       },
       ""},
      {"translate and scale",
       [](PdfWriter* c) {
         pdfw_translate(c, 10, -20.5f);
         pdfw_scale(c, 2, 3);
       },
       "1 0 0 1 10 -20.5 cm 2 0 0 3 0 0 cm "},
      // cos(90 degrees as a float) is about -4.4e-8, printed as 0.
      {"rotate 90", [](PdfWriter* c) { pdfw_rotate(c, 90); }, "0 1 -1 0 0 0 cm "},
  };
  for (const Case& c : cases) {
    // Resets the graphics state between cases so each one starts from the page defaults.
    pdfw_begin_page_state(ctx);
    c.calls(ctx);
    EXPECT_EQ(Output(), c.expected) << c.what;
  }
}

TEST_F(GraphicsTest, ConcatenationKeepsTheProductMatrix) {
  pdfw_translate(ctx, 100, 50);
  pdfw_scale(ctx, 2, 2);
  // The new matrix is applied first: scale, then the earlier translation.
  const std::array<float, 6> expected{2, 0, 0, 2, 100, 50};
  EXPECT_EQ(pdfw_level(ctx).graphics.matrix, expected);
  pdfw_translate(ctx, 1, 1);
  // translate(1, 1) passes through the scale 2: 100 + 2 × 1 = 102 and 50 + 2 × 1 = 52.
  EXPECT_FLOAT_EQ(pdfw_level(ctx).graphics.matrix[4], 102);
  EXPECT_FLOAT_EQ(pdfw_level(ctx).graphics.matrix[5], 52);
}

TEST_F(GraphicsTest, ScalingByZeroIsReportedAndStillWritten) {
  Reports reports;
  // A zero scale makes the matrix singular; it is reported as an argument error but still written.
  pdfw_scale(ctx, 0, 2);
  EXPECT_EQ(Output(), "0 0 0 2 0 0 cm ");
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument});
}

TEST_F(GraphicsTest, SaveCopiesTheLevelAndRestoreReturnsToIt) {
  pdfw_setlinewidth(ctx, 2);
  pdfw_save(ctx);
  // The saved level copies width 2, so the same value writes nothing inside it.
  pdfw_setlinewidth(ctx, 2);  // inherited: nothing
  pdfw_setlinewidth(ctx, 3);
  // After one save and one restore the depth is back to 0.
  EXPECT_EQ(pdfw_restore(ctx), 0);
  pdfw_setlinewidth(ctx, 2);  // the saved level's value is in force again
  EXPECT_EQ(Output(), "2 w q 3 w Q ");
}

TEST_F(GraphicsTest, TheStackHasTenLevels) {
  Reports reports;
  // Nine saves reach level 9, the deepest the ten-level stack holds.
  for (int i = 0; i < 9; ++i) pdfw_save(ctx);
  EXPECT_EQ(pdfw_graphics_level(ctx), 9);
  EXPECT_TRUE(reports.codes.empty());
  pdfw_save(ctx);  // a tenth save is refused
  EXPECT_EQ(pdfw_graphics_level(ctx), 9);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrNesting});
  EXPECT_EQ(Output(), "q q q q q q q q q ");
  // Each restore returns the depth it leaves behind, 8 down to 0.
  for (int i = 8; i >= 0; --i) EXPECT_EQ(pdfw_restore(ctx), i);
  reports.codes.clear();
  EXPECT_EQ(pdfw_restore(ctx), 0);  // refused at level 0
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrNesting});
  EXPECT_EQ(Output(), "Q Q Q Q Q Q Q Q Q ");
}

TEST_F(GraphicsTest, SaveAndConcatenationEndAnOpenTextObject) {
  pdfw_begin_text_object(ctx, false);
  pdfw_save(ctx);
  pdfw_begin_text_object(ctx, false);
  pdfw_translate(ctx, 5, 5);
  pdfw_begin_text_object(ctx, false);
  pdfw_restore(ctx);
  // Each BT is closed with ET before q, cm or Q is written, so no text object spans a state
  // change.
  EXPECT_EQ(Output(), "BT ET q BT ET 1 0 0 1 5 5 cm BT ET Q ");
}

TEST_F(GraphicsTest, APathRunsInPathScopeFromMoveToPaint) {
  pdfw_moveto(ctx, 10, 20);
  EXPECT_EQ(pdfw_scope(ctx), kScopePath);
  EXPECT_EQ(pdfw_content_mode(ctx), kContentPath);
  pdfw_lineto(ctx, 30, 20);
  // Each path operator moves the current point; here it is 30 after the lineto.
  EXPECT_FLOAT_EQ(pdfw_level(ctx).graphics.currentX, 30);
  pdfw_stroke(ctx);
  EXPECT_EQ(Output(), "10 20 m 30 20 l S ");
  EXPECT_EQ(pdfw_scope(ctx), kScopePage);
  EXPECT_EQ(pdfw_scope_depth(ctx), 0);
  EXPECT_EQ(pdfw_content_mode(ctx), kContentStream);
  // Painting ends the path scope and clears the current point back to 0.
  EXPECT_FLOAT_EQ(pdfw_level(ctx).graphics.currentX, 0);
}

TEST_F(GraphicsTest, ARectangleIsFilledAndStroked) {
  pdfw_rect(ctx, 1, 2, 30, 40);
  pdfw_moveto(ctx, 5, 5);  // a second subpath stays in the same path scope
  EXPECT_EQ(pdfw_scope_depth(ctx), 1);
  pdfw_fill_stroke(ctx);
  // A painting operator outside a path writes nothing and raises no report.
  pdfw_fill_stroke(ctx);  // outside a path: nothing, and nothing reported
  EXPECT_EQ(Output(), "1 2 30 40 re 5 5 m B ");
}

TEST_F(GraphicsTest, MisplacedPathOperatorsAreReportedAndWritten) {
  Reports reports;
  pdfw_lineto(ctx, 1, 1);  // no move first
  pdfw_stroke(ctx);        // no path: reported, and the empty scope stack too
  EXPECT_EQ(Output(), "1 1 l S ");
  EXPECT_EQ(reports.codes,
            (std::vector<int>{kWriterErrNesting, kWriterErrNesting, kWriterErrInternal}));
  EXPECT_EQ(pdfw_scope_depth(ctx), 0);
}

TEST_F(GraphicsTest, AFullScopeStackIsReportedAndLeftAlone) {
  testing::FillScopeStack(ctx);
  Reports reports;
  pdfw_moveto(ctx, 1, 2);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrInternal});
  // The stack stays at its full depth of 3; the operator is still written.
  EXPECT_EQ(pdfw_scope_depth(ctx), 3);
  EXPECT_EQ(Output(), "1 2 m ");
}

TEST_F(GraphicsTest, APathEndsAnOpenTextObject) {
  pdfw_begin_text_object(ctx, false);
  pdfw_rect(ctx, 0, 0, 1, 1);
  pdfw_stroke(ctx);
  EXPECT_EQ(Output(), "BT ET 0 0 1 1 re S ");
}

TEST_F(GraphicsTest, InitGraphicsRestoresTheDefaults) {
  // On a fresh page every value already matches the defaults, and no flatness was ever set, so
  // nothing is written.
  pdfw_initgraphics(ctx);  // fresh page: nothing differs, no flatness was set
  EXPECT_EQ(Output(), "");
  pdfw_setcolor(ctx, "both", "rgb", 1, 0, 0, 0);
  pdfw_setlinewidth(ctx, 3);
  pdfw_setlinecap(ctx, 2);
  pdfw_setlinejoin(ctx, 1);
  pdfw_setmiterlimit(ctx, 2);
  pdfw_setdash(ctx, 1, 1);
  pdfw_setflat(ctx, 5);
  Output();
  pdfw_initgraphics(ctx);
  // Each state that differs from its default is reset in this order, colors first and flatness
  // last.
  EXPECT_EQ(Output(), "0 g 0 G 1 w 0 J 0 j 10 M [] 0 d 1 i ");
}

TEST_F(GraphicsTest, WrongScopeIsReportedAndCarriedOut) {
  pdfw_set_scope(ctx, kScopeDocument);
  Reports reports;
  pdfw_setlinewidth(ctx, 4);
  EXPECT_EQ(Output(), "4 w ");
  // At document scope the operator is reported as misplaced but still carried out.
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrNesting});
}

TEST_F(GraphicsTest, AnythingButAWriterContextIsIgnored) {
  pdfw_save(nullptr);
  EXPECT_EQ(pdfw_restore(nullptr), 0);
  pdfw_moveto(nullptr, 1, 1);
  PdfWriter dead;
  testing::MarkNotAContext(dead);
  pdfw_setlinewidth(&dead, 5);
  pdfw_stroke(&dead);
  // A context marked as not a context is left untouched: its width stays at the default 1.
  EXPECT_EQ(pdfw_level(&dead).graphics.lineWidth, 1);
  EXPECT_EQ(Output(), "");
}

TEST_F(GraphicsTest, EndingTheContentStreamEndsTheTextObject) {
  pdfw_set_value(ctx, "compress", 0);
  pdfw_begin_stream(ctx);
  EXPECT_EQ(pdfw_content_mode(ctx), kContentStream);
  pdfw_begin_text_object(ctx, false);
  pdfw_end_stream(ctx);
  EXPECT_EQ(pdfw_content_mode(ctx), kContentNone);
  const std::string out = Output();
  // Ending the stream writes ET for the open text object before the closing endstream.
  EXPECT_NE(out.find("stream\r\nBT ET \rendstream"), std::string::npos) << out;
}

}  // namespace
}  // namespace tv
