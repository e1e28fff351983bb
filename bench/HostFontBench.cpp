// One document's work with an installed CJK face (IPAGothic loaded without
// embedding, its font objects written) against FreeType opening the same
// face and loading the twelve tables the reader reads. The face lookup by
// name is kept per process, as in a batch; it is done before the race.
// Prints the ratio of the two at the end: of CPU time, over repetitions of
// the two run in turn, so that a busy machine weighs on both alike.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "platform/HostFonts.h"

namespace {

constexpr const char* kFace = "IPAGothic";

std::string FaceFile() {
  const auto source = tv::platform::FindHostFace(kFace);
  return source ? source->file : std::string();
}

void BM_HostFontDocument(benchmark::State& state) {
  if (FaceFile().empty()) {
    state.SkipWithError("IPAGothic is not installed");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    tv::PdfWriter* ctx = tv::pdfw_new();
    if (tv::pdfw_open_file(ctx, "") != 1) {
      state.SkipWithError("no in-memory document");
      tv::pdfw_delete(ctx);
      break;
    }
    const std::int32_t handle = tv::pdfw_load_host_font(ctx, kFace, 0);
    if (handle < 0) state.SkipWithError("IPAGothic does not load");
    tv::pdfw_write_fonts(ctx);
    bytes += tv::pdfw_take_output(ctx).size();
    tv::pdfw_delete(ctx);
  }
  benchmark::DoNotOptimize(bytes);
}

void BM_FreeTypeTwelveTables(benchmark::State& state) {
  const std::string file = FaceFile();
  FT_Library library = nullptr;
  if (file.empty() || FT_Init_FreeType(&library) != 0) {
    state.SkipWithError("IPAGothic is not installed");
    return;
  }
  const FT_ULong tags[] = {FT_MAKE_TAG('c', 'm', 'a', 'p'), FT_MAKE_TAG('h', 'e', 'a', 'd'),
                           FT_MAKE_TAG('h', 'h', 'e', 'a'), FT_MAKE_TAG('m', 'a', 'x', 'p'),
                           FT_MAKE_TAG('l', 'o', 'c', 'a'), FT_MAKE_TAG('f', 'p', 'g', 'm'),
                           FT_MAKE_TAG('c', 'v', 't', ' '), FT_MAKE_TAG('p', 'r', 'e', 'p'),
                           FT_MAKE_TAG('h', 'm', 't', 'x'), FT_MAKE_TAG('n', 'a', 'm', 'e'),
                           FT_MAKE_TAG('p', 'o', 's', 't'), FT_MAKE_TAG('O', 'S', '/', '2')};
  for (auto _ : state) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0) {
      state.SkipWithError("FreeType does not open IPAGothic");
      break;
    }
    // Each table in a buffer of its own, all held until the face is done.
    std::vector<std::vector<FT_Byte>> tables;
    for (const FT_ULong tag : tags) {
      FT_ULong length = 0;
      if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) continue;
      tables.emplace_back(length);
      FT_Load_Sfnt_Table(face, tag, 0, tables.back().data(), &length);
    }
    benchmark::DoNotOptimize(tables.data());
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

BENCHMARK(BM_HostFontDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeTwelveTables)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  tv::bench::RatioReporter reporter;
  tv::bench::RunInterleaved(argc, argv, reporter);
  const auto ours = reporter.time.find("BM_HostFontDocument");
  const auto freetype = reporter.time.find("BM_FreeTypeTwelveTables");
  if (ours != reporter.time.end() && freetype != reporter.time.end() && freetype->second > 0) {
    std::printf("IPAGothic document / FreeType's twelve tables: %.2f (limit 2.00)\n",
                ours->second / freetype->second);
  }
  benchmark::Shutdown();
  return 0;
}
