/*
 * Routes the application's desktop calls (opening URLs, the beep, the file and folder choosers)
 * through replaceable functions. Each function is kept in a function-local static that is built
 * with the desktop's default on first use. The public calls look up the current function on every
 * call, so a Scoped object that swaps one in with std::exchange takes effect at once. The previous
 * function comes back when that object is destroyed, so nested scopes unwind in reverse order of
 * creation. The help page is looked for beside the executable and opened only when it exists as a
 * file.
 */
#include "app/Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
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

// Qt's own file dialog: its name filters match without regard to case on
// every desktop, so that "PDF Files (*.pdf)" also lists "A.PDF".
QStringList ShowFilesDialog(QWidget* parent, const QString& title, const QString& folder,
                            const QString& filter) {
  QFileDialog dialog(parent, title, folder, filter);
  // ReadOnly keeps the dialog from offering to rename or delete files; ExistingFiles lets the user
  // pick several files, all of which must already exist.
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

FilesChooser& CurrentFilesChooser() {
  static FilesChooser chooser = ShowFilesDialog;
  return chooser;
}

FolderChooser& CurrentFolderChooser() {
  static FolderChooser chooser = [](QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
  };
  return chooser;
}

}  // namespace

QStringList ChooseOpenFiles(QWidget* parent, const QString& title, const QString& folder,
                            const QString& filter) {
  return CurrentFilesChooser()(parent, title, folder, filter);
}

QString ChooseFolder(QWidget* parent, const QString& title) {
  return CurrentFolderChooser()(parent, title);
}

// Each saved member starts as the function that was current, and the new one is installed in the
// same step.
ScopedChoosers::ScopedChoosers(FilesChooser files, FolderChooser folder)
    : previous_files_(std::exchange(CurrentFilesChooser(), std::move(files))),
      previous_folder_(std::exchange(CurrentFolderChooser(), std::move(folder))) {}

ScopedChoosers::~ScopedChoosers() {
  CurrentFilesChooser() = std::move(previous_files_);
  CurrentFolderChooser() = std::move(previous_folder_);
}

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
  // For an executable at /a/b/app, info.path() is /a/b and the result is /a/b/help.html.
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
