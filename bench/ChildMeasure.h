// Running a command as a child process and measuring it alike for every
// contender of a benchmark: wall time, processor time and peak resident
// memory of the program the child runs.
#pragma once

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tv::bench {

struct Measure {
  double seconds = 0;
  double cpu_seconds = 0;
  long peak_kib = 0;
  bool ok = false;
};

// The peak resident memory of a stopped traced process, from its own
// memory map (the peak of the program it runs, not of the process that
// started it, which the rusage of wait4 would carry over the exec).
inline long PeakKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The time a stopped traced process has run on a processor, from the
// scheduler's own count (nanoseconds): unlike wall time, it does not grow
// when other work shares the machine.
inline double CpuSeconds(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  schedstat >> nanoseconds;
  return nanoseconds / 1e9;
}

// Runs the command with its output discarded; wall time and peak RSS. The
// child is traced only to stop it once at its exit, where its peak is read.
inline Measure Run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Measure m;
  int status = 0;
  waitpid(child, &status, 0);  // stopped by the exec
  ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
  ptrace(PTRACE_CONT, child, nullptr, nullptr);
  for (;;) {
    waitpid(child, &status, 0);
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int signal = 0;
    if (WIFSTOPPED(status) && status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      m.peak_kib = PeakKib(child);
      m.cpu_seconds = CpuSeconds(child);
    } else if (WIFSTOPPED(status)) {
      signal = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

// The median of several runs of the command, each figure on its own (so
// the peak is the median peak); ok when every run was.
inline Measure MedianRun(const std::vector<std::string>& command, int runs) {
  std::vector<Measure> all;
  for (int i = 0; i < runs; ++i) all.push_back(Run(command));
  Measure m;
  m.ok = std::all_of(all.begin(), all.end(), [](const Measure& x) { return x.ok; });
  std::vector<double> times;
  std::vector<double> cpu_times;
  std::vector<long> peaks;
  for (const Measure& x : all) {
    times.push_back(x.seconds);
    cpu_times.push_back(x.cpu_seconds);
    peaks.push_back(x.peak_kib);
  }
  std::sort(times.begin(), times.end());
  std::sort(cpu_times.begin(), cpu_times.end());
  std::sort(peaks.begin(), peaks.end());
  m.seconds = times[times.size() / 2];
  m.cpu_seconds = cpu_times[cpu_times.size() / 2];
  m.peak_kib = peaks[peaks.size() / 2];
  return m;
}

}  // namespace tv::bench
