// The settings sheet and its stamp list page on small settings files: the
// rows shown, adding through the real editors, deleting, ticks kept or
// written, and what OK and Cancel leave in the file.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "app/ImageStampDlg.h"
#include "app/LineStampDlg.h"
#include "app/PageRangePage.h"
#include "app/StampSheet.h"
#include "app/TextStampDlg.h"
#include "tests/app/EditorAnswers.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"

using namespace tv::app;
using namespace tv::app::testing;

namespace {

// One sheet on one settings file, shown as the main window shows it.
struct SheetHarness {
  // Writes the text to Profile.ini in a fresh temporary folder, builds the sheet as
  // MakeSettingsSheet makes it and shows it. It then points page and list at the stamp list page
  // and its tree, which every helper below uses.
  explicit SheetHarness(const std::string& profileText) {
    profile = WriteFile(folder, "Profile.ini", profileText);
    sheet = MakeSettingsSheet(profile);
    sheet->show();
    page = sheet->findChild<CStdlg*>();
    list = page->List();
  }

  // Finds a button of the stamp list page by its object name, such as CStdlg::kEditId.
  QPushButton* Button(const char* id) const { return page->findChild<QPushButton*>(id); }
  void Click(const char* id) const { QTest::mouseClick(Button(id), Qt::LeftButton); }
  // Selects exactly these rows by clicks, as a user does.
  void SelectRows(std::initializer_list<int> rows) const {
    // The first click replaces any selection, and later ones hold Ctrl to add to it, so
    // SelectRows({0, 2, 4}) leaves exactly those three rows selected.
    bool first = true;
    for (const int row : rows) {
      const QRect rect = list->visualItemRect(list->topLevelItem(row));
      // Clicks go to the viewport, 40 pixels right of the item's centre, so the page receives real
      // mouse clicks instead of setSelected calls. ButtonsFollowClicksOnly depends on that
      // difference.
      QTest::mouseClick(list->viewport(), Qt::LeftButton,
                        first ? Qt::NoModifier : Qt::ControlModifier,
                        QPoint(rect.center().x() + 40, rect.center().y()));
      first = false;
    }
  }
  // Sets the tick in the name column directly, without a click.
  void Tick(int row, bool ticked) const {
    list->topLevelItem(row)->setCheckState(CStdlg::kColumnName,
                                           ticked ? Qt::Checked : Qt::Unchecked);
  }
  void Ok() const {
    QTest::mouseClick(sheet->findChild<QPushButton*>(CMyPropSheet::kOkId), Qt::LeftButton);
  }
  void Cancel() const {
    QTest::mouseClick(sheet->findChild<QPushButton*>(CMyPropSheet::kCancelId), Qt::LeftButton);
  }
  // Each row is written as "name|type|position|tick", with x for ticked and - otherwise, for
  // example "Third|Line|Bottom-Right|x".
  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = list->topLevelItem(i);
      rows.push_back(QStringLiteral("%1|%2|%3|%4")
                         .arg(item->text(0), item->text(1), item->text(2))
                         .arg(item->checkState(0) == Qt::Checked ? "x" : "-"));
    }
    return rows;
  }
  std::string Value(const std::string& section, const std::string& key) const {
    return ValueOf(profile, section, key);
  }

  // folder is declared first, so it is destroyed last, after the sheet that uses its file.
  QTemporaryDir folder;
  std::string profile;
  std::unique_ptr<CMyPropSheet> sheet;
  CStdlg* page = nullptr;
  QTreeWidget* list = nullptr;
};

using SheetAction = std::function<void(SheetHarness&)>;

// Three stamps of the three types with a custom page range. st2 spells its tick sCheck, and the
// list still shows it ticked.
const char* const kThreeStamps =
    "[Set]\nstCount=3\npsel=3\ncpages=2-4\n"
    "[st0]\nstype=0\nsname=First\nscheck=1\nspos=0\nstext=one\n"
    "[st1]\nstype=1\nsname=Second\nscheck=0\nspos=4\nstext=/p/two.png\n"
    "[st2]\nstype=2\nsname=Third\nsCheck=1\nspos=8\nslzoom=75\nslcolor=255\n";

// Accepts a stamp editor by clicking its child button named "1".
void PressOk(QDialog* dialog) {
  QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
}

}  // namespace

// Lets QTest data rows carry a callable that acts on the harness.
Q_DECLARE_METATYPE(SheetAction)

class StampSheetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Checks the sheet's frame: two tabs with the stamp list current, and only OK and Cancel outside
  // the stamp list page.
  void SheetHasTheStampListFirstAndOkCancelOnly() {
    SheetHarness harness(kThreeStamps);
    QCOMPARE(harness.sheet->windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(harness.sheet->Tabs()->count(), 2);
    QCOMPARE(harness.sheet->Tabs()->tabText(0), QStringLiteral("Stamp List"));
    QCOMPARE(harness.sheet->Tabs()->tabText(1), QStringLiteral("Page Range"));
    QCOMPARE(harness.sheet->Tabs()->currentIndex(), 0);
    QStringList buttons;
    for (const QPushButton* button : harness.sheet->findChildren<QPushButton*>()) {
      // Buttons parented to the stamp list page are its own and are skipped. The '&' is stripped
      // so mnemonics do not affect the comparison.
      if (button->parentWidget() != harness.page) buttons.push_back(button->text().remove('&'));
    }
    QCOMPARE(buttons, (QStringList{"OK", "Cancel"}));
    const QTreeWidgetItem* header = harness.list->headerItem();
    QCOMPARE(QStringList({header->text(0), header->text(1), header->text(2)}),
             (QStringList{"Stamp Name", "Stamp Type", "Position"}));
  }

  // What the page shows for a file: odd values, missing keys and counts.
  void ListShowsTheFile_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("editEnabled");
    QTest::newRow("three stamps, row 0 selected")
        << QString(kThreeStamps)
        << QStringList{"First|Text|Top-Left|x", "Second|Image|Center|-",
                       "Third|Line|Bottom-Right|x"}
        << true;
    // stype 3 and spos 12 leave the type and position cells empty, and scheck 2 shows as unticked.
    // An empty section shows the defaults Text Stamp, Text and Top-Left.
    QTest::newRow("out-of-range type and position, missing keys")
        << QStringLiteral("[Set]\nstCount=2\n[st0]\nstype=3\nspos=12\nscheck=2\n[st1]\n")
        << QStringList{"Text Stamp|||-", "Text Stamp|Text|Top-Left|-"} << true;
    // Without a positive stCount nothing is listed, even when st0 exists, and Edit and Delete
    // start disabled.
    QTest::newRow("no count") << QStringLiteral("[st0]\nsname=a\n") << QStringList{} << false;
    QTest::newRow("count 0") << QStringLiteral("[Set]\nstCount=0\n[st0]\nsname=a\n")
                             << QStringList{} << false;
    QTest::newRow("negative count")
        << QStringLiteral("[Set]\nstCount=-4\n") << QStringList{} << false;
  }
  void ListShowsTheFile() {
    QFETCH(QString, profile);
    QFETCH(QStringList, rows);
    QFETCH(bool, editEnabled);
    SheetHarness harness(profile.toStdString());
    QCOMPARE(harness.Rows(), rows);
    QCOMPARE(harness.Button(CStdlg::kEditId)->isEnabled(), editEnabled);
    QCOMPARE(harness.Button(CStdlg::kDeleteId)->isEnabled(), editEnabled);
    // When there are rows, the first one starts selected.
    if (editEnabled) QVERIFY(harness.list->topLevelItem(0)->isSelected());
  }

  // Every change the page makes, as a table: the file, what the user does,
  // the rows left and the values in the file afterwards.
  void PageChangesTheFile_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<SheetAction>("action");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("values");  // "section/key=value"

    // From an empty profile, the added stamp becomes st0 with a count of 1, the default name and a
    // tick.
    QTest::newRow("add text to an empty list")
        << QString() << SheetAction([](SheetHarness& h) {
             OnNextDialog<CTextStampDlg> editor(PressOk);
             h.Click(CStdlg::kAddTextId);
             QVERIFY(editor.shown);
           })
        << QStringList{"Text Stamp|Text|Top-Left|x"}
        << QStringList{"Set/stCount=1", "st0/scheck=1", "st0/stype=0", "st0/sname=Text Stamp"};
    // New stamps append after the existing ones, as st3 and st4. Position index 7, chosen in the
    // line editor, is stored as spos=7 and shown as Bottom-Center.
    QTest::newRow("add line and image after three")
        << QString(kThreeStamps) << SheetAction([](SheetHarness& h) {
             OnNextDialog<CLineStampDlg> line([](CLineStampDlg* d) {
               auto* list = d->findChild<QComboBox*>(CLineStampDlg::kPositionId);
               list->setCurrentIndex(7);
               Q_EMIT list->activated(7);
               PressOk(d);
             });
             h.Click(CStdlg::kAddLineId);
             QVERIFY(line.shown);
             OnNextDialog<CImageStampDlg> image([](CImageStampDlg* d) {
               d->findChild<QLineEdit*>(CImageStampDlg::kPathId)->setText("/x/pic.png");
               PressOk(d);
             });
             h.Click(CStdlg::kAddImageId);
             QVERIFY(image.shown);
           })
        << QStringList{"First|Text|Top-Left|x", "Second|Image|Center|-",
                       "Third|Line|Bottom-Right|x", "Line Stamp|Line|Bottom-Center|x",
                       "Image Stamp|Image|Top-Left|x"}
        << QStringList{"Set/stCount=5", "st3/stype=2",          "st3/spos=7",
                       "st4/stype=1",   "st4/stext=/x/pic.png", "st4/scheck=1"};
    // A rejected editor writes nothing: the count stays 3 and no st3 section appears.
    QTest::newRow("an editor's Cancel changes nothing")
        << QString(kThreeStamps) << SheetAction([](SheetHarness& h) {
             OnNextDialog<CTextStampDlg> editor([](QDialog* d) { d->reject(); });
             h.Click(CStdlg::kAddTextId);
             QVERIFY(editor.shown);
           })
        << QStringList{"First|Text|Top-Left|x", "Second|Image|Center|-",
                       "Third|Line|Bottom-Right|x"}
        << QStringList{"Set/stCount=3", "st3/stype=<none>"};
    // Selecting the Line row opens CLineStampDlg. Renaming keeps the row's other keys, including
    // the sCheck spelling.
    QTest::newRow("edit opens the editor of the row's type")
        << QString(kThreeStamps) << SheetAction([](SheetHarness& h) {
             h.SelectRows({2});
             OnNextDialog<CLineStampDlg> editor([](CLineStampDlg* d) {
               d->findChild<QLineEdit*>(CLineStampDlg::kNameId)->setText("Renamed");
               PressOk(d);
             });
             h.Click(CStdlg::kEditId);
             QVERIFY(editor.shown);
           })
        << QStringList{"First|Text|Top-Left|x", "Second|Image|Center|-",
                       "Renamed|Line|Bottom-Right|x"}
        << QStringList{"st2/sname=Renamed", "st2/slzoom=75", "st2/sCheck=1", "st2/stype=2"};
    // Deleting st1 moves the third stamp down into st1 and lowers stCount to 2.
    QTest::newRow("delete the second of three")
        << QString(kThreeStamps) << SheetAction([](SheetHarness& h) {
             h.SelectRows({1});
             h.Click(CStdlg::kDeleteId);
           })
        << QStringList{"First|Text|Top-Left|x", "Third|Line|Bottom-Right|x"}
        << QStringList{"Set/stCount=2", "st1/sname=Third", "st1/stype=2", "st1/scheck=1",
                       "st1/slzoom=75", "st1/slcolor=255", "st1/spos=8",
                       // keys the third stamp lacked are written with their defaults
                       "st1/sfsize=16", "st1/simgw=0", "st1/stext=Stamp",
                       // the old last section stays, beyond the count
                       "st2/sname=Third", "st2/simgw=<none>", "st0/sname=First"};
    // Deleting rows 0, 2 and 4 leaves b and d as st0 and st1. b had no scheck, so it is written as
    // 0.
    QTest::newRow("delete rows that are not adjacent")
        << QStringLiteral(
               "[Set]\nstCount=5\n[st0]\nsname=a\n[st1]\nsname=b\n[st2]\nsname=c\n"
               "[st3]\nsname=d\nscheck=1\n[st4]\nsname=e\n")
        << SheetAction([](SheetHarness& h) {
             h.SelectRows({0, 2, 4});
             h.Click(CStdlg::kDeleteId);
           })
        << QStringList{"b|Text|Top-Left|-", "d|Text|Top-Left|x"}
        << QStringList{"Set/stCount=2", "st0/sname=b", "st1/sname=d", "st1/scheck=1",
                       "st0/scheck=0"};
    // After ticks are changed and Cancel is pressed, the rows show the new ticks while the file
    // keeps the old ones.
    QTest::newRow("Cancel keeps the ticks in the file")
        << QString(kThreeStamps) << SheetAction([](SheetHarness& h) {
             h.Tick(0, false);
             h.Tick(1, true);
             h.Cancel();
           })
        << QStringList{"First|Text|Top-Left|-", "Second|Image|Center|x",
                       "Third|Line|Bottom-Right|x"}
        << QStringList{"st0/scheck=1", "st1/scheck=0"};
    // OK writes each row's tick under scheck, including st2, whose file spelled it sCheck,
    // together with the count.
    QTest::newRow("OK writes the ticks and the count")
        << QString(kThreeStamps) << SheetAction([](SheetHarness& h) {
             h.Tick(0, false);
             h.Tick(1, true);
             h.Ok();
           })
        << QStringList{"First|Text|Top-Left|-", "Second|Image|Center|x",
                       "Third|Line|Bottom-Right|x"}
        << QStringList{"st0/scheck=0", "st1/scheck=1", "st2/scheck=1", "Set/stCount=3"};
    // The page range page writes nothing unless it was shown, so psel and cpages stay as loaded.
    QTest::newRow("OK without the page range page shown leaves the page range")
        << QString(kThreeStamps) << SheetAction([](SheetHarness& h) { h.Ok(); })
        << QStringList{"First|Text|Top-Left|x", "Second|Image|Center|-",
                       "Third|Line|Bottom-Right|x"}
        << QStringList{"Set/psel=3", "Set/cpages=2-4"};
    // Once shown, the page loads cpages into its custom field. Choosing All pages writes psel=0
    // but leaves cpages as it was.
    QTest::newRow("OK after the page range page was shown writes it")
        << QString(kThreeStamps) << SheetAction([](SheetHarness& h) {
             h.sheet->Tabs()->setCurrentIndex(1);
             auto* pages = h.sheet->findChild<CComdlg*>();
             QCOMPARE(pages->findChild<QLineEdit*>(CComdlg::kCustomTextId)->text(),
                      QStringLiteral("2-4"));
             QTest::mouseClick(pages->findChild<QRadioButton*>(CComdlg::kAllPagesId),
                               Qt::LeftButton);
             h.Ok();
           })
        << QStringList{"First|Text|Top-Left|x", "Second|Image|Center|-",
                       "Third|Line|Bottom-Right|x"}
        << QStringList{"Set/psel=0", "Set/cpages=2-4", "st1/scheck=0"};
  }
  void PageChangesTheFile() {
    QFETCH(QString, profile);
    QFETCH(SheetAction, action);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, values);
    SheetHarness harness(profile.toStdString());
    action(harness);
    QCOMPARE(harness.Rows(), rows);
    // Each entry is split at its first '/' and first '='. For example, "st4/stext=/x/pic.png"
    // gives section st4, key stext and value /x/pic.png.
    for (const QString& entry : values) {
      const qsizetype slash = entry.indexOf('/');
      const qsizetype equals = entry.indexOf('=');
      const std::string section = entry.left(slash).toStdString();
      const std::string key = entry.mid(slash + 1, equals - slash - 1).toStdString();
      QCOMPARE(QString::fromStdString(harness.Value(section, key)), entry.mid(equals + 1));
    }
  }

  // Two selected rows enable Delete but not Edit.
  void ButtonsFollowClicksOnly() {
    SheetHarness harness(kThreeStamps);
    harness.SelectRows({0, 1});
    QVERIFY(harness.Button(CStdlg::kDeleteId)->isEnabled());
    QVERIFY(!harness.Button(CStdlg::kEditId)->isEnabled());
    // After Delete the buttons stay as they were until the next click.
    harness.Click(CStdlg::kDeleteId);
    // Deleting rows 0 and 1 leaves only Third.
    QCOMPARE(harness.list->topLevelItemCount(), 1);
    QVERIFY(harness.Button(CStdlg::kDeleteId)->isEnabled());
    // Delete with no row selected rewrites every section with its values.
    harness.list->clearSelection();
    // clearSelection is not a click, so Delete is still enabled and can be pressed.
    harness.Click(CStdlg::kDeleteId);
    QCOMPARE(harness.list->topLevelItemCount(), 1);
    // The second Delete removes no row and leaves Third at st0 with a count of 1.
    QCOMPARE(harness.Value("st0", "sname"), std::string("Third"));
    QCOMPARE(harness.Value("Set", "stCount"), std::string("1"));
  }
};

TV_REGISTER_QT_TEST(StampSheetTest);
#include "StampSheetTest.moc"
