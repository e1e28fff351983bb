/*
 * Turns stamp position codes, offsets and angles into geometry for the page being stamped.
 * PlaceStampBox first turns ring codes with the page's rotation, then resolves an equal pair of
 * codes against the frame, in 64 bits, clamped back to 32. RotateStampOffset maps an offset into
 * bottom-up page space, and RotatedBoxExtent runs a box's corners through RotatePoint to get its
 * bounding size.
 */
#include "engine/job/StampPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/job/StampRecords.h"

namespace tv {
namespace {

// Degrees to radians, with the precision the stamp geometry has always used.
constexpr double kRadiansPerDegree = 0.017453292;

constexpr std::int32_t kRingLength = 8;  // codes -1..-8 around the page edge

std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// True for -1..-8 only, so the centre code and every coordinate pass through unturned.
bool IsRingCode(std::int32_t value) { return value <= kPosTopLeft && value >= kPosCentreLeft; }

// Moves a ring code by the given number of places clockwise.
std::int32_t TurnRingCode(std::int32_t code, std::int32_t places) {
  // Maps -1..-8 to 0..7, turns modulo 8 keeping the sum non-negative, and maps back: top-left (-1)
  // turned by -2 gives index 6, bottom-left (-7).
  const std::int32_t index = -code - 1;
  const std::int32_t turned = ((index + places) % kRingLength + kRingLength) % kRingLength;
  return -(turned + 1);
}

// Places a code moves when the page is shown turned by its rotation; zero for
// a rotation that turns nothing.
std::int32_t RingPlacesForRotation(std::int32_t rotation) {
  // Only exact quarter turns move codes: 90 moves them two places back, 180 four places, 270 two
  // places forward.
  switch (rotation) {
    case 90:
      return -2;
    case 180:
      return 4;
    case 270:
      return 2;
    default:
      return 0;
  }
}

// Turning widens a box by up to a factor of 1.42: hold the result within float.
float ToFloat(double value) {
  return static_cast<float>(std::min<double>(value, std::numeric_limits<float>::max()));
}

}  // namespace

StampBoxPlacement PlaceStampBox(const PageFrame& frame, std::int32_t a, std::int32_t b,
                                std::int32_t c, std::int32_t d, std::int32_t x, std::int32_t y) {
  const std::int32_t places = RingPlacesForRotation(frame.rotation);
  // A pair holding the centre code stays as it is.
  if (places != 0 && x != kPosCentre && y != kPosCentre) {
    if (IsRingCode(x)) x = TurnRingCode(x, places);
    if (IsRingCode(y)) y = TurnRingCode(y, places);
  }

  // 64-bit throughout: a page frame from a damaged file may hold any value.
  const std::int64_t W = frame.width, H = frame.height;
  // Example, frame width 594, box width 100, margin 10: left 10, centre_x 247, right 484; mid_left
  // 60, mid_width 297, mid_right 534.
  const std::int64_t A = a, B = b, C = c, D = d;
  const std::int64_t left = C, centre_x = (W - A) / 2, right = W - A - C;
  const std::int64_t top = D, centre_y = (H - B) / 2, bottom = H - B - D;
  const std::int64_t mid_left = C + A / 2, mid_right = W - A / 2 - C, mid_width = W / 2;
  const std::int64_t mid_top = D + B / 2, mid_bottom = H - B / 2 - D, mid_height = H / 2;

  std::int64_t px = x, py = y;
  // Kept for an unresolved pair: the values stay coordinates and the centre lies half the box
  // further on.
  std::int64_t cx = std::int64_t{x} + A / 2, cy = std::int64_t{y} + B / 2;
  auto set = [&](std::int64_t nx, std::int64_t ny, std::int64_t ncx, std::int64_t ncy) {
    px = nx;
    py = ny;
    cx = ncx;
    cy = ncy;
  };
  // Only equal codes name a place; x -1 with y -5 falls through as two negative coordinates.
  if (x == y) {
    switch (x) {
      case kPosTopLeft:
        set(left, top, mid_left, mid_top);
        break;
      case kPosTopCentre:
        set(centre_x, top, mid_width, mid_top);
        break;
      case kPosTopRight:
        set(right, top, mid_right, mid_top);
        break;
      case kPosCentreRight:
        set(right, centre_y, mid_right, mid_height);
        break;
      case kPosBottomRight:
        set(right, bottom, mid_right, mid_bottom);
        break;
      case kPosBottomCentre:
        set(centre_x, bottom, mid_width, mid_bottom);
        break;
      case kPosBottomLeft:
        set(left, bottom, mid_left, mid_bottom);
        break;
      case kPosCentreLeft:
        set(left, centre_y, mid_left, mid_height);
        break;
      case kPosCentre:
        set(centre_x, centre_y, mid_width, mid_height);
        break;
      default:
        break;  // a top-down coordinate pair
    }
  }
  // Clamping holds results that a damaged frame pushes past the 32-bit range.
  return {ClampToInt32(px), ClampToInt32(py), ClampToInt32(cx), ClampToInt32(cy)};
}

StampOffset RotateStampOffset(const PageFrame& frame, std::int32_t offset_x,
                              std::int32_t offset_y) {
  const std::int64_t ox = offset_x, oy = offset_y;
  // Rotation 0, and any value not listed, only negates y, since offsets grow downward; the quarter
  // turns swap or negate the parts.
  switch (frame.rotation) {
    case 90:
      return {ClampToInt32(oy), ClampToInt32(ox)};
    case 180:
      return {ClampToInt32(-ox), ClampToInt32(oy)};
    case 270:
      return {ClampToInt32(-oy), ClampToInt32(-ox)};
    default:
      return {ClampToInt32(ox), ClampToInt32(-oy)};
  }
}

void RotatePoint(double& x, double& y, double angle) {
  // At 90 degrees cos is about 0 and sin about 1, so (x, y) becomes about (y, -x).
  const double t = angle * kRadiansPerDegree;
  const double cos_t = std::cos(t), sin_t = std::sin(t);
  const double turned_x = x * cos_t + y * sin_t;
  const double turned_y = y * cos_t - x * sin_t;
  x = turned_x;
  y = turned_y;
}

void RotatedBoxExtent(float& width, float& height, std::int32_t angle) {
  // Brings the angle into 0..359 first: -90 becomes 270.
  const double reduced = angle % 360 < 0 ? angle % 360 + 360 : angle % 360;
  struct Corner {
    double x, y;
  };
  Corner corners[] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
  // Bounds start at 0 because the corner (0, 0) stays at the origin. Example, 100 x 50 at 90
  // degrees: corners go to (0,0), (0,-100), (50,-100), (50,0), giving width 50 and height 100.
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (Corner& corner : corners) {
    RotatePoint(corner.x, corner.y, reduced);
    min_x = std::min(min_x, corner.x);
    max_x = std::max(max_x, corner.x);
    min_y = std::min(min_y, corner.y);
    max_y = std::max(max_y, corner.y);
  }
  width = ToFloat(max_x - min_x);
  height = ToFloat(max_y - min_y);
}

}  // namespace tv
