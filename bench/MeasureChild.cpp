// Runs one command and prints how it ran, for the benchmark scripts:
//
//   measure_child COMMAND [ARGUMENTS...]
//
// prints "WALL_SECONDS CPU_SECONDS PEAK_KIB EXIT_OK" on one line (EXIT_OK is 1
// when the command exited with status 0). The command's output is discarded;
// its error output goes through. Measuring from a small process of our own
// keeps the cost of starting it out of the figures, so that short runs of
// different programs compare alike.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ChildMeasure.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: measure_child COMMAND [ARGUMENTS...]\n");
    return 2;
  }
  const std::vector<std::string> command(argv + 1, argv + argc);
  const tv::bench::Measure m = tv::bench::Run(command);
  std::printf("%.6f %.6f %ld %d\n", m.seconds, m.cpu_seconds, m.peak_kib, m.ok ? 1 : 0);
  return 0;
}
