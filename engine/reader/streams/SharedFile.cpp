#include "engine/reader/streams/SharedFile.h"

#include <cstdio>

namespace tv {

std::shared_ptr<SharedFile> SharedFile::Open(const char* utf8_name, const char* mode) {
  FilePtr file = OpenFileUtf8(utf8_name, mode);
  if (file == nullptr) return nullptr;
  return std::make_shared<SharedFile>(std::move(file));
}

bool SharedFile::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_.release()) == 0;
  last_op_ = LastOp::kNone;
  position_ = -1;
  return ok;
}

std::size_t SharedFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
  if (file_ == nullptr || offset < 0 || count == 0) return 0;
  // After a write stdio needs a seek before reading; elsewhere the seek is
  // skipped while reads follow each other, which keeps sequential reads cheap.
  if (last_op_ == LastOp::kWrite || position_ != offset) {
    if (!Seek(offset, SEEK_SET)) return 0;
  }
  const std::size_t read = std::fread(buffer, 1, count, file_.get());
  last_op_ = LastOp::kRead;
  position_ = read == count ? offset + static_cast<std::int64_t>(read) : -1;
  if (read < count) std::clearerr(file_.get());
  return read;
}

std::size_t SharedFile::Write(const void* data, std::size_t count) {
  if (file_ == nullptr) return 0;
  if (last_op_ == LastOp::kRead && !Seek(0, SEEK_CUR)) return 0;
  const std::size_t written = std::fwrite(data, 1, count, file_.get());
  last_op_ = LastOp::kWrite;
  position_ = -1;
  return written;
}

bool SharedFile::Seek(std::int64_t offset, int whence) {
  if (file_ == nullptr) return false;
  if (std::fseek(file_.get(), static_cast<long>(offset), whence) != 0) {
    position_ = -1;
    return false;
  }
  last_op_ = LastOp::kNone;
  position_ = whence == SEEK_SET ? offset : -1;
  return true;
}

std::int64_t SharedFile::Tell() {
  if (file_ == nullptr) return -1;
  return static_cast<std::int64_t>(std::ftell(file_.get()));
}

std::int64_t SharedFile::Size() {
  if (file_ == nullptr) return -1;
  const long here = std::ftell(file_.get());
  if (std::fseek(file_.get(), 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file_.get());
  // Going back leaves the handle where it stood (and allows either operation next).
  if (here >= 0) std::fseek(file_.get(), here, SEEK_SET);
  last_op_ = LastOp::kNone;
  position_ = here >= 0 ? static_cast<std::int64_t>(here) : -1;
  return static_cast<std::int64_t>(size);
}

bool SharedFile::Flush() { return file_ != nullptr && std::fflush(file_.get()) == 0; }

}  // namespace tv
