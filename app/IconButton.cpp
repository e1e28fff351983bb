/*
 * Paints a push button entirely by hand. DrawItem draws, in order, the background, a classic 3-D
 * edge or a flat hover border, an icon or masked bitmap, a centred word-wrapped caption and a
 * focus frame. Each image kind holds a normal image and an optional away image, and the away image
 * shows while the button is idle; disabled drawing uses a precomputed copy or the style's
 * generated pixmap. ComputeImageRect places the image by the alignment and narrows the caption
 * rectangle, in which DrawCaption then centres its text. Hover is tracked only on flat buttons,
 * and a click either follows the check state, runs a drop-down menu or opens the button's URL.
 */
#include "app/IconButton.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <utility>

#include "app/AppIcons.h"
#include "app/HyperLinkStatic.h"
#include "app/IconVariants.h"
#include "app/SystemColours.h"

namespace tv::app {
namespace {

// Captions wrap at word boundaries and centre each line; sizeHint measures with the same flags, so
// its size matches what DrawCaption paints.
constexpr int kCaptionFlags = Qt::TextWordWrap | Qt::AlignHCenter;

// Moves `rect`'s left edge so that a w wide image is centred (the right edge
// stays); likewise for the top edge. Divisions truncate toward zero.
void CentreHorizontally(EdgeRect& rect, int w) { rect.left += (rect.right - rect.left - w) / 2; }
// For a top of 0, a bottom of 40 and h = 16, top becomes 12 while bottom stays 40, so only the
// top-left corner places the image.
void CentreVertically(EdgeRect& rect, int h) { rect.top += (rect.bottom - rect.top - h) / 2; }

void FillPixels(QPainter& painter, int x, int y, int width, int height, const QColor& colour) {
  // Empty or negative sizes draw nothing, so callers may pass widths computed from tiny
  // rectangles.
  if (width > 0 && height > 0) painter.fillRect(x, y, width, height, colour);
}

// A 1-pixel line from `from` toward `to`, `to` itself not drawn (the way a
// pen line ends); lines here are horizontal or vertical.
void LineTo(QPainter& painter, QPoint from, QPoint to, const QColor& colour) {
  if (from.y() == to.y()) {
    // From (0,5) to (10,5) fills x 0..9; reversed, from (10,5) to (0,5) fills x 1..10. In both
    // directions the start is drawn and the end is not, and equal points draw nothing.
    const int first = from.x() <= to.x() ? from.x() : to.x() + 1;
    const int last = from.x() <= to.x() ? to.x() - 1 : from.x();
    FillPixels(painter, first, from.y(), last - first + 1, 1, colour);
  } else if (from.x() == to.x()) {
    const int first = from.y() <= to.y() ? from.y() : to.y() + 1;
    const int last = from.y() <= to.y() ? to.y() - 1 : from.y();
    FillPixels(painter, from.x(), first, 1, last - first + 1, colour);
  }
}

void PolyLine(QPainter& painter, QPoint first, QPoint second, QPoint third, const QColor& colour) {
  LineTo(painter, first, second, colour);
  LineTo(painter, second, third, colour);
}

// A 1-pixel frame just inside the rectangle.
void FrameRect(QPainter& painter, const EdgeRect& rect, const QColor& colour) {
  FillPixels(painter, rect.left, rect.top, rect.Width(), 1, colour);
  FillPixels(painter, rect.left, rect.bottom - 1, rect.Width(), 1, colour);
  FillPixels(painter, rect.left, rect.top, 1, rect.Height(), colour);
  FillPixels(painter, rect.right - 1, rect.top, 1, rect.Height(), colour);
}

// A 1-pixel 3-D frame: top and left edges in one colour, right and bottom in
// the other (which owns the two corners it shares with the first).
void Draw3dRect(QPainter& painter, const EdgeRect& rect, const QColor& top_left,
                const QColor& bottom_right) {
  const int width = rect.Width();
  const int height = rect.Height();
  // For a 10x8 rectangle at the origin, the first colour gets row 0 up to x 8 and column 0 up to y
  // 6. The second colour gets all of column 9 and row 7, so it takes the top-right and bottom-left
  // corners.
  FillPixels(painter, rect.left, rect.top, width - 1, 1, top_left);
  FillPixels(painter, rect.left, rect.top, 1, height - 1, top_left);
  FillPixels(painter, rect.right - 1, rect.top, 1, height, bottom_right);
  FillPixels(painter, rect.left, rect.bottom - 1, width, 1, bottom_right);
}

// An image whose pixels of the transparent colour are fully transparent.
QPixmap MaskedBitmap(const QImage& bitmap, QColor transparent) {
  QImage copy = bitmap.convertToFormat(QImage::Format_ARGB32);
  if (transparent.isValid()) {
    // Colours are compared without alpha, so the key colour matches at any opacity; matching
    // pixels become 0, which is transparent black. An invalid colour leaves the image unmasked.
    const QRgb key = transparent.rgb() & RGB_MASK;
    for (int y = 0; y < copy.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
      for (int x = 0; x < copy.width(); ++x) {
        if ((row[x] & RGB_MASK) == key) row[x] = 0;
      }
    }
  }
  return QPixmap::fromImage(copy);
}

// Applies `change` to the colour of every pixel that is not black; black
// stays black. Alpha is kept as it is.
template <typename ColourChange>
QImage MapNonBlackPixels(const QImage& source, ColourChange change) {
  if (source.isNull()) return {};
  QImage copy = source.convertToFormat(QImage::Format_ARGB32);
  if (copy.isNull()) return {};
  for (int y = 0; y < copy.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
    for (int x = 0; x < copy.width(); ++x) {
      const QRgb colour = row[x] & RGB_MASK;
      // Black is tested on RGB only, so transparent black pixels stay untouched too; the changed
      // colour's alpha is discarded and the source alpha is kept.
      const QRgb changed = colour == 0 ? 0 : change(colour);
      row[x] = (changed & RGB_MASK) | (row[x] & ~RGB_MASK);
    }
  }
  return copy;
}

}  // namespace

QImage CIconButton::CreateLumaGrayIcon(const QImage& source) {
  return MapNonBlackPixels(source, [](QRgb colour) {
    // The luma weights sum to 1 and the result truncates: pure red (255,0,0) gives 76.245, so grey
    // 76. A very dark pixel such as (1,0,0) gives 0 and turns black.
    const int level =
        static_cast<int>(0.587 * qGreen(colour) + 0.114 * qBlue(colour) + 0.299 * qRed(colour));
    return qRgb(level, level, level);
  });
}

QImage CIconButton::CreateDimmedIcon(const QImage& source) {
  return MapNonBlackPixels(source, [](QRgb colour) { return DimColor(colour, 0.25); });
}

QRgb CIconButton::DimColor(QRgb colour, double fraction) {
  // A fraction outside (0, 1], NaN included, returns the colour unchanged.
  if (!(fraction > 0.0) || fraction > 1.0) return colour;
  const auto dim = [fraction](int channel) {
    // Each channel keeps 1 - fraction of itself, truncated: at 0.25, 200 becomes 150 and 201
    // becomes 150 (from 150.75).
    return static_cast<int>(channel - channel * fraction);
  };
  return qRgb(dim(qRed(colour)), dim(qGreen(colour)), dim(qBlue(colour)));
}

CIconButton::CIconButton(QWidget* parent) : CIconButton(QString(), parent) {}

CIconButton::CIconButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  setFlat(true);
  setAutoFillBackground(false);
  // Hover follows every move over the button, with or without a button down.
  setMouseTracking(true);
  // Style 0 gives the default push offset of one pixel right and one down; the default colours
  // come from the palette before the first paint.
  SetPushOffset(0, false);
  SetDefaultColors(false);
  SetURL(QString());
  // The button's own reaction comes before any handler connected later
  // (the parent's), which runs as well.
  connect(this, &QAbstractButton::clicked, this, &CIconButton::OnClicked);
}

