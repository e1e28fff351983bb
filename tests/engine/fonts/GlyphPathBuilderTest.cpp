/*
 * Tests a builder that collects glyph outline points with per-point flags (first, curve, last,
 * closed), and the FreeType outline callbacks that feed it. Direct tests cover calls made without
 * a current point, when closing adds a line, and how capacity grows. Callback tests check scaling
 * by the context scale over 64 and the raising of quadratic segments to cubics.
 * CompareWithFreeType decomposes installed glyphs twice, once into a recorder and once through the
 * builder's callbacks. It rebuilds the expected points from the recording and compares them point
 * by point; a missing font fails the test rather than skipping it.
 */
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <vector>

#include "engine/fonts/files/GlyphPathBuilder.h"
#include "tests/engine/fonts/FontTestFiles.h"

namespace tv {
namespace {

// A line, a curve or a close needs a current point. Without one each returns kPathNoCurrentPoint
// and allocates nothing, so length and capacity stay 0.
TEST(GlyphPathBuilderTest, OperationsWithoutACurrentPointChangeNothing) {
  GlyphPathBuilder path;
  EXPECT_EQ(path.LineTo(1, 1), kPathNoCurrentPoint);
  EXPECT_EQ(path.CurveTo(1, 1, 2, 2, 3, 3), kPathNoCurrentPoint);
  EXPECT_EQ(path.Close(true), kPathNoCurrentPoint);
  double x, y;
  EXPECT_FALSE(path.GetCurrentPoint(x, y));
  EXPECT_EQ(path.Length(), 0);
  EXPECT_EQ(path.Capacity(), 0);

  EXPECT_EQ(path.MoveTo(0, 0), kPathOk);
  // A move made while the subpath holds only its start point is reported, and the path still holds
  // one point, not two.
  EXPECT_EQ(path.MoveTo(5, 5), kPathLoneMoveTo);
  EXPECT_EQ(path.Length(), 1);
  // Closing the lone point succeeds. Afterwards there is no current point, so a line fails until
  // the next move.
  EXPECT_EQ(path.Close(false), kPathOk);
  EXPECT_EQ(path.LineTo(1, 1), kPathNoCurrentPoint);
}

// The last line already returns to (0, 0), so Close(false) adds no point: there are four points,
// the first and last flagged closed. With Close(true), as below, a line back is added even though
// the last point equals the start, so 3 points become 4.
TEST(GlyphPathBuilderTest, CloseAddsALineOnlyWhenNeeded) {
  GlyphPathBuilder path;
  path.MoveTo(0, 0);
  path.LineTo(1, 0);
  path.LineTo(1, 1);
  path.LineTo(0, 0);
  EXPECT_EQ(path.Close(false), kPathOk);
  EXPECT_EQ(path.Length(), 4);
  EXPECT_EQ(path.Flags(),
            (std::vector<std::uint8_t>{kPathFirst | kPathClosed, 0, 0, kPathLast | kPathClosed}));

  GlyphPathBuilder forced;
  forced.MoveTo(0, 0);
  forced.LineTo(1, 0);
  forced.LineTo(0, 0);
  forced.Close(true);
  EXPECT_EQ(forced.Length(), 4);
  EXPECT_EQ(forced.Points().back().x, 0);
  EXPECT_EQ(forced.Flags().back(), kPathLast | kPathClosed);

  // A lone start point gets a line back to itself.
  GlyphPathBuilder lone;
  lone.MoveTo(2, 3);
  lone.Close(false);
  EXPECT_EQ(lone.Length(), 2);
  EXPECT_EQ(lone.Flags(),
            (std::vector<std::uint8_t>{kPathFirst | kPathClosed, kPathLast | kPathClosed}));

  // A move does not end an open subpath of several points.
  GlyphPathBuilder two;
  two.MoveTo(0, 0);
  two.CurveTo(1, 1, 2, 2, 3, 0);
  // A move after a curve leaves the earlier subpath open: its end gets kPathLast without
  // kPathClosed. The new point is flagged both first and last because it stands alone.
  EXPECT_EQ(two.MoveTo(9, 9), kPathOk);
  EXPECT_EQ(two.Flags(), (std::vector<std::uint8_t>{kPathFirst, kPathCurve, kPathCurve, kPathLast,
                                                    kPathFirst | kPathLast}));
}

// Capacity is 0 until the first move, then 32. It doubles when the 33rd point arrives: points 0 to
// 31 fit, and LineTo(32, 0) adds the 33rd point, giving 64.
TEST(GlyphPathBuilderTest, CapacityGrowsFromThirtyTwoByDoubling) {
  GlyphPathBuilder path;
  path.MoveTo(0, 0);
  EXPECT_EQ(path.Capacity(), 32);
  for (int i = 1; i < 32; ++i) path.LineTo(i, 0);
  EXPECT_EQ(path.Capacity(), 32);
  path.LineTo(32, 0);
  EXPECT_EQ(path.Capacity(), 64);

  GlyphPathBuilder curve;
  curve.MoveTo(0, 0);
  // 31 points plus a curve's 3 make 34, which passes 32 in one append; a single doubling to 64
  // covers it.
  for (int i = 1; i < 31; ++i) curve.LineTo(i, 0);
  curve.CurveTo(1, 1, 2, 2, 3, 3);
  EXPECT_EQ(curve.Length(), 34);
  EXPECT_EQ(curve.Capacity(), 64);
}

// Builds an FT_Vector from coordinates that the callbacks divide by 64.
FT_Vector V(FT_Pos x, FT_Pos y) { return {x, y}; }

TEST(GlyphPathBuilderTest, CallbacksScaleAndRaiseConics) {
  GlyphPathBuilder path;
  // The context holds the target builder, a scale, and needClose. The callbacks set needClose
  // after a segment so that the next move closes the subpath first.
  OutlinePathContext context{&path, 1, false};
  FT_Vector point = V(64, -128);
  // A line or a conic before any move adds nothing.
  EXPECT_EQ(OutlineLineTo(&point, &context), 0);
  EXPECT_EQ(OutlineConicTo(&point, &point, &context), 0);
  EXPECT_EQ(path.Length(), 0);

  OutlineMoveTo(&point, &context);
  // Each coordinate is divided by 64 and multiplied by the scale. (64, -128) at scale 1 gives (1,
  // -2), and 32 at scale 2 gives 1.
  EXPECT_EQ(path.Points()[0].x, 1.0);
  EXPECT_EQ(path.Points()[0].y, -2.0);

  GlyphPathBuilder scaled;
  OutlinePathContext twice{&scaled, 2, false};
  FT_Vector half = V(32, 0);
  OutlineMoveTo(&half, &twice);
  EXPECT_EQ(scaled.Points()[0].x, 1.0);

  GlyphPathBuilder conic;
  OutlinePathContext c{&conic, 1, false};
  // After division the start is (0, 0), the control (3, 3) and the end (6, 0). The cubic controls
  // are start + 2(control - start)/3 = (2, 2) and end + 2(control - end)/3 = (4, 2).
  FT_Vector origin = V(0, 0), control = V(192, 192), end = V(384, 0);
  OutlineMoveTo(&origin, &c);
  OutlineConicTo(&control, &end, &c);
  EXPECT_TRUE(c.needClose);
  ASSERT_EQ(conic.Length(), 4);
  EXPECT_EQ(conic.Points()[1].x, 2);
  EXPECT_EQ(conic.Points()[1].y, 2);
  EXPECT_EQ(conic.Points()[2].x, 4);
  EXPECT_EQ(conic.Points()[2].y, 2);
  EXPECT_EQ(conic.Points()[3].x, 6);

  // A move after a segment closes the subpath first (here with a line back
  // to the start, which differs from the last point).
  OutlineMoveTo(&control, &c);
  EXPECT_FALSE(c.needClose);
  // The close adds a line back to (0, 0) as point 4, and the move adds (3, 3) as point 5: 4 + 2 =
  // 6.
  ASSERT_EQ(conic.Length(), 6);
  EXPECT_EQ(conic.Flags()[4], kPathLast | kPathClosed);
  EXPECT_EQ(conic.Flags()[5], kPathFirst | kPathLast);
}

// What FreeType's decomposition hands the callbacks, recorded as points.
struct Recorded {
  // One callback as FreeType made it: its kind letter and the points passed, control points first
  // and the end point last.
  struct Call {
    char kind;  // 'M', 'L', 'Q', 'C'
    std::vector<FT_Vector> points;
  };
  std::vector<Call> calls;
  static int Move(const FT_Vector* to, void* r) { return Add(r, 'M', {*to}); }
  static int Line(const FT_Vector* to, void* r) { return Add(r, 'L', {*to}); }
  static int Conic(const FT_Vector* c, const FT_Vector* to, void* r) {
    return Add(r, 'Q', {*c, *to});
  }
  static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* r) {
    return Add(r, 'C', {*c1, *c2, *to});
  }
  // Each callback appends its call and returns 0, which tells FreeType to go on.
  static int Add(void* r, char kind, std::vector<FT_Vector> points) {
    static_cast<Recorded*>(r)->calls.push_back({kind, std::move(points)});
    return 0;
  }
};

// Loads each character unscaled and unhinted, so outline coordinates are raw font units.
// expectedKind is a bit set: 1 if conic segments were seen and 2 if cubic ones were.
void CompareWithFreeType(const char* file, const char* characters, double scale, int expectedKind) {
  SCOPED_TRACE(file);
  const std::vector<std::uint8_t> bytes = test::InstalledFontBytes(file);
  test::FreeTypeLibrary freetype;
  const test::FacePtr face = test::OpenFace(freetype.library, bytes);
  ASSERT_NE(face, nullptr);
  for (const char* c = characters; *c; ++c) {
    SCOPED_TRACE(*c);
    ASSERT_EQ(
        FT_Load_Char(face.get(), static_cast<FT_ULong>(*c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING),
        0);
    FT_Outline* outline = &face->glyph->outline;
    ASSERT_GT(outline->n_points, 0);

    Recorded recorded;
    // With a shift and a delta of 0, FreeType passes the coordinates to the callbacks unchanged.
    const FT_Outline_Funcs recorder = {
        Recorded::Move, Recorded::Line, Recorded::Conic, Recorded::Cubic, 0, 0};
    ASSERT_EQ(FT_Outline_Decompose(outline, &recorder, &recorded), 0);
    GlyphPathBuilder path;
    OutlinePathContext context{&path, scale, false};
    ASSERT_EQ(FT_Outline_Decompose(outline, &OutlineToPathCallbacks, &context), 0);

    // Every contour ends on its start point, so closing adds no points: the
    // path is FreeType's points in order, conics raised to cubics.
    const auto s = [&](FT_Pos v) { return static_cast<double>(v) * scale / 64; };
    std::vector<PathPoint> expected;
    std::vector<std::uint8_t> flags;
    int kinds = 0;
    std::size_t subpaths = 0;
    for (const Recorded::Call& call : recorded.calls) {
      const FT_Vector& to = call.points.back();
      if (call.kind == 'M') {
        ++subpaths;
        expected.push_back({s(to.x), s(to.y)});
        flags.push_back(kPathFirst);
        continue;
      }
      // The previous point is the segment's start, which raising a conic needs.
      const PathPoint from = expected.back();
      if (call.kind == 'Q') {
        kinds |= 1;
        const FT_Vector& q = call.points[0];
        // The two cubic controls are (start + 2q)/3 and (2q + end)/3, the same as start + 2(q -
        // start)/3 and end + 2(q - end)/3.
        expected.push_back({(from.x + 2 * s(q.x)) / 3, (from.y + 2 * s(q.y)) / 3});
        expected.push_back({(2 * s(q.x) + s(to.x)) / 3, (2 * s(q.y) + s(to.y)) / 3});
        flags.insert(flags.end(), {kPathCurve, kPathCurve});
      } else if (call.kind == 'C') {
        kinds |= 2;
        expected.push_back({s(call.points[0].x), s(call.points[0].y)});
        expected.push_back({s(call.points[1].x), s(call.points[1].y)});
        flags.insert(flags.end(), {kPathCurve, kPathCurve});
      }
      expected.push_back({s(to.x), s(to.y)});
      // Segment ends carry neither first nor curve. Only those two bits are compared here, because
      // last and closed depend on what follows.
      flags.push_back(0);
    }
    EXPECT_EQ(kinds, expectedKind);
    ASSERT_EQ(path.Length(), static_cast<std::int32_t>(expected.size()));
    std::size_t firsts = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(path.Points()[i].x, expected[i].x, 1e-9) << i;
      EXPECT_NEAR(path.Points()[i].y, expected[i].y, 1e-9) << i;
      EXPECT_EQ(path.Flags()[i] & (kPathFirst | kPathCurve), flags[i]) << i;
      firsts += (path.Flags()[i] & kPathFirst) != 0;
      // The point just before each new subpath must be flagged last and closed, since each move
      // closes the contour before it.
      if (i + 1 < expected.size() && (path.Flags()[i + 1] & kPathFirst)) {
        EXPECT_EQ(path.Flags()[i] & (kPathLast | kPathClosed), kPathLast | kPathClosed) << i;
      }
    }
    EXPECT_EQ(firsts, subpaths);
    // There is exactly one move per FreeType contour.
    EXPECT_EQ(static_cast<std::size_t>(outline->n_contours), subpaths);
    // Each subpath but the last is closed; the last stays open.
    EXPECT_TRUE(path.Flags().back() & kPathLast);
    EXPECT_FALSE(path.Flags().back() & kPathClosed);
  }
}

TEST(GlyphPathBuilderTest, FreeTypeDecompositionOfCubicGlyphs) {
  CompareWithFreeType("NimbusSans-Regular.otf", "agO@&", 1, 2);
  // The Type 1 font at scale 0.5 checks that the scale reaches every point, curves included.
  CompareWithFreeType("NimbusRoman-Italic.t1", "Qs", 0.5, 2);
}

TEST(GlyphPathBuilderTest, FreeTypeDecompositionOfQuadraticGlyphs) {
  CompareWithFreeType("DejaVuSans.ttf", "agO@&S", 1, 1);
  // 'e' is checked again at scale 3.
  CompareWithFreeType("DejaVuSans.ttf", "e", 3, 1);
}

}  // namespace
}  // namespace tv
