/*
 * Builds recoloured copies of an icon: each pixel of an ARGB copy is looked up in a 256-entry
 * colour table by its average level and keeps its own alpha; the disabled copy is this mapping
 * with the grey ramp.
 */
#include "app/IconVariants.h"

namespace tv::app {
namespace {

QImage ArgbCopy(const QImage& source) { return source.convertToFormat(QImage::Format_ARGB32); }

}  // namespace

QImage CreateMappedIcon(const QImage& source, const ColourTable& table) {
  if (source.isNull()) return {};
  QImage copy = ArgbCopy(source);
  if (copy.isNull()) return {};
  for (int y = 0; y < copy.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
    for (int x = 0; x < copy.width(); ++x) {
      const QRgb pixel = row[x];
      const int average = (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3;
      if (qAlpha(pixel) == 0 && average == 0) continue;
      // A white pixel (average 255) would look up entry 0, so entry 1 is used instead; with the
      // grey ramp, white becomes 254.
      const int index = 255 - average == 0 ? 1 : 255 - average;
      row[x] = (table[index] & RGB_MASK) | (static_cast<QRgb>(qAlpha(pixel)) << 24);
    }
  }
  return copy;
}

QImage CreateDisabledIcon(const QImage& source) { return CreateMappedIcon(source, kGreyRamp); }

}  // namespace tv::app