CIconButton::~CIconButton() = default;

int CIconButton::SetIcon(int normal_id, int width, int height, int away, int away_width,
                         int away_height) {
  const QImage normal = LoadIconResource(normal_id, width, height);
  // The away argument is either a code or a resource id. Gray and dimmed generate the away image
  // from the normal one, none leaves it empty, and any other value is loaded as an icon resource
  // with its own size.
  if (away == kAwayGray || away == kAwayDimmed) return SetIconHandles(normal, away);
  if (away == kAwayNone) return SetIconHandles(normal);
  return SetIconHandles(normal, LoadIconResource(away, away_width, away_height));
}

int CIconButton::SetIconId(int normal_id, int away) { return SetIcon(normal_id, 0, 0, away, 0, 0); }

int CIconButton::SetIconHandles(const QImage& normal, const QImage& away) {
  // Everything is released first, and again on any failure, so the button never keeps images from
  // an earlier call or half of a new pair. A null normal image leaves no image and still returns
  // kDone.
  ReleaseImages();
  if (!normal.isNull()) {
    const QPixmap normal_pixmap = QPixmap::fromImage(normal);
    if (normal_pixmap.isNull()) {
      ReleaseImages();
      return kBadIcon;
    }
    icons_[0] = {normal_pixmap, normal.width(), normal.height()};
    // The disabled copy is made here, once per call, and is not rebuilt on each paint.
    disabled_icon_ = QPixmap::fromImage(CreateDisabledIcon(normal));
    if (!away.isNull()) {
      const QPixmap away_pixmap = QPixmap::fromImage(away);
      if (away_pixmap.isNull()) {
        ReleaseImages();
        return kBadIcon;
      }
      icons_[1] = {away_pixmap, away.width(), away.height()};
    }
  }
  Repaint(true);
  return kDone;
}

