// The pictures the stamp editors show: a stamp drawn where it goes on a
// page, into a frame of the page picture's size. Everything here draws into
// a QImage, so the previews can be read back pixel by pixel.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <string_view>

namespace tv::app {

// The preview frame of every editor stands for a page of this size.
inline constexpr int kPagePictureWidth = 201;
inline constexpr int kPagePictureHeight = 315;
// The expanded preview text keeps at most this many characters.
inline constexpr int kMaxPreviewTextChars = 511;
// Font sizes above this many pixels preview at this size.
inline constexpr int kMaxPreviewFontPixels = 1000;
// A text image larger than this on either side is drawn at a smaller scale
// (and stretched back when placed), so that its memory stays bounded.
inline constexpr int kMaxTextImageSide = 2048;
// Line widths above this many pixels preview at this width.
inline constexpr int kMaxPreviewPenWidth = 4096;
// Coordinates and lengths of the previews are held within this range, so
// that stored values of any size cannot overflow the arithmetic.
inline constexpr std::int64_t kPreviewCoordinateLimit = 1'000'000;

// Our own picture of a page behind the text preview: white paper with grey
// lines of text, 24 bits per pixel.
QImage PagePicture();

// The leading signed decimal number of a text (after blanks), saturated to
// the int range; 0 when there is none.
int LeadingInt(std::string_view text);
int LeadingInt(const QString& text);

// The stamp text as the preview shows it: its codes expanded as the stamp
// expands them on page 1 of 1 of the file "pathname/filename" at the time
// `now`; cut to kMaxPreviewTextChars.
QString ExpandPreviewText(const QString& text, const QDateTime& now);

// Text for the "Symbol" font: every character below 256 through the Symbol
// encoding, so Latin letters show as the Greek letters the stamp shows.
QString ThroughSymbolEncoding(const QString& text);

// The face the text preview uses for an entry of the standard font list:
// 0-3 Times, 4-7 Courier, 8-11 Helvetica (regular, bold, italic, bold
// italic), 12 Symbol. `pixelSize` is the stored size's integer value.
QFont StandardPreviewFont(int index, int pixelSize);
QFont SystemPreviewFont(const QString& family, int pixelSize);

struct TextPreview {
  QString text;  // already expanded
  QFont font;
  QColor colour;
  int align = 1;  // 0 left, 1 centre, 2 right
  int position = 0;
  int rotate = 0;  // degrees, counter-clockwise
  int offsetX = 0;
  int offsetY = 0;
};

// Draws the page picture into `frame`, then the text on a transparent
// image, turned, placed by position and translation, and squeezed where it
// passes the right or bottom edge.
void DrawTextPreview(QImage& frame, const TextPreview& preview);

struct LinePreview {
  QColor colour;
  int width = 1;
  int basis = 0;  // 0 page width, 1 page height
  int scale = 100;
  int position = 0;
  int rotate = 0;
  int offsetX = 0;
  int offsetY = 0;
};

// Fills `frame` white and draws the line turned about its middle.
void DrawLinePreview(QImage& frame, const LinePreview& preview);

struct ImagePreview {
  bool customSize = false;
  int width = 0;  // the custom size
  int height = 0;
  int position = 0;
  int rotate = 0;
  int offsetX = 0;
  int offsetY = 0;
};

// Fills `frame` white and draws the picture (null draws nothing) at a third
// of its size (or of the custom size, plus one), then turned: the box around
// the turned picture is cut to the frame from its top-left corner and
// placed, as the stamp's turned box is placed on the page.
void DrawImagePreview(QImage& frame, const QImage& picture, const ImagePreview& preview);

// A blank frame for the previews.
QImage NewPreviewFrame();

}  // namespace tv::app
