#include "app/Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <utility>

#include "platform/Paths.h"

namespace tv::app {
namespace {

UrlOpener& CurrentOpener() {
  static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}

Beeper& CurrentBeeper() {
  static Beeper beeper = [] { QApplication::beep(); };
  return beeper;
}

}  // namespace

bool OpenUrl(const QUrl& url) { return CurrentOpener()(url); }

void Beep() { CurrentBeeper()(); }

ScopedUrlOpener::ScopedUrlOpener(UrlOpener opener)
    : previous_(std::exchange(CurrentOpener(), std::move(opener))) {}

ScopedUrlOpener::~ScopedUrlOpener() { CurrentOpener() = std::move(previous_); }

ScopedBeeper::ScopedBeeper(Beeper beeper)
    : previous_(std::exchange(CurrentBeeper(), std::move(beeper))) {}

ScopedBeeper::~ScopedBeeper() { CurrentBeeper() = std::move(previous_); }

QString HelpPagePath() {
  const std::optional<std::string> executable = platform::ExecutablePath();
  if (!executable) return {};
  const QFileInfo info(QString::fromStdString(*executable));
  return QDir(info.path()).filePath(QStringLiteral("help.html"));
}

void OpenHelpPage() {
  const QString path = HelpPagePath();
  // The desktop's handler would report a missing file in a window of its
  // own; the help button shows nothing then.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return;
  OpenUrl(QUrl::fromLocalFile(path));
}

}  // namespace tv::app
