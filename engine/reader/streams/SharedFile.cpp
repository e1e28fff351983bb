#include "engine/reader/streams/SharedFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tv {

static_assert(sizeof(long) >= 8, "file offsets are 64-bit");

SharedFile::SharedFile(platform::OwnedFile file) : file_(std::move(file)) {}

std::shared_ptr<SharedFile> SharedFile::Open(const char* utf8_name, const char* mode) {
  platform::OwnedFile file = platform::OpenFile(utf8_name, mode);
  if (file == nullptr) return nullptr;
  return std::make_shared<SharedFile>(std::move(file));
}

bool SharedFile::Close() {
  const bool ok = platform::CloseFile(file_);
  DropWindows();
  position_ = handle_position_ = -1;
  wrote_last_ = false;
  return ok;
}

void SharedFile::DropWindows() {
  for (Window& window : windows_) {
    window.start = -1;
    window.bytes.clear();
  }
}

const SharedFile::Window* SharedFile::WindowAt(std::int64_t offset) {
  const std::int64_t start = offset - offset % static_cast<std::int64_t>(kWindowBytes);
  Window* oldest = &windows_.front();
  for (Window& window : windows_) {
    if (window.start == start) {
      window.last_use = ++use_clock_;
      return &window;
    }
    if (window.last_use < oldest->last_use) oldest = &window;
  }
  Window& window = *oldest;
  window.start = -1;
  if (std::fseek(file_.get(), static_cast<long>(start), SEEK_SET) != 0) {
    handle_position_ = -1;
    return nullptr;
  }
  window.bytes.resize(kWindowBytes);
  const std::size_t read = std::fread(window.bytes.data(), 1, kWindowBytes, file_.get());
  window.bytes.resize(read);
  if (read < kWindowBytes) std::clearerr(file_.get());
  handle_position_ = start + static_cast<std::int64_t>(read);
  wrote_last_ = false;
  window.start = start;
  window.last_use = ++use_clock_;
  return &window;
}

std::size_t SharedFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
  if (file_ == nullptr || offset < 0) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::int64_t at = offset + static_cast<std::int64_t>(done);
    const Window* window = WindowAt(at);
    if (window == nullptr) break;
    const auto inside = static_cast<std::size_t>(at - window->start);
    if (inside >= window->bytes.size()) break;  // the end of the file
    const std::size_t run = std::min(count - done, window->bytes.size() - inside);
    std::memcpy(out + done, window->bytes.data() + inside, run);
    done += run;
    if (window->bytes.size() < kWindowBytes) break;  // the last window
  }
  return done;
}

bool SharedFile::PlaceHandle() {
  // stdio needs a seek between reading and writing; one is made anyway when
  // reads moved the handle.
  if (position_ < 0) return false;
  if (handle_position_ == position_ && wrote_last_) return true;
  if (std::fseek(file_.get(), static_cast<long>(position_), SEEK_SET) != 0) {
    handle_position_ = -1;
    return false;
  }
  handle_position_ = position_;
  return true;
}

void SharedFile::DropWindowsFrom(std::int64_t offset) {
  // The windows wholly before the write keep what they hold: an update
  // appends at the end while it keeps reading the objects before it.
  for (Window& window : windows_) {
    if (window.start >= 0 && window.start + static_cast<std::int64_t>(kWindowBytes) > offset) {
      window.start = -1;
    }
  }
}

std::size_t SharedFile::Write(const void* data, std::size_t count) {
  if (file_ == nullptr || !PlaceHandle()) return 0;
  DropWindowsFrom(position_);
  const std::size_t written = std::fwrite(data, 1, count, file_.get());
  wrote_last_ = true;
  position_ += static_cast<std::int64_t>(written);
  handle_position_ = position_;
  return written;
}

bool SharedFile::Seek(std::int64_t offset, int whence) {
  if (file_ == nullptr) return false;
  if (whence == SEEK_SET && offset >= 0) {
    position_ = offset;
    return true;
  }
  if (whence == SEEK_CUR && position_ >= 0 && position_ + offset >= 0) {
    position_ += offset;
    return true;
  }
  if (std::fseek(file_.get(), static_cast<long>(offset), whence) != 0) {
    handle_position_ = -1;
    return false;
  }
  wrote_last_ = false;
  position_ = handle_position_ = static_cast<std::int64_t>(std::ftell(file_.get()));
  return position_ >= 0;
}

std::int64_t SharedFile::Tell() const { return file_ == nullptr ? -1 : position_; }

std::int64_t SharedFile::Size() {
  if (file_ == nullptr) return -1;
  if (std::fseek(file_.get(), 0, SEEK_END) != 0) {
    handle_position_ = -1;
    return -1;
  }
  wrote_last_ = false;
  const long size = std::ftell(file_.get());
  handle_position_ = size;
  return static_cast<std::int64_t>(size);
}

bool SharedFile::Flush() { return file_ != nullptr && std::fflush(file_.get()) == 0; }

}  // namespace tv
