// A static text that acts as a link: link colours, underlined while the
// mouse is over it, a pointing-hand cursor, a tooltip with its address, and
// a click that opens the address in the desktop's browser or mail program.
// Only web (http, https) and mail (mailto) addresses are opened; any other
// address, or an open that fails, beeps and leaves the link not visited.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>

namespace tv::app {

// Results of GotoURL: above kGotoUrlFailureLimit means success.
inline constexpr int kGotoUrlFailureLimit = 32;
inline constexpr int kGotoUrlFailed = 0;      // the desktop could not open it
inline constexpr int kGotoUrlRefused = 31;    // not a web or mail address
inline constexpr int kGotoUrlOpened = 33;     // handed to the desktop
inline constexpr int kGotoUrlNoAddress = 36;  // empty address: nothing to open

// The URL of an address that a link may open: http or https with a host,
// or mailto with an address; nothing for any other text (other schemes,
// relative or malformed addresses, blanks or control characters anywhere).
std::optional<QUrl> LinkUrl(const QString& address);

// Opens an address through the desktop (Desktop.h); an empty address
// succeeds at once without opening anything.
int GotoURL(const QString& address);

class CHyperLinkStatic : public QLabel {
  Q_OBJECT

 public:
  static constexpr QRgb kLinkColour = qRgb(0, 0, 238);
  static constexpr QRgb kVisitedColour = qRgb(85, 26, 139);
  static constexpr QRgb kHoverColour = qRgb(255, 0, 0);

  // Underline modes.
  static constexpr int kUnderlineNever = 0;
  static constexpr int kUnderlineAlways = 1;
  static constexpr int kUnderlineHover = -1;

  // The text is what the link shows; the address starts as the text.
  explicit CHyperLinkStatic(const QString& text = {}, QWidget* parent = nullptr);

  void SetURL(const QString& address);
  QString GetURL() const { return address_; }
  void SetVisited(bool visited);
  bool IsVisited() const { return visited_; }
  void SetUnderline(int mode);
  int GetUnderline() const { return underline_mode_; }
  // Shows that text (a null text changes nothing) and fits the control to it.
  void SetLinkText(const QString& text);
  // Resizes the control to its text, keeping its left edge, its right edge
  // (right-aligned) or its centre (centred); vertically its top, or its
  // middle when centred vertically.
  void FitToText();
  // Whether a click reports itself through hyperlinkClicked (off by default).
  void SetNotifyParent(bool notify);

  bool IsOver() const { return over_; }
  // The text colour now: hover over visited over link.
  QColor TextColour() const;

  QSize sizeHint() const override;  // the fitted size
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  // A click, reported when the parent is notified.
  void hyperlinkClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void BeginHover();
  void EndHover();
  void OnClicked();
  void NotifyParent();
  // The text's extent in the underlined font plus the control's frame.
  QSize FittedSize() const;

  bool over_ = false;
  bool visited_ = false;
  int underline_mode_ = kUnderlineHover;
  QString address_;
  QFont underlined_font_;
  QFont normal_font_;
  bool notify_parent_ = false;
  bool pressed_inside_ = false;
};

}  // namespace tv::app
