#include "app/StampPreview.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "engine/job/StampPageValues.h"
#include "engine/job/StampTextCodes.h"
#include "engine/tables/BuiltinEncodingTables.h"
#include "engine/writer/fonts/WriterGlyphList.h"

namespace tv::app {

namespace {

std::int64_t Clamp(std::int64_t value) {
  return std::clamp(value, -kPreviewCoordinateLimit, kPreviewCoordinateLimit);
}

int ToInt(std::int64_t value) { return static_cast<int>(Clamp(value)); }

// Where a box of w by h goes in the frame (l, t, r, b) for a position
// index; nothing for an index outside the nine.
struct Anchor {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool known = false;
};

Anchor PlaceBox(int position, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
                std::int64_t w, std::int64_t h) {
  if (position < 0 || position > 8) return {};
  Anchor anchor{0, 0, true};
  switch (position % 3) {
    case 0:
      anchor.x = l;
      break;
    case 1:
      anchor.x = l + (r - l) / 2 - w / 2;
      break;
    default:
      anchor.x = r - w;
      break;
  }
  switch (position / 3) {
    case 0:
      anchor.y = t;
      break;
    case 1:
      anchor.y = t + (b - t) / 2 - h / 2;
      break;
    default:
      anchor.y = b - h;
      break;
  }
  return anchor;
}

}  // namespace

QImage NewPreviewFrame() {
  QImage frame(kPagePictureWidth, kPagePictureHeight, QImage::Format_RGB32);
  frame.fill(Qt::white);
  return frame;
}

QImage PagePicture() {
  QImage page(kPagePictureWidth, kPagePictureHeight, QImage::Format_RGB888);
  page.fill(QColor(0xF4, 0xF4, 0xF4));
  QPainter painter(&page);
  // The sheet of paper with a shadow, and grey lines standing for text.
  painter.fillRect(QRect(6, 6, kPagePictureWidth - 10, kPagePictureHeight - 10),
                   QColor(0xC8, 0xC8, 0xC8));
  painter.fillRect(QRect(3, 3, kPagePictureWidth - 10, kPagePictureHeight - 10), Qt::white);
  painter.setPen(QColor(0x90, 0x90, 0x90));
  painter.drawRect(QRect(3, 3, kPagePictureWidth - 11, kPagePictureHeight - 11));
  const QColor ink(0xDC, 0xDC, 0xDC);
  painter.fillRect(QRect(40, 30, 120, 6), ink);  // a heading
  for (int y = 52, line = 0; y < kPagePictureHeight - 40; y += 10, ++line) {
    const bool paragraphEnd = line % 7 == 6;
    if (line % 7 == 0 && line > 0) continue;  // a blank line between paragraphs
    painter.fillRect(QRect(22, y, paragraphEnd ? 90 : 157, 4), ink);
  }
  return page;
}

int LeadingInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{INT_MAX} + 1);
  }
  value = negative ? -value : value;
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

int LeadingInt(const QString& text) { return LeadingInt(text.toStdString()); }

namespace {

// The page the preview stands for: page 1 of 1 of a file "filename" in the
// folder "pathname", without document information, at the given time.
class PreviewPageValues final : public StampPageValues {
 public:
  explicit PreviewPageValues(const QDateTime& now) : now_(now) {}
  PageFrame Frame() const override { return {}; }
  std::int32_t PageNumber() const override { return 1; }
  std::int32_t PageCount() const override { return 1; }
  std::optional<std::string_view> DocumentInfo(DocumentInfoKey) const override {
    return std::nullopt;
  }
  std::string_view DocumentFilePath() const override { return "pathname/filename"; }
  std::string_view WorkFilePath() const override { return {}; }
  LocalDateTime LocalNow() const override {
    const QDate date = now_.date();
    const QTime time = now_.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
  }

 private:
  QDateTime now_;
};

}  // namespace

QString ExpandPreviewText(const QString& text, const QDateTime& now) {
  // The stamp's own expansion, so that every code previews as it is stamped.
  const std::string expanded = ExpandStampText(PreviewPageValues(now), text.toStdString());
  QString shown = QString::fromStdString(expanded);
  shown.truncate(kMaxPreviewTextChars);
  return shown;
}

