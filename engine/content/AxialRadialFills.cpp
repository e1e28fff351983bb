// The fills of the axial and radial shadings: the part of the clip box
// that the shading reaches, covered with strips (axial) or rings (radial)
// of one colour each. The covered parameter range is divided into 256
// steps, and pieces are halved until the colours at their ends are close.
#include <cmath>
#include <numbers>
#include <optional>

#include "engine/content/ContentInterpreter.h"
#include "engine/content/ShadingDef.h"

namespace tv {
namespace {

constexpr int kShadingSteps = 256;
// Strips of an axial fill span at most this many steps.
constexpr int kMaxStripSteps = 64;
constexpr double kDegenerateAxis = 0.01;
constexpr double kMinDenominator = 1e-6;
constexpr int kMinCircleVertices = 3;
constexpr int kMaxCircleVertices = 200;

// The two points where the line through the axis point at position s,
// perpendicular to the axis, meets the clip box's horizontal bounds (a
// mostly horizontal axis) or vertical bounds.
struct CrossLine {
  Point2 low;
  Point2 high;
};

CrossLine CrossLineAt(const AxialShadingDef& shading, const BoundingBox& box, double s) {
  const double dx = shading.x1 - shading.x0;
  const double dy = shading.y1 - shading.y0;
  const double ux = shading.x0 + s * dx;
  const double uy = shading.y0 + s * dy;
  double q0 = 0;
  double q1 = 0;
  if (std::fabs(dx) < kDegenerateAxis && std::fabs(dy) < kDegenerateAxis) {
    // Both offsets 0.
  } else if (std::fabs(dx) > std::fabs(dy)) {
    q0 = (box.yMin - uy) / dx;
    q1 = (box.yMax - uy) / dx;
  } else {
    q0 = -(box.xMin - ux) / dy;
    q1 = -(box.xMax - ux) / dy;
  }
  const double qMin = std::min(q0, q1);
  const double qMax = std::max(q0, q1);
  return {{ux - qMin * dy, uy + qMin * dx}, {ux - qMax * dy, uy + qMax * dx}};
}

struct Circle {
  double x = 0;
  double y = 0;
  double r = 0;

