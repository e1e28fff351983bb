// File operations the engine and the stamp job need beyond C stdio: the one
// owner of an open C file, a file held under an advisory lock while it is
// updated or copied, exclusive creation of a temporary file beside another
// file, and atomic replacement of one file by another.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Entropy.h"

namespace tv::platform {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
// An open C file that closes itself: every FILE* the program opens is held
// by one of these.
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens the file of that UTF-8 name with a C mode text ("rb", "r+b", ...);
// the name is used as it is, whole. Null when it does not open.
OwnedFile OpenFile(const char* name, const char* mode);

// Closes the file now and empties the owner; false when the close failed
// (buffered data was not written). An empty owner closes successfully.
bool CloseFile(OwnedFile& file);

// Opens an existing file for reading ("rb") or for reading and writing
// ("r+b") only when it is a regular file (after symbolic links): a folder, a
// FIFO or a device gives null, and opening never waits for a writer to
// appear. Null also when it does not open, and for any other mode.
OwnedFile OpenRegularFile(const char* name, const char* mode);

// The size in bytes of the regular file (after symbolic links) of that name;
// nothing for anything else or when it cannot be read.
std::optional<std::uint64_t> RegularFileSize(const char* name);

// Where a file lives: two names of one file have the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// How opening a file under a lock ended.
enum class LockedOpen {
  kOpened,
  kInUse,   // another holder has the file locked (in this process or another)
  kFailed,  // no such regular file, no permission, or the lock cannot be taken
};

// A regular file held open under an advisory lock (flock), so that two
// jobs never update one file at once and no file is copied while a job
// updates it: exclusive for an update, shared for reading it whole. The
// lock belongs to this open of the file, not to the process, so a second
// open of the same file is refused in the holding process too. It is held
// until the object goes, also after a C stream made from it was closed.
// The object remembers the name it opened and what the name named, so that
// an update can tell whether its file was replaced, cut or removed while
// it worked.
class LockedFile {
 public:
  enum class Kind { kShared, kExclusive };

  // Opens the regular file of that name (after symbolic links) for reading,
  // and for writing too when exclusive, and takes the lock without waiting.
  // A name that no longer names the file once it is locked (another holder
  // replaced it by a rename meanwhile) is opened again, a few times.
  static LockedOpen Open(const char* name, Kind kind, std::optional<LockedFile>& opened);

  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();

  // A C stream of the given mode ("rb", "r+b", "a+b") over the same open
  // file, with a descriptor of its own; null when it cannot be made.
  // Closing the stream leaves the lock held.
  OwnedFile Stream(const char* mode) const;
  // The file's size now; nothing when it cannot be read.
  std::optional<std::int64_t> Size() const;
  // Whether the name it was opened under still names this file, and the
  // file holds exactly `size` bytes.
  bool Unchanged(std::int64_t size) const;
  // Writes what the system holds of the file to the disk.
  bool Sync() const;
  // Cuts the file back to its first `size` bytes; a file that is already
  // shorter is left as it is (false), never made longer.
  bool CutBack(std::int64_t size) const;

 private:
  LockedFile(int descriptor, std::string name, FileIdentity identity);

  int descriptor_ = -1;
  std::string name_;
  FileIdentity identity_;
};

// Whether new files can be made in the folder of that name.
bool IsWritableFolder(const char* name);

// Names tried before giving up: each try is a fresh random name, so a clash
// is only a sign of a hostile or broken folder.
inline constexpr int kMaxTemporaryNameAttempts = 64;

struct TemporaryFile {
  std::string path;
  OwnedFile file;  // open for reading and writing ("w+b"), mode 0600
};

// Creates a new file in the folder of `besidePath`, named after it with a
// random suffix, failing rather than opening a file that exists already.
[[nodiscard]] std::optional<TemporaryFile> CreateTemporaryFileBeside(
    std::string_view besidePath, EntropySource& entropy = SystemEntropy());

// Writes what the system holds of the named file to the disk; false when it
// cannot be opened or synchronised.
bool SyncFileToDisk(const char* name);

// Writes the folder that holds the named file to the disk, so that a file
// renamed into it stays there after a crash; false when the folder cannot
// be opened or synchronised.
bool SyncFolderOf(std::string_view name);

// Replaces `target` by `source` in one step (rename); on the same file
// system readers see either the old or the new file, never a mixture. The
// new file takes the permissions of the one it replaces.
[[nodiscard]] bool ReplaceFileAtomically(std::string_view source, std::string_view target);

// Writes the bytes as the whole new content of `target` in one step: into a
// temporary file beside it, flushed to the disk, then renamed over it. A
// symbolic link is written through (its target is replaced). False when a
// step fails; `target` is then as it was and no temporary file is left.
bool WriteFileAtomically(std::string_view target, std::string_view bytes);

}  // namespace tv::platform
