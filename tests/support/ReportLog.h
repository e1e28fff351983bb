// Collects the engine's reports made on this thread while it lives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/EngineError.h"

namespace tv {

class ReportLog {
 public:
  ReportLog()
      : observer_([this](const EngineErrorRecord& r) { messages_.emplace_back(r.message); }) {}

  const std::vector<std::string>& Messages() const { return messages_; }
  // How many reports carried exactly this message.
  int Count(std::string_view message) const {
    int count = 0;
    for (const auto& m : messages_) count += m == message;
    return count;
  }

 private:
  std::vector<std::string> messages_;
  ScopedEngineErrorObserver observer_;
};

}  // namespace tv