  Point2 At(double angle) const { return {x + r * std::cos(angle), y + r * std::sin(angle)}; }
};

}  // namespace

void ContentInterpreter::FillAxialShading(const AxialShadingDef& shading) {
  if (target_.DrawsShadings() && target_.PaintAxialShading(*state_, shading)) return;
  const BoundingBox box = state_->GetUserClipBox();
  const double dx = shading.x1 - shading.x0;
  const double dy = shading.y1 - shading.y0;
  const int n = shading.colourSpace->GetComponentCount();

  double sMin = 0;
  double sMax = 0;
  if (std::fabs(dx) >= kDegenerateAxis || std::fabs(dy) >= kDegenerateAxis) {
    const double scale = 1 / (dx * dx + dy * dy);
    const std::array<Point2, 4> corners = {
        {{box.xMin, box.yMin}, {box.xMin, box.yMax}, {box.xMax, box.yMin}, {box.xMax, box.yMax}}};
    for (std::size_t k = 0; k < corners.size(); ++k) {
      const double s =
          ((corners[k].x - shading.x0) * dx + (corners[k].y - shading.y0) * dy) * scale;
      if (k == 0) {
        sMin = sMax = s;
      } else if (s < sMin) {
        sMin = s;
      } else if (s > sMax) {
        sMax = s;
      }
    }
    if (sMin < 0 && !shading.extend0) sMin = 0;
    if (sMax > 1 && !shading.extend1) sMax = 1;
  }
  const auto colourAt = [&](double s, ColourValue& colour) {
    const double t = s < 0   ? shading.t0
                     : s > 1 ? shading.t1
                             : shading.t0 + (shading.t1 - shading.t0) * s;
    shading.GetColour(t, colour);
  };

  // Axis positions of the steps computed so far, and for a step that starts
  // a pending strip the step where it ends: halving points persist across
  // strips.
  std::array<double, kShadingSteps + 1> positions{};
  std::array<int, kShadingSteps + 1> ends{};
  positions[0] = sMin;
  positions[kShadingSteps] = sMax;
  ends[0] = kShadingSteps;

  ColourValue colour0;
  colourAt(sMin, colour0);
  ColourValue colour1 = colour0;
  CrossLine start = CrossLineAt(shading, box, sMin);
  int i = 0;
  while (i < kShadingSteps && !stopRun_) {
    int j = ends[static_cast<std::size_t>(i)];
    while (j > i + 1) {
      if (j - i <= kMaxStripSteps) {
        colourAt(positions[static_cast<std::size_t>(j)], colour1);
        if (ColoursClose(colour1, colour0, n)) break;
      }
      const int k = (i + j) / 2;
      ends[static_cast<std::size_t>(i)] = k;
      ends[static_cast<std::size_t>(k)] = j;
      positions[static_cast<std::size_t>(k)] =
          (positions[static_cast<std::size_t>(i)] + positions[static_cast<std::size_t>(j)]) * 0.5;
      j = k;
    }
    const CrossLine end = CrossLineAt(shading, box, positions[static_cast<std::size_t>(j)]);
    BeginShadingPiece(HalfColour(colour0, colour1));
    AddOutlinePoint(start.low.x, start.low.y, true);
    AddOutlinePoint(start.high.x, start.high.y, false);
    AddOutlinePoint(end.high.x, end.high.y, false);
    AddOutlinePoint(end.low.x, end.low.y, false);
    CloseOutline();
    EndShadingPiece();
    start = end;
    colour0 = colour1;
    i = j;
  }
}

void ContentInterpreter::FillRadialShading(const RadialShadingDef& shading) {
  if (target_.DrawsShadings() && target_.PaintRadialShading(*state_, shading)) return;
  constexpr double kPi = std::numbers::pi;
  const double x0 = shading.x0;
  const double y0 = shading.y0;
  const double r0 = shading.r0;
  const double x1 = shading.x1;
  const double y1 = shading.y1;
  const double r1 = shading.r1;
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const double d = std::sqrt(dx * dx + dy * dy);
  const double dr = r1 - r0;
  // Enclosed: one circle lies inside the other, and rings are the areas
  // between two circles. Otherwise rings are the bands the circle sweeps.
  bool enclosed = true;
  double theta = 0;
  double alpha = 0;
  if (d == 0) {
    enclosed = true;
  } else if (dr == 0) {
    enclosed = false;
    alpha = std::atan2(dy, dx);
  } else if (std::fabs(dr) >= d) {
    enclosed = true;
  } else {
    enclosed = false;
    theta = std::asin(dr / d);
    alpha = std::atan2(dy, dx);
  }
  const BoundingBox box = state_->GetUserClipBox();
  const int n = shading.colourSpace->GetComponentCount();

  double sMin = 0;
  double sMax = 1;
  if (!enclosed) {
    const auto candidate = [](double numerator, double denominator) -> std::optional<double> {
      if (!(std::fabs(denominator) > kMinDenominator)) return std::nullopt;
      return numerator / denominator;
    };
    // Where the circle's point of largest x reaches xMin, of smallest x
    // reaches xMax, of largest y reaches yMin, of smallest y reaches yMax;
    // where the radius is 0 and where it equals the box's diagonal.
    const auto sA = candidate(box.xMin - (x0 + r0), (x1 + r1) - (x0 + r0));
    const auto sB = candidate(box.xMax - (x0 - r0), (x1 - r1) - (x0 - r0));
    const auto sC = candidate(box.yMin - (y0 + r0), (y1 + r1) - (y0 + r0));
    const auto sD = candidate(box.yMax - (y0 - r0), (y1 - r1) - (y0 - r0));
    const double diagonal = std::sqrt((box.xMax - box.xMin) * (box.xMax - box.xMin) +
                                      (box.yMax - box.yMin) * (box.yMax - box.yMin));
    const auto sE = candidate(-r0, dr);
    const auto sF = candidate(diagonal - r0, dr);

    if (shading.extend0) {
      bool taken = false;
      const auto below = [](const std::optional<double>& s) { return s && *s < 0; };
      if (x0 < x1 && below(sA)) {
        sMin = *sA;
        taken = true;
      } else if (x0 > x1 && below(sB)) {
        sMin = *sB;
        taken = true;
      }
      const std::optional<double> sy = y0 < y1 ? sC : y0 > y1 ? sD : std::nullopt;
      if (below(sy) && (!taken || *sy > sMin)) {
        sMin = *sy;
        taken = true;
      }
      if (below(sE) && (!taken || *sE > sMin)) sMin = *sE;
    }
    if (shading.extend1) {
      bool taken = false;
      const auto above = [](const std::optional<double>& s) { return s && *s > 1; };
      if (x1 < x0 && above(sA)) {
        sMax = *sA;
        taken = true;
      } else if (x1 > x0 && above(sB)) {
        sMax = *sB;
        taken = true;
      }
      const std::optional<double> sy = y1 < y0 ? sC : y1 > y0 ? sD : std::nullopt;
      if (above(sy) && (!taken || *sy < sMax)) {
        sMax = *sy;
        taken = true;
      }
      if (above(sF) && (!taken || *sF < sMax)) sMax = *sF;
    }
  }

  // Polygon vertices per circle, from the device size of the larger one.
  const Matrix& ctm = state_->ctm;
  const double m =
      std::max({std::fabs(ctm[0]), std::fabs(ctm[1]), std::fabs(ctm[2]), std::fabs(ctm[3])});
  const double size = m * (r0 > r1 ? r0 : r1);
  int vertices = kMinCircleVertices;
  if (!(size < 1)) {
    const double count = kPi / std::acos(1 - 0.1 / size);
    vertices = !(count >= kMinCircleVertices) ? kMinCircleVertices
               : count > kMaxCircleVertices   ? kMaxCircleVertices
                                              : static_cast<int>(count);
  }
  const double step = 2 * kPi / vertices;

  const auto colourAt = [&](double s, ColourValue& colour) {
    double t = shading.t0 + (shading.t1 - shading.t0) * s;
    if (t < shading.t0) {
      t = shading.t0;
    } else if (t > shading.t1) {
      t = shading.t1;
    }
    shading.GetColour(t, colour);
  };
  const auto circleAt = [&](double s) { return Circle{x0 + s * dx, y0 + s * dy, r0 + s * dr}; };
  // A circle as a closed polygon from angle 0, counter-clockwise or
  // clockwise.
  const auto addCircle = [&](const Circle& circle, bool clockwise) {
    for (int k = 0; k < vertices; ++k) {
      const Point2 p = circle.At((clockwise ? -step : step) * k);
      AddOutlinePoint(p.x, p.y, k == 0);
    }
    CloseOutline();
  };

  Circle a = circleAt(sMin);
  ColourValue colourA;
  colourAt(sMin, colourA);
  int i = 0;
  while (i < kShadingSteps && !stopRun_) {
    int j = kShadingSteps;
    double sb = sMax;
    ColourValue colourB;
    colourAt(sMax, colourB);
    while (j - i > 1) {
      if (ColoursClose(colourB, colourA, n) && j < kShadingSteps) break;
      j = (i + j) / 2;
      sb = sMin + j * (1.0 / kShadingSteps) * (sMax - sMin);
      colourAt(sb, colourB);
    }
    const Circle b = circleAt(sb);
    BeginShadingPiece(HalfColour(colourA, colourB));
    if (enclosed) {
      addCircle(a, false);
      addCircle(b, true);
    } else {
      const double a0 = alpha + theta + kPi / 2;
      const double a1 = alpha - theta - kPi / 2;
      const Point2 first = a.At(a0);
      for (int side = 0; side < 2; ++side) {
        AddOutlinePoint(first.x, first.y, true);
        for (int k = 0; k < vertices; ++k) {
          const double f = static_cast<double>(k) / vertices;
          const Point2 p =
              side == 0 ? b.At(a0 - f * (2 * theta + kPi)) : b.At(a0 + f * (kPi - 2 * theta));
          AddOutlinePoint(p.x, p.y, false);
        }
        for (int k = 0; k < vertices; ++k) {
          const double f = static_cast<double>(k) / vertices;
          const Point2 p =
              side == 0 ? a.At(a1 + f * (2 * theta - kPi)) : a.At(a1 + f * (2 * theta + kPi));
          AddOutlinePoint(p.x, p.y, false);
        }
        CloseOutline();
      }
    }
    EndShadingPiece();
    i = j;
    a = b;
    colourA = colourB;
  }
  if (!enclosed || stopRun_) return;

  // The extensions of enclosed circles: the disc inside the smaller circle
  // and the box outside the larger one.
  const Circle circle0{x0, y0, r0};
  const Circle circle1{x1, y1, r1};
  ColourValue colour;
  if (shading.extend0 && r0 <= r1) {
    shading.GetColour(shading.t0, colour);
    BeginShadingPiece(colour);
    addCircle(circle0, false);
    EndShadingPiece();
  } else if (shading.extend1 && r1 < r0) {
    shading.GetColour(shading.t1, colour);
    BeginShadingPiece(colour);
    addCircle(circle1, false);
    EndShadingPiece();
  }
  const auto fillOutside = [&](const Circle& circle, double t) {
    shading.GetColour(t, colour);
    BeginShadingPiece(colour);
    AddOutlinePoint(box.xMin, box.yMin, true);
    AddOutlinePoint(box.xMin, box.yMax, false);
    AddOutlinePoint(box.xMax, box.yMax, false);
    AddOutlinePoint(box.xMax, box.yMin, false);
    CloseOutline();
    addCircle(circle, false);
    EndShadingPiece();
  };
  if (shading.extend0 && r0 > r1) {
    fillOutside(circle0, shading.t0);
  } else if (shading.extend1 && r1 >= r0) {
    fillOutside(circle1, shading.t1);
  }
}

}  // namespace tv
