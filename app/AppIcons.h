// The icons of the application, by the resource numbers the windows use.
#pragma once

#include <QImage>

namespace tv::app {

inline constexpr int kIconApplication = 128;  // window icon, About dialog
inline constexpr int kIconAdd = 130;          // 32 x 32
inline constexpr int kIconStart = 131;        // 48 x 48
inline constexpr int kIconAddFolder = 132;    // 32 x 32
inline constexpr int kIconHelp = 133;         // 32 x 32
inline constexpr int kIconPassword = 134;     // 32 x 32, the password prompt
inline constexpr int kIconRemove = 136;       // 32 x 32
inline constexpr int kIconSettings = 137;     // 32 x 32
inline constexpr int kIconStop = 138;         // 48 x 48

// The icon of that number as a 32-bit image with alpha, at the given size
// (a width or height of 0 keeps the icon's own); a null image when there is
// no icon of that number.
QImage LoadIconResource(int id, int width = 0, int height = 0);

}  // namespace tv::app
