// A batch run in the real window, with stamp jobs from a factory of the
// test's own that open files with the real reader (passwords included) and
// mark what they stamp: the status texts and progress, each output mode,
// stop, the refusals before a run, and a table of failures that must leave
// every file as it was while the run goes on. A row whose file another
// process is stamping runs with the engine's own stamp jobs.
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/BatchRun.h"
#include "app/ConvertDlg.h"
#include "app/PdfFileCheck.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/PrivateProfile.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"
#include "tests/support/ExtendedAttributes.h"
#include "tests/support/UnprivilegedUser.h"

using tv::app::BatchStampJob;
using tv::app::CConvertDlg;
using namespace tv::app::testing;
namespace fs = std::filesystem;

namespace {

const std::string kFixtures = TV_FIXTURES_DIR;
// What a fake job appends on a successful close: a comment with the
// trailer marker the patch rewrites.
const std::string kStampedTail = "\n% stamped /Dovazid (bc)\n";

enum class Fault { kNone, kFailApply, kFailClose, kThrowOnApply, kThrowOnOpen };

// Shared by the jobs of one run (made on the worker thread).
struct JobLog {
  std::mutex mutex;
  std::map<std::string, Fault> faults;  // by file name
  std::vector<std::string> opened;      // work files, with their password
  std::map<std::string, std::vector<std::uint8_t>> masks;
  std::map<std::string, std::size_t> items;
  std::function<void(const std::string&)> on_open;
};

class FakeJob : public BatchStampJob {
 public:
  explicit FakeJob(JobLog& log) : log_(log) {}
  int Open(const std::string& path, const char* password) override {
    if (log_.on_open) log_.on_open(path);
    const auto fault = FaultOf(path);
    if (fault == Fault::kThrowOnOpen) throw std::runtime_error("open");
    const auto result = tv::app::MakeStampJobFileCheck()->Check(
        path, password ? std::optional<std::string>(password) : std::nullopt,
        tv::app::FileUse::kStampedInPlace);
    std::lock_guard lock(log_.mutex);
    log_.opened.push_back(fs::path(path).filename().string() + (password ? "+pw" : ""));
    if (result.open == 1) {
      path_ = path;
      pages_ = result.pages;
    }
    return result.open;
  }
  std::int32_t GetPageCount() const override { return pages_; }
  bool SetPageMask(std::span<const std::uint8_t> mask) override {
    std::lock_guard lock(log_.mutex);
    log_.masks[Name()] = std::vector<std::uint8_t>(mask.begin(), mask.end());
    return true;
  }
  bool ApplyStamps(const tv::StampList& list) override {
    const auto fault = FaultOf(path_);
    if (fault == Fault::kThrowOnApply) throw std::runtime_error("apply");
    std::lock_guard lock(log_.mutex);
    log_.items[Name()] = list.Items().size();
    applied_ = fault != Fault::kFailApply;
    return applied_;
  }
  bool Close() override {
    if (!applied_ || FaultOf(path_) == Fault::kFailClose) return false;
    std::ofstream(path_, std::ios::binary | std::ios::app) << kStampedTail;
    return true;
  }

 private:
  std::string Name() const { return fs::path(path_).filename().string(); }
  Fault FaultOf(const std::string& path) {
    std::lock_guard lock(log_.mutex);
    const auto found = log_.faults.find(fs::path(path).filename().string());
    return found == log_.faults.end() ? Fault::kNone : found->second;
  }
  JobLog& log_;
  std::string path_;
  std::int32_t pages_ = 0;
  bool applied_ = false;
};

// 2024-07-03, 14:30:05.
const tv::platform::FixedClock kClock(0, tv::platform::LocalTime{2024, 7, 3, 14, 30, 5, 0});

struct Sandbox {
  QTemporaryDir folder;
  ScopedEnvironment home{"HOME", Path(folder, "home")};
  ScopedEnvironment config{"XDG_CONFIG_HOME", Path(folder, "config")};
  ScopedEnvironment temp{"TMPDIR", Path(folder, "tmp")};
  ExecutableIn executable{Path(folder, "bin")};
  JobLog log;

  Sandbox() {
    for (const char* sub : {"bin", "home", "files", "out", "tmp"}) {
      fs::create_directories(Path(folder, sub));
    }
  }
  std::string Profile() const { return Path(folder, "bin/Profile.ini"); }
  std::string File(const std::string& name) const { return Path(folder, "files/" + name); }
  std::string Out() const { return Path(folder, "out") + "/"; }
  std::string Copy(const std::string& fixture, const std::string& name) const {
    fs::create_directories(fs::path(File(name)).parent_path());
    fs::copy_file(kFixtures + "/" + fixture, File(name), fs::copy_options::overwrite_existing);
    return File(name);
  }
  void Set(const char* key, const std::string& value) const {
    QVERIFY(tv::platform::WritePrivateProfileString("Set", key, value, Profile()));
  }
  // Output mode (and folder) as the window reads them at start.
  void Mode(int mode, const std::string& folder = {}) const {
    Set("mode", std::to_string(mode));
    Set("path", folder);
  }
  void AddTextStamp() const {
    Set("stCount", "1");
    QVERIFY(tv::platform::WritePrivateProfileString("st0", "scheck", "1", Profile()));
    QVERIFY(tv::platform::WritePrivateProfileString("st0", "stype", "0", Profile()));
  }
  std::unique_ptr<CConvertDlg> Window() {
    auto window = std::make_unique<CConvertDlg>();
    window->SetStampJobFactory([this] { return std::make_unique<FakeJob>(log); });
    window->SetMarkerClock(kClock);
    window->SetStampingPause(std::chrono::milliseconds(0));
    window->show();
    return window;
  }
};

QTreeWidget* List(const CConvertDlg& window) {
  return window.findChild<QTreeWidget*>(CConvertDlg::kFileListId);
}
QPushButton* StartButton(const CConvertDlg& window) {
  return window.findChild<QPushButton*>(CConvertDlg::kStartStopId);
}
QStringList Statuses(const CConvertDlg& window) {
  QStringList statuses;
  for (int i = 0; i < List(window)->topLevelItemCount(); ++i) {
    statuses.push_back(List(window)->topLevelItem(i)->text(CConvertDlg::kColumnStatus));
  }
  return statuses;
}

// Adds a file as a drop does.
void Add(CConvertDlg& window, const std::string& path) {
  window.OnDropFiles({QString::fromStdString(path)});
}

// Presses Start and waits for the run to end.
bool Run(CConvertDlg& window) {
  QTest::mouseClick(StartButton(window), Qt::LeftButton);
  return QTest::qWaitFor([&window] { return !window.IsRunning(); }, 20000);
}

// Closes the next message box, keeping its text and caption.
struct MessageBoxAnswer {
  MessageBoxAnswer() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      text = box->text();
      caption = box->windowTitle();
      critical = box->icon() == QMessageBox::Critical;
      timer.stop();
      box->accept();
    });
    timer.start();
  }
  QTimer timer;
  QString text;
  QString caption;
  bool critical = false;
};

