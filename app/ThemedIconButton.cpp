/*
 * Draws a CIconButton as a themed push or toolbar button while an attached ThemeHelper reports the
 * application themed, and otherwise uses CIconButton's own background and border. The constructor
 * turns the border off, and SetThemeHelper turns it on when theming is unavailable. Each themed
 * background paint opens a theme, draws with the state from ThemeState and closes the theme again.
 */
#include "app/ThemedIconButton.h"

#include "app/ThemeHelper.h"

namespace tv::app {

CThemedIconButton::CThemedIconButton(QWidget* parent) : CThemedIconButton(QString(), parent) {}

CThemedIconButton::CThemedIconButton(const QString& caption, QWidget* parent)
    : CIconButton(caption, parent) {
  SetDrawBorder(false, false);
}

void CThemedIconButton::SetThemeHelper(const ThemeHelper* helper) {
  theme_ = helper;
  // A themed helper leaves the border flag as it was; only an absent or unthemed one switches it
  // on.
  if (theme_ == nullptr || !theme_->IsAppThemed()) SetDrawBorder(true, false);
  update();
}

void CThemedIconButton::SetToolbarLook(bool on) {
  toolbar_look_ = on;
  update();
}

int CThemedIconButton::ThemeState(bool is_default, bool toolbar_look, bool draw_border,
                                  bool hovered, bool pressed, bool disabled) {
  int state = kThemeStateNormal;
  // For example, a default button with the toolbar look and no border stays normal, while the same
  // button with its border on becomes defaulted.
  if (is_default && (!toolbar_look || draw_border)) state = kThemeStateDefaulted;
  if (hovered) state = kThemeStateHot;
  if (pressed) state = kThemeStatePressed;
  if (disabled) state = kThemeStateDisabled;
  return state;
}

bool CThemedIconButton::IsThemed() const { return theme_ != nullptr && theme_->IsAppThemed(); }

void CThemedIconButton::DrawBackground(QPainter& painter, EdgeRect& rect) {
  if (!IsThemed()) {
    CIconButton::DrawBackground(painter, rect);
    return;
  }
  const ThemeHandle theme = theme_->OpenThemeData(this, toolbar_look_ ? u"TOOLBAR" : u"BUTTON");
  if (theme == kNoTheme) {
    CIconButton::DrawBackground(painter, rect);
    return;
  }
  const int state = ThemeState(isDefault(), toolbar_look_, GetDrawBorder(), IsHovered(),
                               IsPressedState(), IsDisabledState());
  theme_->DrawThemeBackground(theme, this, painter, kThemePushButton, state, rect.ToQRect(),
                              nullptr);
  theme_->CloseThemeData(theme);
}

void CThemedIconButton::DrawBorder(QPainter& painter, const EdgeRect& rect) {
  if (IsThemed()) return;
  CIconButton::DrawBorder(painter, rect);
}

}  // namespace tv::app
