// The About dialog: its texts, its two links and its Help button.
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/AboutDlg.h"
#include "app/Desktop.h"
#include "app/HyperLinkStatic.h"
#include "platform/Paths.h"
#include "tests/app/QtTestRegistry.h"

using tv::app::CAboutDlg;
using tv::app::CHyperLinkStatic;

namespace {

// Places "the executable" in a folder of the test's own while it lives.
class ExecutableIn {
 public:
  // While this object lives, Help looks for help.html in the given folder. The destructor resets
  // the override with nullopt so later tests see the real path again.
  explicit ExecutableIn(const QString& folder) {
    tv::platform::OverrideExecutablePathForTesting((folder + "/vellumark").toStdString());
  }
  ~ExecutableIn() { tv::platform::OverrideExecutablePathForTesting(std::nullopt); }
};

struct OpenedUrls {
  std::vector<QUrl> urls;
  // The opener is declared after urls, so urls already exists when the lambda is stored. Each URL
  // the dialog opens is appended and reported as opened.
  tv::app::ScopedUrlOpener opener{[this](const QUrl& url) {
    urls.push_back(url);
    return true;
  }};
};

// Returns "(missing)" instead of dereferencing null, so an absent label fails the comparison with
// a readable value rather than crashing.
QString LabelText(const CAboutDlg& dialog, const char* id) {
  const auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(id));
  return label != nullptr ? label->text() : QStringLiteral("(missing)");
}

}  // namespace

class AboutDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void Texts() {
    const CAboutDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
    QVERIFY(!dialog.windowIcon().isNull());
    QCOMPARE(LabelText(dialog, CAboutDlg::kProductNameId), QStringLiteral("Tessaly Vellumark"));
    QCOMPARE(LabelText(dialog, CAboutDlg::kVersionId), QStringLiteral("Version: 7.0.10"));
    const auto* help = dialog.findChild<QPushButton*>(CAboutDlg::kHelpButtonId);
    QVERIFY(help != nullptr);
    QCOMPARE(help->text(), QStringLiteral("Help"));
    // The notice is found by its text among all labels, not by an object name.
    bool notice_shown = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
      notice_shown |= label->text() == tv::app::MakerNotice();
    }
    QVERIFY(notice_shown);
  }

  // The links show the maker's addresses and open them: the web page, and
  // the support address as a mail link.
  void Links() {
    const CAboutDlg dialog;
    CHyperLinkStatic& web = dialog.WebLink();
    CHyperLinkStatic& mail = dialog.MailLink();
    QCOMPARE(web.objectName(), QString::fromLatin1(CAboutDlg::kWebLinkId));
    QCOMPARE(mail.objectName(), QString::fromLatin1(CAboutDlg::kMailLinkId));
    QCOMPARE(web.text(), tv::app::MakerWebAddress());
    QCOMPARE(mail.text(), tv::app::MakerSupportMail());
    QCOMPARE(web.toolTip(), tv::app::MakerWebAddress());
    QCOMPARE(mail.toolTip(), QStringLiteral("mailto:") + tv::app::MakerSupportMail());

    // The opener is set up only after the checks above and just before the clicks. Only the two
    // clicked URLs are recorded, in click order.
    OpenedUrls opened;
    QTest::mouseClick(&web, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseClick(&mail, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCOMPARE(opened.urls, (std::vector<QUrl>{QUrl(tv::app::MakerWebAddress()),
                                             QUrl("mailto:" + tv::app::MakerSupportMail())}));
    // Opening a link marks it visited.
    QVERIFY(web.IsVisited());
    QVERIFY(mail.IsVisited());
  }

  // Help opens "help.html" beside the executable; without one it does
  // nothing visible.
  void Help() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const ExecutableIn executable(folder.path());
    OpenedUrls opened;
    CAboutDlg dialog;
    auto* help = dialog.findChild<QPushButton*>(CAboutDlg::kHelpButtonId);
    // The folder holds no help.html yet, so this click must open nothing.
    QTest::mouseClick(help, Qt::LeftButton);
    QVERIFY(opened.urls.empty());

    const QString page = folder.filePath(QStringLiteral("help.html"));
    // The temporary stream is flushed and closed at the end of the statement, so the file is on
    // disk before the second click.
    std::ofstream(page.toStdString()) << "<html></html>\n";
    QTest::mouseClick(help, Qt::LeftButton);
    // The same button now opens the page as a file URL of its full path.
    QCOMPARE(opened.urls, (std::vector<QUrl>{QUrl::fromLocalFile(page)}));
  }
};

TV_REGISTER_QT_TEST(AboutDlgTest);

#include "AboutDlgTest.moc"
