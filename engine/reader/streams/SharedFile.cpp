#include "engine/reader/streams/SharedFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tv {

static_assert(sizeof(long) >= 8, "file offsets are 64-bit");

SharedFile::SharedFile(platform::OwnedFile file) : file_(std::move(file)) {}

SharedFile::SharedFile(platform::OwnedFile file, platform::LockedFile lock)
    : file_(std::move(file)), lock_(std::move(lock)) {
  // Bytes are appended through the lock's descriptor, beside this stream:
  // the windows alone keep what was read, so that a read sees the file as
  // it is.
  if (file_ != nullptr) std::setvbuf(file_.get(), nullptr, _IONBF, 0);
}

std::shared_ptr<SharedFile> SharedFile::Open(const char* utf8_name, const char* mode) {
  platform::OwnedFile file = platform::OpenFile(utf8_name, mode);
  if (file == nullptr) return nullptr;
  return std::make_shared<SharedFile>(std::move(file));
}

std::shared_ptr<SharedFile> SharedFile::OpenForUpdate(const char* utf8_name,
                                                      platform::LockedOpen& result) {
  std::optional<platform::LockedFile> lock;
  result = platform::LockedFile::Open(utf8_name, platform::LockedFile::Kind::kExclusive, lock);
  if (result != platform::LockedOpen::kOpened) return nullptr;
  platform::OwnedFile file = lock->TakeOpenedDigest() ? lock->Stream("r+b") : nullptr;
  if (file == nullptr) {
    result = platform::LockedOpen::kFailed;
    return nullptr;
  }
  return std::make_shared<SharedFile>(std::move(file), std::move(*lock));
}

bool SharedFile::Close() {
  if (file_ == nullptr) return true;
  bool ok = Push();
  ok = platform::CloseFile(file_) && ok;
  // An update's file goes to the disk, then comes the last look at it: the
  // bytes it was opened with, then those written to it, both as they were;
  // still the one opened, ending where the update left it (its size and
  // time looked at last). Nothing but the answer comes between that look
  // and telling that it is done: a change made while the file is synced
  // is seen.
  if (lock_) {
    const bool appended = lock_->Appended();
    ok = ok && (!appended || lock_->Sync()) &&
         (!appended || lock_->HoldsOpenedAndAppendedBytes()) && Unchanged();
  }
  DropWindows();
  position_ = -1;
  return ok;
}

bool SharedFile::TakeBack() {
  held_.clear();
  DropWindows();
  return lock_ && lock_->TakeBackAndSync();
}

bool SharedFile::Unchanged() const {
  const std::optional<std::int64_t> size = lock_ ? lock_->Size() : std::nullopt;
  return size && lock_->Unchanged(*size);
}

bool SharedFile::Names(const std::string& name) const {
  return lock_ && lock_->NamesItself(name.c_str());
}

bool SharedFile::HoldsOpenedAndAppendedBytes() const {
  return lock_ && lock_->HoldsOpenedAndAppendedBytes();
}

platform::Replaced SharedFile::GiveOwnerAttributesAndModeTo(const std::string& copy) const {
  return lock_ ? lock_->GiveOwnerAttributesAndModeTo(copy) : platform::Replaced::kFailed;
}

void SharedFile::DropWindows() {
  for (Window& window : windows_) {
    window.start = -1;
    window.bytes.clear();
  }
}

bool SharedFile::Push() {
  if (held_.empty()) return !write_failed_;
  const std::size_t count = held_.size();
  bool ok = !write_failed_;
  if (lock_) {
    // An update writes only to the file it opened, and only at its end,
    // where the last write left it: a file replaced, cut, removed or
    // written by another meanwhile is not written.
    ok = ok && lock_->Unchanged(held_start_) && lock_->Append(held_.data(), count) == count;
  } else {
    ok = ok && std::fseek(file_.get(), static_cast<long>(held_start_), SEEK_SET) == 0 &&
         std::fwrite(held_.data(), 1, count, file_.get()) == count &&
         std::fflush(file_.get()) == 0;
  }
  if (!ok) {
    write_failed_ = true;
    std::clearerr(file_.get());
  }
  held_.clear();
  return ok;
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
  // What was written goes first, so that the window holds it.
  Push();
  Window& window = *oldest;
  window.start = -1;
  if (std::fseek(file_.get(), static_cast<long>(start), SEEK_SET) != 0) return nullptr;
  window.bytes.resize(kWindowBytes);
  const std::size_t read = std::fread(window.bytes.data(), 1, kWindowBytes, file_.get());
  window.bytes.resize(read);
  if (read < kWindowBytes) std::clearerr(file_.get());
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

std::size_t SharedFile::ReadAtPastWindows(std::int64_t offset, void* buffer, std::size_t count) {
  if (file_ == nullptr || offset < 0) return 0;
  Push();
  if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) return 0;
  const std::size_t read = std::fread(buffer, 1, count, file_.get());
  if (read < count) std::clearerr(file_.get());
  return read;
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
  if (file_ == nullptr || position_ < 0 || write_failed_) return 0;
  // Held bytes are one run: a write elsewhere sends them first.
  if (!held_.empty() && position_ != held_start_ + static_cast<std::int64_t>(held_.size()) &&
      !Push()) {
    return 0;
  }
  if (held_.empty()) held_start_ = position_;
  DropWindowsFrom(position_);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  held_.insert(held_.end(), bytes, bytes + count);
  position_ += static_cast<std::int64_t>(count);
  if (held_.size() >= kHeldBytes && !Push()) return 0;
  return count;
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
  Push();
  if (std::fseek(file_.get(), static_cast<long>(offset), whence) != 0) return false;
  position_ = static_cast<std::int64_t>(std::ftell(file_.get()));
  return position_ >= 0;
}

std::int64_t SharedFile::Tell() const { return file_ == nullptr ? -1 : position_; }

std::int64_t SharedFile::Size() {
  if (file_ == nullptr) return -1;
  Push();
  if (std::fseek(file_.get(), 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(std::ftell(file_.get()));
}

bool SharedFile::Flush() { return file_ != nullptr && Push(); }

}  // namespace tv
