// Real stamping through the window and the engine's stamp job: text, image
// and line stamps on a classic file, a file with a cross-reference stream
// and two protected files (one password prompt for both), in each output
// mode, on exactly the chosen pages; every output passes our reader, qpdf
// and mutool.
//
// The engine headers come before Qt's: they use "slots" as a name.
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/SharedFile.h"
#include "tests/support/WrittenPdf.h"
// (Qt from here on.)
#include <Magick++.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ConvertDlg.h"
#include "platform/Files.h"
#include "platform/PrivateProfile.h"
#include "tests/app/EditorAnswers.h"
#include "tests/app/ModalAnswers.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"
#include "tests/support/UnprivilegedUser.h"

using tv::app::CConvertDlg;
using namespace tv::app::testing;
using tv::test::UnprivilegedUser;
namespace fs = std::filesystem;

namespace {

const std::string kFixtures = TV_FIXTURES_DIR;

// Which pages of the file carry stamps: their /Contents became an array
// around the old content.
std::vector<std::int32_t> StampedPages(const std::string& path, const char* password) {
  const tv::EngineString given(password != nullptr ? password : "");
  const tv::EngineString* passwords = password != nullptr ? &given : nullptr;
  tv::PdfDocument document(tv::SharedFile::Open(path.c_str(), "rb"), tv::EngineString(path.c_str()),
                           passwords, passwords);
  std::vector<std::int32_t> pages;
  if (!document.Ok()) return {-1};
  for (std::int32_t n = 1; n <= document.PageCount(); ++n) {
    const tv::PdfObject contents =
        document.Catalog()->PageAt(n)->Contents().Resolve(document.Table(), 0);
    if (contents.IsArray() && contents.GetArray()->Count() >= 4) pages.push_back(n);
  }
  return pages;
}

// The folders of a run: a home, configuration and temporary folder of its
// own, "the executable" in bin, and the other sub-folders named.
struct RunFolders {
  explicit RunFolders(std::initializer_list<const char*> subs) {
    for (const char* sub : {"bin", "home", "tmp"}) fs::create_directories(Path(folder, sub));
    for (const char* sub : subs) fs::create_directories(Path(folder, sub));
  }
  QTemporaryDir folder;
  ScopedEnvironment home{"HOME", Path(folder, "home")};
  ScopedEnvironment config{"XDG_CONFIG_HOME", Path(folder, "config")};
  ScopedEnvironment temp{"TMPDIR", Path(folder, "tmp")};
  ExecutableIn executable{Path(folder, "bin")};
};

// Drops the files on a window, runs the batch to its end and gives the
// status of each row (nothing when the run does not end).
QStringList RunToTheEnd(const QStringList& paths) {
  CConvertDlg window;
  window.show();
  window.OnDropFiles(paths);
  QTest::mouseClick(window.findChild<QPushButton*>(CConvertDlg::kStartStopId), Qt::LeftButton);
  if (!QTest::qWaitFor([&window] { return !window.IsRunning(); }, 60000)) return {};
  QStringList statuses;
  auto* list = window.findChild<QTreeWidget*>(CConvertDlg::kFileListId);
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    statuses.push_back(list->topLevelItem(row)->text(CConvertDlg::kColumnStatus));
  }
  return statuses;
}

// One row for each output mode, in the column "mode".
void OutputModeRows() {
  QTest::addColumn<int>("mode");
  QTest::newRow("overwrite") << 0;
  QTest::newRow("backup") << 1;
  QTest::newRow("to a folder") << 2;
}

