// The "Page Range" page: what it reads from the settings file, how the
// choice enables the custom text, what OK writes, and the keys the custom
// text lets through.
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/PageRangePage.h"
#include "platform/PrivateProfile.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"

using tv::app::CComdlg;
using namespace tv::app::testing;

namespace {

// Wraps the page in the order it needs: the profile path is set before OnInitDialog reads it, then
// the page is shown so clicks and focus behave as on screen.
struct Page {
  explicit Page(const std::string& profile) {
    page.SetProfilePath(profile);
    page.OnInitDialog();
    page.show();
  }
  // Both lookups go by object name and give nullptr when nothing matches.
  QRadioButton* Button(const char* id) { return page.findChild<QRadioButton*>(id); }
  QLineEdit* Edit() { return page.findChild<QLineEdit*>(CComdlg::kCustomTextId); }
  CComdlg page;
};

// Reads a key of the Set section, giving "<absent>" when the key is not in the file.
std::string Value(const std::string& profile, const char* key) {
  return tv::platform::GetPrivateProfileString("Set", key, "<absent>", profile);
}

}  // namespace

class PageRangePageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void ANewFileOpensOnAllPages() {
    QTemporaryDir folder;
    // The path is only named, never created, so the page starts from no settings at all.
    const std::string profile = folder.filePath("Profile.ini").toStdString();
    Page page(profile);
    QVERIFY(page.Button(CComdlg::kAllPagesId)->isChecked());
    QVERIFY(!page.Edit()->isEnabled());
    // With nothing stored, the custom text starts as 1 and stays disabled.
    QCOMPARE(page.Edit()->text(), QStringLiteral("1"));
    QCOMPARE(page.page.windowTitle(), QStringLiteral("Page Range"));
    QCOMPARE(page.Button(CComdlg::kCustomPagesId)->text(),
             QStringLiteral("Custom Pages (e.g. 1,3,8-10,15-)"));
  }

  void ChoicesEnableTheTextAndOkWritesIt() {
    QTemporaryDir folder;
    // psel=5 is the custom choice, so the text is enabled and shows the stored 2-4.
    const std::string profile = WriteFile(folder, "Profile.ini", "[Set]\npsel=5\ncpages=2-4\n");
    Page page(profile);
    QVERIFY(page.Button(CComdlg::kCustomPagesId)->isChecked());
    QVERIFY(page.Edit()->isEnabled());
    QCOMPARE(page.Edit()->text(), QStringLiteral("2-4"));

    // Choosing odd pages disables the text but keeps what it holds, and OK writes psel=4.
    QTest::mouseClick(page.Button(CComdlg::kOddPagesId), Qt::LeftButton);
    QVERIFY(!page.Edit()->isEnabled());
    QCOMPARE(page.Edit()->text(), QStringLiteral("2-4"));  // stays
    page.page.OnOK();
    QCOMPARE(Value(profile, "psel"), std::string("4"));
    QCOMPARE(Value(profile, "cpages"), std::string("2-4"));  // written anyway

    // Going back to custom re-enables the text, and OK writes psel 5 with the new pages.
    QTest::mouseClick(page.Button(CComdlg::kCustomPagesId), Qt::LeftButton);
    QVERIFY(page.Edit()->isEnabled());
    page.Edit()->setText(QStringLiteral("1,3,8-10,15-"));
    page.page.OnOK();
    QCOMPARE(Value(profile, "psel"), std::string("5"));
    QCOMPARE(Value(profile, "cpages"), std::string("1,3,8-10,15-"));
  }

  void AChoiceWithoutAButton() {
    QTemporaryDir folder;
    // psel=7 matches no button, so none is checked and the text is still enabled. OK then writes
    // −1.
    const std::string profile = WriteFile(folder, "Profile.ini", "[Set]\npsel=7\n");
    Page page(profile);
    for (const char* id : {CComdlg::kAllPagesId, CComdlg::kFirstPageId, CComdlg::kLastPageId,
                           CComdlg::kEvenPagesId, CComdlg::kOddPagesId, CComdlg::kCustomPagesId}) {
      QVERIFY2(!page.Button(id)->isChecked(), id);
    }
    QVERIFY(page.Edit()->isEnabled());
    page.page.OnOK();
    QCOMPARE(Value(profile, "psel"), std::string("-1"));
  }

  void TheCustomTextIsCutTo255Characters() {
    QTemporaryDir folder;
    const std::string profile = folder.filePath("Profile.ini").toStdString();
    Page page(profile);
    // 300 characters of two bytes each: cut by characters, not bytes.
    page.Edit()->setText(QString(300, QChar(0x00E9)));
    page.page.OnOK();
    QCOMPARE(QString::fromStdString(Value(profile, "cpages")), QString(255, QChar(0x00E9)));
  }

  void KeysOfTheCustomText() {
    QTemporaryDir folder;
    Page page(folder.filePath("Profile.ini").toStdString());
    QTest::mouseClick(page.Button(CComdlg::kCustomPagesId), Qt::LeftButton);
    QLineEdit* edit = page.Edit();
    // The window must be active and the edit focused, or the key events below would not be handled
    // as typing.
    page.page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page.page));
    edit->setFocus();
    edit->clear();
    auto press = [edit](Qt::Key key, const QString& text, Qt::KeyboardModifiers mods = {}) {
      QTest::sendKeyEvent(QTest::Click, edit, key, text, mods);
    };
    press(Qt::Key_1, "1");
    press(Qt::Key_Comma, ",");
    // The keypad 3 is accepted like the main-row digit.
    press(Qt::Key_3, "3", Qt::KeypadModifier);
    press(Qt::Key_Minus, "-");
    // The semicolon gets through along with digits, commas and minus.
    press(Qt::Key_Semicolon, ";");
    QCOMPARE(edit->text(), QStringLiteral("1,3-;"));
    // Nothing of these reaches the text or moves its cursor.
    press(Qt::Key_A, "a");
    press(Qt::Key_Space, " ");
    press(Qt::Key_Home, "");
    press(Qt::Key_Left, "");
    press(Qt::Key_Tab, "\t");
    press(Qt::Key_Return, "\r");
    press(Qt::Key_Escape, "");
    press(Qt::Key_1, "!", Qt::ShiftModifier);
    press(Qt::Key_Semicolon, ":", Qt::ShiftModifier);
    press(Qt::Key_Left, "", Qt::ShiftModifier);
    press(Qt::Key_V, "", Qt::ControlModifier);
    QCOMPARE(edit->text(), QStringLiteral("1,3-;"));
    QCOMPARE(edit->cursorPosition(), 5);
    QVERIFY(edit->hasFocus());
    // Backspace and Delete still edit, at either end of the text.
    press(Qt::Key_Backspace, "");
    QCOMPARE(edit->text(), QStringLiteral("1,3-"));
    edit->setCursorPosition(0);
    press(Qt::Key_Delete, "");
    QCOMPARE(edit->text(), QStringLiteral(",3-"));
  }
};

TV_REGISTER_QT_TEST(PageRangePageTest);

#include "PageRangePageTest.moc"
