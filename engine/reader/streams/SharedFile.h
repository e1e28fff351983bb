// The open document file that the reader's file streams and the update writer
// share: the document reads through it, the writer later appends through the
// same handle and closes it. Once closed, every operation fails instead of
// touching a released handle.
//
// Reads go through a few windows of the file kept in memory, so that the
// many small reads of parsing (every object fetch opens a stream of its own)
// cost a system call only when they leave the windows. Reads never move the
// position that writes, Seek and Tell use; a write drops the windows, so a
// later read sees the file as it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Files.h"

namespace tv {

class SharedFile {
 public:
  // Bytes of one window (windows start at multiples of this), and how many
  // windows are kept, the one used longest ago making room.
  static constexpr std::size_t kWindowBytes = 64 * 1024;
  static constexpr std::size_t kWindowCount = 8;

  explicit SharedFile(platform::OwnedFile file);
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  static std::shared_ptr<SharedFile> Open(const char* utf8_name, const char* mode);

  bool IsOpen() const { return file_ != nullptr; }
  // Closes the handle; later reads give nothing, writes and seeks fail.
  // Returns false when the close itself failed (data not written).
  bool Close();

  // Reads up to count bytes starting at offset; 0 when closed or at the end.
  std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count);
  // Writes at the current position; returns the bytes written.
  std::size_t Write(const void* data, std::size_t count);
  bool Seek(std::int64_t offset, int whence);
  // The current position, or -1 when closed or unknown.
  std::int64_t Tell() const;
  // The file size, or -1 when closed; leaves the position alone.
  std::int64_t Size();
  bool Flush();

 private:
  struct Window {
    std::int64_t start = -1;  // -1: holds nothing
    std::vector<std::uint8_t> bytes;
    std::uint64_t last_use = 0;
  };

  // The window holding offset, loaded when needed; null when it cannot be
  // read.
  const Window* WindowAt(std::int64_t offset);
  // Moves the handle to the position before a write.
  bool PlaceHandle();
  void DropWindows();
  // Forgets the windows that reach offset or beyond.
  void DropWindowsFrom(std::int64_t offset);

  platform::OwnedFile file_;
  // Where writes go and Tell() answers from; -1 unknown.
  std::int64_t position_ = 0;
  // Where the handle really stands, -1 unknown; and whether it was written
  // last (stdio needs a seek between writing and reading).
  std::int64_t handle_position_ = 0;
  bool wrote_last_ = false;
  std::array<Window, kWindowCount> windows_;
  std::uint64_t use_clock_ = 0;
};

}  // namespace tv
