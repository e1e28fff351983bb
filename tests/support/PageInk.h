// Where a rendered page has ink: the box of its dark pixels, as a viewer
// sees the page (turned by its /Rotate, cut to its crop box), from mutool
// rendering it at 72 dpi, so that one pixel is one point.
//
//   const InkBox ink = PageInk(folder, path, 1);
//   EXPECT_NEAR(ink.CentreX(), 0.5, 0.02);
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ExternalTools.h"
#include "tests/support/TempFolder.h"

namespace tv {

struct InkBox {
  int width = 0;  // of the rendered page
  int height = 0;
  int left = -1;  // -1: no ink
  int top = -1;
  int right = -1;
  int bottom = -1;
  bool Empty() const { return left < 0; }
  double CentreX() const { return (left + right) / 2.0 / width; }
  double CentreY() const { return (top + bottom) / 2.0 / height; }
};

// A part of the rendered page, in pixels from its top-left corner (right and
// bottom excluded).
struct InkArea {
  int left = 0;
  int top = 0;
  int right = 1 << 30;
  int bottom = 1 << 30;
};

// The ink of page `page` (1-based), within `area`.
inline InkBox PageInk(const TempFolder& folder, const std::string& path, int page,
                      const InkArea& area = {}) {
  const std::string out = (folder / "ink.pgm").string();
  int status = -1;
  const std::string log = RunCommand("mutool draw -q -r 72 -c gray -o '" + out + "' '" + path +
                                         "' " + std::to_string(page) + " 2>&1",
                                     &status);
  EXPECT_EQ(status, 0) << log;
  InkBox box;
  std::ifstream in(out, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> box.width >> box.height >> maxval;
  in.get();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(box.width) * box.height);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  EXPECT_EQ(magic, "P5");
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, box.height); ++y) {
    for (int x = std::max(area.left, 0); x < std::min(area.right, box.width); ++x) {
      if (pixels[static_cast<std::size_t>(y) * box.width + x] >= 128) continue;
      if (box.left < 0 || x < box.left) box.left = x;
      if (x > box.right) box.right = x;
      if (box.top < 0) box.top = y;
      box.bottom = y;
    }
  }
  return box;
}

}  // namespace tv
