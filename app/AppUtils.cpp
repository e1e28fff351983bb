#include "app/AppUtils.h"

#include <QStandardPaths>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "engine/writer/OutputSyntax.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/PrivateProfile.h"

namespace tv::app {
namespace {

// The replacement line is as long as the marker line only for these.
static_assert(kHeaderMarker.size() == 16 && kHeaderLineEnd == "\r\n");

constexpr std::string_view kProfileName = "Profile.ini";
constexpr std::string_view kConfigFolderName = "tessaly-vellumark";

std::string TwoDigits(int value) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%02d", value);
  return text.data();
}

// Reads up to `count` bytes at `offset`; what a marker search looks at is
// the text up to the first zero byte, as the patch has always read it.
std::string ReadWindow(std::FILE* file, std::int64_t offset, std::size_t count) {
  std::string bytes(count, '\0');
  if (::fseeko(file, offset, SEEK_SET) != 0) return {};
  bytes.resize(std::fread(bytes.data(), 1, count, file));
  return bytes.substr(0, bytes.find('\0'));
}

// Writes `replacement` over every occurrence of `marker` in the window.
void ReplaceInWindow(std::FILE* file, std::int64_t offset, std::string_view window,
                     std::string_view marker, std::string_view replacement) {
  for (std::size_t at = window.find(marker); at != std::string_view::npos;
       at = window.find(marker, at + marker.size())) {
    if (::fseeko(file, offset + static_cast<std::int64_t>(at), SEEK_SET) != 0) return;
    std::fwrite(replacement.data(), 1, replacement.size(), file);
  }
}

}  // namespace

std::string AppUtils::HeaderMarkerLine() {
  return std::string(kHeaderMarker) + std::string(kHeaderLineEnd);
}

std::string AppUtils::GetModuleFilePath(std::string_view fileName) {
  const std::optional<std::string> executable = platform::ExecutablePath();
  if (!executable) return std::string(fileName);
  return (std::filesystem::path(*executable).parent_path() / fileName).string();
}

std::string AppUtils::GetProfilePath() {
  const std::string shared = GetModuleFilePath(kProfileName);
  const std::filesystem::path folder = std::filesystem::path(shared).parent_path();
  if (platform::OpenRegularFile(shared.c_str(), "r+b") != nullptr &&
      platform::IsWritableFolder(folder.empty() ? "." : folder.c_str())) {
    return shared;
  }
  std::error_code error;
  const std::filesystem::path config =
      std::filesystem::path(
          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString()) /
      kConfigFolderName;
  std::filesystem::create_directories(config, error);
  const std::string own = (config / kProfileName).string();
  if (!std::filesystem::exists(own, error) && std::filesystem::exists(shared, error)) {
    // Copied as read, so that nothing of it is lost; a shared file that
    // cannot be read whole is not copied.
    if (const std::optional<platform::PrivateProfile> start =
            platform::PrivateProfile::Load(shared)) {
      start->Save(own);
    }
  }
  return own;
}

void AppUtils::CreateDirectories(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  std::error_code ignored;
  std::filesystem::create_directories(path.substr(0, slash), ignored);
}

std::string AppUtils::GetDocumentsRoot() {
  std::string folder =
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool AppUtils::FileExists(const std::string& path) {
  return !path.empty() && platform::OpenRegularFile(path.c_str(), "rb") != nullptr;
}

std::int64_t AppUtils::GetFileSizeKB(const std::string& path) {
  const std::optional<std::uint64_t> bytes = platform::RegularFileSize(path.c_str());
  if (!bytes) return 0;
  // bytes / 1024 + 0.9 reaches the next integer exactly when the remainder
  // is 103 or more; computed in integers so that no size loses precision.
  return static_cast<std::int64_t>(*bytes / 1024 + (*bytes % 1024 >= 103 ? 1 : 0));
}

std::string AppUtils::HeaderMarkerReplacement(const platform::LocalTime& now) {
  std::array<char, 16> year{};
  std::snprintf(year.data(), year.size(), "%04d", ((now.year % 10000) + 10000) % 10000);
  return "%tessaly1" + std::string(year.data()) + TwoDigits(now.minute) + TwoDigits(now.second) +
         "\n";
}

std::string AppUtils::TrailerMarkerReplacement(const platform::LocalTime& now) {
  return "1" + TwoDigits(now.hour) + TwoDigits(now.minute) + TwoDigits(now.second);
}

void AppUtils::PatchOutputMarkers(const std::string& path, const platform::Clock& clock) {
  const platform::LocalTime now = clock.Now();
  // A file that another job is stamping meanwhile is left to it.
  std::optional<platform::LockedFile> lock;
  if (platform::LockedFile::Open(path.c_str(), platform::LockedFile::Kind::kExclusive, lock) !=
      platform::LockedOpen::kOpened) {
    return;
  }
  platform::OwnedFile file = lock->Stream("r+b");
  if (file == nullptr) return;
  if (::fseeko(file.get(), 0, SEEK_END) != 0) return;
  const std::int64_t size = ::ftello(file.get());
  if (size < static_cast<std::int64_t>(kTrailerSearchBytes)) return;

  const std::string head = ReadWindow(file.get(), 0, kHeaderSearchBytes);
  ReplaceInWindow(file.get(), 0, head, HeaderMarkerLine(), HeaderMarkerReplacement(now));
  const std::int64_t tailOffset = size - static_cast<std::int64_t>(kTrailerSearchBytes);
  const std::string tail = ReadWindow(file.get(), tailOffset, kTrailerSearchBytes);
  ReplaceInWindow(file.get(), tailOffset, tail, kTrailerMarker, TrailerMarkerReplacement(now));
  platform::CloseFile(file);
}

}  // namespace tv::app
