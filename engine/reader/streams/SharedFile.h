// The open document file that the reader's file streams and the update writer
// share: the document reads through it, the writer later appends through the
// same handle and closes it. Once closed, every operation fails instead of
// touching a released handle.
//
// Reads go through a few windows of the file kept in memory, so that the
// many small reads of parsing (every object fetch opens a stream of its own)
// cost a system call only when they leave the windows. Reads never move the
// position that writes, Seek and Tell use; a write drops the windows from
// where it starts, so a later read sees the file as it is.
//
// Written bytes are held and handed to the system together (when enough are
// held, on Flush, and before anything else moves the handle). The file of an
// update (OpenForUpdate) is checked each time before they are: see there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace tv {

class SharedFile {
 public:
  // Bytes of one window (windows start at multiples of this), and how many
  // windows are kept, the one used longest ago making room.
  static constexpr std::size_t kWindowBytes = 64 * 1024;
  static constexpr std::size_t kWindowCount = 8;
  // Written bytes held at most before they go to the system.
  static constexpr std::size_t kHeldBytes = 64 * 1024;

  explicit SharedFile(platform::OwnedFile file);
  // The file of an update: the stream over a file opened under `lock`.
  SharedFile(platform::OwnedFile file, platform::LockedFile lock);
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  static std::shared_ptr<SharedFile> Open(const char* utf8_name, const char* mode);
  // Opens the named regular file for an update, for reading and appending,
  // under an exclusive lock that the object holds until it goes (also after
  // Close): another update of the file meanwhile fails to open with
  // kInUse. The digest of the bytes it holds is taken before anything reads
  // them (LockedFile::TakeOpenedDigest): a file that cannot be read whole
  // does not open. Written bytes are appended to its end
  // (LockedFile::Append). Before they reach the file, and again when it is
  // closed, the name must still name the file opened and the file must be
  // as the last write left it (at first, as it was opened), ending where
  // the writes expect; before the first of them its first bytes must still
  // be those opened, and when a file written to is closed, those followed
  // by the bytes written. When not, the bytes are dropped and every later
  // write, Flush and Close fail.
  // Close syncs a file that was written to the disk. Null unless kOpened.
  static std::shared_ptr<SharedFile> OpenForUpdate(const char* utf8_name,
                                                   platform::LockedOpen& result);

  bool IsOpen() const { return file_ != nullptr; }
  // Writes what is held and closes the handle; later reads give nothing,
  // writes and seeks fail. Returns false when anything written did not
  // reach the file (for an update's file: also when the file changed under
  // it or cannot be synced).
  bool Close();

  // Reads up to count bytes starting at offset; 0 when closed or at the end.
  std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count);
  // The same read from the file itself, written bytes pushed first, past
  // the windows, which neither serve it nor take it in: bytes just written
  // are read back without the windows keeping the file as it is at that
  // moment for later reads of its older bytes.
  std::size_t ReadAtPastWindows(std::int64_t offset, void* buffer, std::size_t count);
  // Writes at the current position; returns the bytes taken (0 once a write
  // of them failed).
  std::size_t Write(const void* data, std::size_t count);
  bool Seek(std::int64_t offset, int whence);
  // The current position, or -1 when closed or unknown.
  std::int64_t Tell() const;
  // The file size, or -1 when closed; leaves the position alone.
  std::int64_t Size();
  // Hands everything written to the system; false when any of it failed.
  bool Flush();
  // Takes back what was written to the file of an update, through its own
  // descriptor, whatever its name names by now: exactly the bytes it
  // appended that still end the file as they were written, nothing another
  // program wrote, and syncs what it cut (LockedFile::TakeBackAndSync).
  // True when the file is back at its size and synced, or nothing was
  // written; false without a lock.
  bool TakeBack();
  // Whether the file of an update is, under its name, as it was opened or
  // as the last write left it; false without a lock.
  bool Unchanged() const;
  // Whether that name itself (not a symbolic link there) names the file of
  // an update; false without a lock.
  bool Names(const std::string& name) const;
  // Whether the file of an update holds the bytes it was opened with and,
  // after them, the bytes written to it, read past the windows
  // (LockedFile::HoldsOpenedAndAppendedBytes); false without a lock.
  bool HoldsOpenedAndAppendedBytes() const;
  // Gives the regular file of that name, a copy that is to replace the file
  // of an update, the file's owner and group, extended attributes and
  // permissions, read through the file it holds
  // (LockedFile::GiveOwnerAttributesAndModeTo); kFailed without a lock.
  platform::Replaced GiveOwnerAttributesAndModeTo(const std::string& copy) const;

 private:
  struct Window {
    std::int64_t start = -1;  // -1: holds nothing
    std::vector<std::uint8_t> bytes;
    std::uint64_t last_use = 0;
  };

  // The window holding offset, loaded when needed; null when it cannot be
  // read.
  const Window* WindowAt(std::int64_t offset);
  void DropWindows();
  // Forgets the windows that reach offset or beyond.
  void DropWindowsFrom(std::int64_t offset);
  // Writes the held bytes (for an update, after checking its file).
  bool Push();

  platform::OwnedFile file_;
  std::optional<platform::LockedFile> lock_;
  // Where writes go and Tell() answers from; -1 unknown.
  std::int64_t position_ = 0;
  // Written bytes not handed to the system yet, and where they start.
  std::vector<std::uint8_t> held_;
  std::int64_t held_start_ = 0;
  // Whether a write failed (for an update's file: also a change found).
  bool write_failed_ = false;
  std::array<Window, kWindowCount> windows_;
  std::uint64_t use_clock_ = 0;
};

}  // namespace tv
