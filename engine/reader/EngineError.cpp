#include "engine/reader/EngineError.h"

#include <utility>

namespace tv {
namespace {
thread_local ScopedEngineErrorObserver* current_observer = nullptr;
}  // namespace

void ReportEngineErrorRecord(const EngineErrorRecord& record) noexcept {
  if (current_observer == nullptr) return;
  try {
    current_observer->observer_(record);
  } catch (...) {
    // An observer must not change what the engine does next.
  }
}

ScopedEngineErrorObserver::ScopedEngineErrorObserver(EngineErrorObserver observer)
    : observer_(std::move(observer)), previous_(current_observer) {
  current_observer = this;
}

ScopedEngineErrorObserver::~ScopedEngineErrorObserver() { current_observer = previous_; }

}  // namespace tv
