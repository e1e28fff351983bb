// A push button that draws itself: a background, an edge that depends on
// its look and state, an icon beside or above the caption, the caption and a
// focus frame. Its default look is flat: no edge at rest, a thin raised edge
// while the mouse is over it, a thin sunken edge while it is pressed (image
// and caption then move by the push offset). A disabled button shows the
// grey copy of its icon and an embossed caption.
//
// The options the main window leaves at their initial values (check-box
// mode, a popup menu, a link address, bitmaps with a transparent colour, the
// parent's background, a tooltip, a cursor, sounds) have setters of their
// own.
#pragma once

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QRgb>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace tv::app {

// A rectangle whose right and bottom edges are exclusive (QRect's right()
// and bottom() are inclusive); the button's drawing rules are stated with
// these edges.
struct EdgeRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  void Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  // Moves every edge `by` pixels inwards.
  void Deflate(int by) {
    left += by;
    top += by;
    right -= by;
    bottom -= by;
  }
  QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
  static EdgeRect FromQRect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
  }
  friend bool operator==(const EdgeRect&, const EdgeRect&) = default;
};

class CIconButton : public QPushButton {
  Q_OBJECT

 public:
  // Results of the setters.
  static constexpr int kDone = 0;
  static constexpr int kBadIcon = 1;  // an icon or its away copy could not be made
  static constexpr int kBadAlignment = 4;
  static constexpr int kBadPushStyle = 6;

  // The away icon of SetIcon, SetIconId and SetIconHandles: none, a copy of
  // the normal icon, or (SetIcon and SetIconId) any other value: the icon
  // resource of that number.
  static constexpr int kAwayNone = 0;
  static constexpr int kAwayGray = -2;    // weighted grey copy
  static constexpr int kAwayDimmed = -3;  // each colour at three quarters

  // Where the image goes (SetAlign).
  static constexpr std::uint8_t kAlignLeft = 0;    // left of the caption
  static constexpr std::uint8_t kAlignAbove = 1;   // above the caption
  static constexpr std::uint8_t kAlignRight = 2;   // right of the caption
  static constexpr std::uint8_t kAlignCorner = 3;  // the button's top-left corner

  // The six colours: "in" while hovered or pressed, "focus" while focused,
  // "out" otherwise.
  enum ColourSlot : int {
    kBackgroundIn,
    kTextIn,
    kBackgroundOut,
    kTextOut,
    kBackgroundFocus,
    kTextFocus,
    kColourSlotCount,
  };

  enum SoundEvent : int { kSoundHover = 0, kSoundClick = 1 };

  explicit CIconButton(QWidget* parent = nullptr);
  explicit CIconButton(const QString& caption, QWidget* parent = nullptr);
  ~CIconButton() override;

  // Icons. Setting icons replaces the icons, bitmaps and grey copy held
  // before. Every icon gets a grey copy for the disabled state (when the
  // copy cannot be made, a disabled button draws the icon embossed).
  //
  // The normal icon from the application's icon resources (AppIcons.h) at
  // the given size (0: the icon's own); the away icon likewise, or a code.
  int SetIcon(int normal_id, int width, int height, int away, int away_width, int away_height);
  int SetIconId(int normal_id, int away);
  // The images themselves; a null normal image sets no icon (the away
  // image or code is then not looked at).
  int SetIconHandles(const QImage& normal, const QImage& away = {});
  int SetIconHandles(const QImage& normal, int away_code);

  // Bitmaps in place of icons: pixels of the transparent colour are not
  // drawn. An invalid colour makes every pixel drawn. Replaces the icons.
  int SetBitmaps(const QImage& normal, QColor transparent, const QImage& away = {},
                 QColor away_transparent = {});

  int SetAlign(std::uint8_t alignment, bool repaint = true);  // 0 .. 3, else kBadAlignment
  std::uint8_t GetAlign() const { return alignment_; }
  // Style 0: pressed content moves by (1, 1); style 1: by (0, 2).
  int SetPushOffset(std::uint8_t style, bool repaint = true);
  // Only in check-box mode: on when value is not 0.
  int SetCheck(int value, bool repaint = true);
  int GetCheck() const;
  // Every background colour becomes the button face, every text colour the
  // button text (again whenever the palette changes).
  int SetDefaultColors(bool repaint = true);
  QColor GetColour(ColourSlot slot) const { return colours_[slot]; }
  // Whether a flat button draws its hover and pressed edges.
  int SetDrawBorder(bool draw_border, bool repaint = true);
  bool GetDrawBorder() const { return draw_border_; }
  // A click opens the address as a link does (CHyperLinkStatic): only web
  // and mail addresses. An empty text clears it.
  int SetURL(const QString& address);
  QString GetURL() const { return url_; }

