// The reader's inflate against zlib's on the same data: page-content-like
// text and an image-like byte pattern, each a few MB, read in 64 KB blocks.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "engine/reader/streams/FlateDecoder.h"
#include "engine/reader/streams/SourceStream.h"

namespace {

// Each plain input is exactly 4,194,304 bytes; ContentText trims its text back to this size.
constexpr std::size_t kDataSize = 4 * 1024 * 1024;
constexpr int kChunk = 64 * 1024;

std::string ContentText() {
  // A fixed seed gives the same text, and so the same compressed stream, on every run.
  std::mt19937 random(11);
  const char* operators[] = {" Tf ", " Td ", " Tj ", " re f ", " cm ", " l S ", " rg ", " w "};
  std::string out;
  while (out.size() < kDataSize) {
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i)
      out += std::to_string(random() % 1000) + "." + std::to_string(random() % 100) + " ";
    out += operators[random() % 8];
    if (random() % 4 == 0) out += "(Page text " + std::to_string(random() % 50) + ")\n";
  }
  // The loop can run past kDataSize by up to one operator group, so the text is cut back to
  // exactly kDataSize.
  out.resize(kDataSize);
  return out;
}

std::string ImageBytes() {
  std::mt19937 random(12);
  std::string out(kDataSize, '\0');
  int value = 128;
  for (char& c : out) {
    // This is a random walk where each byte differs from the previous one by -3 to +3, wrapped to
    // 0..255; for example, 128 becomes 126 when random() % 7 is 1.
    value = (value + static_cast<int>(random() % 7) - 3) & 0xFF;
    c = static_cast<char>(value);
  }
  return out;
}

const std::string& Compressed(int which) {
  // Both inputs are generated and compressed once, on the first call, then shared by every
  // benchmark and argument.
  static const std::vector<std::string> data = [] {
    std::vector<std::string> out;
    for (const std::string& plain : {ContentText(), ImageBytes()}) {
      // compressBound gives compress2 room for the worst case; on return, size holds the real
      // length, which resize keeps.
      uLongf size = compressBound(plain.size());
      std::string packed(size, '\0');
      compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 6);
      packed.resize(size);
      out.push_back(std::move(packed));
    }
    return out;
  }();
  // Index 0 is the content text and index 1 is the image bytes, matching the Arg values below.
  return data[static_cast<std::size_t>(which)];
}

void BM_ReaderInflate(benchmark::State& state) {
  const std::string& packed = Compressed(static_cast<int>(state.range(0)));
  std::vector<std::uint8_t> out(kChunk);
  std::int64_t total = 0;
  for (auto _ : state) {
    // A fresh decoder chain is built on every iteration, so the time includes setting it up.
    auto stream = tv::MakeStream<tv::FlateDecoder>(
        tv::MakeStream<tv::MemoryDataStream>(reinterpret_cast<const std::uint8_t*>(packed.data()),
                                             0, static_cast<std::int64_t>(packed.size()),
                                             tv::PdfObject::MakeNull()),
        1, 1, 1, 8);
    stream->Reset();
    std::int32_t read;
    while ((read = stream->ReadBlock(out.data(), kChunk)) > 0) total += read;
    benchmark::DoNotOptimize(out.data());
  }
  // total adds up over every iteration, so the reported rate counts decompressed bytes.
  state.SetBytesProcessed(total);
}

void BM_ZlibInflate(benchmark::State& state) {
  const std::string& packed = Compressed(static_cast<int>(state.range(0)));
  std::vector<std::uint8_t> out(kChunk);
  std::int64_t total = 0;
  for (auto _ : state) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    // The loop ends on Z_STREAM_END or any error status, after counting that pass's output.
    while (status == Z_OK) {
      z.next_out = out.data();
      z.avail_out = kChunk;
      status = inflate(&z, Z_NO_FLUSH);
      // If avail_out is 0, the pass filled all 65,536 bytes.
      total += kChunk - z.avail_out;
    }
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(total);
}

// Argument 0: content-stream text; 1: image-like bytes.
BENCHMARK(BM_ReaderInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
