// The path under construction, in user space: subpaths of on-path points and
// Bezier control points, and a move recorded but not yet used by a segment.
// Coordinates are kept as given; nothing here transforms them. Neither class
// reports errors: callers test HasCurrentPoint() before adding segments.
#pragma once

#include <cstdint>
#include <vector>

namespace tv {

// Point and subpath slots that a new subpath or path starts with; storage
// doubles when it is full.
inline constexpr std::int32_t kInitialPathCapacity = 16;

class Subpath {
 public:
  // A subpath of one on-path point, open.
  Subpath(double x, double y);
  // A deep copy with the same capacity.
  Subpath(const Subpath& other);
  Subpath& operator=(const Subpath&) = delete;
  Subpath(Subpath&&) noexcept = default;
  Subpath& operator=(Subpath&&) noexcept = default;

  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Adds the first point again when the last one differs from it, and marks
  // the subpath closed.
  void Close();

  std::int32_t PointCount() const { return static_cast<std::int32_t>(points_.size()); }
  std::int32_t PointCapacity() const { return static_cast<std::int32_t>(points_.capacity()); }
  double X(std::int32_t i) const { return points_[static_cast<std::size_t>(i)].x; }
  double Y(std::int32_t i) const { return points_[static_cast<std::size_t>(i)].y; }
  // A Bezier control point; a curve segment is two control points and its
  // end point.
  bool IsCurvePoint(std::int32_t i) const { return points_[static_cast<std::size_t>(i)].curve; }
  bool IsClosed() const { return closed_; }
  double LastX() const { return points_.back().x; }
  double LastY() const { return points_.back().y; }

 private:
  struct Point {
    double x;
    double y;
    bool curve;
  };

  // Room for count more points, doubling the capacity once when needed.
  void Reserve(std::size_t count);

  std::vector<Point> points_;
  bool closed_ = false;
};

class Path {
 public:
  Path();
  // A deep copy with the same capacities; the pending move stays pending.
  Path(const Path& other);
  Path& operator=(const Path&) = delete;

  // Records the start of the next subpath; a later move replaces it.
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Closes the last subpath; after a bare move, closes a subpath of that one
  // point.
  void Close();

  bool HasCurrentPoint() const { return !subpaths_.empty() || pendingMove_; }
  bool HasSubpaths() const { return !subpaths_.empty(); }
  bool HasPendingMove() const { return pendingMove_; }
  double MoveX() const { return moveX_; }
  double MoveY() const { return moveY_; }
  std::int32_t SubpathCount() const { return static_cast<std::int32_t>(subpaths_.size()); }
  std::int32_t SubpathCapacity() const { return static_cast<std::int32_t>(subpaths_.capacity()); }
  const Subpath& SubpathAt(std::int32_t i) const { return subpaths_[static_cast<std::size_t>(i)]; }
  // The last point of the last subpath; only with HasSubpaths().
  double LastX() const { return subpaths_.back().LastX(); }
  double LastY() const { return subpaths_.back().LastY(); }
  // Points of all subpaths together.
  std::int64_t PointCount() const { return pointCount_; }

 private:
  // The subpath the next segment goes to, opened at the pending move or at
  // the end of a closed last subpath.
  Subpath& OpenSubpath();

  bool pendingMove_ = false;
  double moveX_ = 0;
  double moveY_ = 0;
  std::vector<Subpath> subpaths_;
  std::int64_t pointCount_ = 0;
};

}  // namespace tv
