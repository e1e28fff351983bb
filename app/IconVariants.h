// Derived copies of a button's icon: the grey copy a disabled button shows,
// and the grey or dimmed copy shown while the mouse is away (the last two
// are operations of CIconButton, see IconButton.h).
//
// An icon here is an image with per-pixel alpha; its size is the image's
// (on Windows, twice its hotspot). Every copy is a new 32-bit image
// (QImage::Format_ARGB32, not premultiplied, so that the colour of a fully
// transparent pixel survives) of the source's size, and keeps the source's
// alpha as its mask; an empty source gives an empty (null) copy. Sources are
// never changed.
#pragma once

#include <QImage>
#include <QRgb>
#include <array>

namespace tv::app {

// 256 colours, looked up by 255 minus a pixel's average level.
using ColourTable = std::array<QRgb, 256>;

// Entry i is the grey of level 255 - i.
inline constexpr ColourTable kGreyRamp = [] {
  ColourTable ramp{};
  for (int i = 0; i < 256; ++i) ramp[i] = qRgb(255 - i, 255 - i, 255 - i);
  return ramp;
}();

// Every pixel becomes table[255 - average of its red, green and blue] (entry
// 1 in place of entry 0) with its own alpha; fully transparent black pixels
// stay as they are.
QImage CreateMappedIcon(const QImage& source, const ColourTable& table);

// The average grey of every pixel, alpha kept: CreateMappedIcon with the
// grey ramp (so pure white becomes 254).
QImage CreateDisabledIcon(const QImage& source);

}  // namespace tv::app
