// The benchmarks that race a yardstick in the same run: the console output,
// and the time of every benchmark kept for the ratio (the mean over
// repetitions when there are several, else its one run), of CPU time, so
// that a busy machine weighs on both alike.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tv::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // The function's name, with its arguments when it takes some
      // ("BM_Decode/1").
      const std::string name = run.run_name.args.empty()
                                   ? run.run_name.function_name
                                   : run.run_name.function_name + "/" + run.run_name.args;
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (mean) {
        time[name] = run.GetAdjustedCPUTime();
        fromMean[name] = true;
      } else if (run.run_type == Run::RT_Iteration && !fromMean[name]) {
        time[name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> time;  // CPU, in the benchmarks' unit
  std::map<std::string, bool> fromMean;
};

// Runs the benchmarks, five repetitions of each interleaved unless the
// command line says otherwise; returns the reporter with their times.
inline void RunInterleaved(int argc, char** argv, RatioReporter& reporter) {
  std::vector<char*> arguments(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  if (argc == 1) {
    arguments.push_back(repetitions.data());
    arguments.push_back(interleaving.data());
  }
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
}

}  // namespace tv::bench
