// The application's small file and path services, and the provenance-marker
// patch that a batch run applies to every work file after its stamp job is
// gone: the writer's two fixed markers are replaced, in place and at the same
// length, by texts made from the local time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace tv::app {

class AppUtils {
 public:
  // The writer puts its header marker after the version text of a document
  // it writes whole, on a comment line of its own; the patch writes "%",
  // "tessaly1", the year, the minute and the second, and "\n" over that line.
  static std::string HeaderMarkerLine();
  static constexpr std::size_t kHeaderSearchBytes = 30;
  // The name of the provenance entry of every update trailer; the patch
  // writes "1", the hour, the minute and the second over it.
  static constexpr std::string_view kTrailerMarker = "Dovazid";
  static constexpr std::size_t kTrailerSearchBytes = 80;

  // The executable's folder followed by the file name; the name alone when
  // the executable's path is unknown.
  static std::string GetModuleFilePath(std::string_view fileName);
  // The settings file. "Profile.ini" beside the executable only when it
  // exists and this user can write it (a portable copy: the file opens for
  // writing and its folder takes the new file that replaces it). Otherwise
  // the user's own "Profile.ini" in "tessaly-vellumark/" of the user's
  // configuration folder ($XDG_CONFIG_HOME, else ~/.config), which is
  // created; when the user has none yet and a shared file lies beside the
  // executable, the user's file starts as a copy of it.
  static std::string GetProfilePath();
  // Creates every folder along the path up to its last "/" (a path that
  // does not end in one does not get its last part created). Failures are
  // ignored.
  static void CreateDirectories(const std::string& path);
  // The user's documents folder (XDG), with a trailing "/"; not created.
  static std::string GetDocumentsRoot();
  // Whether the path names a regular file (after symbolic links) that can
  // be opened for reading. Folders, FIFOs and devices are not files here.
  static bool FileExists(const std::string& path);
  // The size shown in the file list: bytes / 1024 + 0.9, cut to an integer
  // (103 bytes give 1, 1127 give 2); 0 when the file is not found.
  static std::int64_t GetFileSizeKB(const std::string& path);

  // Rewrites the markers of the work file with the local time of `clock`.
  // Only the bytes of a marker that is found are written; the file keeps its
  // length. A file that does not open for update, that a stamp job holds,
  // or that is shorter than the trailer's search window, is left alone.
  static void PatchOutputMarkers(const std::string& path,
                                 const platform::Clock& clock = platform::SystemClock());
  // The two replacement texts for a local time.
  static std::string HeaderMarkerReplacement(const platform::LocalTime& now);
  static std::string TrailerMarkerReplacement(const platform::LocalTime& now);
};

}  // namespace tv::app
