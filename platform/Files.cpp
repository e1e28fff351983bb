#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tv::platform {

namespace {

std::string RandomSuffix(EntropySource& entropy) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::array<std::uint8_t, 8> bytes{};
  entropy.Fill(bytes);
  std::string suffix = ".";
  for (std::uint8_t byte : bytes) suffix += kLetters[byte % 36];
  return suffix + ".tmp";
}

}  // namespace

OwnedFile OpenFile(const char* name, const char* mode) { return OwnedFile(std::fopen(name, mode)); }

OwnedFile OpenRegularFile(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr || mode[0] != 'r') return nullptr;
  const bool update = std::string_view(mode).find('+') != std::string_view::npos;
  // Without O_NONBLOCK opening a FIFO waits for a writer; the descriptor is
  // switched back to blocking once it is known to be a regular file.
  const int descriptor =
      ::open(name, (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  std::FILE* file = ::fdopen(descriptor, mode);
  if (file == nullptr) ::close(descriptor);
  return OwnedFile(file);
}

std::optional<std::uint64_t> RegularFileSize(const char* name) {
  struct stat status {};
  if (name == nullptr || ::stat(name, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

bool IsWritableFolder(const char* name) {
  struct stat status {};
  return name != nullptr && ::stat(name, &status) == 0 && S_ISDIR(status.st_mode) &&
         ::access(name, W_OK | X_OK) == 0;
}

bool CloseFile(OwnedFile& file) {
  if (file == nullptr) return true;
  return std::fclose(file.release()) == 0;
}

bool TruncateFile(const char* name, std::int64_t size) {
  if (name == nullptr || *name == '\0' || size < 0) return false;
  struct stat existing {};
  if (::stat(name, &existing) != 0 || existing.st_size < size) return false;
  return ::truncate(name, static_cast<off_t>(size)) == 0;
}

std::optional<TemporaryFile> CreateTemporaryFileBeside(std::string_view besidePath,
                                                       EntropySource& entropy) {
  if (besidePath.empty()) return std::nullopt;
  for (int attempt = 0; attempt < kMaxTemporaryNameAttempts; ++attempt) {
    std::string candidate = std::string(besidePath) + RandomSuffix(entropy);
    const int descriptor = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;  // the folder is not writable or does not exist
    }
    std::FILE* file = ::fdopen(descriptor, "w+b");
    if (file == nullptr) {
      ::close(descriptor);
      ::unlink(candidate.c_str());
      return std::nullopt;
    }
    return TemporaryFile{std::move(candidate), OwnedFile(file)};
  }
  return std::nullopt;
}

bool SyncFileToDisk(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  const int descriptor = ::open(name, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  return ::close(descriptor) == 0 && synced;
}

bool ReplaceFileAtomically(std::string_view source, std::string_view target) {
  const std::string from(source);
  const std::string to(target);
  if (from.empty() || to.empty()) return false;
  // The replacement keeps the permissions of the file it replaces (a
  // temporary file is created private).
  struct stat existing {};
  if (::stat(to.c_str(), &existing) == 0) ::chmod(from.c_str(), existing.st_mode & 07777);
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool WriteFileAtomically(std::string_view target, std::string_view bytes) {
  if (target.empty()) return false;
  // A symbolic link stays: its target is what gets replaced.
  std::error_code error;
  std::filesystem::path destination(target);
  if (std::filesystem::is_symlink(destination, error)) {
    destination = std::filesystem::weakly_canonical(destination, error);
    if (error) return false;
  }
  const std::string destinationName = destination.string();
  std::optional<TemporaryFile> temporary = CreateTemporaryFileBeside(destinationName);
  if (!temporary) return false;
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), temporary->file.get()) == bytes.size() &&
      std::fflush(temporary->file.get()) == 0 && ::fsync(::fileno(temporary->file.get())) == 0;
  if (!CloseFile(temporary->file) || !written ||
      !ReplaceFileAtomically(temporary->path, destinationName)) {
    ::unlink(temporary->path.c_str());
    return false;
  }
  return true;
}

}  // namespace tv::platform
