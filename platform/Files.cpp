#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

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

bool CloseFile(OwnedFile& file) {
  if (file == nullptr) return true;
  return std::fclose(file.release()) == 0;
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

}  // namespace tv::platform