QString ThroughSymbolEncoding(const QString& text) {
  QString mapped;
  mapped.reserve(text.size());
  for (const QChar c : text) {
    const char* name = c.unicode() < 256 ? SymbolEncodingTable[c.unicode()] : nullptr;
    const std::uint16_t unicode = name != nullptr ? GlyphNameToUnicode(name) : 0;
    // Line breaks and characters the encoding lacks stay as they are.
    mapped.append(unicode != 0 && c >= QChar(0x20) ? QChar(unicode) : c);
  }
  return mapped;
}

namespace {

int PreviewPixelSize(int pixelSize) {
  if (pixelSize == INT_MIN) return kMaxPreviewFontPixels;
  const int size = std::abs(pixelSize);  // a negative size is a character height
  if (size == 0) return 16;              // the face's default size
  return std::min(size, kMaxPreviewFontPixels);
}

}  // namespace

QFont StandardPreviewFont(int index, int pixelSize) {
  QFont font;
  if (index >= 0 && index <= 3) {
    font.setFamily(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
  } else if (index >= 4 && index <= 7) {
    font.setFamily(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
  } else if (index >= 8 && index <= 11) {
    font.setFamily(QStringLiteral("Helvetica"));
    font.setStyleHint(QFont::SansSerif);
  } else if (index == 12) {
    font.setFamily(QStringLiteral("Symbol"));
  }
  if (index >= 0 && index <= 11) {
    font.setBold(index % 4 == 1 || index % 4 == 3);
    font.setItalic(index % 4 >= 2);
  }
  font.setPixelSize(PreviewPixelSize(pixelSize));
  return font;
}

QFont SystemPreviewFont(const QString& family, int pixelSize) {
  QFont font;
  if (!family.isEmpty()) font.setFamily(family);
  font.setPixelSize(PreviewPixelSize(pixelSize));
  return font;
}

void DrawTextPreview(QImage& frame, const TextPreview& preview) {
  frame = PagePicture().convertToFormat(QImage::Format_RGB32);
  const int alignment = preview.align == 2   ? Qt::AlignRight
                        : preview.align == 1 ? Qt::AlignHCenter
                                             : Qt::AlignLeft;
  const int flags = alignment | Qt::AlignTop;
  QString text = preview.text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

  const QFontMetrics metrics(preview.font);
  const QRect bounds = metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), flags, text);
  const int w = bounds.width();
  const int h = bounds.height();
  if (w <= 0 || h <= 0) return;

  // The text on a transparent image, at a smaller scale when it is huge.
  const double scale = std::min(1.0, static_cast<double>(kMaxTextImageSide) / std::max(w, h));
  QImage textImage(std::max(1, static_cast<int>(w * scale)),
                   std::max(1, static_cast<int>(h * scale)), QImage::Format_ARGB32_Premultiplied);
  textImage.fill(Qt::transparent);
  {
    QPainter painter(&textImage);
    painter.scale(scale, scale);
    painter.setFont(preview.font);
    painter.setPen(preview.colour);
    painter.drawText(QRect(0, 0, w, h), flags, text);
  }
  // Positive angles turn counter-clockwise, as on the stamped page; the
  // image grows to hold the turned text and its corners stay transparent.
  if (preview.rotate % 360 != 0) {
    textImage =
        textImage.transformed(QTransform().rotate(-(preview.rotate % 360)), Qt::FastTransformation);
  }
  std::int64_t width = std::llround(textImage.width() / scale);
  std::int64_t height = std::llround(textImage.height() / scale);

  const std::int64_t left = 0, top = 0, right = kPagePictureWidth, bottom = kPagePictureHeight;
  const Anchor anchor = PlaceBox(preview.position, left, top, right, bottom, width, height);
  std::int64_t x = anchor.x + preview.offsetX;
  std::int64_t y = anchor.y + preview.offsetY;
  if (x + width > right) width = right - x;
  if (y + height > bottom) height = bottom - y;
  if (width < 0) {
    width = 1;
    x = right - 1;
  }
  if (height < 0) {
    height = 1;
    y = bottom - 1;
  }
  QPainter painter(&frame);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRect(ToInt(x), ToInt(y), ToInt(width), ToInt(height)), textImage);
}

