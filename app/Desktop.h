// The application's calls on the desktop: opening a web page, a mail
// address or a local file with its default handler, and the warning beep.
// Every such call of the application goes through here, so that tests can
// put their own function in place of the desktop's and see what would have
// been opened.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace tv::app {

// Opens a URL with the desktop's handler; false when it could not be
// handed over. Never a command line: the URL goes to the handler whole.
using UrlOpener = std::function<bool(const QUrl&)>;
bool OpenUrl(const QUrl& url);

// The exclamation beep of a refused action. Never blocks, also where no
// sound device exists.
using Beeper = std::function<void()>;
void Beep();

// While one of these lives, OpenUrl (or Beep) calls its function instead of
// the desktop; the previous function is back when it goes. For tests.
class ScopedUrlOpener {
 public:
  explicit ScopedUrlOpener(UrlOpener opener);
  ~ScopedUrlOpener();
  ScopedUrlOpener(const ScopedUrlOpener&) = delete;
  ScopedUrlOpener& operator=(const ScopedUrlOpener&) = delete;

 private:
  UrlOpener previous_;
};

class ScopedBeeper {
 public:
  explicit ScopedBeeper(Beeper beeper);
  ~ScopedBeeper();
  ScopedBeeper(const ScopedBeeper&) = delete;
  ScopedBeeper& operator=(const ScopedBeeper&) = delete;

 private:
  Beeper previous_;
};

// The file-open chooser of the Add button: several existing files, in the
// given folder (or the folder of the given file); the chosen paths, none
// when it was cancelled.
using FilesChooser = std::function<QStringList(QWidget* parent, const QString& title,
                                               const QString& folder, const QString& filter)>;
QStringList ChooseOpenFiles(QWidget* parent, const QString& title, const QString& folder,
                            const QString& filter);

// The folder browser: file-system folders only; empty when cancelled.
using FolderChooser = std::function<QString(QWidget* parent, const QString& title)>;
QString ChooseFolder(QWidget* parent, const QString& title);

// While one of these lives, the choosers call its functions instead of
// showing a dialog. For tests.
class ScopedChoosers {
 public:
  ScopedChoosers(FilesChooser files, FolderChooser folder);
  ~ScopedChoosers();
  ScopedChoosers(const ScopedChoosers&) = delete;
  ScopedChoosers& operator=(const ScopedChoosers&) = delete;

 private:
  FilesChooser previous_files_;
  FolderChooser previous_folder_;
};

// "help.html" beside the executable; empty when the executable's path is
// unknown.
QString HelpPagePath();

// Opens the help page with the desktop's default action. A missing page
// shows nothing; the result is not examined.
void OpenHelpPage();

}  // namespace tv::app
