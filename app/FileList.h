// The rows of the main window's file list and its output modes: what the
// window fills in and a batch run reads from its snapshot.
#pragma once

#include <QString>
#include <string>

namespace tv::app {

// One row of the file list.
struct FileEntry {
  std::string path;      // the full path, also the "File" column
  std::string password;  // the open password to try when the file is stamped
};

// Output modes: overwrite the input; back it up as "<input>.bak", then
// overwrite it; save a copy into the output folder.
enum OutputMode { kOverwrite = 0, kBackup = 1, kSaveToFolder = 2 };

// Whether a row's "Pages" text reads as the number 0: the row of a file
// whose password was not found, which a run skips.
bool PagesReadAsZero(const QString& text);

}  // namespace tv::app
