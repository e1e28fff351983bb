// Files, folders and the environment for the application's tests.
#pragma once

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Paths.h"

namespace tv::app::testing {

inline std::string Path(const QTemporaryDir& folder, std::string_view name) {
  return folder.path().toStdString() + "/" + std::string(name);
}

// Writes the bytes (folders made on the way) and returns the file's path.
inline std::string WriteFile(const QTemporaryDir& folder, std::string_view name,
                             std::string_view bytes) {
  const std::string path = Path(folder, name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets (or, with nothing, unsets) an environment variable while it lives.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    Set(value);
  }
  ~ScopedEnvironment() { Set(saved_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> saved_;
};

// Places "the executable" in the folder while it lives, so that the files
// beside it ("Profile.ini", "help.html") are the test's own.
class ExecutableIn {
 public:
  explicit ExecutableIn(const std::string& folder) {
    platform::OverrideExecutablePathForTesting(folder + "/vellumark");
  }
  ~ExecutableIn() { platform::OverrideExecutablePathForTesting(std::nullopt); }
  ExecutableIn(const ExecutableIn&) = delete;
  ExecutableIn& operator=(const ExecutableIn&) = delete;
};

}  // namespace tv::app::testing
