/*
 * Maps each SystemColour to one role of the given widget's own palette, so the colour follows that
 * widget's palette rather than a global one.
 */
#include "app/SystemColours.h"

#include <QPalette>
#include <QWidget>

namespace tv::app {

QColor GetSystemColour(const QWidget& widget, SystemColour colour) {
  const QPalette& palette = widget.palette();
  switch (colour) {
    case SystemColour::kButtonFace:
      return palette.color(QPalette::Button);
    case SystemColour::kButtonShadow:
      return palette.color(QPalette::Dark);
    case SystemColour::kButtonText:
      return palette.color(QPalette::ButtonText);
    case SystemColour::kButtonHighlight:
      return palette.color(QPalette::Light);
    case SystemColour::kDarkShadow:
      return palette.color(QPalette::Shadow);
    case SystemColour::kLight:
      return palette.color(QPalette::Midlight);
  }
  // Reached only for a value outside the named enumerators, such as one cast from a plain int; it
  // then answers the button-face colour.
  return palette.color(QPalette::Button);
}

}  // namespace tv::app
