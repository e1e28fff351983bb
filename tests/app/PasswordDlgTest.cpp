// The password prompt: its texts, the masked entry, and what OK and Cancel
// hand back.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/PasswordDlg.h"
#include "tests/app/ModalAnswers.h"
#include "tests/app/QtTestRegistry.h"

using tv::app::CPasswordDlg;
using namespace tv::app::testing;

class PasswordDlgTest : public QObject {
  Q_OBJECT

 private slots:
  // The prompt embeds the path in quotes inside a fixed sentence. The label uses plain-text
  // format, so the %1 and <b> parts of the path appear literally instead of being substituted or
  // rendered.
  void ShowsTheFullPathAndMasksTheEntry() {
    CPasswordDlg dialog;
    dialog.SetPrompt(QStringLiteral("/home/user/My Files/%1 <b>.pdf"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Password"));
    const auto* prompt = dialog.findChild<QLabel*>(CPasswordDlg::kPromptId);
    QCOMPARE(prompt->text(), QStringLiteral("'/home/user/My Files/%1 <b>.pdf' is protected. "
                                            "Please enter a Document Open Password"));
    QCOMPARE(prompt->textFormat(), Qt::PlainText);
    const auto* entry = dialog.findChild<QLineEdit*>(CPasswordDlg::kPasswordId);
    QCOMPARE(entry->echoMode(), QLineEdit::Password);
    QVERIFY(entry->text().isEmpty());
    QCOMPARE(entry->maxLength(), CPasswordDlg::kMaxPasswordLength);
    // OK is the default button, so pressing Enter in the entry accepts the dialog.
    QVERIFY(dialog.findChild<QPushButton*>(CPasswordDlg::kOkId)->isDefault());
  }

  void OkHandsBackWhatWasTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("a password") << QStringLiteral("s3cr\u00E9t pass");
    QTest::newRow("empty") << QString();
  }
  // The answers object is set up before exec and types the row's text into the modal dialog.
  // Password must then return that text, including an empty one, and exactly one prompt must be
  // recorded.
  void OkHandsBackWhatWasTyped() {
    QFETCH(QString, typed);
    PasswordAnswers answers;
    answers.Type(typed);
    CPasswordDlg dialog;
    dialog.SetPrompt(QStringLiteral("/a.pdf"));
    QCOMPARE(dialog.exec(), static_cast<int>(QDialog::Accepted));
    QCOMPARE(dialog.Password(), typed);
    QCOMPARE(answers.prompts.size(), 1);
  }

  // Text is typed into the entry before the answer is Cancel, so a rejected dialog must return an
  // empty password even though the field held text.
  void CancelHandsBackNothing() {
    PasswordAnswers answers;
    answers.BeforeAnswer([] {
      auto* dialog = qobject_cast<CPasswordDlg*>(QApplication::activeModalWidget());
      QTest::keyClicks(dialog->findChild<QLineEdit*>(CPasswordDlg::kPasswordId), "typed");
    });
    answers.Cancel();
    CPasswordDlg dialog;
    QCOMPARE(dialog.exec(), static_cast<int>(QDialog::Rejected));
    QVERIFY(dialog.Password().isEmpty());
  }
};

TV_REGISTER_QT_TEST(PasswordDlgTest);

#include "PasswordDlgTest.moc"
