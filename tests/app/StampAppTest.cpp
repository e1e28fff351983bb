// The program itself: one instance per user. A second start ends at once,
// without a window; the first holds the lock while its window is up. A write
// past a file-size limit fails instead of ending it.
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/SingleInstance.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"

using tv::platform::InstanceLock;
using namespace tv::app::testing;

namespace {

// The program with a runtime folder, a home and a configuration folder of
// the test's own, on the offscreen platform.
void Prepare(QProcess& program, const QTemporaryDir& folder) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_RUNTIME_DIR", folder.path());
  environment.insert("HOME", folder.path());
  environment.insert("XDG_CONFIG_HOME", folder.path() + "/config");
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.setProgram(QStringLiteral(TV_VELLUMARK_PATH));
}

// Whether the running process of that id ignores the signal (its SigIgn
// mask in /proc).
bool IgnoresSignal(qint64 process, int signal) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigIgn:")) {
      const std::uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (signal - 1) & 1) != 0;
    }
  }
  return false;
}

}  // namespace

class StampAppTest : public QObject {
  Q_OBJECT

 private slots:
  void ASecondInstanceEndsAtOnce() {
    QTemporaryDir folder;
    const InstanceLock first = InstanceLock::Acquire(Path(folder, "vellumark.lock"));
    QCOMPARE(first.Result(), InstanceLock::State::kAcquired);
    QProcess second;
    Prepare(second, folder);
    second.start();
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardOutput().isEmpty());
    // It made nothing: no output folder, no settings.
    QVERIFY(!std::filesystem::exists(Path(folder, "Documents")));
  }

  void TheFirstInstanceHoldsTheLock() {
    QTemporaryDir folder;
    QProcess program;
    Prepare(program, folder);
    program.start();
    QVERIFY(program.waitForStarted(20000));
    bool held = false;
    const QDeadlineTimer deadline(20000);
    while (!held && !deadline.hasExpired() && program.state() == QProcess::Running) {
      held = InstanceLock::Acquire(Path(folder, "vellumark.lock")).Result() ==
             InstanceLock::State::kHeldElsewhere;
      if (!held) QTest::qWait(20);
    }
    QVERIFY(held);
    // The window is up (the output folder was made before it was shown).
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::is_directory(Path(folder, "Documents/My Doc")),
                             20000);
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(InstanceLock::Acquire(Path(folder, "vellumark.lock")).Result(),
             InstanceLock::State::kAcquired);
  }

  // Under a file-size limit, the first write past it would end the program
  // with SIGXFSZ, the window gone mid-batch: the program ignores that signal
  // from its start, so that such a write fails like one to a full disk.
  void AWritePastTheFileSizeLimitDoesNotEndTheProgram() {
    // An ignored signal stays ignored in the started program: this process
    // must not pass it on.
    std::signal(SIGXFSZ, SIG_DFL);
    QTemporaryDir folder;
    QProcess program;
    Prepare(program, folder);
    program.start();
    QVERIFY(program.waitForStarted(20000));
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::is_directory(Path(folder, "Documents/My Doc")),
                             20000);
    QCOMPARE(program.state(), QProcess::Running);
    const bool ignored = IgnoresSignal(program.processId(), SIGXFSZ);
    program.kill();
    QVERIFY(program.waitForFinished(20000));
    QVERIFY(ignored);
  }
};

TV_REGISTER_QT_TEST(StampAppTest);

#include "StampAppTest.moc"
