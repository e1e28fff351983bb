// Decoding one baseline JPEG (1024 x 768, 4:2:0, quality 85, made here with
// libjpeg from a synthetic picture) with our DCT decoder and with
// libjpeg-turbo, both to interleaved RGB bytes with the accurate integer
// transform and plain replication of the chroma samples.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/reader/streams/ByteSource.h"
#include "engine/reader/streams/DctCore.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Built once, on the first call, and shared by both benchmarks, so both decode the same bytes.
// Each benchmark calls it before its timed loop, so encoding is never timed.
const std::vector<std::uint8_t>& BaselineJpeg() {
  static const std::vector<std::uint8_t> jpeg = [] {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // A fixed-seed linear congruential step, so the picture is the same in every run. (noise
        // >> 16) % 17 gives 0..16, so jitter spans -8..8.
        noise = noise * 1103515245u + 12345u;
        const int jitter = static_cast<int>((noise >> 16) % 17) - 8;
        std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
        // Red rises with x and green with y, each clamped to 0..255: at x = 1023, red is 1023 *
        // 255 / 1024 = 254 plus jitter. Blue alternates 220 and 40 in 37 by 23 blocks, giving hard
        // edges.
        pixel[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / kWidth + jitter, 0, 255));
        pixel[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / kHeight + jitter, 0, 255));
        pixel[2] = static_cast<std::uint8_t>(((x / 37 + y / 23) % 2) ? 220 : 40);
      }
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and sets size; it is copied out and freed after compression
    // ends.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // The defaults set here give the 4:2:0 sampling that the decoders face.
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = &rgb[static_cast<std::size_t>(info.next_scanline) * kWidth * 3];
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> result(buffer, buffer + size);
    std::free(buffer);
    return result;
  }();
  return jpeg;
}

void BM_DctCore(benchmark::State& state) {
  const auto& jpeg = BaselineJpeg();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth) * kHeight * 3);
  tv::SpanByteSource source(jpeg);
  // Constructed once, outside timing. Reset rewinds it so that each iteration decodes from the
  // first byte.
  tv::DctCore decoder(source, tv::DctParams{});
  for (auto _ : state) {
    decoder.Reset();
    std::size_t n = 0;
    // GetChar returns a negative value once the image has been fully emitted.
    for (int c; (c = decoder.GetChar()) >= 0;) out[n++] = static_cast<std::uint8_t>(c);
    benchmark::DoNotOptimize(out.data());
    // A full decode fills exactly 1024 * 768 * 3 = 2,359,296 bytes.
    if (n != out.size()) state.SkipWithError("short decode");
  }
  // Counts decoded RGB bytes, the same figure in both benchmarks, so their rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_DctCore)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurbo(benchmark::State& state) {
  const auto& jpeg = BaselineJpeg();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    // Creating the decompressor and reading the header happen inside the loop, so they are timed,
    // as Reset is for ours.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // These are set after the header is read and before decompression starts. They choose the
    // accurate integer transform and chroma replication, matching our decoder.
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = FALSE;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = &out[static_cast<std::size_t>(info.output_scanline) * kWidth * 3];
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_LibjpegTurbo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
