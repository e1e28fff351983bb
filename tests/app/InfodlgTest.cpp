// The document information page: each label edits the key of its name,
// the switch enables the rows, and OK writes the seven keys.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app/Infodlg.h"
#include "tests/app/EditorAnswers.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"

using namespace tv::app;
using namespace tv::app::testing;

class InfodlgTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The labels are found by their text, and each label's buddy must be the edit holding that key's
  // value. With useinfo=0, every label and edit starts disabled.
  void EachLabelEditsItsOwnKey() {
    QTemporaryDir folder;
    const std::string profile = WriteFile(
        folder, "Profile.ini",
        "[Set]\nuseinfo=0\ntitle=T\nauthor=A\nsubject=S\nkeywords=K\ncreator=C\nproducer=P\n");
    CInfodlg page;
    page.SetProfilePath(profile);
    const std::pair<const char*, const char*> rows[] = {{"Title:", "T"},   {"Subject:", "S"},
                                                        {"Author:", "A"},  {"Keywords:", "K"},
                                                        {"Creator:", "C"}, {"Producer:", "P"}};
    for (const auto& [label, value] : rows) {
      QLabel* found = nullptr;
      for (QLabel* candidate : page.findChildren<QLabel*>()) {
        // Scans every label on the page; if two had the same text, the last one found would be
        // used.
        if (candidate->text() == label) found = candidate;
      }
      QVERIFY2(found != nullptr, label);
      // qobject_cast gives nullptr if the buddy is not a QLineEdit, and the next line then crashes
      // instead of failing cleanly.
      auto* edit = qobject_cast<QLineEdit*>(found->buddy());
      QCOMPARE(edit->text(), QString(value));
      QVERIFY(!edit->isEnabled());
      QVERIFY(!found->isEnabled());
    }
    auto* useInfo = page.findChild<QCheckBox*>(CInfodlg::kUseInfoId);
    QCOMPARE(useInfo->text(), QStringLiteral("Information"));
    // Clicking the switch turns it on, which enables the rows for editing.
    QTest::mouseClick(useInfo, Qt::LeftButton);
    QVERIFY(page.findChild<QLineEdit*>(CInfodlg::kSubjectId)->isEnabled());
    page.findChild<QLineEdit*>(CInfodlg::kSubjectId)->setText("New subject");
    // OK writes the changed subject, keeps the untouched author, and stores the switch as 1.
    page.OnOK();
    QCOMPARE(ValueOf(profile, "Set", "subject"), std::string("New subject"));
    QCOMPARE(ValueOf(profile, "Set", "author"), std::string("A"));
    QCOMPARE(ValueOf(profile, "Set", "useinfo"), std::string("1"));
  }
};

TV_REGISTER_QT_TEST(InfodlgTest);
#include "InfodlgTest.moc"