int CIconButton::SetIconHandles(const QImage& normal, int away_code) {
  // A null normal image or any other code falls back to the single-image overload, which sets no
  // away image.
  if (normal.isNull() || (away_code != kAwayGray && away_code != kAwayDimmed)) {
    return SetIconHandles(normal);
  }
  const QImage away =
      away_code == kAwayDimmed ? CreateDimmedIcon(normal) : CreateLumaGrayIcon(normal);
  if (away.isNull()) {
    ReleaseImages();
    Repaint(true);
    return kBadIcon;
  }
  return SetIconHandles(normal, away);
}

int CIconButton::SetBitmaps(const QImage& normal, QColor transparent, const QImage& away,
                            QColor away_transparent) {
  // Bitmaps get no precomputed disabled copy; their disabled look depends on grey_disabled_bitmap_
  // when they are painted.
  ReleaseImages();
  if (!normal.isNull()) {
    bitmaps_[0] = {MaskedBitmap(normal, transparent), normal.width(), normal.height()};
    if (!away.isNull()) {
      bitmaps_[1] = {MaskedBitmap(away, away_transparent), away.width(), away.height()};
    }
  }
  Repaint(true);
  return kDone;
}

void CIconButton::ReleaseImages() {
  icons_ = {};
  bitmaps_ = {};
  disabled_icon_ = QPixmap();
}

QSize CIconButton::GetIconSize(int index) const {
  // Index 0 is the normal icon and 1 the away icon; any other index, or an unset icon, gives a
  // default QSize, which is invalid.
  if (index < 0 || index >= static_cast<int>(icons_.size())) return {};
  const Image& icon = icons_[static_cast<std::size_t>(index)];
  return icon.IsSet() ? QSize(icon.width, icon.height) : QSize();
}

int CIconButton::SetAlign(std::uint8_t alignment, bool repaint) {
  // kAlignCorner is the largest accepted value; a larger one changes nothing.
  if (alignment > kAlignCorner) return kBadAlignment;
  alignment_ = alignment;
  Repaint(repaint);
  return kDone;
}

int CIconButton::SetPushOffset(std::uint8_t style, bool repaint) {
  switch (style) {
    case 0:
      push_offset_x_ = 1;
      push_offset_y_ = 1;
      break;
    case 1:
      push_offset_x_ = 0;
      push_offset_y_ = 2;
      break;
    default:
      return kBadPushStyle;
  }
  Repaint(repaint);
  return kDone;
}

int CIconButton::SetCheck(int value, bool repaint) {
  // Outside check-box mode the value is ignored, yet kDone still comes back.
  if (IsCheckBoxMode()) {
    setChecked(value != 0);
    Repaint(repaint);
  }
  return kDone;
}

