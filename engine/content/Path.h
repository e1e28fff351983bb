// The path under construction, in user space: subpaths of on-path points and
// Bezier control points, and a move recorded but not yet used by a segment.
// Coordinates are kept as given; nothing here transforms them. Nothing here
// reports errors: callers test HasCurrentPoint() before adding segments.
//
// The points of all subpaths lie in one array, each subpath a run of it
// (only the last subpath grows), so that a path of many small subpaths
// costs a few bytes per point and copies in one piece.
#pragma once

#include <cstdint>
#include <vector>

namespace tv {

struct PathPoint {
  double x;
  double y;
  // A Bezier control point; a curve segment is two control points and its
  // end point.
  bool curve;
};

// One subpath of a path, lent: valid until the path changes.
class Subpath {
 public:
  std::int32_t PointCount() const { return count_; }
  double X(std::int32_t i) const { return points_[i].x; }
  double Y(std::int32_t i) const { return points_[i].y; }
  bool IsCurvePoint(std::int32_t i) const { return points_[i].curve; }
  bool IsClosed() const { return closed_; }
  double LastX() const { return points_[count_ - 1].x; }
  double LastY() const { return points_[count_ - 1].y; }

 private:
  friend class Path;
  Subpath(const PathPoint* points, std::int32_t count, bool closed)
      : points_(points), count_(count), closed_(closed) {}

  const PathPoint* points_;
  std::int32_t count_;
  bool closed_;
};

class Path {
 public:
  // Records the start of the next subpath; a later move replaces it.
  void MoveTo(double x, double y);
  // Add to the last subpath, first opening one at the pending move or at
  // the end of a closed last subpath.
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Adds the first point again when the last one differs from it, and marks
  // the last subpath closed; after a bare move, closes a subpath of that
  // one point.
  void Close();
  // Empties the path (keeping modest storage for the next one).
  void Clear();

  bool HasCurrentPoint() const { return !subpaths_.empty() || pendingMove_; }
  bool HasSubpaths() const { return !subpaths_.empty(); }
  bool HasPendingMove() const { return pendingMove_; }
  double MoveX() const { return moveX_; }
  double MoveY() const { return moveY_; }
  std::int32_t SubpathCount() const { return static_cast<std::int32_t>(subpaths_.size()); }
  Subpath SubpathAt(std::int32_t i) const;
  // The last point of the last subpath; only with HasSubpaths().
  double LastX() const { return points_.back().x; }
  double LastY() const { return points_.back().y; }
  // Points of all subpaths together.
  std::int64_t PointCount() const { return static_cast<std::int64_t>(points_.size()); }

 private:
  struct Run {
    std::int32_t first;
    std::int32_t count;
    bool closed;
  };

  void OpenSubpath();
  void Add(double x, double y, bool curve);

  bool pendingMove_ = false;
  double moveX_ = 0;
  double moveY_ = 0;
  std::vector<PathPoint> points_;
  std::vector<Run> subpaths_;
};

}  // namespace tv
