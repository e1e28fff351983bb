// One user's way through the program: a text stamp added in the real text
// editor from the settings sheet, the sheet closed with OK, and a run of
// the main window over a small document through the engine's stamp job.
// The row says "Succeed." and every page carries the text, its page codes
// expanded.
//
// The engine headers come before Qt's: they use "slots" as a name.
#include "tests/support/WrittenPdf.h"
// (Qt from here on.)
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <string>

#include "app/ConvertDlg.h"
#include "app/StampSheet.h"
#include "app/TextStampDlg.h"
#include "tests/app/EditorAnswers.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"

using tv::app::CConvertDlg;
using tv::app::CMyPropSheet;
using tv::app::CStdlg;
using tv::app::CTextStampDlg;
using namespace tv::app::testing;
namespace fs = std::filesystem;

namespace {

const std::string kFixtures = TV_FIXTURES_DIR;

void Choose(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  Q_EMIT list->activated(index);
}

// The text mutool finds on one page.
std::string PageText(const std::string& pdf, int page, const std::string& out) {
  int status = -1;
  const std::string said = tv::RunCommand(
      "mutool draw -q -F txt -o '" + out + "' '" + pdf + "' " + std::to_string(page), &status);
  if (status != 0) return "mutool draw failed: " + said;
  return ReadFile(out);
}

}  // namespace

class SettingsFlowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QVERIFY(tv::ToolInstalled("mutool")); }

  void TextStampAddedInTheSheetIsStampedByARun() {
    QTemporaryDir folder;
    ScopedEnvironment home{"HOME", Path(folder, "home")};
    ScopedEnvironment config{"XDG_CONFIG_HOME", Path(folder, "config")};
    ScopedEnvironment temp{"TMPDIR", Path(folder, "tmp")};
    for (const char* sub : {"bin", "home", "files", "tmp"})
      fs::create_directories(Path(folder, sub));
    ExecutableIn executable{Path(folder, "bin")};
    // The run stamps the file itself.
    WriteFile(folder, "bin/Profile.ini", "[Set]\nmode=0\n");
    const std::string pdf = Path(folder, "files/three.pdf");
    fs::copy_file(kFixtures + "/pdf/three-pages.pdf", pdf);

    CConvertDlg window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.OnDropFiles({QString::fromStdString(pdf)});
    auto* files = window.findChild<QTreeWidget*>(CConvertDlg::kFileListId);
    QCOMPARE(files->topLevelItemCount(), 1);
    QVERIFY(window.Stamps().empty());

    // Settings, Add Text: the text typed with two codes from the dynamic
    // text list, placed at the centre; OK in the editor, then in the sheet.
    bool editorShown = false;
    OnNextDialog<CMyPropSheet> sheet([&editorShown](CMyPropSheet* s) {
      OnNextDialog<CTextStampDlg> editor([](CTextStampDlg* d) {
        auto* text = d->findChild<QLineEdit*>(CTextStampDlg::kTextId);
        text->selectAll();
        QTest::keyClicks(text, "Approved page ");
        Choose(d->findChild<QComboBox*>(CTextStampDlg::kDynamicTextId), 3);  // "Page No."
        text->end(false);
        QTest::keyClicks(text, " of ");
        Choose(d->findChild<QComboBox*>(CTextStampDlg::kDynamicTextId), 5);  // "Total pages"
        Choose(d->findChild<QComboBox*>(CTextStampDlg::kPositionId), 4);
        QTest::mouseClick(d->findChild<QPushButton*>(CTextStampDlg::kOkId), Qt::LeftButton);
      });
      auto* page = s->findChild<CStdlg*>();
      QTest::mouseClick(page->findChild<QPushButton*>(CStdlg::kAddTextId), Qt::LeftButton);
      editorShown = editor.shown;
      QTest::mouseClick(s->findChild<QPushButton*>(CMyPropSheet::kOkId), Qt::LeftButton);
    });
    QTest::mouseClick(window.findChild<QPushButton*>(CConvertDlg::kSettingsId), Qt::LeftButton);
    QVERIFY(sheet.shown);
    QVERIFY(editorShown);
    QCOMPARE(window.Stamps().size(), std::size_t{1});
    QCOMPARE(window.Stamps()[0].stext, std::string("Approved page \\p of \\c"));

    QTest::mouseClick(window.findChild<QPushButton*>(CConvertDlg::kStartStopId), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&window] { return !window.IsRunning(); }, 60000));
    QCOMPARE(files->topLevelItem(0)->text(CConvertDlg::kColumnStatus), QStringLiteral("Succeed."));

    QVERIFY2(tv::CheckWrittenPdf(pdf, {.pages = 3}), pdf.c_str());
    for (int page = 1; page <= 3; ++page) {
      const std::string text = PageText(pdf, page, Path(folder, "page.txt"));
      const std::string expected = "Approved page " + std::to_string(page) + " of 3";
      QVERIFY2(text.find(expected) != std::string::npos, (expected + " not in: " + text).c_str());
    }
    QVERIFY(fs::is_empty(Path(folder, "tmp")));
  }
};

TV_REGISTER_QT_TEST(SettingsFlowTest);

#include "SettingsFlowTest.moc"
