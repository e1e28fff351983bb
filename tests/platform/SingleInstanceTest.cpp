// The single-instance lock: the first holder wins until it lets go; a lock
// file that is a symbolic link, or that cannot be made, tells nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "tests/support/TempFolder.h"

namespace tv::platform {
namespace {

// Sets an environment variable while it lives.
class ScopedVariable {
 public:
  // Keeps any earlier value before overwriting it, so the destructor can restore it; a null value
  // unsets the variable instead.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Restores the saved value, or unsets the variable if it had none; nested scopes unwind in
  // reverse order, so each one puts back what the outer one set.
  ~ScopedVariable() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name string must outlive this object.
  const char* name_;
  // Empty when the variable was unset at construction.
  std::optional<std::string> saved_;
};

TEST(SingleInstanceTest, TheFirstHolderWinsUntilItLetsGo) {
  const TempFolder folder;
  const std::string path = (folder / "vellumark.lock").string();
  {
    // The lock is held until first is destroyed at the closing brace, so the second Acquire in
    // this block finds it taken.
    const InstanceLock first = InstanceLock::Acquire(path);
    EXPECT_EQ(first.Result(), InstanceLock::State::kAcquired);
    EXPECT_EQ(InstanceLock::Acquire(path).Result(), InstanceLock::State::kHeldElsewhere);
  }
  // Once first is gone, the same path can be acquired again.
  EXPECT_EQ(InstanceLock::Acquire(path).Result(), InstanceLock::State::kAcquired);
}

TEST(SingleInstanceTest, LockFilesThatCannotBeUsedTellNothing) {
  const TempFolder folder;
  const std::string target = folder.Write("target", "");
  const std::string link = (folder / "link.lock").string();
  std::filesystem::create_symlink(target, link);
  // A lock file that is a symbolic link gives kUnavailable rather than either answer.
  EXPECT_EQ(InstanceLock::Acquire(link).Result(), InstanceLock::State::kUnavailable);
  EXPECT_EQ(InstanceLock::Acquire(target + "/under-a-file.lock").Result(),
            InstanceLock::State::kUnavailable);
}

TEST(SingleInstanceTest, LockPathIsTheRuntimeFolderElseTheTemporaryOne) {
  const TempFolder folder;
  const ScopedVariable tmp("TMPDIR", folder.Path().c_str());
  {
    const ScopedVariable runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(InstanceLockPath("vellumark"), "/run/user/1000/vellumark.lock");
  }
  // The fallback joins TMPDIR, the name and the user id; for example, uid 1000 gives
  // vellumark-1000.lock.
  const std::string shared = folder.Path() + "/vellumark-" + std::to_string(::getuid()) + ".lock";
  {
    const ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(InstanceLockPath("vellumark"), shared);
  }
  // A relative XDG_RUNTIME_DIR is treated as if it were unset.
  const ScopedVariable relative("XDG_RUNTIME_DIR", "relative/run");
  EXPECT_EQ(InstanceLockPath("vellumark"), shared);
}

TEST(TemporaryFolderTest, TmpdirWhenItIsAnAbsoluteFolder) {
  const TempFolder folder;
  {
    const ScopedVariable tmp("TMPDIR", (folder.Path() + "/").c_str());
    EXPECT_EQ(TemporaryFolder(), folder.Path() + "/");
  }
  {
    const ScopedVariable tmp("TMPDIR", (folder.Path() + "/missing").c_str());
    // A TMPDIR naming a folder that does not exist falls back to /tmp/.
    EXPECT_EQ(TemporaryFolder(), "/tmp/");
  }
  const ScopedVariable tmp("TMPDIR", nullptr);
  EXPECT_EQ(TemporaryFolder(), "/tmp/");
}

}  // namespace
}  // namespace tv::platform
