// The main window on the real engine: files added through every road and
// validated (passwords stored, asked for once, typed again), the list's
// selection, keys and context menu, the output settings and what survives a
// restart, and the stamps read from the settings file.
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AboutDlg.h"
#include "app/AppUtils.h"
#include "app/ConvertDlg.h"
#include "app/Desktop.h"
#include "app/StampSheet.h"
#include "platform/Files.h"
#include "platform/PrivateProfile.h"
#include "tests/app/EditorAnswers.h"
#include "tests/app/ModalAnswers.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"

using tv::app::AppUtils;
using tv::app::CConvertDlg;
using namespace tv::app::testing;
namespace fs = std::filesystem;

namespace {

// Fixture PDFs are read from this folder, which the build supplies, and are copied into the
// sandbox before use, so no test changes the originals.
const std::string kFixtures = TV_FIXTURES_DIR;
// This path is relative to the sandbox folder. With XDG_CONFIG_HOME pointed at the sandbox's
// "config" folder, the window reads and writes its settings here, as StartsWithItsControls checks
// through ProfilePath.
constexpr const char* kUserProfile = "config/tessaly-vellumark/Profile.ini";

// A home, a configuration folder and an executable folder of the test's
// own; the choosers answer from its lists and the desktop's opens are
// recorded.
struct Sandbox {
  // The folder is declared first because members are built in declaration order, so it exists
  // before the paths below are taken from it. It is also destroyed last, after the environment,
  // choosers and opener are put back.
  QTemporaryDir folder;
  ScopedEnvironment home{"HOME", Path(folder, "home")};
  ScopedEnvironment config{"XDG_CONFIG_HOME", Path(folder, "config")};
  ExecutableIn executable{Path(folder, "bin")};
  QStringList chosen_files;
  QString chosen_folder;
  QStringList chooser_folders;  // the folder each Add dialog started in
  // Every URL the window asked the desktop to open, in order. The opener returns true, so each
  // open counts as done.
  std::vector<QUrl> opened;
  // The file chooser records the folder it starts in and answers with chosen_files, where an empty
  // list stands for a cancelled dialog. The folder chooser answers with chosen_folder, where an
  // empty string is a cancel.
  tv::app::ScopedChoosers choosers{
      [this](QWidget*, const QString&, const QString& start, const QString&) {
        chooser_folders.push_back(start);
        return chosen_files;
      },
      [this](QWidget*, const QString&) { return chosen_folder; }};
  tv::app::ScopedUrlOpener opener{[this](const QUrl& url) {
    opened.push_back(url);
    return true;
  }};

  // Only folders are made. The settings file is left absent, so tests can check when the window
  // first writes it.
  Sandbox() {
    fs::create_directories(Path(folder, "bin"));
    fs::create_directories(Path(folder, "home"));
    fs::create_directories(Path(folder, "files"));
    fs::create_directories(fs::path(Profile()).parent_path());
  }

  // The user's own settings file: nothing lies beside the executable.
  std::string Profile() const { return Path(folder, kUserProfile); }
  // Every test file lives in the sandbox's "files" folder, and Copy, WriteFile callers and mkfifo
  // all name files through it.
  std::string File(const std::string& name) const { return Path(folder, "files/" + name); }
  // A copy of a fixture among the test's files.
  std::string Copy(const std::string& fixture, const std::string& name) const {
    // Overwriting lets a test copy a fixture over a name it has already used.
    fs::copy_file(kFixtures + "/" + fixture, File(name), fs::copy_options::overwrite_existing);
    return File(name);
  }
  // Writes key=value into the Set section of the user's settings file before a window opens, so
  // the window reads it at start. A failing QVERIFY here returns only from this helper and not
  // from the test.
  void Set(const char* key, const std::string& value) const {
    QVERIFY(tv::platform::WritePrivateProfileString("Set", key, value, Profile()));
  }
};

template <typename Widget>
Widget* Control(const CConvertDlg& window, const char* id) {
  // Controls are found by object name. A missing one ends the whole run through qFatal instead of
  // crashing later on a null pointer.
  auto* widget = window.findChild<Widget*>(QString::fromLatin1(id));
  if (widget == nullptr) qFatal("no control %s", id);
  return widget;
}

QTreeWidget* List(const CConvertDlg& window) {
  return Control<QTreeWidget>(window, CConvertDlg::kFileListId);
}

QString LabelText(const CConvertDlg& window, const char* id) {
  return Control<QLabel>(window, id)->text();
}

// Each row as "file name|pages|status".
QStringList Rows(const CConvertDlg& window) {
  QStringList rows;
  QTreeWidget* list = List(window);
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    // Column 0 holds the full path, so only the file name is kept. Column 1, the size, is checked
    // apart in Adds. Example: a one-page file at files/0.pdf with status Ready gives
    // "0.pdf|1|Ready".
    rows.push_back(QFileInfo(item->text(0)).fileName() + "|" + item->text(2) + "|" + item->text(3));
  }
  return rows;
}

// Selection is read from the items themselves, not from the Selected label, so tests can catch the
// two disagreeing after keyboard selection.
QList<int> SelectedRows(const CConvertDlg& window) {
  QList<int> rows;
  QTreeWidget* list = List(window);
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->isSelected()) rows.push_back(i);
  }
  return rows;
}

QPoint RowCentre(const CConvertDlg& window, int row) {
  QTreeWidget* list = List(window);
  // The centre of the row's rectangle in viewport coordinates, which is the point ClickRow aims
  // at.
  return list->visualItemRect(list->topLevelItem(row)).center();
}

void Click(const CConvertDlg& window, const char* id) {
  QTest::mouseClick(Control<QPushButton>(window, id), Qt::LeftButton);
}

void ClickRow(const CConvertDlg& window, int row, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Clicks go to the viewport rather than the tree widget, because the viewport is the widget that
  // receives mouse events for the items.
  QTest::mouseClick(List(window)->viewport(), button, modifiers, RowCentre(window, row));
}

// Picks an output mode as the user does.
void ChooseMode(const CConvertDlg& window, int mode) {
  auto* box = Control<QComboBox>(window, CConvertDlg::kOutputModeId);
  // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
  // signal is emitted by hand to reach the window's handler.
  box->setCurrentIndex(mode);
  Q_EMIT box->activated(mode);
}

std::unique_ptr<CConvertDlg> OpenWindow() {
  auto window = std::make_unique<CConvertDlg>();
  window->show();
  // Clicks and key presses need a mapped window, so a window that never becomes exposed ends the
  // run.
  if (!QTest::qWaitForWindowExposed(window.get())) qFatal("the window is not shown");
  return window;
}

void AddThroughTheAddButton(Sandbox& sandbox, CConvertDlg& window, const QStringList& paths) {
  // The chooser hands these paths back when the Add button opens it. An empty list acts as a
  // cancelled dialog.
  sandbox.chosen_files = paths;
  Click(window, CConvertDlg::kAddId);
}

// A check that answers from a table (path: the password it opens with,
// none for a file without one) and records every call.
class RecordingCheck : public tv::app::PdfFileCheck {
 public:
  // One call to Check. Calls are compared whole through the defaulted equality.
  struct Call {
    std::string path;
    std::optional<std::string> password;
    bool operator==(const Call&) const = default;
  };

