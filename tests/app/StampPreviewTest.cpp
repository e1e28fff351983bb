// The previews against the engine's placement: for the nine positions, each
// preview's ink lies in the ninth of the page where the engine puts the
// stamp, and a positive angle turns it counter-clockwise.
#include <QPainter>
#include <QTest>

#include "app/StampPreview.h"
#include "engine/job/StampPlacement.h"
#include "engine/job/StampRecords.h"
#include "tests/app/QtTestRegistry.h"

using namespace tv::app;

namespace {

// The engine's position code of a position index.
constexpr std::int32_t kPositionCodes[9] = {
    tv::kPosTopLeft,    tv::kPosTopCentre,    tv::kPosTopRight,
    tv::kPosCentreLeft, tv::kPosCentre,       tv::kPosCentreRight,
    tv::kPosBottomLeft, tv::kPosBottomCentre, tv::kPosBottomRight};

// Column and row (0..2) of a point in a w by h page.
QPoint Ninth(double x, double y, double w, double h) {
  return {std::clamp(static_cast<int>(x * 3 / w), 0, 2),
          std::clamp(static_cast<int>(y * 3 / h), 0, 2)};
}

// Where the engine puts the middle of a box of the given size on a page of
// the preview's shape, without margins.
QPoint EngineNinth(int position, int boxWidth, int boxHeight) {
  tv::PageFrame frame;
  frame.width = kPagePictureWidth * 3;
  frame.height = kPagePictureHeight * 3;
  const std::int32_t code = kPositionCodes[position];
  const tv::StampBoxPlacement placed =
      tv::PlaceStampBox(frame, boxWidth * 3, boxHeight * 3, 0, 0, code, code);
  return Ninth(placed.centre_x, placed.centre_y, frame.width, frame.height);
}

struct Ink {
  QRect box;
  QPointF leftMean;
  QPointF rightMean;
};

// Pixels that differ from the background.
Ink InkOf(const QImage& image, const QImage& background) {
  Ink ink;
  std::vector<QPoint> points;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != background.pixel(x, y)) {
        ink.box |= QRect(x, y, 1, 1);
        points.emplace_back(x, y);
      }
    }
  }
  int left = 0, right = 0;
  for (const QPoint& p : points) {
    if (p.x() < ink.box.center().x()) {
      ink.leftMean += p;
      ++left;
    } else {
      ink.rightMean += p;
      ++right;
    }
  }
  if (left > 0) ink.leftMean /= left;
  if (right > 0) ink.rightMean /= right;
  return ink;
}

QPoint InkNinth(const Ink& ink) {
  const QPointF centre = QRectF(ink.box).center();
  return Ninth(centre.x(), centre.y(), kPagePictureWidth, kPagePictureHeight);
}

}  // namespace

class StampPreviewTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void PreviewsLieWhereTheEngineStamps_data() {
    QTest::addColumn<int>("position");
    for (int i = 0; i < 9; ++i) QTest::newRow(qPrintable(QString::number(i))) << i;
  }
  void PreviewsLieWhereTheEngineStamps() {
    QFETCH(int, position);
    const QImage page = PagePicture().convertToFormat(QImage::Format_RGB32);
    const QImage white = NewPreviewFrame();

    TextPreview text;
    text.text = QStringLiteral("Approved");
    text.font = StandardPreviewFont(9, 20);
    text.colour = Qt::red;
    text.position = position;
    text.rotate = 30;
    QImage frame;
    DrawTextPreview(frame, text);
    const Ink textInk = InkOf(frame, page);
    QCOMPARE(InkNinth(textInk), EngineNinth(position, textInk.box.width(), textInk.box.height()));
    QVERIFY(textInk.rightMean.y() < textInk.leftMean.y());  // counter-clockwise

    LinePreview line;
    line.colour = Qt::black;
    line.width = 2;
    line.scale = 20;
    line.position = position;
    line.rotate = 30;
    DrawLinePreview(frame, line);
    const Ink lineInk = InkOf(frame, white);
    QCOMPARE(InkNinth(lineInk), EngineNinth(position, lineInk.box.width(), lineInk.box.height()));
    QVERIFY(lineInk.rightMean.y() < lineInk.leftMean.y());

    QImage picture(120, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ImagePreview image;
    image.position = position;
    image.rotate = 30;
    DrawImagePreview(frame, picture, image);
    const Ink imageInk = InkOf(frame, white);
    QCOMPARE(InkNinth(imageInk),
             EngineNinth(position, imageInk.box.width(), imageInk.box.height()));
  }

  void ImagePreviewTurnsCounterClockwise() {
    // A wide bar turned by 30 degrees: its right end rises.
    QImage picture(300, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ImagePreview image;
    image.position = 4;
    image.customSize = true;
    image.width = 300;
    image.height = 300;  // squeezed into a square, the turn shows
    image.rotate = 30;
    QImage frame;
    DrawImagePreview(frame, picture, image);
    const Ink ink = InkOf(frame, NewPreviewFrame());
    QVERIFY(ink.rightMean.y() < ink.leftMean.y());
  }

  void LeadingIntReadsLikeTheSettingsFile() {
    QCOMPARE(LeadingInt(std::string_view("12abc")), 12);
    QCOMPARE(LeadingInt(std::string_view(" -5")), -5);
    QCOMPARE(LeadingInt(std::string_view("abc")), 0);
    QCOMPARE(LeadingInt(std::string_view("")), 0);
    QCOMPARE(LeadingInt(std::string_view("99999999999999999999")), INT_MAX);
    QCOMPARE(LeadingInt(std::string_view("-99999999999999999999")), INT_MIN);
  }
};

TV_REGISTER_QT_TEST(StampPreviewTest);
#include "StampPreviewTest.moc"
