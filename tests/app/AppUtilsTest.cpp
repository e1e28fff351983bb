// The application's file services: sizes as the list shows them, which
// paths count as files, folder chains, where the settings file lives, and
// the provenance-marker patch on byte strings and on a file the writer wrote.
//
// The engine headers come before Qt's: they use "slots" as a name.
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "tests/support/WrittenPdf.h"
// (Qt from here on.)
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/AppUtils.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"
#include "tests/app/WriterTestAccess.h"
#include "tests/support/UnprivilegedUser.h"

using tv::app::AppUtils;
using namespace tv::app::testing;
using tv::test::UnprivilegedUser;
namespace fs = std::filesystem;

namespace {

// 2024-07-03, 14:30:05.
const tv::platform::FixedClock kPatchClock(0, tv::platform::LocalTime{2024, 7, 3, 14, 30, 5, 0});

std::string Patched(const QTemporaryDir& folder, const std::string& bytes) {
  const std::string path = WriteFile(folder, "work.pdf", bytes);
  AppUtils::PatchOutputMarkers(path, kPatchClock);
  return ReadFile(path);
}

}  // namespace

class AppUtilsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void FileSizeInKilobytes_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("kilobytes");
    QTest::newRow("empty") << qint64{0} << qint64{0};
    QTest::newRow("one byte") << qint64{1} << qint64{0};
    QTest::newRow("102 bytes") << qint64{102} << qint64{0};
    QTest::newRow("103 bytes") << qint64{103} << qint64{1};
    QTest::newRow("1024 bytes") << qint64{1024} << qint64{1};
    QTest::newRow("1126 bytes") << qint64{1126} << qint64{1};
    QTest::newRow("1127 bytes") << qint64{1127} << qint64{2};
    // Past 4 GiB the size is not cut to its low 32 bits.
    QTest::newRow("5 GiB, sparse") << (qint64{5} << 30) << qint64{5} * 1024 * 1024;
    QTest::newRow("5 GiB and 103 bytes") << (qint64{5} << 30) + 103 << qint64{5} * 1024 * 1024 + 1;
  }
  void FileSizeInKilobytes() {
    QFETCH(qint64, bytes);
    QFETCH(qint64, kilobytes);
    QTemporaryDir folder;
    const std::string path = WriteFile(folder, "sized.pdf", "");
    fs::resize_file(path, static_cast<std::uintmax_t>(bytes));
    QCOMPARE(AppUtils::GetFileSizeKB(path), kilobytes);
  }

  // Only regular files, also behind a link, count; none of these makes
  // the program wait (a FIFO without a writer would).
  void WhatCountsAsAFile() {
    QTemporaryDir folder;
    const std::string file = WriteFile(folder, "a.pdf", "%PDF-1.4\n");
    const std::string fifo = Path(folder, "fifo.pdf");
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(file, Path(folder, "link.pdf"));
    fs::create_symlink(folder.path().toStdString(), Path(folder, "folder-link.pdf"));
    fs::create_symlink(Path(folder, "missing"), Path(folder, "dangling.pdf"));
    QVERIFY(AppUtils::FileExists(file));
    QVERIFY(AppUtils::FileExists(Path(folder, "link.pdf")));
    QVERIFY(!AppUtils::FileExists(fifo));
    QVERIFY(!AppUtils::FileExists(folder.path().toStdString()));
    QVERIFY(!AppUtils::FileExists(Path(folder, "folder-link.pdf")));
    QVERIFY(!AppUtils::FileExists(Path(folder, "dangling.pdf")));
    QVERIFY(!AppUtils::FileExists(""));
    QCOMPARE(AppUtils::GetFileSizeKB(fifo), qint64{0});
    QCOMPARE(AppUtils::GetFileSizeKB(folder.path().toStdString()), qint64{0});
    QCOMPARE(AppUtils::GetFileSizeKB(Path(folder, "missing")), qint64{0});
  }

  void FolderChainsUpToTheLastSlash() {
    QTemporaryDir folder;
    AppUtils::CreateDirectories(Path(folder, "a/b/c/"));
    QVERIFY(fs::is_directory(Path(folder, "a/b/c")));
    AppUtils::CreateDirectories(Path(folder, "x/y"));  // "y" is a file name here
    QVERIFY(fs::is_directory(Path(folder, "x")));
    QVERIFY(!fs::exists(Path(folder, "x/y")));
    AppUtils::CreateDirectories(WriteFile(folder, "file", "") + "/under/");  // fails quietly
    AppUtils::CreateDirectories("");
  }

  // Beside the executable only when the file is there and this user can
  // write it; else the user's own file in the configuration folder (made on
  // the way), which starts as a copy of a shared file beside the executable.
  void WhereTheSettingsFileLives() {
    QTemporaryDir folder;
    QVERIFY(fs::create_directories(Path(folder, "config")));
    // The unprivileged user reaches the folders and makes its own files.
    fs::permissions(folder.path().toStdString(), fs::perms(0755));
    fs::permissions(Path(folder, "config"), fs::perms(0777));
    const ScopedEnvironment config("XDG_CONFIG_HOME", Path(folder, "config"));
    const std::string own = Path(folder, "config/tessaly-vellumark/Profile.ini");
    // A "Profile.ini" beside an executable in the named folder, with these
    // modes of the file and the folder.
    const auto shared = [&](const std::string& name, const std::string& bytes, int fileMode,
                            int folderMode) {
      const std::string file = WriteFile(folder, name + "/Profile.ini", bytes);
      fs::permissions(file, fs::perms(fileMode));
      fs::permissions(Path(folder, name), fs::perms(folderMode));
      return file;
    };
    // A portable copy: the file is there and can be written.
    shared("portable", "[Set]\nmode=0\n", 0666, 0777);
    {
      const ExecutableIn executable(Path(folder, "portable"));
      const UnprivilegedUser user;
      QCOMPARE(AppUtils::GetProfilePath(), Path(folder, "portable/Profile.ini"));
      QCOMPARE(AppUtils::GetModuleFilePath("help.html"), Path(folder, "portable/help.html"));
    }
    QVERIFY(!fs::exists(own));
    // No file, though the folder would take one: the user's own file,
    // created only by a write.
    fs::create_directories(Path(folder, "empty"));
    fs::permissions(Path(folder, "empty"), fs::perms(0777));
    {
      const ExecutableIn executable(Path(folder, "empty"));
      const UnprivilegedUser user;
      QCOMPARE(AppUtils::GetProfilePath(), own);
    }
    QVERIFY(fs::is_directory(Path(folder, "config/tessaly-vellumark")));
    QVERIFY(!fs::exists(own));
    QVERIFY(!fs::exists(Path(folder, "empty/Profile.ini")));
    // A file of an installation that this user cannot write, or whose folder
    // takes no new file: the user's file starts as a copy of it, byte for
    // byte, and is the user's own from then on.
    const std::string installed =
        shared("installed", std::string("\xFF\xFE[\0S\0]\0\n\0", 10), 0644, 0777);
    shared("locked-folder", "[Set]\nmode=1\n", 0666, 0755);
    {
      const ExecutableIn executable(Path(folder, "installed"));
      const UnprivilegedUser user;
      QCOMPARE(AppUtils::GetProfilePath(), own);
      QCOMPARE(ReadFile(own), ReadFile(installed));
      WriteFile(folder, "config/tessaly-vellumark/Profile.ini", "[Set]\nmode=0\n");
      QCOMPARE(AppUtils::GetProfilePath(), own);
      QCOMPARE(ReadFile(own), std::string("[Set]\nmode=0\n"));
    }
    fs::remove(own);
    {
      const ExecutableIn executable(Path(folder, "locked-folder"));
      const UnprivilegedUser user;
      QCOMPARE(AppUtils::GetProfilePath(), own);
      QCOMPARE(ReadFile(own), std::string("[Set]\nmode=1\n"));
    }
    // A folder that cannot take files (a file stands in its way: true for
    // root as well).
    fs::remove(own);
    const std::string blocked = WriteFile(folder, "blocked", "");
    const ExecutableIn executable(blocked);
    QCOMPARE(AppUtils::GetProfilePath(), own);
    QVERIFY(!fs::exists(own));
  }

  void DocumentsRootIsTheXdgDocumentsFolder() {
    QTemporaryDir folder;
    const ScopedEnvironment config("XDG_CONFIG_HOME", Path(folder, "config"));
    const ScopedEnvironment home("HOME", folder.path().toStdString());
    QCOMPARE(AppUtils::GetDocumentsRoot(), Path(folder, "Documents/"));
    WriteFile(folder, "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    QCOMPARE(AppUtils::GetDocumentsRoot(), Path(folder, "Papers/"));
    QVERIFY(!fs::exists(Path(folder, "Papers")));  // looked up, not made
  }

  void PatchOnBytes_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray body(100, 'x');
    QTest::newRow("rebuilt copy, header and trailer")
        << "%PDF-1.4\n%TVellumark-Stmp\r\n" + body + "trailer <</Size 9 /Dovazid (bc) >> \r"
        << "%PDF-1.4\n%tessaly120243005\n" + body + "trailer <</Size 9 /1143005 (bc) >> \r";
    QTest::newRow("every trailer marker in the window")
        << body + "/Dovazid (b) /Dovazid (c)" << body + "/1143005 (b) /1143005 (c)";
    QTest::newRow("a trailer marker before the last 80 bytes stays")
        << "/Dovazid (b)" + body << "/Dovazid (b)" + body;
    QTest::newRow("a header marker after the first 30 bytes stays")
        << "%PDF-1.4\n" + QByteArray(12, ' ') + "%TVellumark-Stmp\r\n" + body
        << "%PDF-1.4\n" + QByteArray(12, ' ') + "%TVellumark-Stmp\r\n" + body;
    QTest::newRow("the marker without its line end stays")
        << "%PDF-1.4 %TVellumark-Stmp " + body << "%PDF-1.4 %TVellumark-Stmp " + body;
    QTest::newRow("matching is exact") << "%PDF-1.4\n%tvellumark-stmp\r\n" + body + "/dovazid (b)"
                                       << "%PDF-1.4\n%tvellumark-stmp\r\n" + body + "/dovazid (b)";
    QTest::newRow("nothing is looked at after a zero byte")
        << body + QByteArray(1, '\0') + "/Dovazid (b)"
        << body + QByteArray(1, '\0') + "/Dovazid (b)";
    QTest::newRow("a file the writer did not touch") << "%PDF-1.7\n" + body << "%PDF-1.7\n" + body;
    QTest::newRow("shorter than the trailer window")
        << QByteArray("%PDF-1.4\n%TVellumark-Stmp\r\n/Dovazid (b)")
        << QByteArray("%PDF-1.4\n%TVellumark-Stmp\r\n/Dovazid (b)");
  }
  void PatchOnBytes() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir folder;
    const std::string patched = Patched(folder, before.toStdString());
    QCOMPARE(QByteArray::fromStdString(patched), after);
    // A second patch finds no marker and changes nothing.
    QCOMPARE(QByteArray::fromStdString(Patched(folder, patched)), after);
  }

  void ReplacementTexts() {
    const tv::platform::LocalTime morning{2024, 1, 2, 9, 7, 5, 0};
    QCOMPARE(QString::fromStdString(AppUtils::HeaderMarkerReplacement(morning)),
             QStringLiteral("%tessaly120240705\n"));
    QCOMPARE(QString::fromStdString(AppUtils::TrailerMarkerReplacement(morning)),
             QStringLiteral("1090705"));
    QCOMPARE(AppUtils::HeaderMarkerReplacement(morning).size(),
             AppUtils::HeaderMarkerLine().size());
    // Every year keeps the length.
    const tv::platform::LocalTime far{12345, 1, 2, 23, 59, 60, 0};
    QCOMPARE(QString::fromStdString(AppUtils::HeaderMarkerReplacement(far)),
             QStringLiteral("%tessaly123455960\n"));
  }

  // A document the writer wrote whole keeps its meaning after the patch: the
  // header marker line becomes another comment line.
  void PatchOnAWrittenDocument() {
    QTemporaryDir folder;
    const std::string path = Path(folder, "written.pdf");
    tv::PdfWriter* ctx = tv::pdfw_create_document(path.c_str(), 14);
    QVERIFY(ctx != nullptr);
    const std::int32_t pages = tv::pdfw_alloc_object(ctx);
    const std::int32_t page = tv::pdfw_alloc_object(ctx);
    tv::pdfw_begin_object(ctx, pages);
    tv::pdfw_printf(ctx, " <</Type /Pages /Count 1 /Kids[%ld 0 R ]>> endobj ", page);
    tv::pdfw_begin_object(ctx, page);
    tv::pdfw_printf(ctx, " <</Type /Page /Parent %ld 0 R /MediaBox [0 0 200 200] >> endobj ",
                    pages);
    tv::NameCatalog(ctx, tv::pdfw_begin_object(ctx, 0));
    tv::pdfw_printf(ctx, " <</Type /Catalog /Pages %ld 0 R >> endobj ", pages);
    tv::pdfw_write_new_document_xref_trailer(ctx);
    tv::pdfw_flush(ctx);
    tv::pdfw_end_document(ctx);
    tv::pdfw_set_scope(ctx, tv::kScopeObject);
    tv::pdfw_delete(ctx);

    const std::string written = ReadFile(path);
    QCOMPARE(QString::fromStdString(written.substr(0, 27)),
             QStringLiteral("%PDF-1.4\n%TVellumark-Stmp\r\n"));
    AppUtils::PatchOutputMarkers(path, kPatchClock);
    const std::string patched = ReadFile(path);
    QCOMPARE(QString::fromStdString(patched.substr(0, 27)),
             QStringLiteral("%PDF-1.4\n%tessaly120243005\n"));
    QCOMPARE(patched.substr(27), written.substr(27));
    const ::testing::AssertionResult check = tv::CheckWrittenPdf(path, {.pages = 1});
    QVERIFY2(check, check.message());
  }

  void PatchLeavesWhatItCannotOpenAlone() {
    QTemporaryDir folder;
    AppUtils::PatchOutputMarkers(Path(folder, "missing.pdf"), kPatchClock);
    QVERIFY(!fs::exists(Path(folder, "missing.pdf")));
    const std::string fifo = Path(folder, "fifo.pdf");
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    AppUtils::PatchOutputMarkers(fifo, kPatchClock);  // returns at once
  }
};

TV_REGISTER_QT_TEST(AppUtilsTest);

#include "AppUtilsTest.moc"