// What the sub-folders of the folder hold, as "sub/name", sorted.
std::vector<std::string> NamesIn(const QTemporaryDir& folder,
                                 std::initializer_list<const char*> subs) {
  std::vector<std::string> names;
  for (const char* sub : subs) {
    for (const auto& entry : fs::directory_iterator(Path(folder, sub))) {
      names.push_back(std::string(sub) + "/" + entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

class StampedOutputTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { Magick::InitializeMagick(nullptr); }

  void StampsOnTheChosenPagesInEachMode_data() { OutputModeRows(); }
  void StampsOnTheChosenPagesInEachMode() {
    QFETCH(int, mode);
    const RunFolders run{"files", "out"};
    const QTemporaryDir& folder = run.folder;
    const std::string profile = Path(folder, "bin/Profile.ini");
    auto set = [&](const char* section, const char* key, const std::string& value) {
      QVERIFY(tv::platform::WritePrivateProfileString(section, key, value, profile));
    };
    set("Set", "mode", std::to_string(mode));
    set("Set", "path", Path(folder, "out") + "/");
    set("Set", "psel", "5");
    set("Set", "cpages", "1,3-");
    set("Set", "stCount", "3");
    Magick::Image picture(Magick::Geometry(30, 20), Magick::Color("orange"));
    picture.write(Path(folder, "picture.png"));
    const char* types[] = {"0", "1", "2"};
    for (int i = 0; i < 3; ++i) {
      const std::string section = "st" + std::to_string(i);
      set(section.c_str(), "scheck", "1");
      set(section.c_str(), "stype", types[i]);
    }
    set("st0", "stext", "Page \\p of \\P, ünïcode");
    set("st0", "safont", "Helvetica");
    set("st1", "stext", Path(folder, "picture.png"));
    set("st1", "spos", "4");
    set("st2", "spos", "7");

    struct Input {
      const char* fixture;
      const char* name;
      const char* password;
    };
    const std::vector<Input> inputs{{"pdf/three-pages.pdf", "classic.pdf", nullptr},
                                    {"pdf/xref-stream.pdf", "stream.pdf", nullptr},
                                    {"encrypted/aes-128.pdf", "aes.pdf", "user"},
                                    {"encrypted/aes-256-r5.pdf", "aes256.pdf", "user"}};
    CConvertDlg window;
    window.show();
    PasswordAnswers answers;
    answers.Type("user");  // asked once, for the first protected file
    QStringList paths;
    for (const Input& input : inputs) {
      fs::copy_file(kFixtures + "/" + input.fixture,
                    Path(folder, std::string("files/") + input.name));
      paths.push_back(QString::fromStdString(Path(folder, std::string("files/") + input.name)));
    }
    window.OnDropFiles(paths);
    QCOMPARE(answers.prompts.size(), 1);
    QTest::mouseClick(window.findChild<QPushButton*>(CConvertDlg::kStartStopId), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&window] { return !window.IsRunning(); }, 60000));

    for (const Input& input : inputs) {
      const std::string in = Path(folder, std::string("files/") + input.name);
      const std::string out = mode == 2 ? Path(folder, std::string("out/") + input.name) : in;
      QVERIFY2(tv::CheckWrittenPdf(out, {.password = input.password}), out.c_str());
      const std::int32_t pages = input.fixture == std::string("pdf/three-pages.pdf") ? 3 : 1;
      const std::vector<std::int32_t> expected =
          pages == 3 ? std::vector<std::int32_t>{1, 3} : std::vector<std::int32_t>{1};
      QCOMPARE(StampedPages(out, input.password), expected);
      if (mode == 1) {
        QCOMPARE(ReadFile(in + ".bak"), ReadFile(kFixtures + "/" + input.fixture));
      }
      if (mode == 2) QCOMPARE(ReadFile(in), ReadFile(kFixtures + "/" + input.fixture));
    }
    QVERIFY(fs::is_empty(Path(folder, "tmp")));
  }

  // A file named through a symbolic link is stamped where the link leads,
  // in place and with a backup, on both roads: the link stays a link, and
  // the backup beside it holds the file as it was.
  void AFileBehindASymbolicLinkIsStampedWhereItLeads_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("overwrite") << 0;
    QTest::newRow("backup") << 1;
  }
  void AFileBehindASymbolicLinkIsStampedWhereItLeads() {
    QFETCH(int, mode);
    const RunFolders run{"files", "real"};
    const QTemporaryDir& folder = run.folder;
    WriteFile(folder, "bin/Profile.ini",
              "[Set]\nmode=" + std::to_string(mode) + "\nstCount=1\n[st0]\nscheck=1\nstype=2\n");
    const std::vector<std::pair<std::string, std::string>> inputs{
        {"pdf/three-pages.pdf", "classic.pdf"}, {"pdf/xref-stream.pdf", "stream.pdf"}};
    QStringList links;
    for (const auto& [fixture, name] : inputs) {
      fs::copy_file(kFixtures + "/" + fixture, Path(folder, "real/" + name));
      fs::create_symlink("../real/" + name, Path(folder, "files/" + name));
      links.push_back(QString::fromStdString(Path(folder, "files/" + name)));
    }
    QCOMPARE(RunToTheEnd(links), (QStringList{"Succeed.", "Succeed."}));
    std::vector<std::string> left;
    for (const auto& [fixture, name] : inputs) {
      const std::string link = Path(folder, "files/" + name);
      const std::string file = Path(folder, "real/" + name);
      QVERIFY2(fs::is_symlink(link), link.c_str());
      QCOMPARE(fs::read_symlink(link).string(), "../real/" + name);
      QVERIFY2(tv::CheckWrittenPdf(file), file.c_str());
      const std::vector<std::int32_t> all = fixture == "pdf/three-pages.pdf"
                                                ? std::vector<std::int32_t>{1, 2, 3}
                                                : std::vector<std::int32_t>{1};
      QCOMPARE(StampedPages(file, nullptr), all);
      left.push_back("files/" + name);
      left.push_back("real/" + name);
      if (mode == 1) {
        QVERIFY(!fs::is_symlink(link + ".bak"));
        QCOMPARE(ReadFile(link + ".bak"), ReadFile(kFixtures + "/" + fixture));
        left.push_back("files/" + name + ".bak");
      }
    }
    // Nothing else is left beside the links or the files.
    std::sort(left.begin(), left.end());
    QCOMPARE(NamesIn(folder, {"files", "real"}), left);
  }

  // A file whose name is as long as the file system takes is stamped in each
  // mode, on both roads: every temporary file made beside it, the rebuilt
  // copy, the backup's and the folder copy's, has a short name of its own.
  // The names: 251 bytes (its backup's name is 255), 81 Japanese
  // characters and ".pdf" (247 bytes), and 255 bytes, whose backup's name
  // would be too long: there the row fails and the file is left as it was.
  void AFileWithALongNameIsStampedInEachMode_data() { OutputModeRows(); }
  void AFileWithALongNameIsStampedInEachMode() {
    QFETCH(int, mode);
    const RunFolders run{"files", "out"};
    const QTemporaryDir& folder = run.folder;
    if (::pathconf(Path(folder, "files").c_str(), _PC_NAME_MAX) != 255) {
      QSKIP("the temporary folder's file system does not take names of 255 bytes");
    }
    WriteFile(folder, "bin/Profile.ini",
              "[Set]\nmode=" + std::to_string(mode) + "\npath=" + Path(folder, "out") +
                  "/\nstCount=1\n[st0]\nscheck=1\nstype=2\n");
    const auto japanese = [](std::string_view character) {
      std::string name;
      for (int i = 0; i < 81; ++i) name += character;
      return name + ".pdf";
    };
    struct Input {
      std::string fixture;
      std::string name;
      std::int32_t pages;
    };
    const std::vector<Input> inputs{
        {"pdf/three-pages.pdf", std::string(247, 'c') + ".pdf", 3},
        {"pdf/xref-stream.pdf", std::string(247, 's') + ".pdf", 1},
        {"pdf/three-pages.pdf", japanese("\u9577"), 3},  // 長
        {"pdf/xref-stream.pdf", japanese("\u540d"), 1},  // 名
        {"pdf/three-pages.pdf", std::string(251, 'l') + ".pdf", 3},
    };
    QCOMPARE(inputs[2].name.size(), std::size_t{247});
    QStringList paths;
    for (const Input& input : inputs) {
      fs::copy_file(kFixtures + "/" + input.fixture, Path(folder, "files/" + input.name));
      paths.push_back(QString::fromStdString(Path(folder, "files/" + input.name)));
    }
    const bool backup = mode == 1;
    QCOMPARE(RunToTheEnd(paths), (QStringList{"Succeed.", "Succeed.", "Succeed.", "Succeed.",
                                              backup ? "Failed." : "Succeed."}));
    std::vector<std::string> left;
    for (const Input& input : inputs) {
      const std::string in = Path(folder, "files/" + input.name);
      const std::string fixture = ReadFile(kFixtures + "/" + input.fixture);
      left.push_back("files/" + input.name);
      if (backup && input.name.size() == 255) {
        QCOMPARE(ReadFile(in), fixture);
        continue;
      }
      const std::string out = mode == 2 ? Path(folder, "out/" + input.name) : in;
      QVERIFY2(tv::CheckWrittenPdf(out, {.pages = input.pages}), out.c_str());
      std::vector<std::int32_t> all(static_cast<std::size_t>(input.pages));
      std::iota(all.begin(), all.end(), 1);
      QCOMPARE(StampedPages(out, nullptr), all);
      if (backup) {
        QCOMPARE(ReadFile(in + ".bak"), fixture);
        left.push_back("files/" + input.name + ".bak");
      }
      if (mode == 2) {
        QCOMPARE(ReadFile(in), fixture);
        left.push_back("out/" + input.name);
      }
    }
    // Nothing else is left beside the files or in the folder.
    std::sort(left.begin(), left.end());
    QCOMPARE(NamesIn(folder, {"files", "out"}), left);
  }

  // A file this user can read but not write is taken where the run stamps a
  // copy of it, and refused where the run would stamp it in place: when it
  // is added, and at Start after the mode was switched to one of those.
  void AReadOnlyFileIsStampedOnlyIntoACopy() {
    QTemporaryDir folder;
    ScopedEnvironment home{"HOME", Path(folder, "home")};
    ScopedEnvironment config{"XDG_CONFIG_HOME", Path(folder, "config")};
    ScopedEnvironment temp{"TMPDIR", Path(folder, "tmp")};
    fs::permissions(folder.path().toStdString(), fs::perms(0755));
    for (const char* sub : {"bin", "home", "files", "out", "tmp", "config"}) {
      fs::create_directories(Path(folder, sub));
      fs::permissions(Path(folder, sub), fs::perms(0777));
    }
    ExecutableIn executable{Path(folder, "bin")};
    const std::string profile = WriteFile(
        folder, "config/tessaly-vellumark/Profile.ini",
        "[Set]\nmode=2\npath=" + Path(folder, "out") + "/\nstCount=1\n[st0]\nscheck=1\nstype=2\n");
    fs::permissions(fs::path(profile).parent_path(), fs::perms(0777));
    fs::permissions(profile, fs::perms(0666));
    const std::string input = Path(folder, "files/read-only.pdf");
    fs::copy_file(kFixtures + "/pdf/three-pages.pdf", input);
    fs::permissions(input, fs::perms(0444));
    const std::string output = Path(folder, "out/read-only.pdf");
    QString stopped;
    {
      const UnprivilegedUser user;
      CConvertDlg window;
      window.show();
      auto* mode = window.findChild<QComboBox*>(CConvertDlg::kOutputModeId);
      const auto choose = [mode](int index) {
        mode->setCurrentIndex(index);
        Q_EMIT mode->activated(index);
      };
      for (const int refusing : {0, 1}) {
        choose(refusing);
        window.OnDropFiles({QString::fromStdString(input)});
        QVERIFY(window.Files().empty());
      }
      choose(2);
      window.OnDropFiles({QString::fromStdString(input)});
      QCOMPARE(window.Files().size(), std::size_t{1});
      auto* list = window.findChild<QTreeWidget*>(CConvertDlg::kFileListId);
      QCOMPARE(list->topLevelItem(0)->text(CConvertDlg::kColumnStatus), QStringLiteral("Ready"));

      auto* start = window.findChild<QPushButton*>(CConvertDlg::kStartStopId);
      choose(0);
      OnNextDialog<QMessageBox> box([&](QMessageBox* shown) {
        stopped = shown->text();
        shown->accept();
      });
      QTest::mouseClick(start, Qt::LeftButton);
      QVERIFY(!window.IsRunning());
      QCOMPARE(list->topLevelItem(0)->text(CConvertDlg::kColumnStatus), QStringLiteral("Ready"));

      choose(2);
      QTest::mouseClick(start, Qt::LeftButton);
      QVERIFY(QTest::qWaitFor([&window] { return !window.IsRunning(); }, 60000));
      QCOMPARE(list->topLevelItem(0)->text(CConvertDlg::kColumnStatus), QStringLiteral("Succeed."));
      window.close();
    }
    QCOMPARE(stopped, "'" + QString::fromStdString(input) +
                          "' cannot be written. Please remove it or save to a folder.");
    QCOMPARE(ReadFile(input), ReadFile(kFixtures + "/pdf/three-pages.pdf"));
    QVERIFY2(tv::CheckWrittenPdf(output), output.c_str());
    QCOMPARE(StampedPages(output, nullptr), (std::vector<std::int32_t>{1, 2, 3}));
  }

  // A text stamp whose Size was left empty or 0 cannot show: its file is
  // reported "Failed." and left as it was, and the run goes on.
  void ATextThatCannotShowFailsItsFile_data() {
    QTest::addColumn<QString>("size");
    QTest::newRow("empty") << "";
    QTest::newRow("0") << "0";
  }
  void ATextThatCannotShowFailsItsFile() {
    QFETCH(QString, size);
    const RunFolders run{"files"};
    const QTemporaryDir& folder = run.folder;
    WriteFile(folder, "bin/Profile.ini",
              "[Set]\nmode=0\nstCount=1\n[st0]\nscheck=1\nstype=0\nstext=Stamp\nsafont=Helvetica\n"
              "sfsize=" +
                  size.toStdString() + "\n");
    const std::vector<std::string> names = {"classic.pdf", "stream.pdf"};
    fs::copy_file(kFixtures + "/pdf/three-pages.pdf", Path(folder, "files/classic.pdf"));
    fs::copy_file(kFixtures + "/pdf/xref-stream.pdf", Path(folder, "files/stream.pdf"));
    QStringList paths;
    for (const std::string& name : names) {
      paths.push_back(QString::fromStdString(Path(folder, "files/" + name)));
    }
    QCOMPARE(RunToTheEnd(paths), (QStringList{"Failed.", "Failed."}));
    QCOMPARE(ReadFile(Path(folder, "files/classic.pdf")),
             ReadFile(kFixtures + "/pdf/three-pages.pdf"));
    QCOMPARE(ReadFile(Path(folder, "files/stream.pdf")),
             ReadFile(kFixtures + "/pdf/xref-stream.pdf"));
  }

  // Another program rewrites each file right after the job opened it (as
  // the job takes its digest), with as many bytes and its times set back,
  // as within one second on a file system that keeps whole seconds: the
  // file is reported "Failed." on both roads, and keeps the other
  // program's bytes.
  void AFileRewrittenAfterItWasOpenedFails() {
    const RunFolders run{"files"};
    const QTemporaryDir& folder = run.folder;
    WriteFile(folder, "bin/Profile.ini",
              "[Set]\nmode=0\nstCount=1\n[st0]\nscheck=1\nstype=0\nstext=Stamp\nsafont=Helvetica\n"
              "sfsize=12\n");
    const std::vector<std::string> paths = {Path(folder, "files/classic.pdf"),
                                            Path(folder, "files/stream.pdf")};
    fs::copy_file(kFixtures + "/pdf/three-pages.pdf", paths[0]);
    fs::copy_file(kFixtures + "/pdf/xref-stream.pdf", paths[1]);
    // The other program's bytes: the header's comment line differs.
    std::vector<std::string> rewritten;
    for (const std::string& path : paths) {
      std::string bytes = ReadFile(path);
      bytes.replace(bytes.find("\n%") + 2, 4, "Leaf");
      rewritten.push_back(bytes);
    }
    std::set<std::string> done;
    tv::platform::LockedFile::SetDigestReadHookForTesting([&](const std::string& name) {
      const auto at = std::find(paths.begin(), paths.end(), name);
      if (at == paths.end() || !done.insert(name).second) return;
      struct stat seen {};
      if (::stat(name.c_str(), &seen) != 0) return;
      std::ofstream(name, std::ios::binary | std::ios::trunc)
          << rewritten[static_cast<std::size_t>(at - paths.begin())];
      const timespec times[2] = {seen.st_atim, seen.st_mtim};
      ::utimensat(AT_FDCWD, name.c_str(), times, 0);
    });
    const QStringList statuses =
        RunToTheEnd({QString::fromStdString(paths[0]), QString::fromStdString(paths[1])});
    tv::platform::LockedFile::SetDigestReadHookForTesting(nullptr);
    QCOMPARE(statuses, (QStringList{"Failed.", "Failed."}));
    QCOMPARE(done.size(), std::size_t{2});
    for (std::size_t i = 0; i < paths.size(); ++i) QCOMPARE(ReadFile(paths[i]), rewritten[i]);
  }
};

TV_REGISTER_QT_TEST(StampedOutputTest);

#include "StampedOutputTest.moc"
