// A glyph outline as a path of subpaths made of straight lines and cubic
// Bezier segments, in double precision, and the four outline callbacks that
// build one from an outline in 26.6 fixed point (straight, quadratic
// "conic" and cubic segments; conics are raised to cubics). The callbacks
// are gathered in a table with the layout of FreeType's outline-decomposition
// table, so FT_Outline_Decompose can drive them.
#pragma once

#include <ft2build.h>
#include FT_OUTLINE_H

#include <cstdint>
#include <vector>

namespace tv {

struct PathPoint {
  double x;
  double y;
};

// Bits of a point's flag byte.
enum PathPointFlag : std::uint8_t {
  kPathFirst = 1,   // first point of a subpath
  kPathLast = 2,    // last point of a subpath (moves on as the subpath grows)
  kPathClosed = 4,  // on the first and the last point of a closed subpath
  kPathCurve = 8,   // a control point of a cubic segment
};

// Results of the path operations; nothing changes unless kPathOk.
enum PathResult : std::int32_t {
  kPathOk = 0,
  kPathNoCurrentPoint = 1,
  kPathLoneMoveTo = 3,  // a move while the open subpath is its start point alone
};

class GlyphPathBuilder {
 public:
  // Room for Length() + n points: 32 at first, then doubling.
  void Grow(std::int32_t n);
  PathResult MoveTo(double x, double y);
  PathResult LineTo(double x, double y);
  PathResult CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Closes the open subpath, with a line back to its start when forced, when
  // the subpath is its start point alone, or when its last point differs
  // from its first; afterwards there is no current point.
  PathResult Close(bool force);
  bool GetCurrentPoint(double& x, double& y) const;

  std::int32_t Length() const { return static_cast<std::int32_t>(points_.size()); }
  std::int32_t Capacity() const { return capacity_; }
  const std::vector<PathPoint>& Points() const { return points_; }
  const std::vector<std::uint8_t>& Flags() const { return flags_; }

 private:
  bool HasCurrentPoint() const { return currentSubpath_ < Length(); }
  void Append(double x, double y, std::uint8_t flags);

  std::vector<PathPoint> points_;
  std::vector<std::uint8_t> flags_;
  std::int32_t capacity_ = 0;
  // First point of the open subpath; Length() when there is no current point.
  std::int32_t currentSubpath_ = 0;
};

// The user record handed to every outline callback.
struct OutlinePathContext {
  GlyphPathBuilder* path = nullptr;  // not owned
  double scale = 1;                  // applied to every coordinate, before the 1/64
  bool needClose = false;            // a segment was added since the last move
};

// Each takes its outline points and, last, an OutlinePathContext; each
// returns 0, even when the builder refuses an operation.
int OutlineMoveTo(const FT_Vector* to, void* context);
int OutlineLineTo(const FT_Vector* to, void* context);
int OutlineConicTo(const FT_Vector* control, const FT_Vector* to, void* context);
int OutlineCubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to,
                   void* context);

// The four callbacks, then shift and delta 0.
extern const FT_Outline_Funcs OutlineToPathCallbacks;

}  // namespace tv
