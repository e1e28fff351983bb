// Helpers of the settings tests: a scratch folder, a scoped environment
// variable and current folder, and a collector of engine reports.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/EngineError.h"
#include "tests/support/TempFolder.h"

namespace tv {

using ScratchFolder = TempFolder;

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class ScopedCurrentPath {
 public:
  explicit ScopedCurrentPath(const std::filesystem::path& path)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~ScopedCurrentPath() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// The messages reported on this thread while it lives.
class ReportCollector {
 public:
  ReportCollector()
      : observer_([this](const EngineErrorRecord& record) {
          messages.emplace_back(record.message);
          categories.push_back(record.category);
        }) {}
  bool Has(std::string_view message) const {
    for (const std::string& m : messages) {
      if (m == message) return true;
    }
    return false;
  }

  std::vector<std::string> messages;
  std::vector<int> categories;

 private:
  ScopedEngineErrorObserver observer_;
};

}  // namespace tv
