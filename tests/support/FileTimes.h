// How a program that keeps a file's times leaves it after a change: its
// access and modification times set back, so that only the change time,
// which no program sets, shows the change.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

namespace tv::test {

// Sets the file's access and modification times back to those `seen`
// holds, once its change time differs from `seen`'s: where the system's
// clock has not ticked since (a coarse clock, or a file system that keeps
// whole seconds), the times are set again after a millisecond until it
// has, so that the change time shows the change on every machine. False
// when the times cannot be set or read.
inline bool SetTimesBack(const std::string& path, const struct stat& seen) {
  const timespec times[2] = {seen.st_atim, seen.st_mtim};
  for (;;) {
    struct stat now {};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 || ::stat(path.c_str(), &now) != 0) {
      return false;
    }
    if (now.st_ctim.tv_sec != seen.st_ctim.tv_sec || now.st_ctim.tv_nsec != seen.st_ctim.tv_nsec) {
      return true;
    }
    const timespec pause{0, 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace tv::test
