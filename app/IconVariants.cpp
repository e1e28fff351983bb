#include "app/IconVariants.h"

#include "app/IconButton.h"

namespace tv::app {
namespace {

QImage ArgbCopy(const QImage& source) { return source.convertToFormat(QImage::Format_ARGB32); }

// Applies `change` to the colour of every pixel that is not black; black
// stays black. Alpha is kept as it is.
template <typename ColourChange>
QImage MapNonBlackPixels(const QImage& source, ColourChange change) {
  if (source.isNull()) return {};
  QImage copy = ArgbCopy(source);
  if (copy.isNull()) return {};
  for (int y = 0; y < copy.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
    for (int x = 0; x < copy.width(); ++x) {
      const QRgb colour = row[x] & RGB_MASK;
      const QRgb changed = colour == 0 ? 0 : change(colour);
      row[x] = (changed & RGB_MASK) | (row[x] & ~RGB_MASK);
    }
  }
  return copy;
}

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
      const int index = 255 - average == 0 ? 1 : 255 - average;
      row[x] = (table[index] & RGB_MASK) | (static_cast<QRgb>(qAlpha(pixel)) << 24);
    }
  }
  return copy;
}

QImage CreateDisabledIcon(const QImage& source) { return CreateMappedIcon(source, kGreyRamp); }

QImage CIconButton::CreateLumaGrayIcon(const QImage& source) {
  return MapNonBlackPixels(source, [](QRgb colour) {
    const int level =
        static_cast<int>(0.587 * qGreen(colour) + 0.114 * qBlue(colour) + 0.299 * qRed(colour));
    return qRgb(level, level, level);
  });
}

QImage CIconButton::CreateDimmedIcon(const QImage& source) {
  return MapNonBlackPixels(source, [](QRgb colour) { return DimColor(colour, 0.25); });
}

QRgb CIconButton::DimColor(QRgb colour, double fraction) {
  if (!(fraction > 0.0) || fraction > 1.0) return colour;
  const auto dim = [fraction](int channel) {
    return static_cast<int>(channel - channel * fraction);
  };
  return qRgb(dim(qRed(colour)), dim(qGreen(colour)), dim(qBlue(colour)));
}

}  // namespace tv::app
