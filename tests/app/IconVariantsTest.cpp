// The grey, weighted grey and dimmed copies of an icon, pixel by pixel.
#include <QImage>
#include <QTest>
#include <cmath>

#include "app/IconButton.h"
#include "app/IconVariants.h"
#include "tests/app/QtTestRegistry.h"

using tv::app::CIconButton;

namespace {

// Picks which of the three copy functions a data row runs, so one test body can cover them all
// through a single column.
enum class Copy { kDisabled, kLumaGray, kDimmed };

// Dispatches to the copy function for the given kind. The fall-through return yields a null QImage
// and is reached only for a value outside the three enumerators.
QImage MakeCopy(Copy copy, const QImage& source) {
  switch (copy) {
    case Copy::kDisabled:
      return tv::app::CreateDisabledIcon(source);
    case Copy::kLumaGray:
      return CIconButton::CreateLumaGrayIcon(source);
    case Copy::kDimmed:
      return CIconButton::CreateDimmedIcon(source);
  }
  // A null image here would fail the format check in CopiesMapEachPixel rather than crash.
  return {};
}

// ARGB as eight hex digits, so that a failure shows the channels.
QString Hex(QRgb value) { return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')); }

// A 1 by 1 non-premultiplied ARGB32 image, so setPixel stores the channels exactly as given,
// colour under zero alpha included, and a single pixel's mapping can be checked.
QImage OnePixel(QRgb pixel) {
  QImage image(1, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, pixel);
  return image;
}

}  // namespace

// Registers Copy with Qt's meta-type system, which addColumn<Copy> and QFETCH(Copy, ...) need.
Q_DECLARE_METATYPE(Copy)

class IconVariantsTest : public QObject {
  Q_OBJECT

 private slots:
  void CopiesMapEachPixel_data() {
    QTest::addColumn<Copy>("copy");
    QTest::addColumn<QRgb>("source");
    QTest::addColumn<QRgb>("expected");
    // Disabled: the average grey, alpha kept.
    QTest::newRow("disabled: (200,100,60) averages to 120")
        << Copy::kDisabled << qRgba(200, 100, 60, 255) << qRgba(120, 120, 120, 255);
    // Same colour at alpha 77: the grey is still 120 and the alpha passes through untouched.
    QTest::newRow("disabled: alpha kept")
        << Copy::kDisabled << qRgba(200, 100, 60, 77) << qRgba(120, 120, 120, 77);
    // Pins 254 rather than 255 for full white, so a change that lets the disabled grey reach 255
    // is caught.
    QTest::newRow("disabled: white becomes 254")
        << Copy::kDisabled << qRgba(255, 255, 255, 255) << qRgba(254, 254, 254, 255);
    QTest::newRow("disabled: transparent black unchanged")
        << Copy::kDisabled << qRgba(0, 0, 0, 0) << qRgba(0, 0, 0, 0);
    // Only visible because OnePixel is non-premultiplied: a premultiplied store would force the
    // colour to 0 under alpha 0.
    QTest::newRow("disabled: transparent grey keeps its colour")
        << Copy::kDisabled << qRgba(90, 90, 90, 0) << qRgba(90, 90, 90, 0);
    // (1 + 1 + 0) / 3 is about 0.67, which truncates to 0, not rounding up to 1.
    QTest::newRow("disabled: average truncates")
        << Copy::kDisabled << qRgba(1, 1, 0, 255) << qRgba(0, 0, 0, 255);
    // Weighted grey: 0.299 R + 0.587 G + 0.114 B, truncated.
    QTest::newRow("luma: red") << Copy::kLumaGray << qRgb(255, 0, 0) << qRgb(76, 76, 76);
    // 0.587 × 255 = 149.685, truncated to 149; the red row above is 0.299 × 255 = 76.245, giving
    // 76.
    QTest::newRow("luma: green") << Copy::kLumaGray << qRgb(0, 255, 0) << qRgb(149, 149, 149);
    // 0.114 × 255 = 29.07, truncated to 29. The white row below checks that the three weights add
    // up to a full 255.
    QTest::newRow("luma: blue") << Copy::kLumaGray << qRgb(0, 0, 255) << qRgb(29, 29, 29);
    QTest::newRow("luma: white") << Copy::kLumaGray << qRgb(255, 255, 255) << qRgb(255, 255, 255);
    QTest::newRow("luma: black stays") << Copy::kLumaGray << qRgb(0, 0, 0) << qRgb(0, 0, 0);
    QTest::newRow("luma: alpha kept")
        << Copy::kLumaGray << qRgba(255, 0, 0, 40) << qRgba(76, 76, 76, 40);
    // Dimmed: every channel at three quarters.
    QTest::newRow("dimmed: (200,100,40)")
        << Copy::kDimmed << qRgb(200, 100, 40) << qRgb(150, 75, 30);
    // Three quarters truncated per channel: 0.75 → 0, 2.25 → 2, 191.25 → 191.
    QTest::newRow("dimmed: (1,3,255)") << Copy::kDimmed << qRgb(1, 3, 255) << qRgb(0, 2, 191);
    // Zero channels stay zero, and the alpha of 128 is not scaled with them.
    QTest::newRow("dimmed: black stays")
        << Copy::kDimmed << qRgba(0, 0, 0, 128) << qRgba(0, 0, 0, 128);
    QTest::newRow("dimmed: alpha kept")
        << Copy::kDimmed << qRgba(200, 100, 40, 9) << qRgba(150, 75, 30, 9);
  }
  // Each row maps one pixel and checks both the output format and the exact ARGB value.
  void CopiesMapEachPixel() {
    QFETCH(Copy, copy);
    QFETCH(QRgb, source);
    QFETCH(QRgb, expected);
    const QImage result = MakeCopy(copy, OnePixel(source));
    // Every copy must come back as non-premultiplied ARGB32, whatever it was made from.
    QCOMPARE(result.format(), QImage::Format_ARGB32);
    QCOMPARE(Hex(result.pixel(0, 0)), Hex(expected));
  }

