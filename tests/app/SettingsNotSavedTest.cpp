// Settings that cannot be saved are never dropped in silence: every writer
// of the settings file (the three editors' OK, the stamp list's Delete, the
// sheet's OK with its pages, the main window's Add and close) tells the user,
// with the file's path, and what the dialog shows stays what the file holds.
// The file is one this user can read but not write, so the tests run as a
// user who is not root.
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <string>

#include "app/ConvertDlg.h"
#include "app/Desktop.h"
#include "app/ImageStampDlg.h"
#include "app/Infodlg.h"
#include "app/LineStampDlg.h"
#include "app/PageRangePage.h"
#include "app/SettingsFile.h"
#include "app/StampSheet.h"
#include "app/TextStampDlg.h"
#include "tests/app/EditorAnswers.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"
#include "tests/support/UnprivilegedUser.h"

using namespace tv::app;
using namespace tv::app::testing;
using tv::test::UnprivilegedUser;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSettings =
    "[Set]\nstCount=2\nmode=0\n[st0]\nscheck=1\nstype=2\nsname=A\n[st1]\nscheck=1\nsname=B\n";

// "locked/Profile.ini": a settings file in a folder that the unprivileged
// user can read but where it can neither write the file nor make a new one.
// The home and configuration folders are the user's to write.
struct LockedSettings {
  QTemporaryDir folder;
  ScopedEnvironment home{"HOME", Path(folder, "home")};
  ScopedEnvironment config{"XDG_CONFIG_HOME", Path(folder, "config")};
  std::string path;

  explicit LockedSettings(const std::string& locked = "locked") {
    path = WriteFile(folder, locked + "/Profile.ini", kSettings);
    fs::permissions(folder.path().toStdString(), fs::perms(0755));
    for (const char* own : {"home", "config"}) {
      fs::create_directories(Path(folder, own));
      fs::permissions(Path(folder, own), fs::perms(0777));
    }
    fs::permissions(path, fs::perms(0444));
    fs::permissions(fs::path(path).parent_path(), fs::perms(0555));
  }
  // Writable again, so that the folder can be removed by any user.
  ~LockedSettings() { fs::permissions(fs::path(path).parent_path(), fs::perms(0755)); }

  bool Unchanged() const { return ReadFile(path) == kSettings; }
};

// The text of the message box that `action` brings up ("<none>" without
// one); the box is answered with OK.
QString MessageOf(const std::function<void()>& action) {
  QString text = QStringLiteral("<none>");
  OnNextDialog<QMessageBox> box([&](QMessageBox* shown) {
    text = shown->text();
    shown->accept();
  });
  action();
  return text;
}

void Click(QWidget* dialog, const char* id) {
  QTest::mouseClick(dialog->findChild<QPushButton*>(id), Qt::LeftButton);
}

}  // namespace

class SettingsNotSavedTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void TheMessageNamesTheFile() {
    QCOMPARE(SettingsNotSavedText("/opt/vellumark/Profile.ini"),
             QStringLiteral("The settings could not be saved to '/opt/vellumark/Profile.ini'."));
  }

  // An editor's OK that cannot save keeps the editor open; Cancel is left.
  void EditorsStayOpen() {
    const LockedSettings settings;
    const UnprivilegedUser user;
    const QString expected = SettingsNotSavedText(settings.path);
    {
      CTextStampDlg text;
      text.LoadStamp(2, true, settings.path);
      text.show();
      QCOMPARE(MessageOf([&] { Click(&text, CTextStampDlg::kOkId); }), expected);
      QVERIFY(text.isVisible());
    }
    {
      CLineStampDlg line;
      line.LoadStamp(0, false, settings.path);
      line.show();
      QCOMPARE(MessageOf([&] { Click(&line, CLineStampDlg::kOkId); }), expected);
      QVERIFY(line.isVisible());
    }
    {
      CImageStampDlg image;
      image.LoadStamp(2, true, settings.path);
      image.findChild<QLineEdit*>(CImageStampDlg::kPathId)->setText("/pictures/logo.png");
      image.show();
      QCOMPARE(MessageOf([&] { Click(&image, CImageStampDlg::kOkId); }), expected);
      QVERIFY(image.isVisible());
    }
    QVERIFY(settings.Unchanged());
  }

  // Delete that cannot save shows the list of the file again; the sheet's
  // OK that cannot save keeps the sheet open, so that the main window never
  // goes on as if the settings had been taken.
  void TheSheetShowsWhatTheFileHolds() {
    const LockedSettings settings;
    const UnprivilegedUser user;
    const QString expected = SettingsNotSavedText(settings.path);
    const auto sheet = MakeSettingsSheet(settings.path);
    sheet->show();
    auto* stamps = sheet->findChild<CStdlg*>();
    stamps->List()->topLevelItem(0)->setSelected(true);
    QCOMPARE(MessageOf([&] { stamps->OnDelete(); }), expected);
    QCOMPARE(stamps->List()->topLevelItemCount(), 2);
    QCOMPARE(stamps->List()->topLevelItem(0)->text(CStdlg::kColumnName), QStringLiteral("A"));

    stamps->List()->topLevelItem(1)->setCheckState(CStdlg::kColumnName, Qt::Unchecked);
    QCOMPARE(MessageOf([&] { Click(sheet.get(), CMyPropSheet::kOkId); }), expected);
    QVERIFY(sheet->isVisible());
    QVERIFY(sheet->result() != QDialog::Accepted);

    CComdlg pages;
    pages.SetProfilePath(settings.path);
    pages.OnInitDialog();
    bool saved = true;
    QCOMPARE(MessageOf([&] { saved = pages.OnOK(); }), expected);
    QVERIFY(!saved);

    CInfodlg info;
    info.SetProfilePath(settings.path);
    QCOMPARE(MessageOf([&] { saved = info.OnOK(); }), expected);
    QVERIFY(!saved);
    QVERIFY(settings.Unchanged());
  }

  // The main window on a settings file of its user that has become
  // read-only: Add and close tell so.
  void TheMainWindowTellsToo() {
    const LockedSettings settings("config/tessaly-vellumark");
    ExecutableIn executable{Path(settings.folder, "bin")};
    const std::string pdf = Path(settings.folder, "home/a.pdf");
    fs::copy_file(std::string(TV_FIXTURES_DIR) + "/pdf/minimal.pdf", pdf);
    fs::permissions(pdf, fs::perms(0666));
    ScopedChoosers choosers{[&](QWidget*, const QString&, const QString&, const QString&) {
                              return QStringList{QString::fromStdString(pdf)};
                            },
                            [](QWidget*, const QString&) { return QString(); }};
    const UnprivilegedUser user;
    const QString expected = SettingsNotSavedText(settings.path);
    CConvertDlg window;
    QCOMPARE(window.ProfilePath(), settings.path);
    window.show();
    QCOMPARE(MessageOf([&] { Click(&window, CConvertDlg::kAddId); }), expected);
    QCOMPARE(window.Files().size(), std::size_t{1});
    QCOMPARE(MessageOf([&] { window.close(); }), expected);
    QVERIFY(!window.isVisible());
    QVERIFY(settings.Unchanged());
  }
};

TV_REGISTER_QT_TEST(SettingsNotSavedTest);

#include "SettingsNotSavedTest.moc"
