// The line stamp editor: presets, the keys OK writes, what an edit keeps,
// the scale list, the colour chooser and the preview's line.
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/LineStampDlg.h"
#include "app/StampPreview.h"
#include "tests/app/EditorAnswers.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"

using namespace tv::app;
using namespace tv::app::testing;

namespace {

template <typename T>
T* Child(QWidget* dialog, const char* id) {
  return dialog->findChild<T*>(id);
}

// Summary of the drawn ink: its bounding box, its pixel count, and the mean point of each half,
// used to tell which end of a line is higher.
struct Ink {
  QRect box;
  int pixels = 0;
  QPointF leftMean;   // mean of the ink in the left half of its box
  QPointF rightMean;  // and in the right half
};

// Every pixel that is not white.
Ink InkOf(const QImage& image) {
  Ink ink;
  std::vector<QPoint> points;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != QColor(Qt::white)) {
        ink.box |= QRect(x, y, 1, 1);
        points.emplace_back(x, y);
      }
    }
  }
  ink.pixels = static_cast<int>(points.size());
  int left = 0, right = 0;
  for (const QPoint& p : points) {
    // Points are split at the box's centre column; a point on that column counts as right.
    if (p.x() < ink.box.center().x()) {
      ink.leftMean += p;
      ++left;
    } else {
      ink.rightMean += p;
      ++right;
    }
  }
  // Guards against dividing by zero when one half has no ink, as in a blank frame.
  if (left > 0) ink.leftMean /= left;
  if (right > 0) ink.rightMean /= right;
  return ink;
}

}  // namespace

class LineStampDlgTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void AddingWritesEveryKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const std::pair<const char*, const char*> keys[] = {
        {"stype", "2"},      {"scheck", "1"},     {"sname", "Line Stamp"}, {"slzoom", "100"},
        {"slcolor", "0"},    {"slw", "1"},        {"slwoh", "0"},          {"spos", "0"},
        {"soverlay", "0"},   {"srotate", "0"},    {"soffx", "0"},          {"soffy", "0"},
        {"stext", "<none>"}, {"sfsize", "<none>"}};
    for (const auto& [key, value] : keys) QTest::newRow(key) << QString(key) << QString(value);
  }
  void AddingWritesEveryKey() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir folder;
    // From an empty profile, the stamp goes to section st0 and stCount becomes 1.
    const std::string profile = WriteFile(folder, "Profile.ini", "");
    CLineStampDlg dialog;
    dialog.LoadStamp(0, true, profile);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Line Stamp"));
    // A new stamp starts with the page-width basis and black ink.
    QVERIFY(Child<QRadioButton>(&dialog, CLineStampDlg::kPageWidthId)->isChecked());
    QCOMPARE(dialog.Colour(), QColor(Qt::black));
    dialog.OnOK();
    QCOMPARE(QString::fromStdString(ValueOf(profile, "st0", key.toStdString())), value);
    QCOMPARE(ValueOf(profile, "Set", "stCount"), std::string("1"));
  }

  // Both stored scales are checked the same way: each must be added to the list as its own entry.
  void EditKeepsOtherKeysAndAppendsAStoredScale_data() {
    QTest::addColumn<QString>("scale");
    QTest::newRow("75") << QStringLiteral("75");
    QTest::newRow("5") << QStringLiteral("5");
  }
  void EditKeepsOtherKeysAndAppendsAStoredScale() {
    QFETCH(QString, scale);
    QTemporaryDir folder;
    const std::string profile = WriteFile(
        folder, "Profile.ini",
        "[Set]\nstCount=1\n[st0]\nstype=2\nscheck=0\nstext=kept\nslzoom=" + scale.toStdString() +
            "\nslwoh=1\nslcolor=65535\nsoffy=-5\n");
    CLineStampDlg dialog;
    dialog.LoadStamp(0, false, profile);
    auto* scales = Child<QComboBox>(&dialog, CLineStampDlg::kScaleId);
    // The stored scale is appended as a sixteenth entry and selected, so OK writes it back as
    // stored.
    QCOMPARE(scales->count(), 16);
    QCOMPARE(scales->currentIndex(), 15);
    QCOMPARE(scales->currentText(), scale);
    QVERIFY(Child<QRadioButton>(&dialog, CLineStampDlg::kPageHeightId)->isChecked());
    QCOMPARE(Child<QLineEdit>(&dialog, CLineStampDlg::kOffsetYId)->text(), QStringLiteral("-5"));
    dialog.OnOK();
    QCOMPARE(ValueOf(profile, "st0", "slzoom"), scale.toStdString());
    QCOMPARE(ValueOf(profile, "st0", "soffy"), std::string("-5"));
    QCOMPARE(ValueOf(profile, "st0", "slcolor"), std::string("65535"));
    QCOMPARE(ValueOf(profile, "st0", "slwoh"), std::string("1"));
    QCOMPARE(ValueOf(profile, "st0", "stext"), std::string("kept"));
    QCOMPARE(ValueOf(profile, "st0", "scheck"), std::string("0"));
    // sname is not in the profile, so OK writes the default name.
    QCOMPARE(ValueOf(profile, "st0", "sname"), std::string("Line Stamp"));
  }

  void RotateAndColour() {
    QTemporaryDir folder;
    const std::string profile = WriteFile(folder, "Profile.ini", "");
    CLineStampDlg dialog;
    dialog.LoadStamp(0, true, profile);
    dialog.show();
    auto* rotate = Child<QLineEdit>(&dialog, CLineStampDlg::kRotateId);
    rotate->clear();
    // Typed key by key, the third 9 would pass 360, and the entry holds 360 instead.
    QTest::keyClicks(rotate, "999");
    QCOMPARE(rotate->text(), QStringLiteral("360"));
    // The chooser is armed before the click that opens it and picks pure red.
    OnNextDialog<QColorDialog> chooser([](QColorDialog* d) {
      d->setCurrentColor(QColor(255, 0, 0));
      d->accept();
    });
    QTest::mouseClick(Child<QWidget>(&dialog, CLineStampDlg::kColourId), Qt::LeftButton);
    QVERIFY(chooser.shown);
    dialog.OnOK();
    // Pure red is stored as 255, with red in the lowest byte.
    QCOMPARE(ValueOf(profile, "st0", "slcolor"), std::string("255"));
    QCOMPARE(ValueOf(profile, "st0", "srotate"), std::string("360"));
  }

  // The preview's line: its length, its place and its turn.
  void PreviewDrawsTheLine() {
    // Starts from a null image; DrawLinePreview receives it by reference and the ink is then read
    // from it.
    QImage frame;
    LinePreview line;
    line.colour = Qt::black;
    line.width = 1;
    // Scale 50 on the width basis gives a line about half the frame wide. With position 0 it
    // starts at x 0, and width 1 keeps it within 2 pixels high.
    line.scale = 50;
    line.position = 0;
    DrawLinePreview(frame, line);
    Ink ink = InkOf(frame);
    QCOMPARE(ink.box.left(), 0);
    QVERIFY(std::abs(ink.box.width() - kPagePictureWidth / 2) <= 2);
    QVERIFY(ink.box.height() <= 2);

    // Turned by 30 degrees about its middle: counter-clockwise, so the right
    // end is higher on the screen.
    line.rotate = 30;
    // Position 4 centres the line horizontally; the right half's mean must sit more than 10 pixels
    // above the left half's.
    line.position = 4;
    DrawLinePreview(frame, line);
    ink = InkOf(frame);
    QVERIFY(ink.rightMean.y() < ink.leftMean.y() - 10);
    QVERIFY(std::abs(ink.box.center().x() - kPagePictureWidth / 2) <= 2);

    // Nothing for a scale of 0 or a basis other than width and height.
    line.scale = 0;
    // A scale of 0 draws nothing.
    DrawLinePreview(frame, line);
    QCOMPARE(InkOf(frame).pixels, 0);
    line.scale = 100;
    // Basis 3 is neither width nor height, so nothing is drawn.
    line.basis = 3;
    DrawLinePreview(frame, line);
    QCOMPARE(InkOf(frame).pixels, 0);

    // Stored values of any size stay bounded.
    line.basis = 1;
    line.scale = INT_MAX;
    line.width = INT_MAX;
    line.offsetX = INT_MIN;
    line.rotate = INT_MIN;
    DrawLinePreview(frame, line);
  }

  void TypedScaleIsSavedAsTyped() {
    QTemporaryDir folder;
    const std::string profile = WriteFile(folder, "Profile.ini", "[st0]\nslzoom=abc\n");
    CLineStampDlg dialog;
    dialog.LoadStamp(0, false, profile);
    QCOMPARE(InkOf(dialog.PreviewImage()).pixels, 0);  // "abc" counts as 0
    auto* scales = Child<QComboBox>(&dialog, CLineStampDlg::kScaleId);
    // Text that is not a number is kept in the list's edit field and must be written back exactly
    // as typed.
    scales->setEditText(QStringLiteral("250x"));
    dialog.OnOK();
    QCOMPARE(ValueOf(profile, "st0", "slzoom"), std::string("250x"));
  }
};

TV_REGISTER_QT_TEST(LineStampDlgTest);
#include "LineStampDlgTest.moc"