int CIconButton::GetCheck() const { return isChecked() ? 1 : 0; }

int CIconButton::SetDefaultColors(bool repaint) {
  const QColor face = GetSystemColour(*this, SystemColour::kButtonFace);
  const QColor text = GetSystemColour(*this, SystemColour::kButtonText);
  // All six slots are reset to the palette's face and text colours, replacing any colours stored
  // in colours_ before.
  colours_[kBackgroundIn] = colours_[kBackgroundOut] = colours_[kBackgroundFocus] = face;
  colours_[kTextIn] = colours_[kTextOut] = colours_[kTextFocus] = text;
  Repaint(repaint);
  return kDone;
}

int CIconButton::SetDrawBorder(bool draw_border, bool repaint) {
  draw_border_ = draw_border;
  Repaint(repaint);
  return kDone;
}

int CIconButton::SetURL(const QString& address) {
  url_ = address;
  return kDone;
}

void CIconButton::SetCheckBoxMode(bool on) {
  setCheckable(on);
  update();
}

void CIconButton::SetTransparent(bool on) {
  transparent_ = on;
  update();
}

// The button owns the menu; while one is set, a click shows it instead of opening the URL.
void CIconButton::SetMenu(std::unique_ptr<QMenu> menu) {
  menu_ = std::move(menu);
  update();
}

void CIconButton::SetMenuCallback(std::function<void(QMenu&)> callback) {
  menu_callback_ = std::move(callback);
}

void CIconButton::SetButtonCursor(std::optional<QCursor> cursor) {
  if (cursor) {
    setCursor(*cursor);
  } else {
    unsetCursor();
  }
}

void CIconButton::SetTooltipText(const QString& text) { setToolTip(text); }

void CIconButton::SetSound(SoundEvent event, const QString& name) { sounds_[event] = name; }

void CIconButton::PlaySound(SoundEvent) const {}

void CIconButton::Repaint(bool repaint) {
  if (repaint) update();
}

EdgeRect CIconButton::ComputeImageRect(bool has_caption, const EdgeRect& item, EdgeRect& caption,
                                       bool pressed, int w, int h) const {
  EdgeRect image = item;
  switch (alignment_) {
    case kAlignLeft:
      if (has_caption) {
        // With a caption, the image sits image_margin_x_ in from the left, and the caption starts
        // after the margin plus the image width.
        image.left += image_margin_x_;
        caption.left += image_margin_x_ + w;
        CentreVertically(image, h);
      } else {
        CentreHorizontally(image, w);
        CentreVertically(image, h);
      }
      break;
    case kAlignAbove:
      CentreHorizontally(image, w);
      if (has_caption) {
        image.top = image_margin_y_;  // a coordinate, not an offset
        // The caption moves down by the image height only, not by the margin.
        caption.top += h;
      } else {
        CentreVertically(image, h);
      }
      break;
    case kAlignRight:
      if (has_caption) {
        // Example: a caption rectangle 100 wide starting at x 0, a margin of 4 and w = 16 give a
        // caption from x 4 to 80 and an image at x = width() - 20.
        caption.right = caption.Width() - image_margin_x_ - w;
        caption.left = image_margin_x_;
        image.left = width() - image_margin_x_ - w;  // from the button's own right edge
        CentreVertically(image, h);
      } else {
        CentreHorizontally(image, w);
      }
      break;
    default:  // the top-left corner
      break;
  }
  // Push style 0 moves a pressed image by (1,1) and style 1 by (0,2); a check-box button keeps its
  // image still, because pressed there means checked.
  if (pressed && !IsCheckBoxMode()) image.Offset(push_offset_x_, push_offset_y_);
  return image;
}

void CIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawItem(painter);
}