// A view that keeps the last status a row was given.
struct LastStatus : tv::app::BatchView {
  void SelectRow(int) override {}
  void SetStatus(int, const char* text) override { status = text; }
  void SetProgress(int) override {}
  std::string status;
};

// Runs the one row of the file in that output mode with the test's jobs:
// the status it ends with.
std::string StampOneRow(Sandbox& sandbox, const std::string& file, int mode) {
  tv::app::BatchSnapshot snapshot;
  snapshot.files = {tv::app::FileEntry{file, ""}};
  snapshot.pages_texts = {"1"};
  snapshot.output_mode = mode;
  snapshot.output_folder = sandbox.Out();
  const std::atomic<int> stop{0};
  tv::app::BatchRun run(
      snapshot, [&sandbox] { return std::make_unique<FakeJob>(sandbox.log); }, stop, kClock);
  run.pause = std::chrono::milliseconds(0);
  LastStatus view;
  run.StampFile(0, view);
  return view.status;
}

// The same, run as "nobody" where the test runs as root (UnprivilegedUser).
std::string StampOneRowAsAnotherUser(Sandbox& sandbox, const std::string& file, int mode) {
  const tv::test::UnprivilegedUser user;
  return StampOneRow(sandbox, file, mode);
}

// Opens the sandbox to the user the row runs as: its folders may be
// entered, the output folder written; the input "a.pdf" (minimal.pdf) is
// readable by all. Its path.
std::string InputForAnotherUser(const Sandbox& sandbox) {
  fs::permissions(sandbox.folder.path().toStdString(), fs::perms(0755));
  fs::permissions(sandbox.File(""), fs::perms(0755));
  fs::permissions(sandbox.Out(), fs::perms(0777));
  const std::string file = sandbox.Copy("pdf/minimal.pdf", "a.pdf");
  fs::permissions(file, fs::perms(0644));
  return file;
}

// A file's owner, group and permissions, as "owner:group mode".
QString Ownership(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return "none";
  return QString("%1:%2 %3")
      .arg(status.st_uid)
      .arg(status.st_gid)
      .arg(status.st_mode & 07777, 4, 8, QChar('0'));
}

// A file's access list in its short text form; "none" without one.
QString AccessListOf(const std::string& path) {
  const std::map<std::string, std::string> attributes = tv::test::AttributesOf(path);
  const auto list = attributes.find(tv::test::kAccessListAttribute);
  return list == attributes.end() ? QString("none")
                                  : QString::fromStdString(tv::test::AccessListText(list->second));
}

// Gives the file of that mode an access list in which user 3333 may read
// and the owning group has the entry `listedGroup`, unless that is -1;
// false where the file system keeps no access lists.
bool ListedAsAsked(const std::string& path, mode_t mode, int listedGroup) {
  return listedGroup < 0 ||
         tv::test::SetAttribute(
             path, tv::test::kAccessListAttribute,
             tv::test::AccessList(mode, {{3333, 4}}, static_cast<std::uint16_t>(listedGroup)));
}

// What a file is to its users: "owner:group mode" and its access list.
QString Rights(const std::string& path) { return Ownership(path) + " " + AccessListOf(path); }

// Whether cp copied the file `from` to `to`, writing over a file there in
// place, as the user the test runs as.
bool CopiedByCp(const std::string& from, const std::string& to) {
  QProcess cp;
  cp.start("cp", {QString::fromStdString(from), QString::fromStdString(to)});
  return cp.waitForFinished(-1) && cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
}

// The process's umask while the object lives: what a test of permissions
// expects must not depend on the umask it was started under.
struct UserMask {
  explicit UserMask(mode_t mask) : saved(::umask(mask)) {}
  ~UserMask() { ::umask(saved); }
  UserMask(const UserMask&) = delete;
  UserMask& operator=(const UserMask&) = delete;
  mode_t saved;
};

}  // namespace

class BatchRunTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void StatusTextsInOrderAndProgress() {
    Sandbox sandbox;
    sandbox.Mode(CConvertDlg::kOverwrite);
    sandbox.AddTextStamp();
    auto window = sandbox.Window();
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
      Add(*window, sandbox.Copy("pdf/three-pages.pdf", name));
    }
    std::map<int, QStringList> seen;
    QObject::connect(List(*window)->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& index) {
                       if (index.column() == CConvertDlg::kColumnStatus) {
                         seen[index.row()].push_back(index.data().toString());
                       }
                     });
    QList<int> progress;
    auto* bar = window->findChild<QProgressBar*>(CConvertDlg::kProgressId);
    QObject::connect(bar, &QProgressBar::valueChanged,
                     [&](int value) { progress.push_back(value); });
    bool shownDuringRun = false;
    sandbox.log.on_open = [&](const std::string&) {
      QMetaObject::invokeMethod(
          window.get(),
          [&] {
            shownDuringRun = bar->isVisible() && StartButton(*window)->text() == "Stop Stamping" &&
                             !window->findChild<QWidget*>(CConvertDlg::kAddId)->isEnabled();
          },
          Qt::BlockingQueuedConnection);
    };
    QVERIFY(Run(*window));
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(seen[row],
               (QStringList{"Stamping.", "Stamping..", "Stamping...", "Stamping....", "Succeed."}));
    }
    QCOMPARE(progress, (QList<int>{33, 66, 100, 0}));
    QVERIFY(shownDuringRun);
    QVERIFY(!bar->isVisible());
    QCOMPARE(StartButton(*window)->text(), QStringLiteral("Start Stamping"));
    QVERIFY(window->findChild<QWidget*>(CConvertDlg::kAddId)->isEnabled());
    QVERIFY(List(*window)->topLevelItem(0)->isSelected());
    // All pages of each file, with the one stamp.
    QCOMPARE(sandbox.log.masks["b.pdf"], (std::vector<std::uint8_t>{1, 1, 1}));
    QCOMPARE(sandbox.log.items["b.pdf"], std::size_t{1});
    // Markers patched under the clock after "Succeed.".
    const std::string stamped = ReadFile(sandbox.File("c.pdf"));
    QVERIFY(stamped.ends_with("\n% stamped /1143005 (bc)\n"));
  }

  void OutputModes() {
    const std::string original = ReadFile(kFixtures + "/pdf/minimal.pdf");
    {  // overwrite
      Sandbox sandbox;
      sandbox.Mode(CConvertDlg::kOverwrite);
      auto window = sandbox.Window();
      Add(*window, sandbox.Copy("pdf/minimal.pdf", "a.pdf"));
      QVERIFY(Run(*window));
      QCOMPARE(Statuses(*window), QStringList{"Succeed."});
      QVERIFY(ReadFile(sandbox.File("a.pdf")).starts_with(original));
      QVERIFY(ReadFile(sandbox.File("a.pdf")).size() > original.size());
    }
    {  // backup: an old backup is replaced; the input is stamped
      Sandbox sandbox;
      sandbox.Mode(CConvertDlg::kBackup);
      WriteFile(sandbox.folder, "files/a.pdf.bak", "old backup");
      auto window = sandbox.Window();
      Add(*window, sandbox.Copy("pdf/minimal.pdf", "a.pdf"));
      QVERIFY(Run(*window));
      QCOMPARE(Statuses(*window), QStringList{"Succeed."});
      QCOMPARE(ReadFile(sandbox.File("a.pdf.bak")), original);
      QVERIFY(ReadFile(sandbox.File("a.pdf")).size() > original.size());
    }
    {  // save to a folder: the copy is named in lower-case ".pdf", the input stays
      Sandbox sandbox;
      sandbox.Mode(CConvertDlg::kSaveToFolder, sandbox.Out());
      auto window = sandbox.Window();
      Add(*window, sandbox.Copy("pdf/minimal.pdf", "a.PDF"));
      QVERIFY(Run(*window));
      QCOMPARE(Statuses(*window), QStringList{"Succeed."});
      QCOMPARE(ReadFile(sandbox.File("a.PDF")), original);
      QVERIFY(ReadFile(sandbox.Out() + "a.pdf").starts_with(original));
      QVERIFY(ReadFile(sandbox.Out() + "a.pdf").ends_with("(bc)\n"));
      QCOMPARE(sandbox.log.opened, (std::vector<std::string>{"a.pdf"}));
    }
  }

  void PasswordsAndSkippedRows() {
    Sandbox sandbox;
    sandbox.Mode(CConvertDlg::kSaveToFolder, sandbox.Out());
    sandbox.Set("password", "user");  // tried first on every protected file
    auto window = sandbox.Window();
    // Added with the password that opened it: the run opens without, then with it.
    Add(*window, sandbox.Copy("encrypted/aes-128.pdf", "locked.pdf"));
    // A row whose pages read 0 (its password was not found) is skipped.
    auto* list = List(*window);
    Add(*window, sandbox.Copy("pdf/three-pages.pdf", "skipped.pdf"));
    list->topLevelItem(1)->setText(CConvertDlg::kColumnPages, "0");
    list->topLevelItem(1)->setText(CConvertDlg::kColumnStatus, "Incorrect password");
    QVERIFY(Run(*window));
    QCOMPARE(Statuses(*window), (QStringList{"Succeed.", "Incorrect password"}));
    QVERIFY(!fs::exists(sandbox.Out() + "skipped.pdf"));
    QCOMPARE(sandbox.log.opened, (std::vector<std::string>{"locked.pdf", "locked.pdf+pw"}));
    QVERIFY(fs::exists(sandbox.Out() + "locked.pdf"));
  }

  void FailuresLeaveEveryFileAsItWas_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("setup");
    QTest::newRow("wrong password, to a folder") << 2 << "password";
    QTest::newRow("wrong password, backup") << 1 << "password";
    QTest::newRow("a folder where the backup goes") << 1 << "backup-folder";
    QTest::newRow("a folder where the output goes") << 2 << "output-folder";
    QTest::newRow("output over its own input") << 2 << "same-file";
    QTest::newRow("two inputs of one name") << 2 << "same-name";
    QTest::newRow("close fails, overwrite") << 0 << "close";
    QTest::newRow("close fails, backup") << 1 << "close";
    QTest::newRow("close fails, to a folder") << 2 << "close";
    QTest::newRow("apply fails") << 0 << "apply";
    QTest::newRow("apply throws, backup") << 1 << "throw-apply";
    QTest::newRow("open throws, to a folder") << 2 << "throw-open";
    QTest::newRow("not a PDF any more") << 0 << "damaged";
  }
  void FailuresLeaveEveryFileAsItWas() {
    QFETCH(int, mode);
    QFETCH(QString, setup);
    Sandbox sandbox;
    const bool toOwnFolder = setup == "same-file";
    sandbox.Mode(mode, toOwnFolder ? Path(sandbox.folder, "files/self") + "/" : sandbox.Out());
    sandbox.AddTextStamp();
    sandbox.Set("password", "user");
    auto window = sandbox.Window();

    std::string bad = sandbox.Copy("pdf/minimal.pdf", toOwnFolder ? "self/bad.pdf" : "bad.pdf");
    if (setup == "password") {
      // Added with "user", which opens it; the file is then replaced by one
      // that "user" does not open.
      bad = sandbox.Copy("encrypted/aes-128.pdf", "bad.pdf");
    } else if (setup == "backup-folder") {
      fs::create_directories(bad + ".bak");
    } else if (setup == "output-folder") {
      fs::create_directories(sandbox.Out() + "bad.pdf");
    } else if (setup == "close") {
      sandbox.log.faults["bad.pdf"] = Fault::kFailClose;
    } else if (setup == "apply") {
      sandbox.log.faults["bad.pdf"] = Fault::kFailApply;
    } else if (setup == "throw-apply") {
      sandbox.log.faults["bad.pdf"] = Fault::kThrowOnApply;
    } else if (setup == "throw-open") {
      sandbox.log.faults["bad.pdf"] = Fault::kThrowOnOpen;
    }
    const std::string good = sandbox.Copy("pdf/three-pages.pdf", "good.pdf");
    std::string first = good;
    if (setup == "same-name") {
      // The first of the two names is written; the second would overwrite it.
      first = sandbox.Copy("pdf/three-pages.pdf", "one/bad.pdf");
    }
    Add(*window, first);
    Add(*window, bad);
    if (setup == "password") sandbox.Copy("encrypted/rc4-128-long-user.pdf", "bad.pdf");
    Add(*window, good == first ? sandbox.Copy("pdf/minimal.pdf", "after.pdf") : good);
    if (setup == "damaged") {
      WriteFile(sandbox.folder, "files/bad.pdf", "no longer a PDF");
      bad = sandbox.File("bad.pdf");
    }
    const std::string before = ReadFile(bad);
    QVERIFY(Run(*window));

    const QStringList statuses = Statuses(*window);
    QCOMPARE(statuses.size(), 3);
    QCOMPARE(statuses[0], QStringLiteral("Succeed."));
    QCOMPARE(statuses[1], QStringLiteral("Failed."));
    QCOMPARE(statuses[2], QStringLiteral("Succeed."));  // the run went on
    QCOMPARE(ReadFile(bad), before);
    if (mode == CConvertDlg::kBackup && setup != "backup-folder") {
      QVERIFY(!fs::exists(bad + ".bak"));  // the input is as it was: no backup kept
    }
    if (setup == "backup-folder") QVERIFY(fs::is_directory(bad + ".bak"));
    if (setup == "output-folder") QVERIFY(fs::is_directory(sandbox.Out() + "bad.pdf"));
    if (setup == "same-name") {
      // The first file's output stands, stamped once.
      QVERIFY(ReadFile(sandbox.Out() + "bad.pdf").starts_with(ReadFile(first)));
      QVERIFY(ReadFile(sandbox.Out() + "bad.pdf").ends_with("(bc)\n"));
    } else if (mode == CConvertDlg::kSaveToFolder && setup != "output-folder" && !toOwnFolder) {
      QVERIFY(!fs::exists(sandbox.Out() + "bad.pdf"));  // no output copy remains
    }
    // Nothing is left beside the files: no half-made copies.
    for (const auto& entry : fs::recursive_directory_iterator(Path(sandbox.folder, "files"))) {
      QVERIFY2(entry.path().filename().string().find(".tmp") == std::string::npos &&
                   entry.path().filename().string().find("-XXXX") == std::string::npos,
               entry.path().c_str());
    }
  }

  // Another process holds the file as a stamp job does: the row fails,
  // and neither the file, an old backup nor the output folder is touched,
  // and nothing is left beside them. Once it lets go, the row stamps.
  void AFileAnotherJobHoldsFailsAndIsLeftAlone_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("outputHeld");
    QTest::newRow("overwrite") << int{CConvertDlg::kOverwrite} << false;
    QTest::newRow("backup") << int{CConvertDlg::kBackup} << false;
    QTest::newRow("to a folder") << int{CConvertDlg::kSaveToFolder} << false;
    // The output of an earlier run, which a job is stamping again.
    QTest::newRow("to a folder, over a held output") << int{CConvertDlg::kSaveToFolder} << true;
  }
  void AFileAnotherJobHoldsFailsAndIsLeftAlone() {
    QFETCH(int, mode);
    QFETCH(bool, outputHeld);
    Sandbox sandbox;
    const std::string file = sandbox.Copy("pdf/three-pages.pdf", "held.pdf");
    const std::string original = ReadFile(file);
    const std::string backup = WriteFile(sandbox.folder, "files/held.pdf.bak", "old backup");
    const std::string output =
        outputHeld ? WriteFile(sandbox.folder, "out/held.pdf", original + "% earlier\n") : "";
    const std::string heldFile = outputHeld ? output : file;
    tv::app::BatchSnapshot snapshot;
    snapshot.files = {tv::app::FileEntry{file, ""}};
    snapshot.pages_texts = {"3"};
    snapshot.output_mode = mode;
    snapshot.output_folder = sandbox.Out();
    const std::atomic<int> stop{0};
    tv::app::BatchRun run(snapshot, tv::app::MakeStampJobFactory(), stop, kClock);
    run.pause = std::chrono::milliseconds(0);

    int held[2] = {-1, -1};
    int go[2] = {-1, -1};
    QVERIFY(::pipe(held) == 0 && ::pipe(go) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      // Only system calls here: the parent's threads may hold any lock.
      std::optional<tv::platform::LockedFile> lock;
      const bool locked = tv::platform::LockedFile::Open(
                              heldFile.c_str(), tv::platform::LockedFile::Kind::kExclusive, lock) ==
                          tv::platform::LockedOpen::kOpened;
      const char byte = locked ? 'l' : 'x';
      char answer = 0;
      const bool told = ::write(held[1], &byte, 1) == 1 && ::read(go[0], &answer, 1) == 1;
      ::_exit(locked && told ? 0 : 1);
    }
    // Let go, and waited for, however the test ends.
    struct Release {
      pid_t child;
      int held[2];
      int go[2];
      int Now() {
        int status = -1;
        if (child > 0 && ::write(go[1], "g", 1) == 1 && ::waitpid(child, &status, 0) == child) {
          child = -1;
          return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return -1;
      }
      ~Release() {
        static_cast<void>(Now());
        for (const int end : {held[0], held[1], go[0], go[1]}) ::close(end);
      }
    } release{child, {held[0], held[1]}, {go[0], go[1]}};
    char byte = 0;
    QCOMPARE(::read(held[0], &byte, 1), ssize_t{1});
    QCOMPARE(byte, 'l');

    LastStatus view;
    run.StampFile(0, view);
    QCOMPARE(view.status, std::string("Failed."));
    QCOMPARE(ReadFile(file), original);
    QCOMPARE(ReadFile(backup), std::string("old backup"));
    if (outputHeld) {
      QCOMPARE(ReadFile(output), original + "% earlier\n");
      QCOMPARE(std::distance(fs::directory_iterator(sandbox.Out()), fs::directory_iterator()),
               std::ptrdiff_t{1});
    } else {
      QVERIFY(fs::is_empty(sandbox.Out()));
    }
    QCOMPARE(std::distance(fs::directory_iterator(Path(sandbox.folder, "files")),
                           fs::directory_iterator()),
             std::ptrdiff_t{2});

    QCOMPARE(release.Now(), 0);

    tv::app::BatchRun again(snapshot, tv::app::MakeStampJobFactory(), stop, kClock);
    again.pause = std::chrono::milliseconds(0);
    again.StampFile(0, view);
    QCOMPARE(view.status, std::string("Succeed."));
    const std::string stamped =
        ReadFile(mode == CConvertDlg::kSaveToFolder ? sandbox.Out() + "held.pdf" : file);
    QVERIFY(stamped.size() > original.size() && stamped.starts_with(original));
    if (mode == CConvertDlg::kBackup) QCOMPARE(ReadFile(backup), original);
  }

  // A row that fails removes its output copy, but only that copy: a file
  // that took the copy's name meanwhile stays.
  void AFailedRowRemovesOnlyItsOwnOutputCopy() {
    Sandbox sandbox;
    sandbox.Mode(CConvertDlg::kSaveToFolder, sandbox.Out());
    auto window = sandbox.Window();
    Add(*window, sandbox.Copy("pdf/minimal.pdf", "a.pdf"));
    const std::string other = WriteFile(sandbox.folder, "other.pdf", "another file");
    sandbox.log.on_open = [&](const std::string& path) {
      fs::rename(other, path);  // renamed over the copy as the job opens it: it fails
    };
    QVERIFY(Run(*window));
    QCOMPARE(Statuses(*window), QStringList{"Failed."});
    QCOMPARE(ReadFile(sandbox.Out() + "a.pdf"), std::string("another file"));
  }

  // An earlier copy in the output folder that the user may not write is
  // left alone, as cp leaves it, though the folder lets anyone rename over
  // it: the row fails, and the input and that copy stay as they were.
  void AnEarlierOutputTheUserMayNotWriteFailsAndIsLeftAlone_data() {
    QTest::addColumn<int>("earlierMode");
    QTest::newRow("read-only") << 0444;
    QTest::newRow("another user's") << 0644;
  }
  void AnEarlierOutputTheUserMayNotWriteFailsAndIsLeftAlone() {
    QFETCH(int, earlierMode);
    // Run as root, the earlier copy is root's and the row is run as another user.
    if (::geteuid() != 0 && (earlierMode & S_IWUSR) != 0) {
      QSKIP("only root makes a file that another user may not write");
    }
    Sandbox sandbox;
    const std::string file = InputForAnotherUser(sandbox);
    const std::string original = ReadFile(file);
    const QString fileOwnership = Ownership(file);
    const std::string earlier = WriteFile(sandbox.folder, "out/a.pdf", "an earlier copy");
    QCOMPARE(::chmod(earlier.c_str(), static_cast<mode_t>(earlierMode)), 0);
    const QString earlierOwnership = Ownership(earlier);
    const std::string status = StampOneRowAsAnotherUser(sandbox, file, CConvertDlg::kSaveToFolder);
    QCOMPARE(status, std::string("Failed."));
    QCOMPARE(ReadFile(earlier), std::string("an earlier copy"));
    QCOMPARE(Ownership(earlier), earlierOwnership);
    QCOMPARE(ReadFile(file), original);
    QCOMPARE(Ownership(file), fileOwnership);
    QCOMPARE(std::distance(fs::directory_iterator(sandbox.Out()), fs::directory_iterator()),
             std::ptrdiff_t{1});
  }

  // A backup is to everyone what the file was: it takes the file's owner
  // (where this user may give it), group, permissions, access list and
  // extended attributes, whatever an old backup had and whatever the umask.
  // An output copy is a new file of the user's, as cp makes one: it takes
  // the file's permissions alone (less none, under umask 022).
  void ABackupKeepsWhatTheFileIsToItsUsers() {
    const UserMask userMask(022);
    Sandbox sandbox;
    const std::string file = sandbox.Copy("pdf/minimal.pdf", "a.pdf");
    const std::string original = ReadFile(file);
    if (!tv::test::SetAttribute(file, "user.note", "checked by 3333")) {
      QSKIP("the temporary folder's file system keeps no extended attributes");
    }
    // Run as root, the file is another user's.
    if (::geteuid() == 0) QCOMPARE(::chown(file.c_str(), 1234, 2345), 0);
    QVERIFY(tv::test::SetAttribute(file, tv::test::kAccessListAttribute,
                                   tv::test::AccessList(0640, {{3333, 4}})));
    QCOMPARE(::chmod(file.c_str(), 0640), 0);
    const std::map<std::string, std::string> attributes = tv::test::AttributesOf(file);
    QCOMPARE(attributes.size(), std::size_t{2});
    const QString ownership = Ownership(file);
    const std::string backup = WriteFile(sandbox.folder, "files/a.pdf.bak", "old backup");
    QCOMPARE(::chmod(backup.c_str(), 0604), 0);

    QCOMPARE(StampOneRow(sandbox, file, CConvertDlg::kBackup), std::string("Succeed."));
    QCOMPARE(ReadFile(backup), original);
    QCOMPARE(Ownership(backup), ownership);
    QVERIFY(tv::test::AttributesOf(backup) == attributes);

    QCOMPARE(StampOneRow(sandbox, file, CConvertDlg::kSaveToFolder), std::string("Succeed."));
    const std::string output = sandbox.Out() + "a.pdf";
    QVERIFY(ReadFile(output).starts_with(original));
    QCOMPARE(Ownership(output), QString("%1:%2 0640").arg(::geteuid()).arg(::getegid()));
    QVERIFY(tv::test::AttributesOf(output).empty());
  }

  // An output copy is a new file of the user's, as cp makes one: the file's
  // permissions less those the user's umask withholds, and the user may
  // write it; over an earlier copy it keeps that copy's permissions, as cp
  // writing over it does.
  void AnOutputCopyTakesTheUsersUmask_data() {
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("earlierMode");  // -1: no earlier copy
    QTest::addColumn<QString>("outputMode");
    QTest::newRow("0644 under 077") << 0644 << 077 << -1 << "0600";
    QTest::newRow("0664 under 002") << 0664 << 002 << -1 << "0664";
    QTest::newRow("0444 under 022, written by the user") << 0444 << 022 << -1 << "0644";
    QTest::newRow("over an earlier 0640 copy, under 077") << 0644 << 077 << 0640 << "0640";
  }
  void AnOutputCopyTakesTheUsersUmask() {
    QFETCH(int, fileMode);
    QFETCH(int, mask);
    QFETCH(int, earlierMode);
    QFETCH(QString, outputMode);
    Sandbox sandbox;
    const std::string file = sandbox.Copy("pdf/minimal.pdf", "a.pdf");
    QCOMPARE(::chmod(file.c_str(), static_cast<mode_t>(fileMode)), 0);
    const std::string output = sandbox.Out() + "a.pdf";
    if (earlierMode >= 0) {
      WriteFile(sandbox.folder, "out/a.pdf", "an earlier copy");
      QCOMPARE(::chmod(output.c_str(), static_cast<mode_t>(earlierMode)), 0);
    }
    const UserMask userMask(static_cast<mode_t>(mask));
    QCOMPARE(StampOneRow(sandbox, file, CConvertDlg::kSaveToFolder), std::string("Succeed."));
    QVERIFY(ReadFile(output).starts_with(ReadFile(file)));
    QCOMPARE(Ownership(output),
             QString("%1:%2 %3").arg(::geteuid()).arg(::getegid()).arg(outputMode));
  }

  // An output copy is made as cp makes one, beside a copy cp makes of the
  // same file in the same situation: over an earlier copy with an access
  // list, it keeps that list, so the owning group gets no more than its
  // entry and the named user keeps their rights (without the list the
  // mode's group bits, the list's mask, would let the group write); over one
  // without a list it takes none from its folder; in a folder with a default
  // access list, it takes that list within the file's permissions in place
  // of the umask. Each under umask 022 and 077.
  void AnOutputCopyIsMadeAsCpMakesOne_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("mask");
    for (const int mask : {022, 077}) {
      const QString under = QString(", under %1").arg(mask, 3, 8, QChar('0'));
      QTest::newRow(qPrintable("over an earlier copy with a named user" + under))
          << "earlier-listed" << mask;
      QTest::newRow(qPrintable("into a folder with a default list" + under)) << "default" << mask;
      QTest::newRow(qPrintable("over an earlier copy without a list, in such a folder" + under))
          << "earlier-unlisted" << mask;
    }
  }
  void AnOutputCopyIsMadeAsCpMakesOne() {
    QFETCH(QString, situation);
    QFETCH(int, mask);
    Sandbox sandbox;
    const std::string file = sandbox.Copy("pdf/minimal.pdf", "a.pdf");
    QCOMPARE(::chmod(file.c_str(), 0644), 0);
    // Named user 3333 may read and write; the owning group only read.
    const std::string list = tv::test::AccessList(0660, {{3333, 6}}, 4);
    if (!tv::test::MaySetAttribute(sandbox.Out(), tv::test::kAccessListAttribute, list)) {
      QSKIP("the temporary folder's file system keeps no access lists");
    }
    const std::string cpFolder = Path(sandbox.folder, "cp") + "/";
    fs::create_directories(cpFolder);
    for (const std::string& folder : {sandbox.Out(), cpFolder}) {
      if (situation != "earlier-listed") {
        QVERIFY(tv::test::SetAttribute(folder, tv::test::kDefaultAccessListAttribute, list));
      }
      if (situation == "default") continue;
      const std::string earlier = folder + "a.pdf";
      std::ofstream(earlier) << "an earlier copy";
      ::removexattr(earlier.c_str(), tv::test::kAccessListAttribute);  // one it inherited
      if (situation == "earlier-listed") {
        QVERIFY(tv::test::SetAttribute(earlier, tv::test::kAccessListAttribute, list));
      }
      QCOMPARE(::chmod(earlier.c_str(), situation == "earlier-listed" ? 0660 : 0640), 0);
    }
    const std::string output = sandbox.Out() + "a.pdf";
    const std::string cpOutput = cpFolder + "a.pdf";
    QCOMPARE(Rights(output), Rights(cpOutput));  // the two situations are alike

    const UserMask userMask(static_cast<mode_t>(mask));
    QVERIFY2(CopiedByCp(file, cpOutput), "cp failed");
    QCOMPARE(StampOneRow(sandbox, file, CConvertDlg::kSaveToFolder), std::string("Succeed."));
    QVERIFY(ReadFile(output).starts_with(ReadFile(cpOutput)));
    QCOMPARE(Rights(output), Rights(cpOutput));
  }

  // An output copy over an earlier copy of the user's in another group, made
  // beside the copy cp makes there as the same user: in a group the user is
  // a member of, it keeps that group, its permissions and access list, as
  // cp writing over it does. In a group the user is not a member of, which
  // the user may not give it, it is in the user's own group and gives that
  // group no rights (cp keeps the other group's): none in its permissions,
  // or, with an access list, none in the list's entry for the owning group,
  // while named users keep theirs. Everyone else, the earlier copy's group
  // among them, is given no more than that group had.
  void AnOutputCopyOverACopyInAnotherGroupKeepsItOrGivesItNoRights_data() {
    QTest::addColumn<bool>("member");  // the user is a member of the earlier copy's group
    QTest::addColumn<int>("earlierMode");
    // The earlier copy's list: user 3333 may read, the owning group has
    // this entry; -1: no list.
    QTest::addColumn<int>("listedGroup");
    QTest::addColumn<QString>("outputRights");  // empty: the rights of cp's copy
    const QString named = "user::rw- user:3333:r-- group::--- mask::rw- ";
    QTest::newRow("0660, in a group of the user's") << true << 0660 << -1 << QString();
    QTest::newRow("access list, in a group of the user's") << true << 0660 << 04 << QString();
    QTest::newRow("0660, in a group the user is not in") << false << 0660 << -1 << "0600 none";
    QTest::newRow("0664: others read, as the group") << false << 0664 << -1 << "0604 none";
    QTest::newRow("0606: others write, the group not") << false << 0606 << -1 << "0600 none";
    QTest::newRow("access list, in a group the user is not in")
        << false << 0664 << 04 << "0664 " + named + "other::r--";
    QTest::newRow("access list, the group kept out, others read")
        << false << 0664 << 0 << "0660 " + named + "other::---";
  }
  void AnOutputCopyOverACopyInAnotherGroupKeepsItOrGivesItNoRights() {
    QFETCH(bool, member);
    QFETCH(int, earlierMode);
    QFETCH(int, listedGroup);
    QFETCH(QString, outputRights);
    if (::geteuid() != 0) {
      QSKIP("only root gives a file a group and runs the row as a member of another group");
    }
    const passwd* nobody = ::getpwnam("nobody");
    QVERIFY(nobody != nullptr);
    // Two groups that are not the user's own: one the user is a member of.
    std::vector<gid_t> groups;
    for (gid_t id = 7777; groups.size() < 2; ++id) {
      if (id != nobody->pw_gid) groups.push_back(id);
    }
    const gid_t earlierGroup = member ? groups[0] : groups[1];
    Sandbox sandbox;
    const std::string file = InputForAnotherUser(sandbox);
    const std::string cpFolder = Path(sandbox.folder, "cp") + "/";
    fs::create_directories(cpFolder);
    fs::permissions(cpFolder, fs::perms(0777));
    const auto mode = static_cast<mode_t>(earlierMode);
    for (const std::string& folder : {sandbox.Out(), cpFolder}) {
      const std::string earlier = folder + "a.pdf";
      std::ofstream(earlier) << "an earlier copy";
      QCOMPARE(::chown(earlier.c_str(), nobody->pw_uid, earlierGroup), 0);
      if (!ListedAsAsked(earlier, mode, listedGroup)) {
        QSKIP("the temporary folder's file system keeps no access lists");
      }
      QCOMPARE(::chmod(earlier.c_str(), mode), 0);
    }
    const std::string output = sandbox.Out() + "a.pdf";
    const std::string cpOutput = cpFolder + "a.pdf";
    const QString earlierRights = Rights(cpOutput);
    QCOMPARE(Rights(output), earlierRights);  // the two situations are alike

    bool copiedByCp = false;
    std::string status;
    {
      const tv::test::UnprivilegedUser user({groups[0]});
      copiedByCp = CopiedByCp(file, cpOutput);
      status = StampOneRow(sandbox, file, CConvertDlg::kSaveToFolder);
    }
    QVERIFY2(copiedByCp, "cp failed");
    QCOMPARE(status, std::string("Succeed."));
    QVERIFY(ReadFile(output).starts_with(ReadFile(cpOutput)));
    QCOMPARE(Rights(cpOutput), earlierRights);  // cp wrote over the earlier copy in place
    const QString usersOwn = QString("%1:%2 ").arg(nobody->pw_uid).arg(nobody->pw_gid);
    QCOMPARE(Rights(output), outputRights.isEmpty() ? earlierRights : usersOwn + outputRights);
  }

  // An earlier copy of another user's that the user may write (as one of
  // "others") is replaced by a copy of the user's own with its permissions,
  // which the user may write too, though they did not let the earlier
  // copy's owner write it. The copy is in the user's own group, not in the
  // earlier copy's, which the user may not give it: its group is given no
  // rights, and others no more than the earlier copy's group had (read).
  void AnOutputCopyOverAnotherUsersCopyIsTheUsersToWrite() {
    if (::geteuid() != 0) QSKIP("only root makes a file of another user's");
    const passwd* nobody = ::getpwnam("nobody");
    QVERIFY(nobody != nullptr);
    Sandbox sandbox;
    const std::string file = InputForAnotherUser(sandbox);
    const std::string output = WriteFile(sandbox.folder, "out/a.pdf", "an earlier copy");
    QCOMPARE(::chmod(output.c_str(), 0446), 0);
    const std::string status = StampOneRowAsAnotherUser(sandbox, file, CConvertDlg::kSaveToFolder);
    QCOMPARE(status, std::string("Succeed."));
    QVERIFY(ReadFile(output).starts_with(ReadFile(file)));
    QCOMPARE(Ownership(output), QString("%1:%2 0604").arg(nobody->pw_uid).arg(nobody->pw_gid));
  }

  // A file whose backup's name, its own with ".bak", would pass the file
  // system's longest name is not stamped in backup mode: the row fails and
  // the file is left as it was, with nothing beside it.
  void AFileWhoseBackupNameIsTooLongFailsAndIsLeftAlone() {
    Sandbox sandbox;
    sandbox.Mode(CConvertDlg::kBackup);
    const long longest = ::pathconf(sandbox.File("").c_str(), _PC_NAME_MAX);
    QVERIFY(longest > 8);
    const std::string name = std::string(static_cast<std::size_t>(longest) - 4, 'n') + ".pdf";
    auto window = sandbox.Window();
    const std::string file = sandbox.Copy("pdf/minimal.pdf", name);
    const std::string original = ReadFile(file);
    Add(*window, file);
    Add(*window, sandbox.Copy("pdf/minimal.pdf", "short.pdf"));
    QVERIFY(Run(*window));
    QCOMPARE(Statuses(*window), (QStringList{"Failed.", "Succeed."}));
    QCOMPARE(ReadFile(file), original);
    QCOMPARE(ReadFile(sandbox.File("short.pdf.bak")), original);
    QCOMPARE(std::distance(fs::directory_iterator(sandbox.File("")), fs::directory_iterator()),
             std::ptrdiff_t{3});
  }

  // A user who may not give the backup all that the file has still makes
  // it, and the row is stamped: the backup takes the file's group where the
  // user is a member of it, and every attribute but one that only the
  // administrator may set; it is the user's own file, without a set-user-id
  // bit that would run it as that user.
  void ABackupTakesWhatTheUserMayGiveAndIsMadeAllTheSame() {
    if (::geteuid() != 0) QSKIP("only root gives a file another owner");
    Sandbox sandbox;
    fs::permissions(sandbox.folder.path().toStdString(), fs::perms(0755));
    fs::permissions(sandbox.File(""), fs::perms(0777));
    const std::string file = sandbox.Copy("pdf/minimal.pdf", "a.pdf");
    const std::string original = ReadFile(file);
    if (!tv::test::SetAttribute(file, "user.note", "kept")) {
      QSKIP("the temporary folder's file system keeps no extended attributes");
    }
    if (!tv::test::MaySetAttribute(sandbox.File(""), "security.tv-mark", "probe")) {
      QSKIP(
          "the system does not let this process set security.* attributes (root without "
          "CAP_SYS_ADMIN)");
    }
    QVERIFY(tv::test::SetAttribute(file, "security.tv-mark", "set by root"));
    const passwd* nobody = ::getpwnam("nobody");
    QVERIFY(nobody != nullptr);
    QCOMPARE(::chown(file.c_str(), 1111, nobody->pw_gid), 0);
    QCOMPARE(::chmod(file.c_str(), 06660), 0);
    const std::string status = StampOneRowAsAnotherUser(sandbox, file, CConvertDlg::kBackup);
    QCOMPARE(status, std::string("Succeed."));
    const std::string backup = file + ".bak";
    QCOMPARE(ReadFile(backup), original);
    QCOMPARE(Ownership(backup), QString("%1:%2 2660").arg(nobody->pw_uid).arg(nobody->pw_gid));
    QVERIFY(tv::test::AttributesOf(backup) ==
            (std::map<std::string, std::string>{{"user.note", "kept"}}));
  }

  // A backup that cannot take the file's group gives the group it has no
  // rights, whatever the file gave its own group: the user who stamps a file
  // of theirs in a group they are not in makes a backup of their own group,
  // whose members could not reach the file. The file's group are "others" to
  // the backup: others keep only what the file gave its group too. An access
  // list keeps its named entries and mask (the mode's group bits) and loses
  // its group's rights; what its group was given is its entry within the
  // mask.
  void ABackupInAnotherGroupGivesThatGroupNoRightsAndOthersNoMore_data() {
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("listedGroup");  // the list's entry for the group; -1: no list
    QTest::addColumn<QString>("backupMode");
    QTest::addColumn<QString>("backupList");
    QTest::newRow("0660") << 0660 << -1 << "0600" << QString();
    QTest::newRow("0604: others read, the group not") << 0604 << -1 << "0600" << QString();
    QTest::newRow("0606: others write, the group not") << 0606 << -1 << "0600" << QString();
    QTest::newRow("0664: others read, as the group") << 0664 << -1 << "0604" << QString();
    QTest::newRow("access list") << 0660 << 06 << "0660"
                                 << "user::rw- user:3333:r-- group::--- mask::rw- other::---";
    QTest::newRow("access list, the group kept out, others read")
        << 0664 << 0 << "0660"
        << "user::rw- user:3333:r-- group::--- mask::rw- other::---";
    QTest::newRow("access list, the group's write outside the mask")
        << 0646 << 06 << "0644"
        << "user::rw- user:3333:r-- group::--- mask::r-- other::r--";
  }
  void ABackupInAnotherGroupGivesThatGroupNoRightsAndOthersNoMore() {
    QFETCH(int, fileMode);
    QFETCH(int, listedGroup);
    QFETCH(QString, backupMode);
    QFETCH(QString, backupList);
    if (::geteuid() != 0) QSKIP("only root gives a file a group its owner is not in");
    const passwd* nobody = ::getpwnam("nobody");
    QVERIFY(nobody != nullptr);
    const gid_t otherGroup = nobody->pw_gid == 7777 ? 7778 : 7777;
    Sandbox sandbox;
    fs::permissions(sandbox.folder.path().toStdString(), fs::perms(0755));
    fs::permissions(sandbox.File(""), fs::perms(0777));
    const std::string file = sandbox.Copy("pdf/minimal.pdf", "a.pdf");
    const std::string original = ReadFile(file);
    QCOMPARE(::chown(file.c_str(), nobody->pw_uid, otherGroup), 0);
    const auto mode = static_cast<mode_t>(fileMode);
    if (!ListedAsAsked(file, mode, listedGroup)) {
      QSKIP("the temporary folder's file system keeps no access lists");
    }
    QCOMPARE(::chmod(file.c_str(), mode), 0);
    const std::string status = StampOneRowAsAnotherUser(sandbox, file, CConvertDlg::kBackup);
    QCOMPARE(status, std::string("Succeed."));
    const std::string backup = file + ".bak";
    QCOMPARE(ReadFile(backup), original);
    QCOMPARE(Ownership(backup),
             QString("%1:%2 %3").arg(nobody->pw_uid).arg(nobody->pw_gid).arg(backupMode));
    const std::map<std::string, std::string> attributes = tv::test::AttributesOf(backup);
    if (backupList.isEmpty()) {
      QVERIFY(attributes.empty());
      return;
    }
    QCOMPARE(attributes.size(), std::size_t{1});
    const auto list = attributes.find(tv::test::kAccessListAttribute);
    QVERIFY(list != attributes.end());
    QCOMPARE(QString::fromStdString(tv::test::AccessListText(list->second)), backupList);
  }

  void StopInTheSecondOfFiveFiles() {
    Sandbox sandbox;
    sandbox.Mode(CConvertDlg::kOverwrite);
    auto window = sandbox.Window();
    for (int i = 1; i <= 5; ++i) {
      Add(*window, sandbox.Copy("pdf/minimal.pdf", "f" + std::to_string(i) + ".pdf"));
    }
    sandbox.log.on_open = [&](const std::string& path) {
      if (fs::path(path).filename() != "f2.pdf") return;
      QMetaObject::invokeMethod(
          window.get(), [&] { QTest::mouseClick(StartButton(*window), Qt::LeftButton); },
          Qt::BlockingQueuedConnection);
    };
    QList<int> progress;
    QObject::connect(window->findChild<QProgressBar*>(CConvertDlg::kProgressId),
                     &QProgressBar::valueChanged, [&](int value) { progress.push_back(value); });
    QVERIFY(Run(*window));
    QCOMPARE(Statuses(*window), (QStringList{"Succeed.", "Succeed.", "Ready", "Ready", "Ready"}));
    QCOMPARE(progress, (QList<int>{20, 40, 0}));
    QCOMPARE(StartButton(*window)->text(), QStringLiteral("Start Stamping"));
    // A new run starts from the first row again.
    sandbox.log.on_open = nullptr;
    QVERIFY(Run(*window));
    QCOMPARE(Statuses(*window), QStringList(5, QStringLiteral("Succeed.")));
  }

  void RefusedBeforeTheRun_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::newRow("custom range") << "range"
                                  << "Analysis syntax error,near by '1;3'";
    QTest::newRow("empty custom range") << "empty-range"
                                        << "Invalid custom pages range!";
    QTest::newRow("picture") << "picture"
                             << "Please check image path.";
    QTest::newRow("SVG named .png") << "svg"
                                    << "Please check image path.";
    QTest::newRow("missing folder") << "folder"
                                    << "Please select an output folder...";
    QTest::newRow("a file, not a folder") << "file"
                                          << "Please select an output folder...";
  }
  void RefusedBeforeTheRun() {
    QFETCH(QString, setup);
    QFETCH(QString, message);
    Sandbox sandbox;
    if (setup == "range" || setup == "empty-range") {
      sandbox.Set("psel", "5");
      sandbox.Set("cpages", setup == "range" ? "1;3" : "");
    } else if (setup == "picture" || setup == "svg") {
      sandbox.Set("stCount", "1");
      tv::platform::WritePrivateProfileString("st0", "scheck", "1", sandbox.Profile());
      tv::platform::WritePrivateProfileString("st0", "stype", "1", sandbox.Profile());
      const std::string picture =
          setup == "svg" ? kFixtures + "/pictures/svg-text.png" : sandbox.File("none.png");
      tv::platform::WritePrivateProfileString("st0", "stext", picture, sandbox.Profile());
    } else if (setup == "folder") {
      sandbox.Mode(CConvertDlg::kSaveToFolder, sandbox.Out() + "missing/");
    } else {
      WriteFile(sandbox.folder, "out/file", "not a folder");
      sandbox.Mode(CConvertDlg::kSaveToFolder, sandbox.Out() + "file/");
    }
    auto window = sandbox.Window();
    const std::string file = sandbox.Copy("pdf/minimal.pdf", "a.pdf");
    Add(*window, file);
    MessageBoxAnswer answer;
    QTest::mouseClick(StartButton(*window), Qt::LeftButton);
    QCOMPARE(answer.text, message);
    QCOMPARE(answer.caption, QStringLiteral("Tessaly Vellumark"));
    QVERIFY(answer.critical);
    QVERIFY(!window->IsRunning());
    QCOMPARE(Statuses(*window), QStringList{"Ready"});
    QVERIFY(sandbox.log.opened.empty());
    QCOMPARE(StartButton(*window)->text(), QStringLiteral("Start Stamping"));
    // Nothing left in the temporary folder.
    QVERIFY(fs::is_empty(Path(sandbox.folder, "tmp")));
  }

  void PicturesAreConvertedOnceAndRemoved() {
    Sandbox sandbox;
    sandbox.Mode(CConvertDlg::kOverwrite);
    sandbox.Set("stCount", "2");
    for (const char* section : {"st0", "st1"}) {
      tv::platform::WritePrivateProfileString(section, "scheck", "1", sandbox.Profile());
      tv::platform::WritePrivateProfileString(section, "stype", "1", sandbox.Profile());
    }
    tv::platform::WritePrivateProfileString("st0", "stext", kFixtures + "/pictures/rect.emf",
                                            sandbox.Profile());
    tv::platform::WritePrivateProfileString("st1", "stext", kFixtures + "/pictures/rect.wmf",
                                            sandbox.Profile());
    auto window = sandbox.Window();
    Add(*window, sandbox.Copy("pdf/minimal.pdf", "a.pdf"));
    Add(*window, sandbox.Copy("pdf/three-pages.pdf", "b.pdf"));
    std::vector<std::string> during;
    sandbox.log.on_open = [&](const std::string&) {
      for (const auto& entry : fs::recursive_directory_iterator(Path(sandbox.folder, "tmp"))) {
        if (entry.is_regular_file()) during.push_back(entry.path().filename().string());
      }
    };
    QVERIFY(Run(*window));
    QCOMPARE(Statuses(*window), (QStringList{"Succeed.", "Succeed."}));
    QCOMPARE(sandbox.log.items["b.pdf"], std::size_t{2});
    std::sort(during.begin(), during.end());
    QCOMPARE(during, (std::vector<std::string>{"mtp.jpg", "mtp.jpg", "mtp1.jpg", "mtp1.jpg"}));
    QVERIFY(fs::is_empty(Path(sandbox.folder, "tmp")));
  }
};

TV_REGISTER_QT_TEST(BatchRunTest);

#include "BatchRunTest.moc"
