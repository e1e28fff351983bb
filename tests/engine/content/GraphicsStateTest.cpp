// Paths, and the graphics state's copies, save levels, matrix clamping and
// clip boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/content/GraphicsState.h"
#include "engine/content/Path.h"
#include "tests/support/PageOwner.h"
#include "tests/support/RecordingTarget.h"

namespace tv {
namespace {

using test::PathText;

// Each case builds a path through a plain function pointer, then checks the path's text form and
// whether a current point remains; the case name is streamed so a failure names its case.
TEST(Path, MovesSegmentsAndClosesAsPdfPathsDo) {
  struct Case {
    const char* name;
    void (*build)(Path&);
    const char* text;
    bool currentPoint;
  };
  const Case cases[] = {
      {"a later move replaces a pending one",
       [](Path& p) {
         p.MoveTo(1, 1);
         // The first move never reaches the text because a second move before any segment replaces
         // it.
         p.MoveTo(5, 5);
         p.LineTo(6, 5);
       },
       "M 5 5 L 6 5", true},
      {"a bare move has a current point but no subpath", [](Path& p) { p.MoveTo(3, 4); }, "", true},
      {"close right after a move: one closed point",
       [](Path& p) {
         p.MoveTo(3, 4);
         // Closing a lone move gives a closed subpath of that one point, with no line added.
         p.Close();
       },
       "M 3 4 Z", true},
      {"closing adds the first point again",
       [](Path& p) {
         p.MoveTo(0, 0);
         p.LineTo(4, 0);
         p.LineTo(4, 3);
         // The last point (4, 3) differs from the start, so Close appends a line back to (0, 0)
         // before Z.
         p.Close();
       },
       "M 0 0 L 4 0 L 4 3 L 0 0 Z", true},
      {"closing a path back at its start adds nothing",
       [](Path& p) {
         p.MoveTo(0, 0);
         p.LineTo(4, 0);
         p.LineTo(0, 0);
         // The last point already equals the start (0, 0), so Close adds no duplicate point.
         p.Close();
       },
       "M 0 0 L 4 0 L 0 0 Z", true},
      {"a line after a close starts at the closed subpath's start",
       [](Path& p) {
         p.MoveTo(1, 2);
         p.LineTo(4, 2);
         p.Close();
         // After Close, a segment opens a new subpath with an implicit move to (1, 2), the closed
         // subpath's start.
         p.LineTo(9, 9);
       },
       "M 1 2 L 4 2 L 1 2 Z M 1 2 L 9 9", true},
      {"curves keep their control points",
       [](Path& p) {
         p.MoveTo(0, 0);
         p.CurveTo(1, 2, 3, 4, 5, 6);
       },
       "M 0 0 C 1 2 3 4 5 6", true},
  };
  for (const Case& c : cases) {
    Path path;
    c.build(path);
    EXPECT_EQ(PathText(path), c.text) << c.name;
    EXPECT_EQ(path.HasCurrentPoint(), c.currentPoint) << c.name;
  }
}

TEST(Path, CopiesAreDeepAndKeepAPendingMove) {
  Path path;
  path.MoveTo(0, 0);
  path.LineTo(1, 1);
  path.Close();
  // The move after Close stays pending: it has no points yet, so the text ends at Z.
  path.MoveTo(7, 8);
  const Path copy(path);
  // The copy must stay unchanged; only the original turns its pending move into "M 7 8".
  path.LineTo(9, 9);
  EXPECT_EQ(PathText(copy), "M 0 0 L 1 1 L 0 0 Z");
  EXPECT_TRUE(copy.HasPendingMove());
  EXPECT_EQ(copy.MoveX(), 7);
  EXPECT_EQ(copy.MoveY(), 8);
  EXPECT_EQ(PathText(path), "M 0 0 L 1 1 L 0 0 Z M 7 8 L 9 9");
  // Clear drops both the points and the current point.
  path.Clear();
  EXPECT_FALSE(path.HasCurrentPoint());
  EXPECT_EQ(path.PointCount(), 0);
}

TEST(GraphicsState, SaveMovesThePathInAndRestoreMovesItBack) {
  auto outer = std::make_unique<GraphicsState>();
  outer->CurrentPath().MoveTo(1, 1);
  outer->CurrentPath().LineTo(2, 2);
  outer->textMatrix = {2, 0, 0, 2, 5, 5};
  // Save takes ownership of the outer state and returns a child whose parent it is; the path moves
  // into the child, leaving the parent's path pointer null.
  auto inner = GraphicsState::Save(std::move(outer));
  EXPECT_EQ(PathText(inner->CurrentPath()), "M 1 1 L 2 2");
  ASSERT_NE(inner->Parent(), nullptr);
  EXPECT_EQ(inner->Parent()->currentPath, nullptr);

  inner->ClearPath();
  inner->CurrentPath().MoveTo(10, 10);
  inner->CurrentPath().LineTo(20, 10);
  inner->currentX = 20;
  inner->currentY = 10;
  inner->textLineX = 3;
  inner->textMatrix = kIdentityMatrix;
  inner->lineWidth = 7;
  // Restore hands back the parent, carrying the child's path, current point and text line start;
  // textMatrix and lineWidth fall back to the parent's values.
  auto restored = GraphicsState::Restore(std::move(inner));
  // The path, current point and line start reached inside survive; the
  // rest is the outer state's.
  EXPECT_EQ(PathText(restored->CurrentPath()), "M 10 10 L 20 10");
  EXPECT_EQ(restored->currentX, 20);
  EXPECT_EQ(restored->textLineX, 3);
  EXPECT_EQ(restored->textMatrix, (Matrix{2, 0, 0, 2, 5, 5}));
  // The outer state never set lineWidth, so it keeps its default of 1.
  EXPECT_EQ(restored->lineWidth, 1);
  EXPECT_EQ(restored->Parent(), nullptr);

  // Restoring a state without a parent gives it back unchanged.
  GraphicsState* same = restored.get();
  EXPECT_EQ(GraphicsState::Restore(std::move(restored)).get(), same);
}

TEST(GraphicsState, CopiesOwnTheirObjectsAndShareTheDashArray) {
  GraphicsState state;
  state.SetLineDash({3, 2, 1}, 1);
  state.SetFillColourSpace(std::make_unique<DeviceRgbSpace>());
  state.CurrentPath().MoveTo(0, 0);
  state.CurrentPath().LineTo(1, 1);
  {
    // The clone holds its own colour space object of the same kind and its own copy of the path,
    // and it has no parent.
    const auto clone = state.Clone(true);
    EXPECT_EQ(clone->DashCount(), 3);
    EXPECT_EQ(*clone->dashArray, (std::vector<double>{3, 2, 1}));
    EXPECT_NE(clone->fillColourSpace.get(), state.fillColourSpace.get());
    EXPECT_EQ(clone->fillColourSpace->GetKind(), kColourSpaceDeviceRgb);
    EXPECT_EQ(PathText(clone->CurrentPath()), "M 0 0 L 1 1");
    EXPECT_EQ(clone->Parent(), nullptr);
  }
  // Dropping the clone left the original's path intact.
  EXPECT_EQ(PathText(state.CurrentPath()), "M 0 0 L 1 1");
  // An empty dash list leaves dashArray null, and clones made after that report zero dashes.
  state.SetLineDash({}, 0);
  EXPECT_EQ(state.dashArray, nullptr);
  EXPECT_EQ(state.Clone(false)->DashCount(), 0);
}

TEST(GraphicsState, CtmConcatenatesAndClampsEveryEntry) {
  GraphicsState state;
  state.ConcatCtm(2, 0, 0, 2, 10, 20);
  EXPECT_EQ(state.ctm, (Matrix{2, 0, 0, 2, 10, 20}));
  state.ConcatCtm(1, 0, 0, 1, 5, 5);
  // The new translation (5, 5) is scaled by the current 2: 2*5+10 = 20 and 2*5+20 = 30.
  EXPECT_EQ(state.ctm, (Matrix{2, 0, 0, 2, 20, 30}));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each entry is clamped to within ±1e10: 3e10 becomes 1e10, -5e12 becomes -1e10, and NaN becomes
  // -1e10.
  state.SetCtm(3e10, -5e12, nan, 1, 0, 0);
  EXPECT_EQ(state.ctm, (Matrix{1e10, -1e10, -1e10, 1, 0, 0}));
  state.SetCtm(1, 0, 0, 1, 0, 0);
  state.ConcatCtm(3e10, 0, 0, nan, 0, 0);  // 0 times not-a-number is not a number
  // The entries c and d come out as NaN and are clamped to -1e10, as SetCtm does.
  EXPECT_EQ(state.ctm, (Matrix{1e10, 0, -1e10, -1e10, 0, 0}));
}

TEST(GraphicsState, ClipBoxesNarrowInDeviceSpace) {
  GraphicsState state;
  state.clipBox = {0, 0, 100, 100};
  state.SetCtm(0, 1, -1, 0, 0, 0);  // a quarter turn
  state.lineWidth = 2;
  state.CurrentPath().MoveTo(10, 20);
  state.CurrentPath().LineTo(30, 40);
  // (10, 20) -> (-20, 10), (30, 40) -> (-40, 30); widened by 1 each way.
  state.ClipToStrokedPath();
  // The stroke box is x -41..-19 and y 9..31. Intersecting it with 0..100 gives x1 = 0 and x2 =
  // -19; the box keeps those inverted values and counts as empty.
  EXPECT_EQ(state.clipBox, (BoundingBox{0, 9, -19, 31}));
  EXPECT_TRUE(state.clipBox.IsEmpty());

  GraphicsState other;
  other.clipBox = {-50, -50, 50, 50};
  other.ClipToPath();  // no subpath: the point (0, 0)
  // A path with no subpath clips to the point (0, 0), so the intersection has zero size.
  EXPECT_EQ(other.clipBox, (BoundingBox{0, 0, 0, 0}));

  GraphicsState rect;
  rect.clipBox = {0, 0, 100, 100};
  rect.SetCtm(2, 0, 0, 2, 0, 0);
  // The four numbers act as two corners. (10, 10) and (80, 20) scale to (20, 20) and (160, 40),
  // and the 100 edge cuts the x range.
  rect.ClipToRect(10, 10, 80, 20);
  EXPECT_EQ(rect.clipBox, (BoundingBox{20, 20, 100, 40}));
  // Clip boxes never grow.
  rect.ClipToRect(-100, -100, 500, 500);
  EXPECT_EQ(rect.clipBox, (BoundingBox{20, 20, 100, 40}));
}

TEST(GraphicsState, UserClipBoxMapsBackAndIsEmptyForASingularCtm) {
  GraphicsState state;
  state.clipBox = {0, 0, 200, 100};
  state.SetCtm(2, 0, 0, -2, 0, 100);
  // Inverting x = 2u and y = -2v + 100 maps the device range 0..200 by 0..100 to u 0..100 and v
  // 0..50.
  EXPECT_EQ(state.GetUserClipBox(), (BoundingBox{0, 0, 100, 50}));
  state.SetCtm(0, 0, 0, 0, 5, 5);
  EXPECT_TRUE(state.GetUserClipBox().IsEmpty());
  // The determinant 1*4 - 2*2 is 0, so this matrix is singular like the all-zero one and gives an
  // empty user box.
  state.SetCtm(1, 2, 2, 4, 0, 0);
  EXPECT_TRUE(state.GetUserClipBox().IsEmpty());
}

TEST(PageOwner, FirstStateMapsTheTurnedCropBoxOntoTheDevicePage) {
  const PdfBox box{10, 20, 110, 220};  // 100 x 200
  struct Case {
    std::int32_t rotate;
    double width, height;
    // Where the crop box's lower-left and upper-right corners land.
    Point2 lowerLeft, upperRight;
  };
  const Case cases[] = {
      {0, 100, 200, {0, 200}, {100, 0}},   {90, 200, 100, {0, 0}, {200, 100}},
      {180, 100, 200, {100, 0}, {0, 200}}, {270, 200, 100, {200, 100}, {0, 0}},
      {-90, 200, 100, {200, 100}, {0, 0}}, {450, 200, 100, {0, 0}, {200, 100}},
  };
  // The clip box is the device page, with width and height swapped for quarter turns. The crop box
  // corners land on page corners that follow the turn, and rotations such as -90 and 450 behave as
  // 270 and 90.
  for (const Case& c : cases) {
    const auto state = test::MakePageState(box, c.rotate);
    EXPECT_EQ(state->clipBox, (BoundingBox{0, 0, c.width, c.height})) << c.rotate;
    const Point2 ll = TransformPoint(state->ctm, box.x1, box.y1);
    const Point2 ur = TransformPoint(state->ctm, box.x2, box.y2);
    EXPECT_EQ(ll.x, c.lowerLeft.x) << c.rotate;
    EXPECT_EQ(ll.y, c.lowerLeft.y) << c.rotate;
    EXPECT_EQ(ur.x, c.upperRight.x) << c.rotate;
    EXPECT_EQ(ur.y, c.upperRight.y) << c.rotate;
    // Normalising -90 gives -90 % 360 = -90, then +360 = 270, then % 360 = 270.
    EXPECT_EQ(state->pageSetupTail.rotation, ((c.rotate % 360) + 360) % 360);
  }
  // 144 dpi doubles the device page.
  const auto state = test::MakePageState(box, 0, 144);
  EXPECT_EQ(state->clipBox, (BoundingBox{0, 0, 200, 400}));
  EXPECT_EQ(state->pageSetupHead.horizontalDpi, 144);
}

}  // namespace
}  // namespace tv
