/*
 * Shares one EngineSettings among all live leases. Each acquire starts the engine, the first
 * builds the settings with deferred base fonts, and the last release deletes them. One mutex
 * guards the pointer and the count.
 */
#include "engine/reader/settings/EngineSettingsLease.h"

#include <memory>
#include <mutex>

#include "engine/reader/settings/EngineStart.h"

namespace tv {

namespace {

struct LeaseState {
  std::mutex lock;
  std::unique_ptr<EngineSettings> settings;
  std::int32_t count = 0;
};

LeaseState& State() {
  static LeaseState state;
  return state;
}

EngineSettings& Acquire() {
  StartEngine();
  LeaseState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  if (state.count == 0) {
    auto settings = std::make_unique<EngineSettings>(nullptr);
    settings->SetupBaseFontsWhenNeeded();
    state.settings = std::move(settings);
  }
  ++state.count;
  return *state.settings;
}

}  // namespace

EngineSettingsLease::EngineSettingsLease() : settings_(Acquire()) {}

EngineSettingsLease::~EngineSettingsLease() {
  LeaseState& state = State();
  std::unique_ptr<EngineSettings> last;
  {
    const std::lock_guard<std::mutex> guard(state.lock);
    // Example: with two leases, the first release leaves count 1 and keeps the settings, and the
    // second moves them into last.
    if (--state.count == 0) last = std::move(state.settings);
  }
  // Deleted outside the lock: releasing cached maps takes their own locks.
}

// The returned pointer is null with no lease and is valid only while some lease lives.
EngineSettings* CurrentEngineSettings() {
  LeaseState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  return state.settings.get();
}

std::int32_t EngineSettingsLeaseCount() {
  LeaseState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  return state.count;
}

}  // namespace tv
