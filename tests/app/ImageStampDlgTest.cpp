// The image stamp editor: the keys OK writes, the empty path refused, what
// an edit keeps, the action list, and the preview of a picture (decoded
// once) or of one the loader refuses.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/ImageStampDlg.h"
#include "app/StampPreview.h"
#include "tests/app/EditorAnswers.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"

using namespace tv::app;
using namespace tv::app::testing;

namespace {

// Looks the widget up by object name, searching all descendants. findChild returns nullptr when
// nothing matches, and the test then fails on first use.
template <typename T>
T* Child(QWidget* dialog, const char* id) {
  return dialog->findChild<T*>(id);
}

// setCurrentIndex does not emit activated, which Qt sends only for user picks. The test emits it
// by hand so the dialog reacts as if the entry had been chosen.
void Choose(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  Q_EMIT list->activated(index);
}

// A 90 by 60 picture: blue, with a red left half.
std::string WritePicture(const QTemporaryDir& folder, const char* name) {
  // RGB32 is opaque, so every pixel is either red or blue, never white. The left 45 of the 90
  // columns are red.
  QImage picture(90, 60, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  // The temporary QPainter is destroyed at the end of this statement, so painting has finished
  // before the picture is saved.
  QPainter(&picture).fillRect(0, 0, 45, 60, Qt::red);
  const std::string path = Path(folder, name);
  picture.save(QString::fromStdString(path), "PNG");
  return path;
}

// Bounding box of every pixel that is not pure white. It stays an empty QRect when the image is
// all white, which is how the tests detect a blank preview.
QRect NonWhite(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != QColor(Qt::white)) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

}  // namespace

class ImageStampDlgTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // One row per key, so a failure names the key that came out wrong.
  void AddingWritesEveryKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Each value is the exact text expected under section st1 after OK on a new stamp. The sact
    // and slink values follow from the action picked in the test body.
    const std::pair<const char*, const char*> keys[] = {{"stype", "1"},
                                                        {"scheck", "1"},
                                                        {"sname", "Image Stamp"},
                                                        {"stext", "/pictures/a b.png"},
                                                        {"sact", "1"},
                                                        {"slink", "http://www."},
                                                        {"stopage", "<none>"},
                                                        {"sicus", "0"},
                                                        {"simgw", "0"},
                                                        {"simgh", "0"},
                                                        {"spos", "0"},
                                                        {"soverlay", "0"},
                                                        {"srotate", "0"},
                                                        {"soffx", "0"},
                                                        {"soffy", "0"},
                                                        {"sfsize", "<none>"}};
    for (const auto& [key, value] : keys) QTest::newRow(key) << QString(key) << QString(value);
  }
  void AddingWritesEveryKey() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir folder;
    // With stCount=1, the new stamp is loaded at index 1, written to section st1, and the count
    // rises to 2.
    const std::string profile = WriteFile(folder, "Profile.ini", "[Set]\nstCount=1\n");
    CImageStampDlg dialog;
    // A true second argument opens the stamp for adding, as the title check shows;
    // EditKeepsWhatItDoesNotWrite passes false and gets the Edit title.
    dialog.LoadStamp(1, true, profile);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Image Stamp"));
    Child<QLineEdit>(&dialog, CImageStampDlg::kPathId)->setText("/pictures/a b.png");
    // A new stamp's link starts from "http://www.", never empty.
    Choose(Child<QComboBox>(&dialog, CImageStampDlg::kActionId), 1);
    dialog.OnOK();
    // With a path filled in, OK accepts the dialog.
    QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
    // Reads the row's key back from the profile file, as text.
    QCOMPARE(QString::fromStdString(ValueOf(profile, "st1", key.toStdString())), value);
    QCOMPARE(ValueOf(profile, "Set", "stCount"), std::string("2"));
  }

  // OK with no image path must show an error and leave the profile file untouched.
  void EmptyPathIsRefusedAndNothingWritten() {
    QTemporaryDir folder;
    const std::string text = "[Set]\nstCount=0\n";
    const std::string profile = WriteFile(folder, "Profile.ini", text);
    CImageStampDlg dialog;
    dialog.LoadStamp(0, true, profile);
    // Shown, so the visibility check after the refusal means something.
    dialog.show();
    QString message;
    QString caption;
    bool critical = false;
    // Armed before the click, so the callback is in place when the box comes up. It records the
    // box's text, title and icon, then accepts it.
    OnNextDialog<QMessageBox> box([&](QMessageBox* b) {
      message = b->text();
      caption = b->windowTitle();
      critical = b->icon() == QMessageBox::Critical;
      b->accept();
    });
    QTest::mouseClick(Child<QPushButton>(&dialog, CImageStampDlg::kOkId), Qt::LeftButton);
    QVERIFY(box.shown);
    QCOMPARE(message, QStringLiteral("Please check image path."));
    QCOMPARE(caption, QStringLiteral("Tessaly Vellumark"));
    QVERIFY(critical);
    // The refusal leaves the dialog open for correction.
    QVERIFY(dialog.isVisible());
    // The file must be byte for byte what was written, so OK wrote nothing at all.
    QCOMPARE(ReadFile(profile), text);
  }

  void EditKeepsWhatItDoesNotWrite() {
    QTemporaryDir folder;
    // The profile has no sname, so the dialog shows a default name and OK writes it. spos=12
    // matches no entry of the position list.
    const std::string profile = WriteFile(
        folder, "Profile.ini",
        "[st0]\nstype=1\nscheck=0\nstext=/p/x.png\nsact=0\nslink=http://keep/\nstopage=9\n"
        "sfsize=30\nsoffx=-5\nsicus=1\nsimgw=300\nsimgh=150\nspos=12\n");
    CImageStampDlg dialog;
    dialog.LoadStamp(0, false, profile);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Image Stamp"));
    QCOMPARE(Child<QLineEdit>(&dialog, CImageStampDlg::kNameId)->text(),
             QStringLiteral("Image Example"));
    // sicus=1 in the profile enables the custom width entry.
    QVERIFY(Child<QLineEdit>(&dialog, CImageStampDlg::kWidthId)->isEnabled());
    // A stored position with no matching entry leaves the list unselected, and OK writes −1 for
    // spos.
    QCOMPARE(Child<QComboBox>(&dialog, CImageStampDlg::kPositionId)->currentIndex(), -1);
    dialog.OnOK();
    // The profile's values come back unchanged; only sname (the default) and spos (−1) differ from
    // what was stored.
    const std::pair<const char*, const char*> expected[] = {
        {"slink", "http://keep/"}, {"stopage", "9"}, {"sfsize", "30"},
        {"soffx", "-5"},           {"scheck", "0"},  {"stype", "1"},
        {"simgw", "300"},          {"sicus", "1"},   {"spos", "-1"},
        {"sname", "Image Example"}};
    for (const auto& [key, value] : expected)
      QCOMPARE(ValueOf(profile, "st0", key), std::string(value));
  }

  // spos=8 places the stamp in the bottom-right corner of the preview frame.
  void PreviewShowsAThirdAndDecodesOnce() {
    QTemporaryDir folder;
    const std::string picture = WritePicture(folder, "p.png");
    CImageStampDlg dialog;
    // The 90 by 60 picture is drawn at a third, 30 by 20, so its box ends exactly at the frame's
    // right and bottom edges.
    dialog.LoadStamp(0, false,
                     WriteFile(folder, "Profile.ini", "[st0]\nspos=8\nstext=" + picture + "\n"));
    // The size entry reports the decoded picture's own pixels, not the preview size.
    QCOMPARE(Child<QLineEdit>(&dialog, CImageStampDlg::kImageSizeId)->text(),
             QStringLiteral("90 x 60"));
    QCOMPARE(NonWhite(dialog.PreviewImage()),
             QRect(kPagePictureWidth - 30, kPagePictureHeight - 20, 30, 20));
    // Repaints of every kind decode nothing again.
    auto* offset = Child<QLineEdit>(&dialog, CImageStampDlg::kOffsetXId);
    // Setting the offset and then resetting it forces two repaints without leaving the stamp
    // moved.
    offset->setText("5");
    offset->setText("0");
    Child<QLineEdit>(&dialog, CImageStampDlg::kRotateId)->setText("90");
    // Three repaints, and the picture file was still decoded only once.
    QCOMPARE(dialog.DecodeCount(), 1);
    // Turned a quarter counter-clockwise after it is brought to a third: the
    // red left half is at the bottom, and the turned box stands upright in
    // the corner, as the stamp does on the page.
    const QImage turned = dialog.PreviewImage();
    const QRect box = NonWhite(turned);
    QCOMPARE(box, QRect(kPagePictureWidth - 20, kPagePictureHeight - 30, 20, 30));
    // Two pixels in from the bottom along the centre column must be red, and two in from the top
    // blue, which fixes the direction of the turn.
    QVERIFY(turned.pixelColor(box.center().x(), box.bottom() - 2).red() > 200);
    QVERIFY(turned.pixelColor(box.center().x(), box.top() + 2).blue() > 200);

    // Custom size 0 by 0 gives one pixel.
    Child<QLineEdit>(&dialog, CImageStampDlg::kRotateId)->setText("0");
    // Rotation back to 0 first, so the size check below is not affected by the quarter turn.
    Child<QLineEdit>(&dialog, CImageStampDlg::kWidthId)->setText("0");
    Child<QLineEdit>(&dialog, CImageStampDlg::kHeightId)->setText("0");
    // Clicking the box turns the custom size on, so the 0 by 0 entries take effect.
    QTest::mouseClick(Child<QCheckBox>(&dialog, CImageStampDlg::kCustomSizeId), Qt::LeftButton);
    QCOMPARE(NonWhite(dialog.PreviewImage()).size(), QSize(1, 1));
    // A huge custom size is cut to the frame, from the top-left corner.
    Child<QLineEdit>(&dialog, CImageStampDlg::kWidthId)->setText("999999999");
    Child<QLineEdit>(&dialog, CImageStampDlg::kHeightId)->setText("999999999");
    QCOMPARE(NonWhite(dialog.PreviewImage()), QRect(0, 0, kPagePictureWidth, kPagePictureHeight));
    // Size changes also reuse the single decoded picture.
    QCOMPARE(dialog.DecodeCount(), 1);
  }

  // A picture chosen with "..." is previewed at once; one typed is not.
  void ChosenPictureIsPreviewedAtOnce() {
    // New stamp from an empty profile: the picture must reach the preview only through the "..."
    // chooser.
    QTemporaryDir folder;
    const std::string picture = WritePicture(folder, "chosen.png");
    CImageStampDlg dialog;
    dialog.LoadStamp(0, true, WriteFile(folder, "Profile.ini", ""));
    dialog.show();
    auto* path = Child<QLineEdit>(&dialog, CImageStampDlg::kPathId);
    // Typing the path alone leaves the preview blank.
    path->setText(QString::fromStdString(picture));
    QVERIFY(NonWhite(dialog.PreviewImage()).isEmpty());
    // Cleared, so the later check shows the chooser itself filled in the path.
    path->clear();
    QString title;
    OnNextDialog<QFileDialog> chooser([&](QFileDialog* d) {
      title = d->windowTitle();
      d->selectFile(QString::fromStdString(picture));
      // Calls the dialog's accept through the meta-object, so the file dialog's own handling of
      // the selected file runs.
      QMetaObject::invokeMethod(d, "accept");
    });
    QTest::mouseClick(Child<QPushButton>(&dialog, CImageStampDlg::kBrowseId), Qt::LeftButton);
    QVERIFY(chooser.shown);
    QCOMPARE(title, QStringLiteral("Tessaly Vellumark"));
    QCOMPARE(path->text(), QString::fromStdString(picture));
    // A new stamp's preview puts the third-size picture, 30 by 20, at the frame's top-left.
    QCOMPARE(NonWhite(dialog.PreviewImage()), QRect(0, 0, 30, 20));
  }

  // Each row names a fixture file the loader must refuse. The empty string marks the damaged PNG
  // that the test writes itself.
  void RefusedPictureIsAWhiteFrame_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("damaged PNG") << QString();
    QTest::newRow("PNG of a huge area") << QStringLiteral("pictures/bomb-area.png");
    QTest::newRow("PNG of a huge width") << QStringLiteral("pictures/bomb-wide.png");
    QTest::newRow("damaged EMF") << QStringLiteral("pictures/damaged.emf");
    QTest::newRow("missing file") << QStringLiteral("pictures/no-such-file.png");
  }
  void RefusedPictureIsAWhiteFrame() {
    QFETCH(QString, fixture);
    QTemporaryDir folder;
    // The damaged PNG is the eight-byte signature, passed with its length, followed by 4000 bytes
    // of 0xff.
    const std::string path =
        fixture.isEmpty()
            ? WriteFile(folder, "bad.png",
                        std::string("\x89PNG\r\n\x1a\n", 8) + std::string(4000, '\xff'))
            : std::string(TV_FIXTURES_DIR) + "/" + fixture.toStdString();
    CImageStampDlg dialog;
    dialog.LoadStamp(0, false, WriteFile(folder, "Profile.ini", "[st0]\nstext=" + path + "\n"));
    // A refused picture reports a size of 0 x 0 and leaves the preview frame all white.
    QCOMPARE(Child<QLineEdit>(&dialog, CImageStampDlg::kImageSizeId)->text(),
             QStringLiteral("0 x 0"));
    QVERIFY(NonWhite(dialog.PreviewImage()).isEmpty());
  }
};

TV_REGISTER_QT_TEST(ImageStampDlgTest);
#include "ImageStampDlgTest.moc"
