// The editors' previews against stamped pages. For the text, image and line
// editors and each of the nine positions with a 30-degree turn, the stamp is
// made in the real editor, stamped on a blank page by the batch run through
// the engine's stamp job, and the page drawn by mutool at the preview's size.
// The ink of the preview and the ink on the page lie in the same ninth of
// the page, cover nearly the same box and lean the same way; a translation
// moves both the same way.
//
// The pages are chosen so that the preview is drawn to their scale: the
// text preview takes the font size in pixels of its 201 by 315 frame (a page
// of 201 by 315 points drawn at 72 dpi); the image preview a third of the
// picture's pixels (a page of 603 by 945 points drawn at 24 dpi); a line is
// a share of the page, and its width is measured in the preview's pixels.
//
// The engine headers come before Qt's: they use "slots" as a name.
#include "tests/support/TestPdfBuilder.h"
#include "tests/support/WrittenPdf.h"
// (Qt from here on.)
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "app/BatchRun.h"
#include "app/ImageStampDlg.h"
#include "app/LineStampDlg.h"
#include "app/StampPreview.h"
#include "app/StampRecord.h"
#include "app/TextStampDlg.h"
#include "platform/Clock.h"
#include "platform/PrivateProfile.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"

using namespace tv::app;
using namespace tv::app::testing;

namespace {

enum class Kind { kText, kImage, kLine };

// A pixel is ink when its channels differ from the background's by more
// than this in sum: anti-aliased fringes on either side count alike.
constexpr int kInkThreshold = 120;

struct Ink {
  QRect box;
  QPointF centre;        // of the box
  double angle = 0;      // of the ink's long axis, degrees counter-clockwise
  qsizetype pixels = 0;  // how many
};

bool Differs(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
             std::abs(qBlue(a) - qBlue(b)) >
         kInkThreshold;
}

// The ink of an image over its background (a picture of the same size, or
// white for a null one): its box and the direction of its long axis, from
// the second moments of the ink pixels.
Ink InkOf(const QImage& image, const QImage& background) {
  const QImage picture = image.convertToFormat(QImage::Format_RGB32);
  Ink ink;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb paper = background.isNull() ? qRgb(255, 255, 255) : background.pixel(x, y);
      if (!Differs(picture.pixel(x, y), paper)) continue;
      ink.box |= QRect(x, y, 1, 1);
      ++ink.pixels;
      sx += x;
      sy += y;
      sxx += double(x) * x;
      syy += double(y) * y;
      sxy += double(x) * y;
    }
  }
  if (ink.pixels == 0) return ink;
  const double n = static_cast<double>(ink.pixels);
  const double mx = sx / n, my = sy / n;
  const double cxx = sxx / n - mx * mx, cyy = syy / n - my * my, cxy = sxy / n - mx * my;
  // y grows downward in the picture: a negated angle is counter-clockwise.
  ink.angle = -0.5 * std::atan2(2 * cxy, cxx - cyy) * 180 / M_PI;
  ink.centre = QRectF(ink.box).center();
  return ink;
}

// Column and row (0 to 2) of the ninth of the page that holds the point.
QPoint Ninth(QPointF point, QSize page) {
  return {std::clamp(static_cast<int>(point.x() * 3 / page.width()), 0, 2),
          std::clamp(static_cast<int>(point.y() * 3 / page.height()), 0, 2)};
}

void Choose(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  Q_EMIT list->activated(index);
}

// Replaces the field's text by typing, as a user does.
void Type(QLineEdit* field, const QString& text) {
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, text);
}

struct Placement {
  int position = 0;
  int rotate = 30;
  int offsetX = 0;
  int offsetY = 0;
};

// The three editors give their placement controls the same ids.
void TypePlacement(QDialog& dialog, const Placement& placement) {
  Choose(dialog.findChild<QComboBox*>(CTextStampDlg::kPositionId), placement.position);
  Type(dialog.findChild<QLineEdit*>(CTextStampDlg::kOffsetXId), QString::number(placement.offsetX));
  Type(dialog.findChild<QLineEdit*>(CTextStampDlg::kOffsetYId), QString::number(placement.offsetY));
  Type(dialog.findChild<QLineEdit*>(CTextStampDlg::kRotateId), QString::number(placement.rotate));
}

// Adds a stamp as section st0 in a real editor: the kind's own fields
// filled in, then the placement typed. The preview it showed when OK was
// pressed; null when OK did not close it.
template <typename Editor>
QImage AddInEditor(const std::string& profile, const Placement& placement,
                   const std::function<void(Editor&)>& fill) {
  Editor editor;
  editor.LoadStamp(0, true, profile);
  editor.show();
  fill(editor);
  TypePlacement(editor, placement);
  const QImage preview = editor.PreviewImage();
  QTest::mouseClick(editor.template findChild<QPushButton*>(Editor::kOkId), Qt::LeftButton);
  return editor.result() == QDialog::Accepted ? preview : QImage();
}

