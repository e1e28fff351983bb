// The JBIG2 decoder against libjbig2dec on a 300-dpi A4 page (2480 x 3508):
// as one arithmetic-coded generic region (template 0, typical prediction),
// as one MMR generic region, and as a symbol dictionary plus a text region.
// Each case decodes the same embedded stream with both; compare the times.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>

#include "engine/decoders/jbig2/Jbig2FilterStream.h"
#include "engine/reader/streams/SourceStream.h"
#include "tests/support/jbig2/Jbig2TestEncoder.h"

// Last: its header defines `inline` away for old C compilers.
// clang-format off
#include <jbig2.h>
#undef inline
// clang-format on

namespace {

using tv::test::ByteVector;
using tv::test::TestBitmap;

constexpr std::int32_t kWidth = 2480;
constexpr std::int32_t kHeight = 3508;

ByteVector PageSegment() {
  return tv::test::Segment({0, 48, {}}, tv::test::PageInfo(kWidth, kHeight));
}

const TestBitmap& TextPage() {
  static const TestBitmap page = tv::test::MakeTextPage(kWidth, kHeight, 2026);
  return page;
}

ByteVector ArithmeticPage() {
  ByteVector out = PageSegment();
  tv::test::Append(
      out, tv::test::Segment({1, 38, {}}, tv::test::GenericRegionData(TextPage(), 0, 0, 0, 0, true,
                                                                      tv::test::kNominalAt)));
  return out;
}

ByteVector MmrPage() {
  ByteVector out = PageSegment();
  tv::test::Append(
      out, tv::test::Segment({1, 38, {}},
                             tv::test::MmrRegionData(TextPage(), 0, 0, 0,
                                                     tv::test::EncodeMmr(TextPage(), false))));
  return out;
}

// About 80 glyphs set in 60 lines of 100 instances each.
ByteVector SymbolPage() {
  std::mt19937 random(7);
  std::vector<TestBitmap> glyphs;
  std::vector<tv::test::DictionarySymbol> symbols;
  for (int i = 0; i < 80; ++i) {
    const std::int32_t h = 18 + (i / 10) * 2;
    const std::int32_t w = 10 + static_cast<std::int32_t>(random() % 20);
    TestBitmap glyph(w, h);
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x)
        glyph.Set(x, y, x < 3 || y < 3 || (random() % 9 == 0) || x * h / w == y);
    glyphs.push_back(glyph);
    symbols.push_back({glyph, -1, 0, 0, {}});
  }
  std::vector<tv::test::TextInstance> instances;
  for (int line = 0; line < 60; ++line) {
    std::int64_t s = 40;
    for (int k = 0; k < 100 && s < kWidth - 60; ++k) {
      tv::test::TextInstance instance;
      instance.id = static_cast<std::uint32_t>(random() % glyphs.size());
      instance.s = s;
      instance.t = 60 + line * 57;
      instances.push_back(instance);
      s += glyphs[instance.id].width + 2 + static_cast<std::int64_t>(random() % 6);
    }
  }
  ByteVector out = PageSegment();
  tv::test::Append(out,
                   tv::test::Segment({1, 0, {}}, tv::test::SymbolDictionaryData({}, symbols, {})));
  tv::test::Append(
      out, tv::test::Segment({2, 6, {1}}, tv::test::TextRegionData(kWidth, kHeight, 0, 0, 0, glyphs,
                                                                   instances, {})));
  return out;
}

const ByteVector& Data(int which) {
  static const std::vector<ByteVector> data = {ArithmeticPage(), MmrPage(), SymbolPage()};
  return data[static_cast<std::size_t>(which)];
}

// Our decoder over the embedded stream data.
auto OurStream(const ByteVector& data) {
  return tv::MakeStream<tv::Jbig2FilterStream>(
      tv::MakeStream<tv::MemoryDataStream>(data.data(), 0, static_cast<std::int64_t>(data.size()),
                                           tv::PdfObject::MakeNull()),
      tv::PdfObject());
}

void BM_Ours(benchmark::State& state) {
  const ByteVector& data = Data(static_cast<int>(state.range(0)));
  std::vector<std::uint8_t> out(static_cast<std::size_t>((kWidth + 7) / 8) * kHeight);
  for (auto _ : state) {
    auto stream = OurStream(data);
    stream->Reset();
    const std::int32_t read = stream->ReadBlock(out.data(), static_cast<std::int32_t>(out.size()));
    if (read != static_cast<std::int32_t>(out.size())) state.SkipWithError("short page");
    benchmark::DoNotOptimize(out.data());
  }
}

void Quiet(void*, const char*, Jbig2Severity, uint32_t) {}

void BM_Libjbig2dec(benchmark::State& state) {
  const ByteVector& data = Data(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Jbig2Ctx* context = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, Quiet, nullptr);
    jbig2_data_in(context, data.data(), data.size());
    jbig2_complete_page(context);
    Jbig2Image* image = jbig2_page_out(context);
    if (image == nullptr || image->height != kHeight) state.SkipWithError("no page");
    benchmark::DoNotOptimize(image);
    if (image != nullptr) jbig2_release_page(context, image);
    jbig2_ctx_free(context);
  }
}

// 0: arithmetic generic region, 1: MMR generic region, 2: symbols and text.
BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libjbig2dec)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A few hundred bytes of hostile input: 24 MMR regions of 2^20 x 1024 pixels
// (128 MiB each) whose data end at once, on a 64 x 64 page. Their bitmaps
// are blank and stay so: the time is that of allocating them, which the
// tests bound in bytes written.
void BM_OursWideBlankMmrRegions(benchmark::State& state) {
  ByteVector data = tv::test::Segment({0, 48, {}}, tv::test::PageInfo(64, 64));
  for (std::uint32_t n = 1; n <= 24; ++n) {
    ByteVector region = tv::test::RegionInfo(1u << 20, 1024, 0, 0, 0);
    tv::test::PutU8(region, 1);  // MMR
    tv::test::PutU8(region, 0);
    tv::test::Append(data, tv::test::Segment({n, 38, {}}, region));
  }
  std::int64_t written = 0;
  for (auto _ : state) {
    auto stream = OurStream(data);
    stream->Reset();
    benchmark::DoNotOptimize(stream->PageBitmap());
    written = stream->BitmapBytesWritten();
    stream->Close();
  }
  state.counters["bitmap bytes written"] = static_cast<double>(written);
}
BENCHMARK(BM_OursWideBlankMmrRegions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
