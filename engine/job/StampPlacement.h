// Where a stamp goes on the page being stamped: position codes resolved to
// top-down coordinates (turned with the page, so that top-left stays where a
// viewer sees the top-left), offsets turned into page space, and the extent
// of a turned box.
#pragma once

#include <cstdint>

#include "engine/job/StampPageValues.h"

namespace tv {

// The top-down position of a box's top-left corner and of its centre.
struct StampBoxPlacement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t centre_x = 0;
  std::int32_t centre_y = 0;
};

// Resolves x and y for a box of width a and height b with margins c and d.
// A pair of equal position codes becomes its place on the page; any other
// pair stays as it is (different codes then act as negative coordinates).
// Results beyond the 32-bit range are held at its ends.
StampBoxPlacement PlaceStampBox(const PageFrame& frame, std::int32_t a, std::int32_t b,
                                std::int32_t c, std::int32_t d, std::int32_t x, std::int32_t y);

struct StampOffset {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The item's offset as a displacement in bottom-up page space: a positive
// offset y moves the stamp down and a positive offset x to the right, as a
// viewer shows the page.
StampOffset RotateStampOffset(const PageFrame& frame, std::int32_t offset_x, std::int32_t offset_y);

// Rotates (x, y) clockwise by the angle in degrees.
void RotatePoint(double& x, double& y, double angle);

// Replaces width and height by those of the axis-parallel box around the box
// turned by the angle in degrees. Callers truncate the results.
void RotatedBoxExtent(float& width, float& height, std::int32_t angle);

}  // namespace tv
