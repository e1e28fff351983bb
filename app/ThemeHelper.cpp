/*
 * Wraps an optional visual-styles library. Each method checks that the library is present and has
 * the one function it needs before calling it. The default constructor takes whatever
 * LoadVisualStylesLibrary returns, and here that is always nothing.
 */
#include "app/ThemeHelper.h"

#include <utility>

namespace tv::app {

std::optional<VisualStylesLibrary> LoadVisualStylesLibrary() { return std::nullopt; }

ThemeHelper::ThemeHelper() : library_(LoadVisualStylesLibrary()) {}

ThemeHelper::ThemeHelper(std::optional<VisualStylesLibrary> library)
    : library_(std::move(library)) {}

// A library that lacks a function is treated like no library for that
// call: the fallback answers.

ThemeHandle ThemeHelper::OpenThemeData(QWidget* window, std::u16string_view class_list) const {
  if (!library_ || !library_->open_theme_data) return kNoTheme;
  return library_->open_theme_data(window, class_list);
}

ThemeResult ThemeHelper::CloseThemeData(ThemeHandle theme) const {
  if (!library_ || !library_->close_theme_data) return kThemeFailed;
  return library_->close_theme_data(theme);
}

ThemeResult ThemeHelper::DrawThemeBackground(ThemeHandle theme, QWidget* window, QPainter& painter,
                                             int part, int state, const QRect& rect,
                                             const QRect* clip) const {
  if (!library_) return kThemeFailed;
  // The parent is painted before draw_theme_background is checked, so a library that has only the
  // parent painter still paints the parent yet reports kThemeFailed. The parent painter's own
  // result is ignored.
  if (library_->draw_theme_parent_background && window != nullptr) {
    library_->draw_theme_parent_background(window, painter, rect);
  }
  if (!library_->draw_theme_background) return kThemeFailed;
  return library_->draw_theme_background(theme, painter, part, state, rect, clip);
}

bool ThemeHelper::IsAppThemed() const {
  if (!library_ || !library_->is_app_themed) return false;
  return library_->is_app_themed();
}

}  // namespace tv::app
