// Engine start-up: the work done once per process before the first stamp
// job uses the engine. The engine's fixed texts are compile-time constants,
// so start-up only runs the steps that higher layers register (building
// indexes over their tables); they run exactly once, whichever thread gets
// there first.
#pragma once

#include <cstdint>

namespace tv {

// The configuration file's fixed name, looked for in the home folder and
// beside the executable.
inline constexpr const char* kConfigFileName = "quozrc";

using EngineStartStep = void (*)();

// Adds a step to start-up. Steps run in the order they were registered; a
// step registered after start-up has run is run at once, so none is missed.
// Registering the same step again does nothing.
void RegisterEngineStartStep(EngineStartStep step);

// Runs start-up on the first call; later calls return at once. Thread-safe.
void StartEngine();

// 0 before the first StartEngine, 1 after; nothing lowers it.
std::int32_t EngineStartCount();

}  // namespace tv