void CIconButton::DrawItem(QPainter& painter) {
  if (IsCheckBoxMode()) {
    // A check-box button looks pressed while checked; a menu button looks pressed while its menu
    // is open, because menu_shown_ is set around exec.
    pressed_ = isDown() || isChecked();
  } else {
    pressed_ = isDown() || (menu_ != nullptr && menu_shown_);
  }
  focused_ = hasFocus();
  disabled_ = !isEnabled();

  const EdgeRect item = EdgeRect::FromQRect(rect());
  EdgeRect drawing = item;
  // A transparent button paints no background: the parent's pixels, which
  // Qt has drawn under every child, show through.
  if (!transparent_) DrawBackground(painter, drawing);
  // The border is drawn inside whatever DrawBackground left of the rectangle, one pixel in when
  // the black default frame was drawn.
  DrawBorder(painter, drawing);

  const QString caption = text();
  EdgeRect caption_rect = item;
  // Icons and bitmaps are drawn before the caption because placing them narrows caption_rect; with
  // both set, the caption is moved twice.
  if (icons_[0].IsSet()) {
    DrawIcon(painter, !caption.isEmpty(), item, caption_rect, pressed_, disabled_);
  }
  if (bitmaps_[0].IsSet()) {
    DrawBitmap(painter, !caption.isEmpty(), item, caption_rect, pressed_, disabled_);
  }
  if (!caption.isEmpty()) {
    DrawCaption(painter, caption, item, caption_rect, pressed_, disabled_);
  }

  if (focused_ && !isFlat()) {  // a flat button draws no focus frame
    EdgeRect focus = drawing;
    focus.Deflate(3);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = focus.ToQRect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void CIconButton::DrawBackground(QPainter& painter, EdgeRect& rect) {
  // A non-flat button that has focus or is the default gets a black outer frame, and the shared
  // rectangle shrinks by one pixel on each side through the reference.
  if (!isFlat() && (focused_ || isDefault())) {
    FrameRect(painter, rect, Qt::black);
    rect.Deflate(1);
  }
  ColourSlot slot = kBackgroundOut;
  // Hover or press takes priority over focus when choosing the colour slot.
  if (hover_ || pressed_) {
    slot = kBackgroundIn;
  } else if (focused_) {
    slot = kBackgroundFocus;
  }
  FillPixels(painter, rect.left, rect.top, rect.Width(), rect.Height(), colours_[slot]);
}

void CIconButton::DrawBorder(QPainter& painter, const EdgeRect& rect) {
  const QColor highlight = GetSystemColour(*this, SystemColour::kButtonHighlight);
  const QColor shadow = GetSystemColour(*this, SystemColour::kButtonShadow);
  // When pressed, a non-flat button shows a one-pixel shadow frame, and a flat one shows a sunken
  // 3-D edge only when draw_border_ is set.
  if (pressed_) {
    if (!isFlat()) {
      FrameRect(painter, rect, shadow);
    } else if (draw_border_) {
      Draw3dRect(painter, rect, shadow, highlight);  // sunken
    }
    return;
  }
  if (isFlat()) {
    if (hover_ && draw_border_) Draw3dRect(painter, rect, highlight, shadow);  // raised
    return;
  }
  // An idle non-flat button gets a two-pixel raised edge: highlight and light lines on the outer
  // and inner top-left, dark shadow and shadow on the outer and inner bottom-right.
  const int left = rect.left;
  const int top = rect.top;
  const int right = rect.right;
  const int bottom = rect.bottom;
  PolyLine(painter, {left, bottom - 1}, {left, top}, {right, top}, highlight);
  PolyLine(painter, {left + 1, bottom - 1}, {left + 1, top + 1}, {right, top + 1},
           GetSystemColour(*this, SystemColour::kLight));
  PolyLine(painter, {left, bottom - 1}, {right - 1, bottom - 1}, {right - 1, top - 1},
           GetSystemColour(*this, SystemColour::kDarkShadow));
  PolyLine(painter, {left + 1, bottom - 2}, {right - 2, bottom - 2}, {right - 2, top}, shadow);
}

void CIconButton::DrawIcon(QPainter& painter, bool has_caption, const EdgeRect& item,
                           EdgeRect& caption, bool pressed, bool disabled) {
  // Icons use the disabled copy made in SetIconHandles, and fall back to the style's generated
  // disabled pixmap only when that copy is empty.
  DrawImage(painter, icons_, has_caption, item, caption, pressed, disabled,
            /*embossed_when_disabled=*/disabled_icon_.isNull(), disabled_icon_);
}

void CIconButton::DrawBitmap(QPainter& painter, bool has_caption, const EdgeRect& item,
                             EdgeRect& caption, bool pressed, bool disabled) {
  DrawImage(painter, bitmaps_, has_caption, item, caption, pressed, disabled,
            /*embossed_when_disabled=*/grey_disabled_bitmap_, QPixmap());
}

void CIconButton::DrawImage(QPainter& painter, const std::array<Image, 2>& images, bool has_caption,
                            const EdgeRect& item, EdgeRect& caption, bool pressed, bool disabled,
                            bool embossed_when_disabled, const QPixmap& disabled_copy) {
  // The away image shows while the button is neither pressed nor (outside
  // check-box mode) hovered.
  const bool active = IsCheckBoxMode() ? pressed : (pressed || hover_);
  // The normal image is used when the button is active or when no away image was set.
  const Image& chosen = !active && images[1].IsSet() ? images[1] : images[0];
  const EdgeRect image =
      ComputeImageRect(has_caption, item, caption, pressed, chosen.width, chosen.height);

  QPixmap pixmap = chosen.pixmap;
  // The precomputed disabled copy comes first; otherwise the style dims the chosen pixmap when
  // embossing is wanted, and a disabled button with neither draws its normal pixmap.
  if (disabled && !disabled_copy.isNull()) {
    pixmap = disabled_copy;
  } else if (disabled && embossed_when_disabled) {
    QStyleOption option;
    option.initFrom(this);
    pixmap = style()->generatedIconPixmap(QIcon::Disabled, chosen.pixmap, &option);
  }
  painter.save();
  // The clip confines the pixmap to its placement rectangle; save and restore keep that clip from
  // reaching the caption drawing.
  painter.setClipRect(image.ToQRect(), Qt::IntersectClip);
  painter.drawPixmap(image.left, image.top, pixmap);
  painter.restore();
}

void CIconButton::DrawCaption(QPainter& painter, const QString& caption, const EdgeRect&,
                              EdgeRect& caption_rect, bool pressed, bool disabled) {
  if (pressed && !IsCheckBoxMode()) caption_rect.Offset(push_offset_x_, push_offset_y_);

  // Centre the text's measured box in the caption rectangle.
  const EdgeRect available = caption_rect;
  const QRect measured_size =
      painter.fontMetrics().boundingRect(available.ToQRect(), kCaptionFlags, caption);
  EdgeRect text = {available.left, available.top, available.left + measured_size.width(),
                   available.top + measured_size.height()};
  // Example: a 100x30 rectangle and a 40x14 text box give an offset of (30, 8); caption_rect then
  // holds the text's own box.
  text.Offset((available.Width() - text.Width()) / 2, (available.Height() - text.Height()) / 2);
  caption_rect = text;

  painter.save();
  if (disabled) {
    // Embossed: a highlight copy one pixel down and right under a shadow copy.
    text.Offset(1, 1);
    painter.setPen(GetSystemColour(*this, SystemColour::kButtonHighlight));
    painter.drawText(text.ToQRect(), kCaptionFlags, caption);
    text.Offset(-1, -1);
    painter.setPen(GetSystemColour(*this, SystemColour::kButtonShadow));
    painter.drawText(text.ToQRect(), kCaptionFlags, caption);
  } else {
    ColourSlot slot = kTextOut;
    // Text colours follow the same priority as the background: hover or press, then focus, then
    // the idle colour.
    if (hover_ || pressed) {
      slot = kTextIn;
    } else if (focused_) {
      slot = kTextFocus;
    }
    painter.setPen(colours_[slot]);
    painter.drawText(text.ToQRect(), kCaptionFlags, caption);
  }
  painter.restore();
}

void CIconButton::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  // The mouse buttons are read from the application because an enter event carries none.
  TrackHover(event->position().toPoint(), QGuiApplication::mouseButtons());
}

void CIconButton::mouseMoveEvent(QMouseEvent* event) {
  QPushButton::mouseMoveEvent(event);
  TrackHover(event->position().toPoint(), event->buttons());
}

void CIconButton::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  EndHover();
}

void CIconButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  EndHover();
}

void CIconButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  switch (event->type()) {
    case QEvent::EnabledChange:
      // Only when this button itself is disabled, not when its window is;
      // the focus moves on only when the button held it (Qt may have cleared
      // it already): another control's focus stays where the user put it.
      if (!isEnabled() && testAttribute(Qt::WA_ForceDisabled)) {
        const QWidget* focused = window()->focusWidget();
        if (focused == this || focused == nullptr) GiveFocusAway();
        EndHover();
      }
      break;
    case QEvent::ActivationChange:
      if (!isActiveWindow()) EndHover();
      break;
    case QEvent::PaletteChange:
      SetDefaultColors(true);
      break;
    default:
      break;
  }
}

void CIconButton::TrackHover(const QPoint& position, Qt::MouseButtons buttons) {
  // A drag that began elsewhere does not light the button up.
  if ((buttons & Qt::LeftButton) && !hover_) return;
  // Non-flat buttons never light up on hover, so hover_ stays false for them.
  if (!isFlat()) return;
  // Hover shows also while no window of ours is active.
  if (rect().contains(position)) {
    // Returning while already hovering means the hover sound plays once per entry.
    if (hover_) return;
    hover_ = true;
    update();
    PlaySound(kSoundHover);
  } else {
    EndHover();
  }
}