QImage MakeStamp(Kind kind, const Placement& placement, const std::string& profile,
                 const std::string& picture) {
  switch (kind) {
    case Kind::kText:
      return AddInEditor<CTextStampDlg>(profile, placement, [](CTextStampDlg& editor) {
        Type(editor.findChild<QLineEdit*>(CTextStampDlg::kTextId), QStringLiteral("Approved"));
        Choose(editor.findChild<QComboBox*>(CTextStampDlg::kStandardFontsId), 9);  // Helvetica-Bold
        Type(editor.findChild<QLineEdit*>(CTextStampDlg::kSizeId), QStringLiteral("24"));
      });
    case Kind::kImage:
      return AddInEditor<CImageStampDlg>(profile, placement, [&picture](CImageStampDlg& editor) {
        Type(editor.findChild<QLineEdit*>(CImageStampDlg::kPathId),
             QString::fromStdString(picture));
      });
    case Kind::kLine:
      return AddInEditor<CLineStampDlg>(profile, placement, [](CLineStampDlg& editor) {
        Choose(editor.findChild<QComboBox*>(CLineStampDlg::kScaleId), 2);  // "30"
        Type(editor.findChild<QLineEdit*>(CLineStampDlg::kWidthId), QStringLiteral("1"));
      });
  }
  return {};
}

// A one-page document with an empty page of the given size in points.
void WriteBlankPage(const std::string& path, int width, int height) {
  tv::TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                    std::to_string(height) + "] /Contents 4 0 R /Resources << >> >>");
  pdf.Stream(4, "", "");
  pdf.EndSection("/Root 1 0 R");
  const std::string bytes = pdf.Bytes();
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

class LastStatus : public BatchView {
 public:
  void SelectRow(int) override {}
  void SetStatus(int, const char* text) override { status = text; }
  void SetProgress(int) override {}
  std::string status;
};

// Stamps the file with the stamp of section st0 as the batch run does: the
// record read as the window reads it, its picture converted, the stamp job
// of the engine. The row's last status.
std::string StampAsTheBatchDoes(const std::string& profilePath, const std::string& pdf,
                                const std::string& pictureFolder) {
  const auto profile = tv::platform::PrivateProfile::Load(profilePath);
  if (!profile) return "unreadable settings";
  BatchSnapshot snapshot;
  snapshot.files = {FileEntry{pdf, ""}};
  snapshot.pages_texts = {"1"};
  snapshot.stamps = {ReadStampRecord(*profile, 0)};
  if (PreparePictures(snapshot.stamps, pictureFolder, snapshot.pictures)) {
    return "picture refused";
  }
  const std::atomic<int> stop{0};
  BatchRun run(std::move(snapshot), MakeStampJobFactory(), stop, tv::platform::SystemClock());
  run.pause = std::chrono::milliseconds(0);
  LastStatus view;
  run.StampFile(0, view);
  return view.status;
}

// The page drawn by mutool, as an image.
QImage DrawPage(const std::string& pdf, int dpi, const std::string& png) {
  int status = -1;
  const std::string output = tv::RunCommand(
      "mutool draw -q -r " + std::to_string(dpi) + " -o '" + png + "' '" + pdf + "' 1", &status);
  if (status != 0) qWarning("mutool draw: %s", output.c_str());
  return QImage(QString::fromStdString(png));
}

struct Outcome {
  Ink preview;
  Ink page;
  QSize pageSize;
};

// The preview and the stamped page of one stamp.
std::optional<Outcome> PreviewAndPage(Kind kind, const Placement& placement) {
  QTemporaryDir folder;
  const std::string profile = WriteFile(folder, "Profile.ini", "[Set]\n");
  std::string picture;
  if (kind == Kind::kImage) {
    // A wide bar, so that a turn shows.
    QImage bar(120, 30, QImage::Format_RGB32);
    bar.fill(Qt::blue);
    picture = Path(folder, "bar.png");
    if (!bar.save(QString::fromStdString(picture), "PNG")) return std::nullopt;
  }
  const QImage preview = MakeStamp(kind, placement, profile, picture);
  if (preview.isNull()) {
    qWarning("the editor did not close with OK");
    return std::nullopt;
  }

  const bool textScale = kind == Kind::kText;
  const int scale = textScale ? 1 : 3;
  const std::string pdf = Path(folder, "page.pdf");
  WriteBlankPage(pdf, kPagePictureWidth * scale, kPagePictureHeight * scale);
  std::filesystem::create_directories(Path(folder, "pictures"));
  const std::string status = StampAsTheBatchDoes(profile, pdf, Path(folder, "pictures/"));
  if (status != kStatusSucceeded) {
    qWarning("the run says %s", status.c_str());
    return std::nullopt;
  }
  if (const auto checked = tv::CheckWrittenPdf(pdf, {.pages = 1}); !checked) {
    qWarning("%s", checked.message());
    return std::nullopt;
  }
  const QImage page = DrawPage(pdf, 72 / scale, Path(folder, "page.png"));
  if (page.size() != QSize(kPagePictureWidth, kPagePictureHeight)) {
    qWarning("mutool drew %dx%d", page.width(), page.height());
    return std::nullopt;
  }
  const QImage paper =
      kind == Kind::kText ? PagePicture().convertToFormat(QImage::Format_RGB32) : QImage();
  return Outcome{InkOf(preview, paper), InkOf(page, QImage()), page.size()};
}