void DrawLinePreview(QImage& frame, const LinePreview& preview) {
  frame = NewPreviewFrame();
  const std::int64_t l = 0, t = 0, r = kPagePictureWidth, b = kPagePictureHeight;
  const std::int64_t base = preview.basis == 0 ? r - l : preview.basis == 1 ? b - t : 0;
  const std::int64_t len = Clamp(std::int64_t{preview.scale} * base / 100);
  if (len == 0) return;
  const std::int64_t w = Clamp(preview.width);

  // The end points turned about the middle: (x, y) becomes
  // (x cos a + y sin a, y cos a - x sin a), counter-clockwise on screen.
  const float angle = static_cast<float>(preview.rotate) * 0.017453292519444445f;
  const auto turn = [&](float x, float y) {
    return std::pair<float, float>(x * std::cos(angle) + y * std::sin(angle),
                                   y * std::cos(angle) - x * std::sin(angle));
  };
  const std::int64_t half = len / 2;
  const auto [x1, y1] = turn(-static_cast<float>(len) * 0.5f, 0.0f);
  const auto [x2, y2] = turn(static_cast<float>(len) * 0.5f, 0.0f);

  std::int64_t ax = 0;
  std::int64_t ay = 0;
  if (preview.position >= 0 && preview.position <= 8) {
    switch (preview.position % 3) {
      case 0:
        ax = l + preview.offsetX;
        break;
      case 1:
        ax = l + (r - l) / 2 - half + preview.offsetX;
        break;
      default:
        ax = r - len + preview.offsetX;
        break;
    }
    switch (preview.position / 3) {
      case 0:
        ay = t + preview.offsetY;
        break;
      case 1:
        ay = t + (b - t) / 2 - w / 2 + preview.offsetY;
        break;
      default:
        ay = b - w + preview.offsetY;
        break;
    }
  }
  const auto end = [&](float x, float y) {
    return QPoint(ToInt(ax + static_cast<std::int64_t>(std::trunc(static_cast<float>(half) + x))),
                  ToInt(ay + static_cast<std::int64_t>(std::trunc(y))));
  };
  QPainter painter(&frame);
  QPen pen(preview.colour);
  // 0 is the thinnest line; a pen wider than the page draws the same.
  pen.setWidth(static_cast<int>(std::clamp<std::int64_t>(w, 0, kMaxPreviewPenWidth)));
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.drawLine(end(x1, y1), end(x2, y2));
}

void DrawImagePreview(QImage& frame, const QImage& picture, const ImagePreview& preview) {
  frame = NewPreviewFrame();
  if (picture.isNull()) return;
  const std::int64_t l = 0, t = 0, r = kPagePictureWidth, b = kPagePictureHeight;
  const std::int64_t w =
      Clamp(preview.customSize ? std::int64_t{preview.width} / 3 + 1 : picture.width() / 3);
  const std::int64_t h =
      Clamp(preview.customSize ? std::int64_t{preview.height} / 3 + 1 : picture.height() / 3);
  if (w <= 0 || h <= 0) return;
  // The picture at its preview size, turned counter-clockwise as the stamp
  // turns on the page: the box around the turned picture grows, as the
  // stamp's box does, and is what is placed.
  const int degrees = preview.rotate > 0 ? preview.rotate % 360 : 0;
  const QTransform turn = QTransform().rotate(-degrees);
  const QRectF turnedBox =
      turn.mapRect(QRectF(0, 0, static_cast<double>(w), static_cast<double>(h)));
  const std::int64_t turnedW = Clamp(std::llround(turnedBox.width()));
  const std::int64_t turnedH = Clamp(std::llround(turnedBox.height()));
  // Of a box larger than the frame, the top-left part that fits is shown:
  // drawn through a clip, so a huge size costs nothing.
  const std::int64_t shownW = std::min(turnedW, r - l);
  const std::int64_t shownH = std::min(turnedH, b - t);
  std::int64_t x = 0;
  std::int64_t y = 0;
  const Anchor anchor = PlaceBox(preview.position, l, t, r, b, shownW, shownH);
  if (anchor.known) {
    x = anchor.x + preview.offsetX;
    y = anchor.y + preview.offsetY;
  }
  QPainter painter(&frame);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setClipRect(QRect(ToInt(x), ToInt(y), ToInt(shownW), ToInt(shownH)));
  // The turned picture's box has its top-left corner at (x, y).
  painter.translate(static_cast<double>(ToInt(x)) + static_cast<double>(turnedW) / 2,
                    static_cast<double>(ToInt(y)) + static_cast<double>(turnedH) / 2);
  painter.rotate(-degrees);
  painter.drawImage(QRectF(-static_cast<double>(w) / 2, -static_cast<double>(h) / 2,
                           static_cast<double>(w), static_cast<double>(h)),
                    picture);
}

}  // namespace tv::app
