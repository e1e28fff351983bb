// The life of one engine settings object, as a batch pays it for every file:
// construction with the map services (no configuration file), the base-14
// font search with the installed-font records, and destruction.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/maps/MapServices.h"
#include "engine/reader/settings/EngineSettings.h"
#include "engine/reader/settings/EngineStart.h"
#include "platform/InstalledFonts.h"

namespace {

void PrepareEngine(const std::filesystem::path& empty) {
  tv::RegisterMapServices();
  tv::StartEngine();
  tv::platform::InstalledFonts();  // the once-per-process listing is not part of a file's cost
  std::ofstream{empty};
}

void BM_SettingsLife(benchmark::State& state) {
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "tv-bench-quozrc";
  PrepareEngine(empty);
  for (auto _ : state) {
    tv::EngineSettings settings(empty.c_str());
    settings.SetupBaseFonts(nullptr);
    benchmark::DoNotOptimize(settings.InstalledFonts().size());
  }
  state.counters["installed faces"] =
      static_cast<double>(tv::platform::InstalledFonts().fonts.size());
  std::filesystem::remove(empty);
}
BENCHMARK(BM_SettingsLife)->Unit(benchmark::kMicrosecond);

// The settings object alone, without the font search.
void BM_SettingsConstruction(benchmark::State& state) {
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "tv-bench-quozrc2";
  PrepareEngine(empty);
  for (auto _ : state) {
    tv::EngineSettings settings(empty.c_str());
    benchmark::DoNotOptimize(settings.LookupGlyphNameUnicode("A"));
  }
  std::filesystem::remove(empty);
}
BENCHMARK(BM_SettingsConstruction)->Unit(benchmark::kMicrosecond);

// The fontconfig listing that the process does once.
void BM_FontconfigListing(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tv::platform::ListInstalledFonts().fonts.size());
}
BENCHMARK(BM_FontconfigListing)->Unit(benchmark::kMillisecond);

}  // namespace