  // The fraction is the part taken off each channel, so 0.25 leaves three quarters. Rows outside 0
  // to 1, or not a number, must return the colour untouched.
  void DimColor_data() {
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QRgb>("expected");
    // 200, 100, 40 at three quarters give 150, 75, 30, the same numbers as the dimmed icon rows.
    QTest::newRow("a quarter off") << qRgb(200, 100, 40) << 0.25 << qRgb(150, 75, 30);
    QTest::newRow("truncated") << qRgb(1, 3, 255) << 0.25 << qRgb(0, 2, 191);
    // Taking off all of it gives black.
    QTest::newRow("all of it: black") << qRgb(200, 100, 40) << 1.0 << qRgb(0, 0, 0);
    QTest::newRow("fraction 0: unchanged") << qRgb(200, 100, 40) << 0.0 << qRgb(200, 100, 40);
    // 1.5 is past the top of the range, so nothing is taken off at all, rather than clamping to
    // black.
    QTest::newRow("fraction 1.5: unchanged") << qRgb(200, 100, 40) << 1.5 << qRgb(200, 100, 40);
    // The negative row also carries alpha 10, checking that alpha survives the refused fraction.
    QTest::newRow("negative: unchanged") << qRgba(7, 8, 9, 10) << -0.5 << qRgba(7, 8, 9, 10);
    QTest::newRow("not a number: unchanged") << qRgb(7, 8, 9) << std::nan("") << qRgb(7, 8, 9);
  }
  void DimColor() {
    QFETCH(QRgb, colour);
    QFETCH(double, fraction);
    QFETCH(QRgb, expected);
    // Compared as hex strings, so a failure prints all four channels.
    QCOMPARE(Hex(CIconButton::DimColor(colour, fraction)), Hex(expected));
  }

  // A null source gives a null result from CreateMappedIcon with the grey ramp and from each of
  // the three copies.
  void EmptySourceGivesEmptyCopy() {
    QVERIFY(tv::app::CreateMappedIcon(QImage(), tv::app::kGreyRamp).isNull());
    for (Copy copy : {Copy::kDisabled, Copy::kLumaGray, Copy::kDimmed}) {
      QVERIFY(MakeCopy(copy, QImage()).isNull());
    }
  }

  // Copies keep the size, whatever the source's pixel format, and leave the
  // source alone.
  void CopiesKeepSizeAndSource() {
    // A premultiplied source, unlike the ARGB32 output, checks the format conversion. The fill is
    // opaque, so premultiplying does not alter the stored colour.
    QImage source(32, 24, QImage::Format_ARGB32_Premultiplied);
    source.fill(qRgba(100, 50, 0, 255));
    // QImage is implicitly shared, so this keeps the original pixels to compare against once the
    // copies are made.
    const QImage before = source;
    for (Copy copy : {Copy::kDisabled, Copy::kLumaGray, Copy::kDimmed}) {
      const QImage result = MakeCopy(copy, source);
      QCOMPARE(result.size(), QSize(32, 24));
      // (100, 50, 0) changes under every mapping: the average is 50, the weighted grey 59 and the
      // dimmed colour (75, 37, 0). The far corner differing shows that the whole area was mapped,
      // down to the last pixel.
      QVERIFY(result.pixel(31, 23) != source.pixel(31, 23));
    }
    // The source must still equal its untouched snapshot after all three copies.
    QCOMPARE(source, before);
  }

  // A table other than the grey ramp maps through the same index:
  // 255 - average, with 0 replaced by 1.
  void MappedIconUsesTheTable() {
    // A red ramp, so entry i is red i, making the index chosen visible in the red channel.
    tv::app::ColourTable table{};
    for (int i = 0; i < 256; ++i) table[i] = qRgb(i, 0, 0);
    // White averages 255, so the index is 255 − 255 = 0, which is replaced by 1. The result is red
    // 1, with alpha 200 carried over.
    const QImage result = tv::app::CreateMappedIcon(OnePixel(qRgba(255, 255, 255, 200)), table);
    QCOMPARE(Hex(result.pixel(0, 0)), Hex(qRgba(1, 0, 0, 200)));
    // An average of 30 gives index 225, so red 225.
    const QImage dark = tv::app::CreateMappedIcon(OnePixel(qRgba(30, 30, 30, 255)), table);
    QCOMPARE(Hex(dark.pixel(0, 0)), Hex(qRgba(225, 0, 0, 255)));
  }
};

TV_REGISTER_QT_TEST(IconVariantsTest);

#include "IconVariantsTest.moc"
