// The one settings object of the engine and who keeps it alive. Every stamp
// job holds a lease while it lives: the first lease starts the engine,
// builds the settings (without a configuration file name) and has them
// locate the standard font files; the last lease to go deletes them, so a
// batch reads the configuration anew for every file.
#pragma once

#include <cstdint>

#include "engine/reader/settings/EngineSettings.h"

namespace tv {

class EngineSettingsLease {
 public:
  EngineSettingsLease();
  ~EngineSettingsLease();
  EngineSettingsLease(const EngineSettingsLease&) = delete;
  EngineSettingsLease& operator=(const EngineSettingsLease&) = delete;

  EngineSettings& Settings() const { return settings_; }

 private:
  EngineSettings& settings_;
};

// The live settings object, or null while no lease exists.
EngineSettings* CurrentEngineSettings();
// The number of live leases.
std::int32_t EngineSettingsLeaseCount();

}  // namespace tv
