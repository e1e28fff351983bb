// Runs the command-line tools (qpdf, mutool) that check the documents the
// tests write.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tv {

// Runs `command` through the shell and returns what it printed on standard
// output and standard error; `status` receives its exit status.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int result = pclose(pipe);
  if (status) *status = WEXITSTATUS(result);
  return output;
}

// Whether `tool` is installed (tests that need it skip otherwise).
inline bool HasTool(const char* tool) {
  int status = -1;
  RunCommand(std::string("command -v ") + tool, &status);
  return status == 0;
}

}  // namespace tv
