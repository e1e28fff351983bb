// The JPEG 2000 decoder against libopenjp2 on a 1024 x 1024 RGB picture,
// encoded by libopenjp2 itself: lossless (5-3, reversible component
// transform) and lossy (9-7 at 10:1, irreversible component transform).
// Both decode the same code stream on one thread; ours also packs the
// samples into its output bytes, libopenjp2 stops at its component planes.
#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/decoders/jpx/Jpeg2000FilterStream.h"
#include "engine/reader/streams/SourceStream.h"

namespace {

constexpr int kSize = 1024;

struct Memory {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;
};

OPJ_SIZE_T WriteMemory(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* memory = static_cast<Memory*>(user);
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  if (memory->position + count > memory->bytes.size())
    memory->bytes.resize(memory->position + count);
  std::memcpy(memory->bytes.data() + memory->position, in, count);
  memory->position += count;
  return count;
}

OPJ_SIZE_T ReadMemory(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* memory = static_cast<Memory*>(user);
  if (memory->position >= memory->bytes.size()) return static_cast<OPJ_SIZE_T>(-1);
  const std::size_t n = std::min<std::size_t>(count, memory->bytes.size() - memory->position);
  std::memcpy(buffer, memory->bytes.data() + memory->position, n);
  memory->position += n;
  return n;
}

OPJ_OFF_T SkipMemory(OPJ_OFF_T count, void* user) {
  auto* memory = static_cast<Memory*>(user);
  memory->position += static_cast<std::size_t>(count);
  return count;
}

OPJ_BOOL SeekMemory(OPJ_OFF_T position, void* user) {
  static_cast<Memory*>(user)->position = static_cast<std::size_t>(position);
  return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

opj_stream_t* MemoryStream(Memory& memory, bool input) {
  opj_stream_t* stream = opj_stream_default_create(input ? OPJ_TRUE : OPJ_FALSE);
  opj_stream_set_read_function(stream, ReadMemory);
  opj_stream_set_write_function(stream, WriteMemory);
  opj_stream_set_skip_function(stream, SkipMemory);
  opj_stream_set_seek_function(stream, SeekMemory);
  opj_stream_set_user_data(stream, &memory, nullptr);
  if (input) opj_stream_set_user_data_length(stream, memory.bytes.size());
  return stream;
}

// A photograph-like picture: smooth shading, edges, texture and noise.
std::vector<std::vector<int>> Picture() {
  std::mt19937 random(2026);
  std::vector<std::vector<int>> planes(3, std::vector<int>(kSize * kSize));
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int dx = x - 400, dy = y - 600;
      const bool disc = dx * dx + dy * dy < 250 * 250;
      const bool stripe = ((x + 2 * y) / 37) % 5 == 0;
      for (int c = 0; c < 3; ++c) {
        int v = (x * (c + 1) + y * (3 - c)) / 16 + (disc ? 60 * (c - 1) : 0) + (stripe ? 40 : 0) +
                static_cast<int>(random() % 12);
        planes[static_cast<std::size_t>(c)][static_cast<std::size_t>(y * kSize + x)] =
            std::clamp(v, 0, 255);
      }
    }
  }
  return planes;
}

std::vector<std::uint8_t> Encode(bool irreversible) {
  const std::vector<std::vector<int>> planes = Picture();
  opj_image_cmptparm_t parameters[3];
  std::memset(parameters, 0, sizeof parameters);
  for (opj_image_cmptparm_t& p : parameters) {
    p.dx = p.dy = 1;
    p.w = p.h = kSize;
    p.prec = 8;
  }
  opj_image_t* image = opj_image_create(3, parameters, OPJ_CLRSPC_SRGB);
  image->x1 = image->y1 = kSize;
  for (int c = 0; c < 3; ++c)
    std::copy(planes[static_cast<std::size_t>(c)].begin(),
              planes[static_cast<std::size_t>(c)].end(), image->comps[c].data);
  opj_cparameters_t settings;
  opj_set_default_encoder_parameters(&settings);
  settings.tcp_mct = 1;
  settings.tcp_numlayers = 1;
  settings.cp_disto_alloc = 1;
  settings.tcp_rates[0] = irreversible ? 10.0f : 0.0f;
  settings.irreversible = irreversible ? 1 : 0;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  opj_set_info_handler(codec, Quiet, nullptr);
  opj_set_warning_handler(codec, Quiet, nullptr);
  opj_set_error_handler(codec, Quiet, nullptr);
  opj_setup_encoder(codec, &settings, image);
  Memory memory;
  opj_stream_t* stream = MemoryStream(memory, false);
  const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                  opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) memory.bytes.clear();
  return memory.bytes;
}

const std::vector<std::uint8_t>& Data(int irreversible) {
  static const std::vector<std::uint8_t> data[2] = {Encode(false), Encode(true)};
  return data[irreversible];
}

void BM_Ours(benchmark::State& state) {
  const std::vector<std::uint8_t>& data = Data(static_cast<int>(state.range(0)));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kSize) * kSize * 3);
  for (auto _ : state) {
    auto stream = tv::MakeStream<tv::Jpeg2000FilterStream>(tv::MakeStream<tv::MemoryDataStream>(
        data.data(), 0, static_cast<std::int64_t>(data.size()), tv::PdfObject::MakeNull()));
    stream->Reset();
    const std::int32_t read = stream->ReadBlock(out.data(), static_cast<std::int32_t>(out.size()));
    if (read != static_cast<std::int32_t>(out.size())) state.SkipWithError("short image");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(data.size());
}

void BM_Libopenjp2(benchmark::State& state) {
  const std::vector<std::uint8_t>& data = Data(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Memory memory{data, 0};
    opj_stream_t* stream = MemoryStream(memory, true);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_error_handler(codec, Quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_setup_decoder(codec, &parameters);
    opj_codec_set_threads(codec, 1);
    opj_image_t* image = nullptr;
    if (!opj_read_header(stream, codec, &image) || !opj_decode(codec, stream, image) ||
        !opj_end_decompress(codec, stream)) {
      state.SkipWithError("libopenjp2 failed");
    }
    benchmark::DoNotOptimize(image);
    if (image != nullptr) opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
  }
}

// 0: 5-3 lossless, 1: 9-7 at 10:1. CPU time of the whole process: libopenjp2
// runs its one decoding thread beside the caller.
BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Libopenjp2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
