// Looking at widgets as pixels: what a grab shows, and widgets set up so
// that every colour they draw is one exact, known value.
#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QWidget>

namespace tv::app::testing {

// The palette of the controls under test: every role a distinct grey.
inline constexpr QRgb kFace = qRgb(200, 200, 200);  // button face
inline constexpr QRgb kText = qRgb(0, 0, 0);        // button text
inline constexpr QRgb kHighlight = qRgb(255, 255, 255);
inline constexpr QRgb kShadow = qRgb(100, 100, 100);
inline constexpr QRgb kDarkShadow = qRgb(20, 20, 20);
inline constexpr QRgb kLight = qRgb(230, 230, 230);

// Known colours, and text without antialiasing so that glyphs are drawn in
// exactly the pen's colour.
inline void UseTestLook(QWidget& widget) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Button, QColor(kFace));
  palette.setColor(QPalette::Window, QColor(kFace));
  palette.setColor(QPalette::ButtonText, QColor(kText));
  palette.setColor(QPalette::Light, QColor(kHighlight));
  palette.setColor(QPalette::Dark, QColor(kShadow));
  palette.setColor(QPalette::Shadow, QColor(kDarkShadow));
  palette.setColor(QPalette::Midlight, QColor(kLight));
  widget.setPalette(palette);
  QFont font = widget.font();
  font.setStyleStrategy(QFont::NoAntialias);
  widget.setFont(font);
}

inline QImage Grab(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Opaque: the alpha byte is always 0xFF, as in the colours above.
inline QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) | ~RGB_MASK; }

// The smallest rectangle holding every pixel of that colour; empty when
// there is none.
inline QRect BoundsOf(const QImage& image, QRgb colour, const QRect& within = {}) {
  const QRect area = within.isNull() ? image.rect() : within & image.rect();
  QRect bounds;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (Pixel(image, x, y) == (colour | ~RGB_MASK)) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

inline int CountOf(const QImage& image, QRgb colour, const QRect& within = {}) {
  const QRect area = within.isNull() ? image.rect() : within & image.rect();
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      count += Pixel(image, x, y) == (colour | ~RGB_MASK);
    }
  }
  return count;
}

// The mouse arriving over, and leaving, a widget.
inline void SendEnter(QWidget& widget, QPoint at = {2, 2}) {
  QEnterEvent enter(at, widget.mapTo(widget.window(), at), widget.mapToGlobal(at));
  QApplication::sendEvent(&widget, &enter);
}

inline void SendLeave(QWidget& widget) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&widget, &leave);
}

}  // namespace tv::app::testing
