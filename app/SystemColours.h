// The Windows system colours the controls are drawn with, taken from the
// widget's palette (the palette roles Qt fills from those very colours on
// Windows).
#pragma once

#include <QColor>

class QWidget;

namespace tv::app {

enum class SystemColour {
  kButtonFace = 15,       // COLOR_BTNFACE, also COLOR_3DFACE
  kButtonShadow = 16,     // COLOR_BTNSHADOW
  kButtonText = 18,       // COLOR_BTNTEXT
  kButtonHighlight = 20,  // COLOR_BTNHIGHLIGHT
  kDarkShadow = 21,       // COLOR_3DDKSHADOW
  kLight = 22,            // COLOR_3DLIGHT
};

QColor GetSystemColour(const QWidget& widget, SystemColour colour);

}  // namespace tv::app