void CIconButton::EndHover() {
  if (isFlat() && hover_) {
    hover_ = false;
    update();
  }
}

void CIconButton::GiveFocusAway() {
  // The next widget after this one that Tab would reach, else the parent.
  for (QWidget* next = nextInFocusChain(); next != nullptr && next != this;
       next = next->nextInFocusChain()) {
    // Only an enabled, visible control of the same window that accepts Tab focus qualifies; the
    // loop stops after one trip round the chain back to this button.
    if (next->window() == window() && next->isEnabled() && next->isVisible() &&
        (next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
  }
  // With no such control the parent takes focus, so the disabled button does not keep it.
  if (QWidget* parent = parentWidget()) parent->setFocus(Qt::OtherFocusReason);
}

void CIconButton::OnClicked() {
  setFocus(Qt::MouseFocusReason);
  PlaySound(kSoundClick);
  if (IsCheckBoxMode()) {
    // The check state has turned already (a checkable button's own click).
    update();
    return;
  }
  if (menu_) {
    // menu_shown_ keeps the button drawn pressed while exec blocks; the callback can fill or
    // enable items just before the menu shows.
    menu_shown_ = true;
    update();
    if (menu_callback_) menu_callback_(*menu_);
    // The chosen action reports itself (its triggered signal).
    menu_->exec(mapToGlobal(QPoint(0, height())));
    menu_shown_ = false;
    update();
  } else if (!url_.isEmpty()) {
    // The GotoURL result is not examined here: a refused or failed address neither beeps nor marks
    // anything.
    GotoURL(url_);
  }
}

QSize CIconButton::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  const QString caption = text();
  const QSize text_size =
      caption.isEmpty()
          ? QSize()
          : metrics.boundingRect(QRect(0, 0, 400, 400), kCaptionFlags, caption).size();
  QSize image;
  for (const Image& candidate : {icons_[0], icons_[1], bitmaps_[0], bitmaps_[1]}) {
    image = image.expandedTo(QSize(candidate.width, candidate.height));
  }
  constexpr int kPadding = 8;
  int width = 0;
  int height = 0;
  // Example: with the image above, a 16x16 icon and a 60x14 caption give a width of 60 + 16 = 76
  // and a height of image_margin_y_ + 16 + 14 + 8.
  if (alignment_ == kAlignAbove) {
    width = std::max(image.width(), text_size.width()) + 2 * kPadding;
    height = image_margin_y_ + image.height() + text_size.height() + kPadding;
  } else {
    width = image_margin_x_ + image.width() + text_size.width() + 2 * kPadding;
    // Beside the caption, a 16x16 icon and a 60x14 caption give a height of 16 + 8 = 24 and a
    // width of image_margin_x_ + 16 + 60 + 16.
    height = std::max(image.height(), text_size.height()) + kPadding;
  }
  return QSize(width, height);
}

// The minimum is the full preferred size, so layouts never squeeze the button below its image and
// caption.
QSize CIconButton::minimumSizeHint() const { return sizeHint(); }

}  // namespace tv::app
