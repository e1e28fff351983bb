/*
 * Answers environment and path questions with the C library and std::filesystem. ExecutablePath
 * consults a test override before the process's own link.
 */
#include "platform/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tv::platform {

std::optional<std::string> GetEnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied at once; a variable set to "" answers "", not nothing.
  return std::string(value);
}

std::optional<std::string> FullPathName(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) return std::nullopt;
  // With the current folder "/home/u", "a/../b" gives "/home/u/b". The error_code form reports
  // failure instead of throwing.
  return absolute.lexically_normal().string();
}

std::string TemporaryFolder() {
  const std::optional<std::string> variable = GetEnvironmentVariable("TMPDIR");
  std::error_code error;
  if (variable && !variable->empty() && variable->front() == '/' &&
      std::filesystem::is_directory(*variable, error)) {
    // "/var/tmp" becomes "/var/tmp/"; a relative or missing folder falls back to "/tmp/".
    return variable->back() == '/' ? *variable : *variable + "/";
  }
  return "/tmp/";
}

namespace {
std::optional<std::string>& ExecutablePathOverride() {
  static std::optional<std::string> path;
  return path;
}
}  // namespace

void OverrideExecutablePathForTesting(std::optional<std::string> path) {
  ExecutablePathOverride() = std::move(path);
}

std::optional<std::string> ExecutablePath() {
  // An override wins over /proc/self/exe until it is cleared with nothing.
  if (ExecutablePathOverride()) return ExecutablePathOverride();
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path.string();
}

}  // namespace tv::platform
