/*
 * Builds a path as one vector of points plus a list of runs, each run a start index, a point count
 * and a closed mark. MoveTo only records a pending start; the next segment opens a run there, or
 * at the end of a closed last run, and Clear drops everything.
 */
#include "engine/content/Path.h"

namespace tv {
namespace {

// Storage a cleared path keeps for the next one; more is given back.
constexpr std::size_t kKeptPointCapacity = 4096;

}  // namespace

Subpath Path::SubpathAt(std::int32_t i) const {
  const Run& run = subpaths_[static_cast<std::size_t>(i)];
  return Subpath(points_.data() + run.first, run.count, run.closed);
}

void Path::MoveTo(double x, double y) {
  pendingMove_ = true;
  moveX_ = x;
  moveY_ = y;
}

void Path::Add(double x, double y, bool curve) {
  points_.push_back({x, y, curve});
  ++subpaths_.back().count;
}

void Path::OpenSubpath() {
  // Callers test HasCurrentPoint first, so with no subpath a move is pending here; an open last
  // subpath is simply extended.
  if (!pendingMove_ && (subpaths_.empty() || !subpaths_.back().closed)) return;
  const double x = pendingMove_ ? moveX_ : points_.back().x;
  const double y = pendingMove_ ? moveY_ : points_.back().y;
  subpaths_.push_back({static_cast<std::int32_t>(points_.size()), 0, false});
  Add(x, y, false);
  pendingMove_ = false;
}

void Path::LineTo(double x, double y) {
  OpenSubpath();
  Add(x, y, false);
}

void Path::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  OpenSubpath();
  Add(x1, y1, true);
  Add(x2, y2, true);
  Add(x3, y3, false);
}

void Path::Close() {
  if (pendingMove_) {
    subpaths_.push_back({static_cast<std::int32_t>(points_.size()), 0, false});
    Add(moveX_, moveY_, false);
    pendingMove_ = false;
  }
  Run& last = subpaths_.back();
  const PathPoint first = points_[static_cast<std::size_t>(last.first)];
  if (points_.back().x != first.x || points_.back().y != first.y) Add(first.x, first.y, false);
  last.closed = true;
}

void Path::Clear() {
  pendingMove_ = false;
  moveX_ = 0;
  moveY_ = 0;
  // A path that grew past 4096 points gives its storage back rather than holding it for every
  // later path.
  if (points_.capacity() > kKeptPointCapacity) {
    std::vector<PathPoint>().swap(points_);
    std::vector<Run>().swap(subpaths_);
  } else {
    points_.clear();
    subpaths_.clear();
  }
}

}  // namespace tv
