// The subset program of 2,000 distinct IPAGothic characters (the face opened
// again, its glyphs read and the twelve tables built, as the embedding
// writer does for each document) against FreeType opening the face and
// loading the same glyphs unscaled. IPAGothic is loaded for embedding once,
// before the race, as a document would have loaded it. Prints the ratio of
// the two at the end.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/HostFontData.h"
#include "engine/writer/fonts/TrueTypeSubset.h"
#include "engine/writer/fonts/WriterFontTable.h"
#include "platform/HostFonts.h"

namespace {

constexpr const char* kFace = "IPAGothic";
constexpr std::size_t kCharacters = 2000;

// The face loaded for embedding, and the rows of 2,000 characters it maps
// (from U+4E00 on), with the glyphs FreeType finds for them.
struct Subject {
  tv::PdfWriter* ctx = nullptr;
  const tv::HostFontData* tables = nullptr;
  std::string file;
  std::vector<std::uint16_t> rows{0};
  std::vector<FT_UInt> glyphs{0};
};

const Subject& TheSubject() {
  static const Subject subject = [] {
    Subject made;
    const auto source = tv::platform::FindHostFace(kFace);
    if (!source) return made;
    made.file = source->file;
    made.ctx = tv::pdfw_new();
    if (tv::pdfw_open_file(made.ctx, "") != 1) return made;
    const std::int32_t handle = tv::pdfw_load_host_font(made.ctx, kFace, 1);
    if (handle < 0) return made;
    made.tables = tv::pdfw_font_slot(made.ctx, handle)->hostFont.get();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, made.file.c_str(), 0, &face) != 0) {
      made.tables = nullptr;
      return made;
    }
    for (std::uint32_t c = 0x4E00; c <= 0xFFFF && made.rows.size() <= kCharacters; ++c) {
      const FT_UInt glyph = FT_Get_Char_Index(face, c);
      if (glyph == 0) continue;
      made.rows.push_back(static_cast<std::uint16_t>(c));
      made.glyphs.push_back(glyph);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return made;
  }();
  return subject;
}

void BM_SubsetProgram(benchmark::State& state) {
  const Subject& subject = TheSubject();
  if (subject.tables == nullptr) {
    state.SkipWithError("IPAGothic is not installed");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const tv::TrueTypeSubset subset = tv::BuildTrueTypeSubset(*subject.tables, subject.rows);
    if (!subset.program) state.SkipWithError("no subset was built");
    bytes += subset.program ? subset.program->size() : 0;
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["program_bytes"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_FreeTypeGlyphsUnscaled(benchmark::State& state) {
  const Subject& subject = TheSubject();
  FT_Library library = nullptr;
  if (subject.tables == nullptr || FT_Init_FreeType(&library) != 0) {
    state.SkipWithError("IPAGothic is not installed");
    return;
  }
  long points = 0;
  for (auto _ : state) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, subject.file.c_str(), 0, &face) != 0) {
      state.SkipWithError("FreeType does not open IPAGothic");
      break;
    }
    for (const FT_UInt glyph : subject.glyphs) {
      if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0)
        points += face->glyph->outline.n_points;
    }
    FT_Done_Face(face);
  }
  benchmark::DoNotOptimize(points);
  FT_Done_FreeType(library);
}

BENCHMARK(BM_SubsetProgram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeGlyphsUnscaled)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  tv::bench::RatioReporter reporter;
  tv::bench::RunInterleaved(argc, argv, reporter);
  const auto ours = reporter.time.find("BM_SubsetProgram");
  const auto freetype = reporter.time.find("BM_FreeTypeGlyphsUnscaled");
  if (ours != reporter.time.end() && freetype != reporter.time.end() && freetype->second > 0) {
    std::printf(
        "IPAGothic subset of %zu characters / FreeType loading their glyphs: %.2f "
        "(limit 2.00)\n",
        kCharacters, ours->second / freetype->second);
  }
  benchmark::Shutdown();
  return 0;
}
