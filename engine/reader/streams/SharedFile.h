// The open document file that the reader's file streams and the update writer
// share: the document reads through it, the writer later appends through the
// same handle and closes it. Once closed, every operation fails instead of
// touching a released handle, and a read that follows a write re-positions
// the file first (stdio requires a seek between writing and reading).
// Offsets are 64-bit: long is 64 bits on the platforms we build for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

static_assert(sizeof(long) >= 8, "file offsets are 64-bit");

#include "engine/reader/FilePaths.h"

namespace tv {

class SharedFile {
 public:
  explicit SharedFile(FilePtr file) : file_(std::move(file)) {}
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
  std::int64_t Tell();
  // The file size, or -1 when closed; leaves the read position alone.
  std::int64_t Size();
  bool Flush();

 private:
  enum class LastOp { kNone, kRead, kWrite };

  FilePtr file_;
  LastOp last_op_ = LastOp::kNone;
  std::int64_t position_ = -1;  // known position of the handle, -1 unknown
};

}  // namespace tv
