/*
 * Builds a glyph path point by point, each point with a flag byte. The index of the open subpath's
 * first point stands for the current point, so LineTo, CurveTo and Close work only between a
 * MoveTo and the next Close. The outline callbacks scale each 26.6 coordinate by the context's
 * scale and then by 1/64, and raise conics to cubics from the path's current point. At a move that
 * follows a segment they first close the previous subpath without forcing; they leave the
 * outline's last subpath open.
 */
#include "engine/fonts/files/GlyphPathBuilder.h"

#include "engine/reader/EngineMemory.h"

namespace tv {

// Room doubles from 32 until Length() + n fits, so Length 32 with n 3 needs 35 and grows the room
// to 64. The sum is taken in 64 bits so it cannot overflow, and both vectors are reserved together
// to keep points and flags the same size.
void GlyphPathBuilder::Grow(std::int32_t n) {
  const std::int64_t needed = std::int64_t{Length()} + n;
  if (needed <= capacity_) return;
  std::int64_t capacity = capacity_ == 0 ? 32 : capacity_;
  while (capacity < needed) capacity *= 2;
  CheckArraySize(capacity, sizeof(PathPoint));
  points_.reserve(static_cast<std::size_t>(capacity));
  flags_.reserve(static_cast<std::size_t>(capacity));
  capacity_ = static_cast<std::int32_t>(capacity);
}

void GlyphPathBuilder::Append(double x, double y, std::uint8_t flags) {
  points_.push_back({x, y});
  flags_.push_back(flags);
}

PathResult GlyphPathBuilder::MoveTo(double x, double y) {
  // A move right after a move is refused and the first point stays. At the start Length() - 1 is
  // -1, so the very first move is accepted.
  if (currentSubpath_ == Length() - 1) return kPathLoneMoveTo;
  Grow(1);
  Append(x, y, kPathFirst | kPathLast);
  currentSubpath_ = Length() - 1;
  return kPathOk;
}

PathResult GlyphPathBuilder::LineTo(double x, double y) {
  if (!HasCurrentPoint()) return kPathNoCurrentPoint;
  flags_.back() &= ~kPathLast;
  Grow(1);
  Append(x, y, kPathLast);
  return kPathOk;
}

PathResult GlyphPathBuilder::CurveTo(double x1, double y1, double x2, double y2, double x3,
                                     double y3) {
  if (!HasCurrentPoint()) return kPathNoCurrentPoint;
  flags_.back() &= ~kPathLast;
  Grow(3);
  Append(x1, y1, kPathCurve);
  Append(x2, y2, kPathCurve);
  Append(x3, y3, kPathLast);
  return kPathOk;
}

PathResult GlyphPathBuilder::Close(bool force) {
  if (!HasCurrentPoint()) return kPathNoCurrentPoint;
  // These are copies, not references, because the LineTo below may reallocate points_. A subpath
  // that is its start point alone also gets the line, so every closed subpath has at least two
  // points.
  const PathPoint first = points_[currentSubpath_];
  const PathPoint last = points_.back();
  if (force || currentSubpath_ == Length() - 1 || last.x != first.x || last.y != first.y) {
    LineTo(first.x, first.y);
  }
  flags_[currentSubpath_] |= kPathClosed;
  flags_.back() |= kPathClosed;
  // There is no current point until the next MoveTo, which is accepted because currentSubpath_ no
  // longer equals Length() - 1.
  currentSubpath_ = Length();
  return kPathOk;
}

bool GlyphPathBuilder::GetCurrentPoint(double& x, double& y) const {
  if (!HasCurrentPoint()) return false;
  x = points_.back().x;
  y = points_.back().y;
  return true;
}

namespace {

constexpr double kOneSixtyFourth = 0.015625;
constexpr double kOneThird = 0.3333333333333333;

OutlinePathContext& Context(void* user) { return *static_cast<OutlinePathContext*>(user); }

// FT_Pos is 64-bit here; the coordinate goes to double whole.
double Scaled(FT_Pos v, const OutlinePathContext& context) {
  // A 26.6 value of 640 at scale 1 gives 10.0.
  return (static_cast<double>(v) * context.scale) * kOneSixtyFourth;
}

}  // namespace

int OutlineMoveTo(const FT_Vector* to, void* user) {
  OutlinePathContext& context = Context(user);
  // needClose is set only by a segment, so a move after a move closes nothing. Clearing it keeps a
  // subpath from being closed twice.
  if (context.needClose) {
    context.path->Close(false);
    context.needClose = false;
  }
  context.path->MoveTo(Scaled(to->x, context), Scaled(to->y, context));
  return 0;
}

int OutlineLineTo(const FT_Vector* to, void* user) {
  OutlinePathContext& context = Context(user);
  context.path->LineTo(Scaled(to->x, context), Scaled(to->y, context));
  context.needClose = true;
  return 0;
}

int OutlineConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  OutlinePathContext& context = Context(user);
  double x0;
  double y0;
  if (!context.path->GetCurrentPoint(x0, y0)) return 0;
  const double xc = Scaled(control->x, context);
  const double yc = Scaled(control->y, context);
  const double x3 = Scaled(to->x, context);
  const double y3 = Scaled(to->y, context);
  // The cubic with the same curve: controls at two thirds towards the
  // quadratic control from each end.
  const double x1 = (x0 + (xc + xc)) * kOneThird;
  // With x0 0, xc 3 and x3 6, x1 = (0 + 6) / 3 = 2 and x2 = (6 + 6) / 3 = 4.
  const double y1 = (y0 + (yc + yc)) * kOneThird;
  const double x2 = ((xc + xc) + x3) * kOneThird;
  const double y2 = ((yc + yc) + y3) * kOneThird;
  context.path->CurveTo(x1, y1, x2, y2, x3, y3);
  context.needClose = true;
  return 0;
}

int OutlineCubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to,
                   void* user) {
  OutlinePathContext& context = Context(user);
  context.path->CurveTo(Scaled(control1->x, context), Scaled(control1->y, context),
                        Scaled(control2->x, context), Scaled(control2->y, context),
                        Scaled(to->x, context), Scaled(to->y, context));
  context.needClose = true;
  return 0;
}

const FT_Outline_Funcs OutlineToPathCallbacks = {
    OutlineMoveTo, OutlineLineTo, OutlineConicTo, OutlineCubicTo, 0, 0,
};

}  // namespace tv
