/*
 * Picks a lock file path for the user and takes an exclusive flock on it without waiting. The
 * InstanceLock returned owns the open descriptor, and the lock lasts until that descriptor is
 * closed by the destructor of whichever object holds it after moves.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/Paths.h"

namespace tv::platform {

std::string InstanceLockPath(std::string_view applicationName) {
  const std::optional<std::string> runtime = GetEnvironmentVariable("XDG_RUNTIME_DIR");
  // Only an absolute runtime folder is used. An unset, empty or relative value falls back to the
  // shared temporary folder, where the uid in the name keeps users apart.
  if (runtime && !runtime->empty() && runtime->front() == '/') {
    return *runtime + "/" + std::string(applicationName) + ".lock";
  }
  return TemporaryFolder() + std::string(applicationName) + "-" + std::to_string(::getuid()) +
         ".lock";
}

InstanceLock InstanceLock::Acquire(const std::string& lockFilePath) {
  const int descriptor =
      ::open(lockFilePath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (descriptor < 0) return InstanceLock(State::kUnavailable, -1);
  int result;
  // A signal that interrupts flock retries it instead of reporting the lock as unavailable.
  do {
    result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return InstanceLock(State::kAcquired, descriptor);
  // Only EWOULDBLOCK means another holder. The descriptor is closed in either case because no lock
  // was taken.
  const State state = errno == EWOULDBLOCK ? State::kHeldElsewhere : State::kUnavailable;
  ::close(descriptor);
  return InstanceLock(state, -1);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : state_(other.state_), descriptor_(std::exchange(other.descriptor_, -1)) {}

InstanceLock::~InstanceLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace tv::platform
