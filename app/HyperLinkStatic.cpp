/*
 * Implements a link label and the address check behind it. LinkUrl accepts only http or https URLs
 * with a host and mailto URLs with a path. GotoURL turns that check and the desktop's open into
 * result codes, and a click on the label turns the code into the visited state or a beep. Hover,
 * tracked through enter, move and leave events, drives the colour and, in hover-underline mode,
 * the font. FitToText resizes the widget to its text measured in the underlined font.
 */
#include "app/HyperLinkStatic.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "app/Desktop.h"
#include "app/SystemColours.h"

namespace tv::app {

std::optional<QUrl> LinkUrl(const QString& address) {
  // Whitespace, C0 controls, DEL and format characters anywhere reject the address before parsing,
  // so none of them reaches the desktop handler.
  for (const QChar c : address) {
    if (c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7F ||
        c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
      return std::nullopt;
    }
  }
  // StrictMode leaves malformed input invalid rather than repairing it, so isValid rejects it.
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    if (url.host().isEmpty()) return std::nullopt;
    return url;
  }
  if (scheme == QLatin1String("mailto")) {
    if (url.path().isEmpty()) return std::nullopt;
    return url;
  }
  return std::nullopt;
}

int GotoURL(const QString& address) {
  // An empty address returns 36, which is above the failure limit, so a click on it counts as
  // visited without opening anything.
  if (address.isEmpty()) return kGotoUrlNoAddress;
  const std::optional<QUrl> url = LinkUrl(address);
  if (!url) return kGotoUrlRefused;
  return OpenUrl(*url) ? kGotoUrlOpened : kGotoUrlFailed;
}

CHyperLinkStatic::CHyperLinkStatic(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);  // a static text's own placement
  setMouseTracking(true);
  setText(text);
  address_ = text;
  normal_font_ = font();
  underlined_font_ = font();
  underlined_font_.setUnderline(true);
  FitToText();
  setCursor(Qt::PointingHandCursor);
  setToolTip(address_);
}

void CHyperLinkStatic::SetURL(const QString& address) {
  address_ = address;
  FitToText();
  setToolTip(address_);
}

void CHyperLinkStatic::SetVisited(bool visited) {
  visited_ = visited;
  update();
}

void CHyperLinkStatic::SetUnderline(int mode) {
  // Only the always mode changes the font here; hover underlining is applied by BeginHover and
  // removed by EndHover.
  if (mode == underline_mode_) return;
  setFont(mode == kUnderlineAlways ? underlined_font_ : normal_font_);
  update();
  underline_mode_ = mode;
}

void CHyperLinkStatic::SetLinkText(const QString& text) {
  if (text.isNull()) return;
  setText(QString());
  repaint();
  setText(text);
  FitToText();
}

void CHyperLinkStatic::SetNotifyParent(bool notify) { notify_parent_ = notify; }

QSize CHyperLinkStatic::FittedSize() const {
  // Measured in the underlined font even while not underlined, so the fitted size stays the same
  // when hover adds the underline; the frame is the widget's size less its contents rect.
  const QFontMetrics metrics(underlined_font_);
  const QRect client = contentsRect();
  return {metrics.horizontalAdvance(text()) + width() - client.width(),
          metrics.height() + height() - client.height()};
}

QSize CHyperLinkStatic::sizeHint() const { return FittedSize(); }

QSize CHyperLinkStatic::minimumSizeHint() const { return FittedSize(); }

void CHyperLinkStatic::FitToText() {
  const QSize needed = FittedSize();
  int left = x();
  int top = y();
  int right = x() + width();
  int bottom = y() + height();
  const Qt::Alignment placement = alignment();
  if (placement & Qt::AlignVCenter) {
    // For a height of 20 and a needed height of 16 the inset is 2, so top moves down 2 and bottom
    // moves up 2.
    const int inset = (height() - needed.height()) / 2;  // negative: grows outward
    top += inset;
    bottom -= inset;
  } else {
    bottom = top + needed.height();
  }
  if (placement & Qt::AlignHCenter) {
    const int inset = (width() - needed.width()) / 2;
    left += inset;
    right -= inset;
  } else if (placement & Qt::AlignRight) {
    left = right - needed.width();
  } else {
    right = left + needed.width();
  }
  setGeometry(left, top, right - left, bottom - top);
}

QColor CHyperLinkStatic::TextColour() const {
  if (over_) return QColor(kHoverColour);
  if (visited_) return QColor(kVisitedColour);
  return QColor(kLinkColour);
}

void CHyperLinkStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), GetSystemColour(*this, SystemColour::kButtonFace));
  painter.setPen(TextColour());
  painter.setFont(font());
  painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
}

void CHyperLinkStatic::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  BeginHover();
}

void CHyperLinkStatic::mouseMoveEvent(QMouseEvent* event) {
  BeginHover();
  QLabel::mouseMoveEvent(event);
}

void CHyperLinkStatic::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  EndHover();
}

void CHyperLinkStatic::BeginHover() {
  if (over_) return;
  over_ = true;
  if (underline_mode_ == kUnderlineHover) setFont(underlined_font_);
  update();
}

void CHyperLinkStatic::EndHover() {
  over_ = false;
  if (underline_mode_ != kUnderlineAlways) setFont(normal_font_);
  update();
}

void CHyperLinkStatic::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_inside_ = true;
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

void CHyperLinkStatic::mouseReleaseEvent(QMouseEvent* event) {
  // A release counts as a click only when the left press began on this label and the pointer is
  // still inside it.
  if (event->button() == Qt::LeftButton && pressed_inside_) {
    pressed_inside_ = false;
    event->accept();
    if (rect().contains(event->position().toPoint())) OnClicked();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void CHyperLinkStatic::OnClicked() {
  // Clearing over_ drops the hover colour, so after the click the label paints in its visited or
  // plain colour.
  over_ = false;
  visited_ = GotoURL(address_) > kGotoUrlFailureLimit;
  if (visited_) {
    SetVisited(true);
  } else {
    Beep();
    update();
  }
  NotifyParent();
}

void CHyperLinkStatic::NotifyParent() {
  if (notify_parent_ && parentWidget() != nullptr) Q_EMIT hyperlinkClicked();
}

}  // namespace tv::app
