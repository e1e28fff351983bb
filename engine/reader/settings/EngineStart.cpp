/*
 * Runs registered start-up steps once per process. RegisterEngineStartStep collects function
 * pointers under the mutex. StartEngine, through std::call_once, marks the state started, copies
 * the list and runs the copy outside the lock. A step registered after that sees the started flag
 * and runs at once on the registering thread.
 */
#include "engine/reader/settings/EngineStart.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace tv {

namespace {

struct StartState {
  std::mutex lock;  // guards steps and started
  std::vector<EngineStartStep> steps;
  bool started = false;
  std::once_flag once;
  std::atomic<std::int32_t> count{0};
};

StartState& State() {
  static StartState state;
  return state;
}

}  // namespace

void RegisterEngineStartStep(EngineStartStep step) {
  if (step == nullptr) return;
  StartState& state = State();
  bool runNow = false;
  {
    const std::lock_guard<std::mutex> guard(state.lock);
    if (std::find(state.steps.begin(), state.steps.end(), step) != state.steps.end()) return;
    state.steps.push_back(step);
    runNow = state.started;
  }
  if (runNow) step();
}

void StartEngine() {
  StartState& state = State();
  // Steps run outside the lock, so a step may itself call RegisterEngineStartStep without blocking
  // on the mutex; count turns 1 only after every copied step has returned.
  std::call_once(state.once, [&state] {
    std::vector<EngineStartStep> steps;
    {
      const std::lock_guard<std::mutex> guard(state.lock);
      state.started = true;
      steps = state.steps;
    }
    for (EngineStartStep step : steps) step();
    state.count.store(1, std::memory_order_release);
  });
}

std::int32_t EngineStartCount() { return State().count.load(std::memory_order_acquire); }

}  // namespace tv