QString Describe(const Ink& ink) {
  return QStringLiteral("box (%1,%2 %3x%4) angle %5")
      .arg(ink.box.x())
      .arg(ink.box.y())
      .arg(ink.box.width())
      .arg(ink.box.height())
      .arg(ink.angle, 0, 'f', 1);
}

}  // namespace

Q_DECLARE_METATYPE(Kind)

class PreviewOnPageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QVERIFY(tv::ToolInstalled("mutool")); }

  void PreviewInkLiesWhereThePageIsStamped_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("position");
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::kText, "text"}, {Kind::kImage, "image"}, {Kind::kLine, "line"}};
    for (const auto& [kind, name] : kinds) {
      for (int position = 0; position < 9; ++position) {
        QTest::addRow("%s at %d", name, position) << kind << position;
      }
    }
  }
  void PreviewInkLiesWhereThePageIsStamped() {
    QFETCH(Kind, kind);
    QFETCH(int, position);
    const std::optional<Outcome> outcome = PreviewAndPage(kind, {.position = position});
    QVERIFY(outcome);
    const Ink& preview = outcome->preview;
    const Ink& page = outcome->page;
    const QString both =
        QStringLiteral("preview %1, page %2").arg(Describe(preview), Describe(page));
    QVERIFY2(preview.pixels > 0 && page.pixels > 0, qPrintable(both));
    QVERIFY2(Ninth(preview.centre, outcome->pageSize) == Ninth(page.centre, outcome->pageSize),
             qPrintable(both));
    // The same box, give or take the differences of drawing: anti-aliasing,
    // and for the text the two renderers' fonts and line heights.
    const int kSlack = kind == Kind::kText ? 8 : 4;
    QVERIFY2(std::abs(preview.box.left() - page.box.left()) <= kSlack, qPrintable(both));
    QVERIFY2(std::abs(preview.box.right() - page.box.right()) <= kSlack, qPrintable(both));
    QVERIFY2(std::abs(preview.box.top() - page.box.top()) <= kSlack, qPrintable(both));
    QVERIFY2(std::abs(preview.box.bottom() - page.box.bottom()) <= kSlack, qPrintable(both));
    // Both turned counter-clockwise, by about the same angle.
    QVERIFY2(page.angle > 15 && page.angle < 45, qPrintable(both));
    QVERIFY2(std::abs(preview.angle - page.angle) <= 8, qPrintable(both));
  }

  // Translate X and Y move the preview and the stamp right and down. The
  // text preview draws at the page's scale, so its move is the page's; the
  // image and line previews move by the same numbers on a third of the page.
  void TranslationMovesBothAlike_data() {
    QTest::addColumn<Kind>("kind");
    QTest::newRow("text") << Kind::kText;
    QTest::newRow("image") << Kind::kImage;
    QTest::newRow("line") << Kind::kLine;
  }
  void TranslationMovesBothAlike() {
    QFETCH(Kind, kind);
    const std::optional<Outcome> still = PreviewAndPage(kind, {.position = 4});
    const std::optional<Outcome> moved =
        PreviewAndPage(kind, {.position = 4, .offsetX = 21, .offsetY = 30});
    QVERIFY(still && moved);
    const QPointF previewMove = moved->preview.centre - still->preview.centre;
    const QPointF pageMove = moved->page.centre - still->page.centre;
    const QPointF expectedPageMove = kind == Kind::kText ? QPointF(21, 30) : QPointF(7, 10);
    const QString both = QStringLiteral("preview moved (%1, %2), page (%3, %4)")
                             .arg(previewMove.x())
                             .arg(previewMove.y())
                             .arg(pageMove.x())
                             .arg(pageMove.y());
    QVERIFY2(QLineF(previewMove, QPointF(21, 30)).length() <= 1, qPrintable(both));
    QVERIFY2(QLineF(pageMove, expectedPageMove).length() <= 1.5, qPrintable(both));
  }
};

TV_REGISTER_QT_TEST(PreviewOnPageTest);
#include "PreviewOnPageTest.moc"