  explicit RecordingCheck(std::map<std::string, std::optional<std::string>> files,
                          std::vector<Call>& calls)
      : files_(std::move(files)), calls_(calls) {}

  tv::app::PdfCheckResult Check(const std::string& path, const std::optional<std::string>& password,
                                tv::app::FileUse) override {
    // The call is recorded before the lookup, so calls that fail are counted too.
    calls_.push_back({path, password});
    const auto file = files_.find(path);
    // A path missing from the table fails outright with no pages.
    if (file == files_.end()) return {kFailed, 0};
    // A file with a password opens only when exactly that password is given; nullopt or any other
    // string gets kNeedsPassword. Example: with "typed" in the table, calls with nullopt and with
    // "stored" both need a password, and the call with "typed" opens.
    if (file->second && file->second != password) return {kNeedsPassword, 0};
    // A file without a password opens whatever is passed. Seven pages mark the rows that came
    // through this check.
    return {kOpened, 7};
  }

 private:
  std::map<std::string, std::optional<std::string>> files_;
  // This is a reference: the vector belongs to the test and must outlive the check, which the
  // window holds.
  std::vector<Call>& calls_;
};

}  // namespace

// Each private slot is one test case. A slot with a _data twin runs once for each row of that
// table, with the columns fetched by QFETCH.
class ConvertDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void StartsWithItsControls() {
    Sandbox sandbox;
    const auto window = OpenWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Tessaly Vellumark"));
    QVERIFY(!window->windowIcon().isNull());
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window->acceptDrops());
    QTreeWidget* list = List(*window);
    QCOMPARE(list->columnCount(), 4);
    const QStringList titles = {"File", "Size", "Pages", "Status"};
    // Column widths in pixels as laid out when the window opens.
    const int widths[] = {200, 100, 100, 150};
    for (int column = 0; column < 4; ++column) {
      QCOMPARE(list->headerItem()->text(column), titles[column]);
      QCOMPARE(list->columnWidth(column), widths[column]);
    }
    QVERIFY(Control<QPushButton>(*window, CConvertDlg::kAddId)->isEnabled());
    QVERIFY(Control<QPushButton>(*window, CConvertDlg::kAddFolderId)->isEnabled());
    QVERIFY(!Control<QPushButton>(*window, CConvertDlg::kRemoveId)->isEnabled());
    QVERIFY(Control<QPushButton>(*window, CConvertDlg::kSettingsId)->isEnabled());
    // Start stays off until a file is in the list.
    QVERIFY(!Control<QPushButton>(*window, CConvertDlg::kStartStopId)->isEnabled());
    QCOMPARE(Control<QPushButton>(*window, CConvertDlg::kStartStopId)->text(),
             QStringLiteral("Start Stamping"));
    QVERIFY(Control<QPushButton>(*window, CConvertDlg::kHelpId)->text().isEmpty());
    QVERIFY(Control<QProgressBar>(*window, CConvertDlg::kProgressId)->isHidden());
    QCOMPARE(LabelText(*window, CConvertDlg::kFilesCountId), QStringLiteral("Files Count: 0"));
    QCOMPARE(LabelText(*window, CConvertDlg::kSelectedId), QStringLiteral("Selected: 0"));
    QComboBox* mode = Control<QComboBox>(*window, CConvertDlg::kOutputModeId);
    QCOMPARE(mode->count(), 3);
    QCOMPARE(mode->itemText(0), QStringLiteral("Stamp pdf files and overwrite original files"));
    QCOMPARE(mode->itemText(1), QStringLiteral("Stamp pdf files and backup original files (.bak)"));
    QCOMPARE(mode->itemText(2), QStringLiteral("Save to following directory"));
    // The window chose the sandbox's settings file, which shows that the environment set by
    // Sandbox reached it.
    QCOMPARE(window->ProfilePath(), sandbox.Profile());
    // The temporary folder ends with a slash, so file names can be appended to it directly.
    QCOMPARE(window->TempFolder().back(), '/');
    window->close();
  }

  // Each row: the files chosen in the Add dialog ("text" a text file named
  // .pdf, "fifo" a FIFO, "again" the previous file once more), Set
  // "password", the prompt's answers ("=text" typed, "cancel"), and the
  // rows and stored passwords that result.
  void Adds_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("stored_password");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("passwords");
    QTest::addColumn<int>("prompts");
    // Rows read "name|pages|status". Files are named by their position, so the first chosen file
    // always shows as 0.pdf whatever fixture it came from.
    QTest::newRow("plain") << QStringList{"pdf/minimal.pdf"} << "" << QStringList{}
                           << QStringList{"0.pdf|1|Ready"} << QStringList{""} << 0;
    QTest::newRow("three pages") << QStringList{"pdf/three-pages.pdf"} << "" << QStringList{}
                                 << QStringList{"0.pdf|3|Ready"} << QStringList{""} << 0;
    QTest::newRow("AES-128 with the stored password, no prompt")
        << QStringList{"encrypted/aes-128.pdf"} << "user" << QStringList{}
        << QStringList{"0.pdf|1|Ready"} << QStringList{"user"} << 0;
    // A single typed answer serves both files: once it opens the first file it is tried on the
    // second, and no second prompt comes.
    QTest::newRow("RC4-128 then AES-256, one prompt for both")
        << QStringList{"encrypted/rc4-128.pdf", "encrypted/aes-256-r5.pdf"} << ""
        << QStringList{"=user"} << QStringList{"0.pdf|1|Ready", "1.pdf|1|Ready"}
        << QStringList{"user", "user"} << 1;
    // The stored password is tried and fails, so the prompt still appears, and the row keeps the
    // typed password.
    QTest::newRow("a wrong stored password still asks")
        << QStringList{"encrypted/aes-128.pdf"} << "wrong" << QStringList{"=user"}
        << QStringList{"0.pdf|1|Ready"} << QStringList{"user"} << 1;
    // A cancelled prompt still leaves a row, with zero pages, the status shown and no stored
    // password.
    QTest::newRow("prompt cancelled")
        << QStringList{"encrypted/aes-128.pdf"} << "" << QStringList{"cancel"}
        << QStringList{"0.pdf|0|Incorrect password"} << QStringList{""} << 1;
    // The wrong typed password is stored with the row even though it did not open the file.
    QTest::newRow("wrong password typed")
        << QStringList{"encrypted/aes-128.pdf"} << "" << QStringList{"=wrong"}
        << QStringList{"0.pdf|0|Incorrect password"} << QStringList{"wrong"} << 1;
    // The third file needs no password, yet its entry carries the typed one: from the second file
    // on, the window keeps it for each new entry.
    QTest::newRow("the typed password is kept for later files")
        << QStringList{"pdf/minimal.pdf", "encrypted/aes-128.pdf", "pdf/minimal.pdf"} << ""
        << QStringList{"=user"} << QStringList{"0.pdf|1|Ready", "1.pdf|1|Ready", "2.pdf|1|Ready"}
        << QStringList{"", "user", "user"} << 1;
    // Files that fail the check get no row at all, unlike a protected file whose prompt was
    // cancelled.
    QTest::newRow("a text file named .pdf")
        << QStringList{"text"} << "" << QStringList{} << QStringList{} << QStringList{} << 0;
    QTest::newRow("a PDF without pages") << QStringList{"pdf/zero-pages.pdf"} << "" << QStringList{}
                                         << QStringList{} << QStringList{} << 0;
    QTest::newRow("a FIFO named .pdf")
        << QStringList{"fifo"} << "" << QStringList{} << QStringList{} << QStringList{} << 0;
    // "again" repeats the previous path, and the same file is listed twice, so duplicates are not
    // removed.
    QTest::newRow("the same file twice")
        << QStringList{"pdf/minimal.pdf", "again"} << "" << QStringList{}
        << QStringList{"0.pdf|1|Ready", "0.pdf|1|Ready"} << QStringList{"", ""} << 0;
  }
  void Adds() {
    QFETCH(QStringList, files);
    QFETCH(QString, stored_password);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, passwords);
    QFETCH(int, prompts);
    Sandbox sandbox;
    // An empty column writes no password key at all.
    if (!stored_password.isEmpty()) sandbox.Set("password", stored_password.toStdString());
    QStringList paths;
    for (int i = 0; i < files.size(); ++i) {
      const std::string name = std::to_string(i) + ".pdf";
      if (files[i] == "text") {
        paths.push_back(QString::fromStdString(WriteFile(sandbox.folder, "files/" + name, "hi")));
      } else if (files[i] == "fifo") {
        // The FIFO is made with no writer. The table expects it to be turned away like the text
        // file.
        QCOMPARE(::mkfifo(sandbox.File(name).c_str(), 0600), 0);
        paths.push_back(QString::fromStdString(sandbox.File(name)));
      } else if (files[i] == "again") {
        // The same path again, giving a second row for one file.
        paths.push_back(paths.back());
      } else {
        paths.push_back(QString::fromStdString(sandbox.Copy(files[i].toStdString(), name)));
      }
    }
    // Answers are queued in order, and each prompt takes the next one.
    PasswordAnswers typed;
    for (const QString& answer : answers) {
      if (answer == "cancel") {
        typed.Cancel();
      } else {
        // Drops the leading "=" that marks a typed answer in the table, so "=user" types "user".
        typed.Type(answer.mid(1));
      }
    }
    const auto window = OpenWindow();
    AddThroughTheAddButton(sandbox, *window, paths);

    QCOMPARE(Rows(*window), rows);
    QStringList stored;
    for (const tv::app::FileEntry& entry : window->Files()) {
      stored.push_back(QString::fromStdString(entry.password));
    }
    // Stored passwords in list order, empty where there is none. They live on the entries, not in
    // the settings file.
    QCOMPARE(stored, passwords);
    QCOMPARE(typed.prompts.size(), prompts);
    // No prompt came beyond the queued answers.
    QCOMPARE(typed.unexpected, 0);
    QVERIFY(typed.masked);
    if (prompts > 0) {
      // The first encrypted file is the one that raised the first prompt, and the prompt quotes
      // its full path.
      const int protected_row = files.indexOf(QRegularExpression("encrypted/.*"));
      QCOMPARE(typed.prompts.front(), "'" + paths[protected_row] +
                                          "' is protected. Please enter a Document Open Password");
    }
    QTreeWidget* list = List(*window);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QCOMPARE(list->topLevelItem(i)->text(0), paths[i]);
      // The size column shows the kilobytes as AppUtils computes them, followed by " KB".
      QCOMPARE(list->topLevelItem(i)->text(1),
               QStringLiteral("%1 KB").arg(AppUtils::GetFileSizeKB(paths[i].toStdString())));
    }
    // After an add that lists anything, the first row is selected and counted, which turns on
    // Remove and Start.
    const bool any = !rows.isEmpty();
    QCOMPARE(LabelText(*window, CConvertDlg::kFilesCountId),
             QStringLiteral("Files Count: %1").arg(rows.size()));
    QCOMPARE(LabelText(*window, CConvertDlg::kSelectedId),
             any ? QStringLiteral("Selected: 1") : QStringLiteral("Selected: 0"));
    QCOMPARE(SelectedRows(*window), any ? QList<int>{0} : QList<int>{});
    QCOMPARE(Control<QPushButton>(*window, CConvertDlg::kRemoveId)->isEnabled(), any);
    QCOMPARE(Control<QPushButton>(*window, CConvertDlg::kStartStopId)->isEnabled(), any);
    QVERIFY(window->isEnabled());
    // The last chosen path is where the next Add dialog starts.
    QCOMPARE(tv::platform::GetPrivateProfileString("Set", "AddFile", "", sandbox.Profile()),
             paths.back().toStdString());
    // An empty choice is a cancelled dialog. Only the folder it started in matters here.
    AddThroughTheAddButton(sandbox, *window, {});
    // The next chooser was started with the full path of the last file, not with its folder.
    QCOMPARE(sandbox.chooser_folders.back(), paths.back());
    window->close();
  }

  // A protected file is opened without a password, then with the stored
  // one, then with the typed one; the next protected file starts with the
  // typed one.
  void PasswordsAreTriedInThisOrder() {
    Sandbox sandbox;
    sandbox.Set("password", "stored");
    // The content never matters, because RecordingCheck answers from its table and reads no file.
    const std::string first = WriteFile(sandbox.folder, "files/first.pdf", "x");
    const std::string second = WriteFile(sandbox.folder, "files/second.pdf", "x");
    std::vector<RecordingCheck::Call> calls;
    // The window gets the recording check in place of the stamp job's. It is never shown, since
    // only AddPdfFile is called.
    CConvertDlg window(std::make_unique<RecordingCheck>(
        std::map<std::string, std::optional<std::string>>{{first, "typed"}, {second, "typed"}},
        calls));
    PasswordAnswers typed;
    // Only one answer is queued: a second prompt would find nothing and count as unexpected.
    typed.Type("typed");
    window.AddPdfFile(first);
    window.AddPdfFile(second);
    using Call = RecordingCheck::Call;
    // For the first file: no password, then the stored one, then the typed one after the prompt.
    // For the second file: no password, then straight to the typed one, without the stored one.
    QVERIFY(calls == (std::vector<Call>{{first, std::nullopt},
                                        {first, "stored"},
                                        {first, "typed"},
                                        {second, std::nullopt},
                                        {second, "typed"}}));
    QCOMPARE(typed.prompts.size(), 1);
    // The seven pages come from RecordingCheck.
    QCOMPARE(Rows(window), (QStringList{"first.pdf|7|Ready", "second.pdf|7|Ready"}));
  }

  // Files are checked by the rules the stamp job opens them by: a page
  // written inline in the page tree, which the reader reads but no update
  // can rewrite, keeps the file out in every mode. The check writes nothing.
  void FilesAreCheckedAsAStampJobOpensThem() {
    Sandbox sandbox;
    const std::string inline_page = sandbox.Copy("pdf/inline-page.pdf", "inline.pdf");
    const std::string plain = sandbox.Copy("pdf/three-pages.pdf", "plain.pdf");
    const std::string locked = sandbox.Copy("encrypted/aes-128.pdf", "locked.pdf");
    // Long ago, so that a write would show in the time.
    const auto written = fs::file_time_type::clock::now() - std::chrono::hours(48);
    for (const std::string& file : {inline_page, plain, locked}) {
      // All three files get the same old write time, which is compared again at the end.
      fs::last_write_time(file, written);
    }
    const auto window = OpenWindow();
    // The inline-page file is offered once under each output mode, and no mode takes it.
    for (const int mode : {0, 1, 2}) {
      ChooseMode(*window, mode);
      window->AddPdfFile(inline_page);
    }
    QVERIFY(Rows(*window).isEmpty());
    window->AddPdfFile(plain);
    QCOMPARE(Rows(*window), QStringList{"plain.pdf|3|Ready"});

    using tv::app::FileUse;
    using tv::app::PdfFileCheck;
    // The same kind of check the window uses, here called directly with each use a stamp job has.
    const auto check = tv::app::MakeStampJobFileCheck();
    for (const FileUse use : {FileUse::kStampedInPlace, FileUse::kCopied}) {
      QCOMPARE(check->Check(inline_page, std::nullopt, use).open, PdfFileCheck::kFailed);
      const tv::app::PdfCheckResult opened = check->Check(plain, std::nullopt, use);
      QCOMPARE(opened.open, PdfFileCheck::kOpened);
      QCOMPARE(opened.pages, 3);
      // Without a password, a protected file asks for one instead of failing.
      QCOMPARE(check->Check(locked, std::nullopt, use).open, PdfFileCheck::kNeedsPassword);
      QCOMPARE(check->Check(locked, "user", use).open, PdfFileCheck::kOpened);
    }
    for (const auto& [file, fixture] :
         {std::pair{inline_page, "pdf/inline-page.pdf"}, std::pair{plain, "pdf/three-pages.pdf"},
          std::pair{locked, "encrypted/aes-128.pdf"}}) {
      // Bytes and write time both still match the fixture, so neither the checks nor the adds
      // above wrote to any of the files.
      QCOMPARE(ReadFile(file), ReadFile(kFixtures + "/" + fixture));
      QVERIFY(fs::last_write_time(file) == written);
    }
    window->close();
  }

  // A file another job is stamping (here held under the job's exclusive
  // lock by a second open in this process) fails the check in every mode
  // and gets no row: the check neither waits for the job nor reads the
  // file in the middle of its update. Once the job lets it go it is added
  // as ready; readers that only share it (a backup being copied) keep no
  // file out.
  void AFileAnotherJobStampsFailsTheCheck() {
    using tv::app::FileUse;
    using tv::app::PdfFileCheck;
    using tv::platform::LockedFile;
    using tv::platform::LockedOpen;
    Sandbox sandbox;
    const std::string plain = sandbox.Copy("pdf/three-pages.pdf", "plain.pdf");
    const auto check = tv::app::MakeStampJobFileCheck();
    const auto window = OpenWindow();
    {
      // The optional holds the locked file. Leaving the block destroys it, which lets the lock go
      // before the next block.
      std::optional<LockedFile> job;
      QCOMPARE(LockedFile::Open(plain.c_str(), LockedFile::Kind::kExclusive, job),
               LockedOpen::kOpened);
      for (const FileUse use : {FileUse::kStampedInPlace, FileUse::kCopied}) {
        // The check fails at once here, so the test goes on past it while the lock is held.
        QCOMPARE(check->Check(plain, std::nullopt, use).open, PdfFileCheck::kFailed);
      }
      for (const int mode : {0, 1, 2}) {
        ChooseMode(*window, mode);
        window->AddPdfFile(plain);
      }
      QVERIFY(Rows(*window).isEmpty());
    }
    {
      // A shared lock, the kind a copier holds, does not stop the check from opening the file.
      std::optional<LockedFile> copier;
      QCOMPARE(LockedFile::Open(plain.c_str(), LockedFile::Kind::kShared, copier),
               LockedOpen::kOpened);
      for (const FileUse use : {FileUse::kStampedInPlace, FileUse::kCopied}) {
        QCOMPARE(check->Check(plain, std::nullopt, use).open, PdfFileCheck::kOpened);
      }
    }
    // Both locks are gone by now, so the file is added with its three pages.
    window->AddPdfFile(plain);
    QCOMPARE(Rows(*window), QStringList{"plain.pdf|3|Ready"});
    window->close();
  }

  void TheFirstAddStartsAtHome() {
    Sandbox sandbox;
    const auto window = OpenWindow();
    AddThroughTheAddButton(sandbox, *window, {});
    // With no AddFile key yet, the dialog starts in HOME, which Sandbox points at its own home
    // folder.
    QCOMPARE(sandbox.chooser_folders,
             QStringList{QString::fromStdString(Path(sandbox.folder, "home"))});
    QVERIFY(!fs::exists(sandbox.Profile()));  // a cancelled dialog writes nothing
    window->close();
  }

  // Every entry of the folder that is no folder is tried, whatever its name;
  // sub-folders are not entered.
  void AddFolderTriesEveryFileButNoSubFolder() {
    Sandbox sandbox;
    // The entries cover lower- and upper-case .pdf, a file with no extension, a PDF with no pages,
    // a text file named .pdf, a FIFO, a folder named .pdf and a symlink to that folder.
    sandbox.Copy("pdf/minimal.pdf", "a.pdf");
    sandbox.Copy("pdf/three-pages.pdf", "B.PDF");
    sandbox.Copy("pdf/minimal.pdf", "no-extension");
    sandbox.Copy("pdf/zero-pages.pdf", "empty.pdf");
    WriteFile(sandbox.folder, "files/notes.pdf", "not a PDF");
    QCOMPARE(::mkfifo(sandbox.File("fifo.pdf").c_str(), 0600), 0);
    fs::create_directories(sandbox.File("sub.pdf"));
    // A valid PDF inside the sub-folder. Its absence from the rows shows the folder is not
    // entered, either directly or through the symlink.
    fs::copy_file(kFixtures + "/pdf/minimal.pdf", sandbox.File("sub.pdf/inner.pdf"));
    fs::create_directory_symlink(sandbox.File("sub.pdf"), sandbox.File("link-to-sub.pdf"));
    sandbox.chosen_folder = QString::fromStdString(Path(sandbox.folder, "files"));
    const auto window = OpenWindow();
    Click(*window, CConvertDlg::kAddFolderId);
    QStringList rows = Rows(*window);
    // The listing order is not fixed, so the rows are sorted. The case-sensitive sort puts "B.PDF"
    // before "a.pdf" because 'B' comes before 'a'.
    rows.sort();
    QCOMPARE(rows, (QStringList{"B.PDF|3|Ready", "a.pdf|1|Ready", "no-extension|1|Ready"}));
    QCOMPARE(LabelText(*window, CConvertDlg::kFilesCountId), QStringLiteral("Files Count: 3"));
    // After the add, the first row in list order is selected.
    QCOMPARE(SelectedRows(*window), QList<int>{0});
    // A folder that cannot be listed adds nothing.
    window->AddFolderFiles(Path(sandbox.folder, "missing"));
    QCOMPARE(Rows(*window).size(), 3);
    window->close();
  }

  // Dropped folders and what is not a file are skipped.
  void DroppedFilesAreAdded() {
    Sandbox sandbox;
    const QString pdf = QString::fromStdString(sandbox.Copy("pdf/minimal.pdf", "dropped.pdf"));
    const auto window = OpenWindow();
    QMimeData data;
    // Three URLs: the files folder itself, a PDF, and a path that does not exist. Only the PDF
    // should make a row.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path(sandbox.folder, "files"))),
                  QUrl::fromLocalFile(pdf),
                  QUrl::fromLocalFile(QString::fromStdString(sandbox.File("missing.pdf")))});
    // The enter event must be accepted for a real drag to reach a drop. Here both events are sent
    // directly, so the acceptance is checked on its own.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QCOMPARE(Rows(*window), QStringList{"dropped.pdf|1|Ready"});
    QCOMPARE(LabelText(*window, CConvertDlg::kSelectedId), QStringLiteral("Selected: 1"));
    window->close();
  }

  // The close box does nothing while files are being added.
  void CloseIsIgnoredWhileAdding() {
    Sandbox sandbox;
    const QString pdf = QString::fromStdString(sandbox.Copy("encrypted/aes-128.pdf", "p.pdf"));
    const auto window = OpenWindow();
    PasswordAnswers typed;
    bool was_disabled = false;
    // This runs while the password prompt is open in the middle of the add. It records whether the
    // window was disabled then and tries to close it.
    typed.BeforeAnswer([&] {
      was_disabled = !window->isEnabled();
      window->close();
    });
    typed.Type("user");
    AddThroughTheAddButton(sandbox, *window, {pdf});
    QVERIFY(was_disabled);
    QVERIFY(window->isVisible());
    QCOMPARE(Rows(*window), QStringList{"p.pdf|1|Ready"});
    // Either there is no settings file yet, or there is one without a mode, because the close that
    // writes the settings was ignored.
    QVERIFY(!fs::exists(sandbox.Profile()) ||
            tv::platform::GetPrivateProfileString("Set", "mode", "", sandbox.Profile()).empty());
    window->close();
    // With the add finished, the same close now works.
    QVERIFY(!window->isVisible());
  }

  void RemovingRowsSelectsTheRowAbove() {
    Sandbox sandbox;
    QStringList six;
    for (int i = 0; i < 6; ++i) {
      six.push_back(
          QString::fromStdString(sandbox.Copy("pdf/minimal.pdf", std::to_string(i) + ".pdf")));
    }
    const auto window = OpenWindow();
    AddThroughTheAddButton(sandbox, *window, six);
    ClickRow(*window, 2);
    // Ctrl adds row 5 to the selection made by the plain click on row 2.
    ClickRow(*window, 5, Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(SelectedRows(*window), (QList<int>{2, 5}));
    QCOMPARE(LabelText(*window, CConvertDlg::kSelectedId), QStringLiteral("Selected: 2"));
    // Rows 2 and 5 go. Row 1, the row above the first removed one, becomes the selection.
    Click(*window, CConvertDlg::kRemoveId);
    QCOMPARE(Rows(*window),
             (QStringList{"0.pdf|1|Ready", "1.pdf|1|Ready", "3.pdf|1|Ready", "4.pdf|1|Ready"}));
    QCOMPARE(window->Files().size(), std::size_t{4});
    // The entries shift along with the rows: what was row 3 is now entry 2.
    QCOMPARE(window->Files()[2].path, six[3].toStdString());
    QCOMPARE(SelectedRows(*window), QList<int>{1});
    QCOMPARE(LabelText(*window, CConvertDlg::kFilesCountId), QStringLiteral("Files Count: 4"));
    QCOMPARE(LabelText(*window, CConvertDlg::kSelectedId), QStringLiteral("Selected: 1"));

    // Removing row 0 selects row 0; removing the last row disables Remove
    // and Start.
    ClickRow(*window, 0);
    Click(*window, CConvertDlg::kRemoveId);
    QCOMPARE(SelectedRows(*window), QList<int>{0});
    // Ctrl+A selects all three rows, but the label stays at 1, because it counts only selections
    // made by clicking.
    QTest::keyClick(List(*window), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(SelectedRows(*window), (QList<int>{0, 1, 2}));
    QCOMPARE(LabelText(*window, CConvertDlg::kSelectedId), QStringLiteral("Selected: 1"));
    // Delete removes every selected row, which empties the list.
    QTest::keyClick(List(*window), Qt::Key_Delete);
    QVERIFY(Rows(*window).isEmpty());
    QVERIFY(!Control<QPushButton>(*window, CConvertDlg::kRemoveId)->isEnabled());
    QVERIFY(!Control<QPushButton>(*window, CConvertDlg::kStartStopId)->isEnabled());
    QCOMPARE(LabelText(*window, CConvertDlg::kSelectedId), QStringLiteral("Selected: 0"));
    QCOMPARE(LabelText(*window, CConvertDlg::kFilesCountId), QStringLiteral("Files Count: 0"));
    window->close();
  }

  void ClickingTheListCountsTheSelection() {
    Sandbox sandbox;
    const QString pdf = QString::fromStdString(sandbox.Copy("pdf/minimal.pdf", "a.pdf"));
    const auto window = OpenWindow();
    AddThroughTheAddButton(sandbox, *window, {pdf, pdf});
    // The add left row 0 selected, so a Shift-click on row 1 selects both rows.
    ClickRow(*window, 1, Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(LabelText(*window, CConvertDlg::kSelectedId), QStringLiteral("Selected: 2"));
    // A Ctrl-click on row 0 takes it out of the selection again.
    ClickRow(*window, 0, Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(LabelText(*window, CConvertDlg::kSelectedId), QStringLiteral("Selected: 1"));
    QVERIFY(Control<QPushButton>(*window, CConvertDlg::kRemoveId)->isEnabled());
    // A click below the rows clears the selection, and Remove goes off.
    QTest::mouseClick(List(*window)->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, List(*window)->viewport()->height() - 3));
    QCOMPARE(SelectedRows(*window), QList<int>{});
    QCOMPARE(LabelText(*window, CConvertDlg::kSelectedId), QStringLiteral("Selected: 0"));
    QVERIFY(!Control<QPushButton>(*window, CConvertDlg::kRemoveId)->isEnabled());
    // Keyboard selection is not counted.
    QTest::keyClick(List(*window), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(LabelText(*window, CConvertDlg::kSelectedId), QStringLiteral("Selected: 0"));
    window->close();
  }

  // Enter and Escape reach no control and never close the window.
  void EnterAndEscapeAreSwallowed() {
    Sandbox sandbox;
    const auto window = OpenWindow();
    // Should Help be pressed, the About dialog it opens is closed at once and its showing is
    // recorded.
    CloseNextDialog<tv::app::CAboutDlg> about;
    for (QWidget* target :
         {static_cast<QWidget*>(List(*window)),
          static_cast<QWidget*>(Control<QPushButton>(*window, CConvertDlg::kHelpId)),
          static_cast<QWidget*>(window.get())}) {
      target->setFocus();
      for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(target, key);
        QVERIFY(window->isVisible());
      }
    }
    // Gives a dialog opened through a queued event time to show before it is checked.
    QTest::qWait(30);
    QVERIFY(!about.shown);  // Enter on the help button did not press it
    window->close();
  }

  void ContextMenuCommands_data() {
    // The columns are the rows to add, whether row 0 is right-clicked (otherwise the click lands
    // below the rows), and the ids, as text, of the commands left enabled in the menu.
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("select");
    QTest::addColumn<QStringList>("enabled");
    const QString always = "32771,32772";
    // With no rows, two commands stay enabled. Listed rows add one more, and a selected ready row
    // adds two beyond that.
    QTest::newRow("empty list") << 0 << false << QStringList{"32771", "32772"};
    QTest::newRow("rows, none selected") << 2 << false << QStringList{"32771", "32772", "32774"};
    QTest::newRow("one ready row selected")
        << 2 << true << QStringList{"32771", "32772", "32773", "32774", "32775"};
  }
  void ContextMenuCommands() {
    QFETCH(int, rows);
    QFETCH(bool, select);
    QFETCH(QStringList, enabled);
    Sandbox sandbox;
    const QString pdf = QString::fromStdString(sandbox.Copy("pdf/minimal.pdf", "a.pdf"));
    const auto window = OpenWindow();
    // Adds that many copies of one path. Zero gives an empty choice, which is a cancelled dialog.
    AddThroughTheAddButton(sandbox, *window, QStringList(rows, pdf));
    // Records the menu's enabled commands and picks none of them.
    MenuPick pick(QStringLiteral("none"));
    QPoint at(5, List(*window)->viewport()->height() - 3);  // below the rows
    if (select) at = RowCentre(*window, 0);
    QTest::mouseClick(List(*window)->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QVERIFY(pick.shown);
    QCOMPARE(pick.enabled, enabled);
    // A right-click below the rows clears the selection the add left, as a left click does. A
    // right-click on row 0 keeps one row selected.
    QCOMPARE(LabelText(*window, CConvertDlg::kSelectedId),
             QStringLiteral("Selected: %1").arg(select ? 1 : 0));
    window->close();
  }

  void ContextMenuTexts() {
    Sandbox sandbox;
    const auto window = OpenWindow();
    QStringList texts;
    // The menu runs its own event loop, so this timer fires while the menu is open. It copies each
    // action's text, with separators as "-", then closes the menu.
    QTimer::singleShot(20, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* action : menu->actions()) {
        texts.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
      }
      menu->close();
    });
    QTest::mouseClick(List(*window)->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    // The texts are read on an empty list, so disabled commands still show in the menu.
    QCOMPARE(texts, (QStringList{"Add File(s)...", "Add Folder...", "-",
                                 "Delete Selected Items            Del", "Clear All Items", "-",
                                 "Enter Open Password", "-", "View Original File"}));
    window->close();
  }

  void ContextMenuClearsAndViews() {
    Sandbox sandbox;
    // A name with a space checks that the opened URL is built from the local path.
    const QString pdf = QString::fromStdString(sandbox.Copy("pdf/minimal.pdf", "a b.pdf"));
    const auto window = OpenWindow();
    AddThroughTheAddButton(sandbox, *window, {pdf, pdf});
    {
      MenuPick pick(CConvertDlg::kMenuViewOriginalId);
      ClickRow(*window, 1, Qt::RightButton);
    }
    QCOMPARE(sandbox.opened, std::vector<QUrl>{QUrl::fromLocalFile(pdf)});
    {
      MenuPick pick(CConvertDlg::kMenuDeleteId);
      ClickRow(*window, 1, Qt::RightButton);
    }
    // Delete removed the right-clicked row 1.
    QCOMPARE(Rows(*window).size(), 1);
    {
      MenuPick pick(CConvertDlg::kMenuClearAllId);
      ClickRow(*window, 0, Qt::RightButton);
    }
    QVERIFY(Rows(*window).isEmpty());
    QVERIFY(window->Files().empty());
    QCOMPARE(LabelText(*window, CConvertDlg::kFilesCountId), QStringLiteral("Files Count: 0"));
    QVERIFY(!Control<QPushButton>(*window, CConvertDlg::kStartStopId)->isEnabled());
    {
      // The menu's Add command uses the same chooser as the Add button.
      sandbox.chosen_files = {pdf};
      MenuPick pick(CConvertDlg::kMenuAddFilesId);
      QTest::mouseClick(List(*window)->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    }
    QCOMPARE(Rows(*window), QStringList{"a b.pdf|1|Ready"});
    window->close();
  }

  // "Enter Open Password" on a row whose password was not found: a wrong
  // password changes nothing, the right one makes the row ready. The typed
  // password is the row's alone.
  void EnterOpenPasswordMakesARowReady() {
    Sandbox sandbox;
    const QString locked = QString::fromStdString(sandbox.Copy("encrypted/aes-128.pdf", "l.pdf"));
    const QString plain = QString::fromStdString(sandbox.Copy("pdf/minimal.pdf", "m.pdf"));
    const auto window = OpenWindow();
    {
      PasswordAnswers typed;
      typed.Cancel();
      AddThroughTheAddButton(sandbox, *window, {plain, locked});
    }
    // The cancel leaves l.pdf listed but not ready.
    QCOMPARE(Rows(*window), (QStringList{"m.pdf|1|Ready", "l.pdf|0|Incorrect password"}));
    {
      MenuPick pick(CConvertDlg::kMenuEnterPasswordId);
      ClickRow(*window, 0, Qt::RightButton);
      QVERIFY(!pick.enabled.contains(CConvertDlg::kMenuEnterPasswordId));  // a ready row
    }
    // A wrong answer first and then the right one, each given through the menu on row 1 with
    // exactly one prompt.
    for (const auto& [answer, rows] :
         {std::pair{QStringLiteral("wrong"),
                    QStringList{"m.pdf|1|Ready", "l.pdf|0|Incorrect password"}},
          std::pair{QStringLiteral("user"), QStringList{"m.pdf|1|Ready", "l.pdf|1|Ready"}}}) {
      PasswordAnswers typed;
      typed.Type(answer);
      MenuPick pick(CConvertDlg::kMenuEnterPasswordId);
      ClickRow(*window, 1, Qt::RightButton);
      QVERIFY(pick.enabled.contains(CConvertDlg::kMenuEnterPasswordId));
      QCOMPARE(typed.prompts.size(), 1);
      QCOMPARE(Rows(*window), rows);
    }
    QCOMPARE(window->Files()[1].password, std::string("user"));
    // The plain file still has no password: the typed one went only to the row it was entered for.
    QCOMPARE(window->Files()[0].password, std::string());
    // The first-try password is not replaced by the menu's.
    {
      PasswordAnswers typed;
      typed.Cancel();
      AddThroughTheAddButton(sandbox, *window, {locked});
      // Adding the locked file again still prompts.
      QCOMPARE(typed.prompts.size(), 1);
    }
    window->close();
  }

  void OutputModeControlsTheFolderControls() {
    Sandbox sandbox;
    // A stored path with no mode key. The window starts in mode 2 and shows the path in a
    // read-only edit.
    sandbox.Set("path", "/srv/out/");
    const auto window = OpenWindow();
    QComboBox* mode = Control<QComboBox>(*window, CConvertDlg::kOutputModeId);
    auto* edit = Control<QLineEdit>(*window, CConvertDlg::kOutputFolderId);
    auto* browse = Control<QPushButton>(*window, CConvertDlg::kBrowseId);
    auto* explore = Control<QPushButton>(*window, CConvertDlg::kExploreId);
    QCOMPARE(mode->currentIndex(), 2);
    QCOMPARE(edit->text(), QStringLiteral("/srv/out/"));
    QVERIFY(edit->isReadOnly());
    mode->setFocus();
    // Up moves the box from mode 2 to mode 1. Leaving mode 2 empties the edit and turns the three
    // folder controls off.
    QTest::keyClick(mode, Qt::Key_Up);
    QCOMPARE(window->OutputModeValue(), 1);
    QVERIFY(edit->text().isEmpty());
    QVERIFY(!edit->isEnabled() && !browse->isEnabled() && !explore->isEnabled());
    QTest::keyClick(mode, Qt::Key_Up);
    QCOMPARE(window->OutputModeValue(), 0);
    QVERIFY(!edit->isEnabled() && !browse->isEnabled() && !explore->isEnabled());
    // Back in mode 2, the controls come on and the stored folder returns, so it was kept while
    // hidden.
    QTest::keyClick(mode, Qt::Key_Down);
    QTest::keyClick(mode, Qt::Key_Down);
    QCOMPARE(window->OutputModeValue(), 2);
    QVERIFY(edit->isEnabled() && browse->isEnabled() && explore->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("/srv/out/"));

    // Explore opens the folder through the desktop as a local URL.
    Click(*window, CConvertDlg::kExploreId);
    QCOMPARE(sandbox.opened, std::vector<QUrl>{QUrl::fromLocalFile("/srv/out/")});
    sandbox.chosen_folder = QString();  // cancelled
    Click(*window, CConvertDlg::kBrowseId);
    QCOMPARE(edit->text(), QStringLiteral("/srv/out/"));
    sandbox.chosen_folder = QStringLiteral("/home/u/stamped");
    // A chosen folder without a trailing slash gets one, both in the edit and in OutputFolder.
    Click(*window, CConvertDlg::kBrowseId);
    QCOMPARE(edit->text(), QStringLiteral("/home/u/stamped/"));
    QCOMPARE(window->OutputFolder(), std::string("/home/u/stamped/"));
    window->close();
  }

  // Mode and folder survive a restart; no typed password reaches the file.
  void ARestartKeepsModeAndFolder() {
    Sandbox sandbox;
    const QString locked = QString::fromStdString(sandbox.Copy("encrypted/aes-128.pdf", "l.pdf"));
    {
      const auto window = OpenWindow();
      PasswordAnswers typed;
      typed.Type("user");
      AddThroughTheAddButton(sandbox, *window, {locked});
      QCOMPARE(Rows(*window), QStringList{"l.pdf|1|Ready"});
      QComboBox* mode = Control<QComboBox>(*window, CConvertDlg::kOutputModeId);
      // Focus goes to the box so that the Up key pressed later reaches it.
      mode->setFocus();
      sandbox.chosen_folder = QStringLiteral("/data/out");
      // The mode is still the default 2, so Browse works. Up then turns the mode to 1 before the
      // close.
      Click(*window, CConvertDlg::kBrowseId);
      QTest::keyClick(mode, Qt::Key_Up);
      window->close();
    }
    const std::string file = ReadFile(sandbox.Profile());
    // The typed password appears nowhere in the file, under any key.
    QVERIFY2(file.find("user") == std::string::npos, file.c_str());
    const tv::platform::PrivateProfile profile =
        *tv::platform::PrivateProfile::Load(sandbox.Profile());
    // The result of Load is dereferenced: the close must have written the file.
    QCOMPARE(profile.Find("Set", "pwd"), std::nullopt);
    QCOMPARE(profile.Find("Set", "password"), std::nullopt);
    QCOMPARE(profile.Find("Set", "mode"), std::optional<std::string>("1"));
    // The folder was stored with the trailing slash that Browse added.
    QCOMPARE(profile.Find("Set", "path"), std::optional<std::string>("/data/out/"));

    const auto again = OpenWindow();
    QCOMPARE(again->OutputModeValue(), 1);
    QCOMPARE(again->OutputFolder(), std::string("/data/out/"));
    QCOMPARE(Control<QComboBox>(*again, CConvertDlg::kOutputModeId)->currentIndex(), 1);
    // The typed password did not survive: the file asks again.
    PasswordAnswers typed;
    typed.Cancel();
    AddThroughTheAddButton(sandbox, *again, {locked});
    QCOMPARE(typed.prompts.size(), 1);
    again->close();
  }

  void WithoutASettingsFile() {
    Sandbox sandbox;
    const auto window = OpenWindow();
    // The default folder lies under the sandbox's HOME, ends with a slash, and is created when the
    // window starts.
    const std::string my_doc = Path(sandbox.folder, "home/Documents/My Doc/");
    QCOMPARE(window->OutputModeValue(), 2);
    QCOMPARE(window->OutputFolder(), my_doc);
    QVERIFY(fs::is_directory(my_doc));
    // With no Set values in a file, the page selection defaults to 0 and the custom pages to "1".
    QCOMPARE(window->PageSelection(), 0);
    QCOMPARE(window->CustomPages(), std::string("1"));
    QVERIFY(window->Stamps().empty());
    QVERIFY(!fs::exists(sandbox.Profile()));  // only the close writes it
    window->close();
    QCOMPARE(tv::platform::GetPrivateProfileString("Set", "path", "", sandbox.Profile()), my_doc);
    QCOMPARE(ReadFile(sandbox.Profile()).find("password"), std::string::npos);
  }

  void OutOfRangeModesReadAsTwo_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("mode");
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("1") << "1" << 1;
    // Any number outside 0 to 2 becomes 2.
    QTest::newRow("7") << "7" << 2;
    QTest::newRow("-1") << "-1" << 2;
    QTest::newRow("text") << "abc" << 0;  // no digits read as 0
  }
  void OutOfRangeModesReadAsTwo() {
    QFETCH(QString, stored);
    QFETCH(int, mode);
    Sandbox sandbox;
    sandbox.Set("mode", stored.toStdString());
    const auto window = OpenWindow();
    QCOMPARE(window->OutputModeValue(), mode);
    window->close();
  }

  void EnabledStampsAreReadInSectionOrder() {
    Sandbox sandbox;
    // stCount=2 limits reading to st0 and st1, so st2 is left out even though it is checked. st1
    // spells its key sCheck and still counts, so key names match whatever their case.
    WriteFile(sandbox.folder, kUserProfile,
              "[Set]\npsel=5\ncpages=1,3,8-10,15-\nstCount=2\n"
              "[st0]\nscheck=1\nstype=0\nsname=First\nstext=Page \\p\n"
              "[st1]\nsCheck=1\nstype=2\nsfsize=20\nslzoom=50\n"
              "[st2]\nscheck=1\nsname=Beyond the count\n");
    const auto window = OpenWindow();
    QCOMPARE(window->PageSelection(), 5);
    QCOMPARE(window->CustomPages(), std::string("1,3,8-10,15-"));
    QCOMPARE(window->Stamps().size(), std::size_t{2});
    const tv::app::StampRecord& first = window->Stamps()[0];
    QCOMPARE(first.scheck, 0);  // the run's loader leaves it
    QCOMPARE(first.sname, std::string("First"));
    // The backslash is kept exactly as written in the file.
    QCOMPARE(first.stext, std::string("Page \\p"));
    QCOMPARE(first.sfsize, std::string("12"));  // the run's default
    QCOMPARE(first.sfcolor, 255);
    const tv::app::StampRecord& second = window->Stamps()[1];
    QCOMPARE(second.stype, 2);
    // st1 names no stamp, so the default name is used.
    QCOMPARE(second.sname, std::string("Text Stamp"));
    QCOMPARE(second.sfsize, std::string("20"));
    QCOMPARE(second.slzoom, std::string("50"));
    window->close();
  }

  // The settings sheet's OK brings in what it wrote; after Cancel the window
  // goes on with what it had, even where Delete changed the file.
  void SettingsAreReadAgainOnlyAfterOk() {
    Sandbox sandbox;
    WriteFile(sandbox.folder, kUserProfile,
              "[Set]\nstCount=2\n[st0]\nscheck=1\nsname=A\n[st1]\nscheck=1\nsname=B\n");
    const auto window = OpenWindow();
    QCOMPARE(window->Stamps().size(), std::size_t{2});
    auto* settings = Control<QPushButton>(*window, CConvertDlg::kSettingsId);
    {
      // Deletes the first stamp in the sheet's list, then cancels the sheet.
      OnNextDialog<tv::app::CMyPropSheet> sheet([](tv::app::CMyPropSheet* s) {
        auto* page = s->findChild<tv::app::CStdlg*>();
        page->List()->topLevelItem(0)->setSelected(true);
        page->OnDelete();
        s->reject();
      });
      QTest::mouseClick(settings, Qt::LeftButton);
      QVERIFY(sheet.shown);
    }
    // Still two stamps after Cancel: the window read nothing back.
    QCOMPARE(window->Stamps().size(), std::size_t{2});
    {
      int rows = -1;
      OnNextDialog<tv::app::CMyPropSheet> sheet([&rows](tv::app::CMyPropSheet* s) {
        // The sheet reopened lists one stamp, so the earlier Delete reached the file even though
        // that sheet was cancelled.
        rows = s->findChild<tv::app::CStdlg*>()->List()->topLevelItemCount();
        s->accept();
      });
      QTest::mouseClick(settings, Qt::LeftButton);
      QVERIFY(sheet.shown);
      QCOMPARE(rows, 1);
    }
    // After OK, the window reads the file again and keeps only B.
    QCOMPARE(window->Stamps().size(), std::size_t{1});
    QCOMPARE(window->Stamps()[0].sname, std::string("B"));
    window->close();
  }

  void OnlyStampsCheckedWithOneAreUsed() {
    Sandbox sandbox;
    // st0, st1 and st2 have scheck 0, 2 and none, and are skipped. st3 has scheck 1 with an
    // over-long name and rotation.
    WriteFile(sandbox.folder, kUserProfile,
              "[Set]\nstCount=4\n[st0]\nscheck=0\n[st1]\nscheck=2\n[st2]\n[st3]\nscheck=1\n"
              "sname=" +
                  std::string(300, 'n') + "\nsrotate=" + std::string(40, '9') + "\n");
    const auto window = OpenWindow();
    QCOMPARE(window->Stamps().size(), std::size_t{1});
    // Values are cut to their field limits: a 300-character name keeps 255 characters, and forty
    // digits of rotation keep 31.
    QCOMPARE(window->Stamps()[0].sname, std::string(255, 'n'));
    QCOMPARE(window->Stamps()[0].srotate, std::string(31, '9'));
    window->close();
  }

  // The stamp count is read up to its limit, whatever the file says.
  void TheStampCountHasALimit() {
    Sandbox sandbox;
    const int limit = tv::app::kMaxStampSections;
    // stCount asks for one section past the limit. The sections at index 0 and at index limit
    // minus one are read; the one at index limit is not.
    WriteFile(sandbox.folder, kUserProfile,
              "[Set]\nstCount=" + std::to_string(limit + 1) + "\n[st0]\nscheck=1\n[st" +
                  std::to_string(limit - 1) + "]\nscheck=1\n[st" + std::to_string(limit) +
                  "]\nscheck=1\n");
    const auto window = OpenWindow();
    QCOMPARE(window->Stamps().size(), std::size_t{2});
    window->close();
  }

  // With no run going, the help button shows the About dialog.
  void HelpOpensAbout() {
    Sandbox sandbox;
    const auto window = OpenWindow();
    CloseNextDialog<tv::app::CAboutDlg> about;
    Click(*window, CConvertDlg::kHelpId);
    QVERIFY(about.shown);
    // Nothing was opened through the desktop either.
    QVERIFY(sandbox.opened.empty());
    window->close();
  }

  // Qt's own file dialog with the Add filter lists upper-case names too.
  void TheAddFilterListsUpperCaseNames() {
    QTemporaryDir folder;
    WriteFile(folder, "a.pdf", "");
    WriteFile(folder, "A.PDF", "");
    WriteFile(folder, "b.txt", "");
    QStringList listed;
    QTimer poll;
    // The dialog is modal and blocks the call below, so a timer polls for it from inside the
    // dialog's event loop.
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      // In Qt's own file dialog, the list of files carries the object name "listView".
      auto* view = dialog->findChild<QAbstractItemView*>("listView");
      // The model fills in the background, so the poll waits until at least two names are listed.
      if (view == nullptr || view->model()->rowCount(view->rootIndex()) < 2) return;
      for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        listed.push_back(view->model()->index(row, 0, view->rootIndex()).data().toString());
      }
      poll.stop();
      // Rejecting the dialog makes the chooser return an empty list.
      dialog->reject();
    });
    poll.start();
    // Should the folder never show, the dialog still ends.
    QTimer::singleShot(10000, [] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        dialog->reject();
      }
    });
    const QStringList chosen =
        tv::app::ChooseOpenFiles(nullptr, QStringLiteral("Tessaly Vellumark"), folder.path(),
                                 QStringLiteral("PDF Files (*.pdf)"));
    QVERIFY(chosen.isEmpty());
    listed.sort();
    // The sort puts "A.PDF" before "a.pdf". b.txt is filtered out.
    QCOMPARE(listed, (QStringList{"A.PDF", "a.pdf"}));
  }
};

// Hands the test class to the registry in QtTestRegistry.h, which runs the test classes registered
// with it.
TV_REGISTER_QT_TEST(ConvertDlgTest);

#include "ConvertDlgTest.moc"
