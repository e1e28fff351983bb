/*
 * Keeps the process-wide map-services factory in an atomic. The release store and the acquire load
 * let a reader that sees the factory also see the writes made before it was registered.
 */
#include "engine/reader/settings/EngineMapServices.h"

#include <atomic>

namespace tv {

namespace {
std::atomic<EngineMapServicesFactory> registeredFactory{nullptr};
}  // namespace

void RegisterEngineMapServices(EngineMapServicesFactory factory) {
  registeredFactory.store(factory, std::memory_order_release);
}

EngineMapServicesFactory RegisteredEngineMapServices() {
  return registeredFactory.load(std::memory_order_acquire);
}

}  // namespace tv