  // The options that keep their initial values in this application.
  void SetCheckBoxMode(bool on);  // a click toggles the check state
  bool IsCheckBoxMode() const { return isCheckable(); }
  // The parent's pixels show through instead of a background colour.
  void SetTransparent(bool on);
  // A click opens the menu below the button (which draws pressed meanwhile);
  // the callback sees the menu first. The button owns the menu.
  void SetMenu(std::unique_ptr<QMenu> menu);
  void SetMenuCallback(std::function<void(QMenu&)> callback);
  QMenu* GetMenu() const { return menu_.get(); }
  void SetButtonCursor(std::optional<QCursor> cursor);
  void SetTooltipText(const QString& text);
  // Kept, never played: no sound device is assumed, and nothing may wait
  // for one.
  void SetSound(SoundEvent event, const QString& name);
  QString GetSound(SoundEvent event) const { return sounds_[event]; }

  bool IsHovered() const { return hover_; }
  bool HasDisabledIcon() const { return !disabled_icon_.isNull(); }
  // The size of icon 0 (normal) or 1 (away); empty when not set.
  QSize GetIconSize(int index) const;

  // Where an image of w x h goes inside `item`; with a caption, `caption`'s
  // edges move to leave room for it. Only the image's left and top move;
  // a pressed image (not in check-box mode) also moves by the push offset.
  EdgeRect ComputeImageRect(bool has_caption, const EdgeRect& item, EdgeRect& caption, bool pressed,
                            int w, int h) const;

  // Copies of an icon for the away state (IconVariants.h has the grey copy
  // of the disabled state).
  static QImage CreateLumaGrayIcon(const QImage& source);  // 0.299 R + 0.587 G + 0.114 B
  static QImage CreateDimmedIcon(const QImage& source);    // DimColor(colour, 0.25)
  // Each channel x becomes x - x * fraction (truncated), as an opaque
  // colour; a fraction not above 0 or above 1 returns the colour unchanged.
  static QRgb DimColor(QRgb colour, double fraction);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  // The drawing steps of one paint, in order. DrawBackground may shrink the
  // rectangle the later steps see.
  virtual void DrawBackground(QPainter& painter, EdgeRect& rect);
  virtual void DrawBorder(QPainter& painter, const EdgeRect& rect);
  virtual void DrawIcon(QPainter& painter, bool has_caption, const EdgeRect& item,
                        EdgeRect& caption, bool pressed, bool disabled);
  virtual void DrawBitmap(QPainter& painter, bool has_caption, const EdgeRect& item,
                          EdgeRect& caption, bool pressed, bool disabled);
  virtual void DrawCaption(QPainter& painter, const QString& caption, const EdgeRect& item,
                           EdgeRect& caption_rect, bool pressed, bool disabled);

  // The state of the paint under way.
  bool IsPressedState() const { return pressed_; }
  bool IsFocusedState() const { return focused_; }
  bool IsDisabledState() const { return disabled_; }

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Image {
    QPixmap pixmap;
    int width = 0;
    int height = 0;
    bool IsSet() const { return !pixmap.isNull(); }
  };

  void DrawItem(QPainter& painter);
  void DrawImage(QPainter& painter, const std::array<Image, 2>& images, bool has_caption,
                 const EdgeRect& item, EdgeRect& caption, bool pressed, bool disabled,
                 bool embossed_when_disabled, const QPixmap& disabled_copy);
  void OnClicked();
  void TrackHover(const QPoint& position, Qt::MouseButtons buttons);
  void EndHover();
  void ReleaseImages();
  void Repaint(bool repaint);
  void PlaySound(SoundEvent event) const;
  void GiveFocusAway();

  bool grey_disabled_bitmap_ = true;
  int image_margin_x_ = 3;
  int image_margin_y_ = 3;
  int push_offset_x_ = 1;
  int push_offset_y_ = 1;
  bool hover_ = false;
  bool transparent_ = false;
  bool pressed_ = false;
  bool focused_ = false;
  bool disabled_ = false;
  std::uint8_t alignment_ = kAlignLeft;
  bool draw_border_ = true;
  std::array<QColor, kColourSlotCount> colours_;
  bool menu_shown_ = false;
  std::unique_ptr<QMenu> menu_;
  std::function<void(QMenu&)> menu_callback_;
  QPixmap disabled_icon_;
  QString url_;
  std::array<Image, 2> icons_;    // 0 normal, 1 away
  std::array<Image, 2> bitmaps_;  // likewise
  std::array<QString, 2> sounds_;
};

}  // namespace tv::app
