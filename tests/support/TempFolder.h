// A fresh folder for the files a test writes; removed with its contents when
// it goes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tv {

class TempFolder {
 public:
  enum class Keep {
    kNever,
    // The documents a failed test wrote (or every one, with TV_KEEP_OUTPUT
    // set) stay for a look with other tools.
    kOnFailure,
  };

  explicit TempFolder(Keep keep = Keep::kNever) : keep_(keep) {
    // The process id keeps test processes run side by side apart; the counter
    // keeps the folders of one process apart, and skips a folder that a
    // process of the same id left behind (kept after a failure).
    static std::atomic<int> counter{0};
    do {
      path_ = std::filesystem::temp_directory_path() /
              ("tv-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    } while (!std::filesystem::create_directory(path_));
  }
  ~TempFolder() {
    if (keep_ == Keep::kOnFailure &&
        (::testing::Test::HasFailure() || std::getenv("TV_KEEP_OUTPUT") != nullptr)) {
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Writes the file (bytes as given, folders made on the way) and returns its
  // full path.
  std::string Write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
  std::string Path() const { return path_.string(); }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  Keep keep_;
  std::filesystem::path path_;
};

}  // namespace tv
