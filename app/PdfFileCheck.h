// How the file list learns whether a file can be stamped: the file is
// opened the way a batch run will open it, by the stamp job's rules, its
// page count is read, and it is closed again, with nothing written and no
// lock left behind. The window asks through this interface, so that its
// tests can answer for the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tv::app {

struct PdfCheckResult {
  // What opening gave, in the stamp job's codes: 1 opened, -2 a password
  // is needed or the given one is wrong, -1 any other failure, 0 no path.
  int open = -1;
  std::int32_t pages = 0;  // 0 unless opened
};

// How a run will treat the file: stamped in place (the output modes that
// overwrite the input, with or without a backup), which needs write access
// to it, or only read to make the copy that is stamped.
enum class FileUse { kStampedInPlace, kCopied };

class PdfFileCheck {
 public:
  static constexpr int kOpened = 1;
  static constexpr int kNeedsPassword = -2;
  static constexpr int kFailed = -1;

  virtual ~PdfFileCheck() = default;
  // Opens the file with the password as owner and user password (none:
  // without one), reads the page count and closes the file.
  virtual PdfCheckResult Check(const std::string& path, const std::optional<std::string>& password,
                               FileUse use) = 0;
};

// The check a batch run relies on: the file is read as a stamp job's Open
// reads it (for update, or for reading only when the run copies it) and
// held to the same rules (an update must be able to rewrite every page),
// without the update being begun.
std::unique_ptr<PdfFileCheck> MakeStampJobFileCheck();

}  // namespace tv::app
