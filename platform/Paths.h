// Paths and the process environment, as the engine sees them on this platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tv::platform {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> GetEnvironmentVariable(const char* name);

// The absolute, lexically normalised form of a path ("." and ".." folded,
// relative paths taken from the current folder); symbolic links are not
// followed, so the result names the same file the caller meant. Nothing when
// the path is empty or the current folder cannot be read. The result is never
// shortened to fit a buffer.
std::optional<std::string> FullPathName(std::string_view path);

// The temporary folder with a trailing "/": $TMPDIR when it names a folder
// by an absolute path, else "/tmp/".
std::string TemporaryFolder();

// The full path of the running executable (from /proc/self/exe), or nothing
// when it cannot be read.
std::optional<std::string> ExecutablePath();

// Makes ExecutablePath() answer the given path (nothing: the real one again),
// so that tests can place files "beside the executable" in a folder of their
// own instead of beside the shared test program.
void OverrideExecutablePathForTesting(std::optional<std::string> path);

}  // namespace tv::platform
