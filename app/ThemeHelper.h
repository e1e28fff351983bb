// The visual-styles functions the themed icon buttons draw with, taken from
// a visual-styles library when the system has one. Linux has none: the
// loader finds nothing, and every call answers its fallback (no theme,
// kThemeFailed, not themed), which sends the buttons down their own drawing
// path.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class QPainter;
class QRect;
class QWidget;

namespace tv::app {

// A theme opened for a window; kNoTheme when none could be opened.
using ThemeHandle = std::intptr_t;
inline constexpr ThemeHandle kNoTheme = 0;

// Result codes of the theme functions: 0 success, kThemeFailed (E_FAIL) the
// fallback.
using ThemeResult = std::int32_t;
inline constexpr ThemeResult kThemeOk = 0;
inline constexpr ThemeResult kThemeFailed = static_cast<ThemeResult>(0x80004005u);

// What a visual-styles library exports. A function the library lacks is
// left empty.
struct VisualStylesLibrary {
  std::function<ThemeHandle(QWidget* window, std::u16string_view class_list)> open_theme_data;
  std::function<ThemeResult(ThemeHandle theme)> close_theme_data;
  // Paints the part of the window's parent that lies under `rect`.
  std::function<ThemeResult(QWidget* window, QPainter& painter, const QRect& rect)>
      draw_theme_parent_background;
  std::function<ThemeResult(ThemeHandle theme, QPainter& painter, int part, int state,
                            const QRect& rect, const QRect* clip)>
      draw_theme_background;
  std::function<bool()> is_app_themed;
};

// The system's visual-styles library; this platform has none.
std::optional<VisualStylesLibrary> LoadVisualStylesLibrary();

class ThemeHelper {
 public:
  // Loads the system's library, if any.
  ThemeHelper();
  // Uses the given library (nothing: none), for tests.
  explicit ThemeHelper(std::optional<VisualStylesLibrary> library);
  virtual ~ThemeHelper() = default;

  ThemeHelper(const ThemeHelper&) = delete;
  ThemeHelper& operator=(const ThemeHelper&) = delete;

  bool IsLibraryLoaded() const { return library_.has_value(); }

  // Each forwards to the library's function of that name; without it, the
  // fallback of its comment.
  ThemeHandle OpenThemeData(QWidget* window, std::u16string_view class_list) const;  // kNoTheme
  ThemeResult CloseThemeData(ThemeHandle theme) const;                               // kThemeFailed
  // Paints the parent's background under `rect` first (only with a window
  // and a library that can), then the themed part. kThemeFailed, painting
  // nothing.
  ThemeResult DrawThemeBackground(ThemeHandle theme, QWidget* window, QPainter& painter, int part,
                                  int state, const QRect& rect, const QRect* clip) const;
  bool IsAppThemed() const;  // false

 private:
  std::optional<VisualStylesLibrary> library_;
};

}  // namespace tv::app
