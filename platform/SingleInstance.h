// One running instance of the application per user: an exclusive lock on a
// lock file named after the application, held while the process lives (the
// system drops it when the process ends, however it ends).
#pragma once

#include <string>
#include <string_view>

namespace tv::platform {

// "<name>.lock" in the user's runtime folder ($XDG_RUNTIME_DIR, which is the
// user's own), else "<name>-<uid>.lock" in the temporary folder, which all
// users share.
std::string InstanceLockPath(std::string_view applicationName);

class InstanceLock {
 public:
  enum class State {
    kAcquired,       // this is the one instance
    kHeldElsewhere,  // another instance holds the lock
    kUnavailable,    // no lock file could be opened: nothing tells
  };

  // Takes the lock without waiting. The file is created private (0600) and
  // never followed through a symbolic link.
  static InstanceLock Acquire(const std::string& lockFilePath);
  ~InstanceLock();
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&&) = delete;
  InstanceLock(const InstanceLock&) = delete;

  State Result() const { return state_; }

 private:
  InstanceLock(State state, int descriptor) : state_(state), descriptor_(descriptor) {}

  State state_;
  int descriptor_;  // open while the lock is held; -1 otherwise
};

}  // namespace tv::platform
