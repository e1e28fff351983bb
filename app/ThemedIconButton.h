// An icon button that, while the application runs with visual styles, draws
// its background as a themed push button (or toolbar button) and no edge of
// its own; otherwise it draws exactly like CIconButton. Without a visual-
// styles library (always, on Linux) it is a flat CIconButton with its hover
// and pressed edges.
#pragma once

#include "app/IconButton.h"

namespace tv::app {

class ThemeHelper;

class CThemedIconButton : public CIconButton {
  Q_OBJECT

 public:
  // The themed part and states of a push button (for the toolbar class, its
  // button part; state 5 is then "switched on").
  static constexpr int kThemePushButton = 1;
  static constexpr int kThemeStateNormal = 1;
  static constexpr int kThemeStateHot = 2;
  static constexpr int kThemeStatePressed = 3;
  static constexpr int kThemeStateDisabled = 4;
  static constexpr int kThemeStateDefaulted = 5;

  explicit CThemedIconButton(QWidget* parent = nullptr);
  explicit CThemedIconButton(const QString& caption, QWidget* parent = nullptr);

  // Not owned; null detaches. Without a helper, or when the application is
  // not themed, the button draws its own edges (draw border is switched on).
  void SetThemeHelper(const ThemeHelper* helper);
  // The themed background uses the class "TOOLBAR" instead of "BUTTON".
  void SetToolbarLook(bool on);

  // The theme state of a button in that state; each later rule that applies
  // wins: normal, defaulted, hot, pressed, disabled.
  static int ThemeState(bool is_default, bool toolbar_look, bool draw_border, bool hovered,
                        bool pressed, bool disabled);

 protected:
  void DrawBackground(QPainter& painter, EdgeRect& rect) override;
  void DrawBorder(QPainter& painter, const EdgeRect& rect) override;

 private:
  bool IsThemed() const;

  const ThemeHelper* theme_ = nullptr;
  bool toolbar_look_ = false;
};

}  // namespace tv::app
