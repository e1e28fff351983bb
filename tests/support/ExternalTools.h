// Runs the command-line tools (qpdf, mutool) that check the documents the
// tests write.
#pragma once

#include <gtest/gtest.h>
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

// Whether `tool` is installed. A test that needs it asserts this and fails
// without it: a check that quietly does not run proves nothing.
//
//   ASSERT_TRUE(ToolInstalled("qpdf"));
inline ::testing::AssertionResult ToolInstalled(const char* tool) {
  int status = -1;
  RunCommand(std::string("command -v ") + tool, &status);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << tool << " is not installed";
}

}  // namespace tv
