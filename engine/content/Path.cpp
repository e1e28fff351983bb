#include "engine/content/Path.h"

namespace tv {

Subpath::Subpath(double x, double y) {
  points_.reserve(kInitialPathCapacity);
  points_.push_back({x, y, false});
}

Subpath::Subpath(const Subpath& other) : closed_(other.closed_) {
  points_.reserve(other.points_.capacity());
  points_.insert(points_.end(), other.points_.begin(), other.points_.end());
}

void Subpath::Reserve(std::size_t count) {
  if (points_.size() + count > points_.capacity()) points_.reserve(points_.capacity() * 2);
}

void Subpath::LineTo(double x, double y) {
  Reserve(1);
  points_.push_back({x, y, false});
}

void Subpath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  Reserve(3);
  points_.push_back({x1, y1, true});
  points_.push_back({x2, y2, true});
  points_.push_back({x3, y3, false});
}

void Subpath::Close() {
  const Point& first = points_.front();
  const Point& last = points_.back();
  if (last.x != first.x || last.y != first.y) LineTo(first.x, first.y);
  closed_ = true;
}

Path::Path() { subpaths_.reserve(kInitialPathCapacity); }

Path::Path(const Path& other)
    : pendingMove_(other.pendingMove_),
      moveX_(other.moveX_),
      moveY_(other.moveY_),
      pointCount_(other.pointCount_) {
  subpaths_.reserve(other.subpaths_.capacity());
  for (const Subpath& subpath : other.subpaths_) subpaths_.push_back(subpath);
}

void Path::MoveTo(double x, double y) {
  pendingMove_ = true;
  moveX_ = x;
  moveY_ = y;
}

Subpath& Path::OpenSubpath() {
  if (pendingMove_ || (!subpaths_.empty() && subpaths_.back().IsClosed())) {
    const double x = pendingMove_ ? moveX_ : subpaths_.back().LastX();
    const double y = pendingMove_ ? moveY_ : subpaths_.back().LastY();
    if (subpaths_.size() == subpaths_.capacity()) subpaths_.reserve(subpaths_.capacity() * 2);
    subpaths_.emplace_back(x, y);
    ++pointCount_;
    pendingMove_ = false;
  }
  return subpaths_.back();
}

void Path::LineTo(double x, double y) {
  OpenSubpath().LineTo(x, y);
  ++pointCount_;
}

void Path::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  OpenSubpath().CurveTo(x1, y1, x2, y2, x3, y3);
  pointCount_ += 3;
}

void Path::Close() {
  if (pendingMove_) {
    if (subpaths_.size() == subpaths_.capacity()) subpaths_.reserve(subpaths_.capacity() * 2);
    subpaths_.emplace_back(moveX_, moveY_);
    ++pointCount_;
    pendingMove_ = false;
  }
  Subpath& last = subpaths_.back();
  const std::int32_t before = last.PointCount();
  last.Close();
  pointCount_ += last.PointCount() - before;
}

}  // namespace tv
