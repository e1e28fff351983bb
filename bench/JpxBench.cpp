// The JPEG 2000 decoder against libopenjp2.
//
//   jpx_bench [benchmark options]
//
// races both on a 1024 x 1024 RGB picture, encoded by libopenjp2 itself:
// lossless (5-3, reversible component transform) and lossy (9-7 at 10:1,
// irreversible component transform), on one thread in this process; the
// last lines give ours / libopenjp2 in CPU time. Ours also packs the samples
// into its output bytes, libopenjp2 stops at its component planes.
//
//   jpx_bench --large [--runs N] [--keep FOLDER]
//
// races them on a 6800 x 6800 RGB picture (a 600-dpi A3 scan's size) that
// `opj_compress -r 20 -I` makes (9-7, one tile), each decoding it once in a
// process of its own (this program runs itself), so that wall time,
// processor time and peak resident memory are measured alike; ratios are
// ours divided by libopenjp2's.
#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/ChildMeasure.h"
#include "bench/RatioReporter.h"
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

// A photograph-like picture of size x size: smooth shading, edges, texture
// and noise; calls put(x, y, c, value) for every sample, row by row.
template <typename Put>
void MakePicture(int size, Put&& put) {
  std::mt19937 random(2026);
  const int scale = std::max(1, size / kSize);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int sx = x / scale, sy = y / scale;
      const int dx = sx - 400, dy = sy - 600;
      const bool disc = dx * dx + dy * dy < 250 * 250;
      const bool stripe = ((x + 2 * y) / 37) % 5 == 0;
      for (int c = 0; c < 3; ++c) {
        const int v = (sx * (c + 1) + sy * (3 - c)) / 16 + (disc ? 60 * (c - 1) : 0) +
                      (stripe ? 40 : 0) + static_cast<int>(random() % 12);
        put(x, y, c, std::clamp(v, 0, 255));
      }
    }
  }
}

std::vector<std::vector<int>> Picture() {
  std::vector<std::vector<int>> planes(3, std::vector<int>(kSize * kSize));
  MakePicture(kSize, [&](int x, int y, int c, int v) {
    planes[static_cast<std::size_t>(c)][static_cast<std::size_t>(y * kSize + x)] = v;
  });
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

// Our decode of the code stream: every byte read out in blocks and dropped;
// true when there were as many as the picture has.
bool DecodeWithOurs(const std::vector<std::uint8_t>& data, std::size_t expected) {
  auto stream = tv::MakeStream<tv::Jpeg2000FilterStream>(tv::MakeStream<tv::MemoryDataStream>(
      data.data(), 0, static_cast<std::int64_t>(data.size()), tv::PdfObject::MakeNull()));
  stream->Reset();
  std::vector<std::uint8_t> block(1 << 16);
  std::size_t total = 0;
  for (std::int32_t read;
       (read = stream->ReadBlock(block.data(), static_cast<std::int32_t>(block.size()))) > 0;) {
    benchmark::DoNotOptimize(block.data());
    total += static_cast<std::size_t>(read);
  }
  return total == expected;
}

// libopenjp2's decode of the code stream into its component planes: with
// one thread of its own beside the caller, or (threads 0) in the caller's.
bool DecodeWithOpenjp2(const std::vector<std::uint8_t>& data, int threads) {
  Memory memory{data, 0};
  opj_stream_t* stream = MemoryStream(memory, true);
  opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
  opj_set_info_handler(codec, Quiet, nullptr);
  opj_set_warning_handler(codec, Quiet, nullptr);
  opj_set_error_handler(codec, Quiet, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_setup_decoder(codec, &parameters);
  opj_codec_set_threads(codec, threads);
  opj_image_t* image = nullptr;
  const bool ok = opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
                  opj_end_decompress(codec, stream);
  benchmark::DoNotOptimize(image);
  if (image != nullptr) opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  return ok;
}

void BM_Ours(benchmark::State& state) {
  const std::vector<std::uint8_t>& data = Data(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!DecodeWithOurs(data, std::size_t{kSize} * kSize * 3)) state.SkipWithError("short image");
  }
  state.counters["bytes"] = static_cast<double>(data.size());
}

void BM_Libopenjp2(benchmark::State& state) {
  const std::vector<std::uint8_t>& data = Data(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!DecodeWithOpenjp2(data, 1)) state.SkipWithError("libopenjp2 failed");
  }
}

// 0: 5-3 lossless, 1: 9-7 at 10:1. CPU time of the whole process: libopenjp2
// runs its one decoding thread beside the caller.
BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Libopenjp2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// ---------------------------------------------------------------- the large picture

namespace fs = std::filesystem;

constexpr int kLargeSize = 6800;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The large picture's code stream in the folder, made when it is not there.
bool MakeLargeCodestream(const fs::path& folder, const fs::path& codestream) {
  if (fs::exists(codestream)) return true;
  const fs::path picture = folder / "large.ppm";
  {
    std::ofstream out(picture, std::ios::binary);
    out << "P6\n" << kLargeSize << " " << kLargeSize << "\n255\n";
    std::vector<char> row(static_cast<std::size_t>(kLargeSize) * 3);
    // Rows are written as they are made.
    MakePicture(kLargeSize, [&](int x, int /*y*/, int c, int v) {
      row[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)] = static_cast<char>(v);
      if (x == kLargeSize - 1 && c == 2) {
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
      }
    });
  }
  const bool made = tv::bench::Run({"opj_compress", "-i", picture.string(), "-o",
                                    codestream.string(), "-r", "20", "-I"})
                        .ok;
  fs::remove(picture);
  return made && fs::exists(codestream);
}

int RaceLarge(int argc, char** argv) {
  int runs = 3;
  std::string keep;
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];
  }
  const fs::path folder =
      keep.empty() ? fs::temp_directory_path() / "tv-jpx-bench" : fs::path(keep);
  fs::create_directories(folder);
  const fs::path codestream = folder / "large-6800-r20-I.j2k";
  if (!MakeLargeCodestream(folder, codestream)) {
    std::fprintf(stderr, "opj_compress could not make %s\n", codestream.string().c_str());
    return 1;
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const tv::bench::Measure ours =
      tv::bench::MedianRun({self, "--decode-ours", codestream.string()}, runs);
  const tv::bench::Measure theirs =
      tv::bench::MedianRun({self, "--decode-openjp2", codestream.string()}, runs);
  std::printf("%d x %d RGB, 9-7 at 20:1, %lld bytes; median of %d runs\n", kLargeSize, kLargeSize,
              static_cast<long long>(fs::file_size(codestream)), runs);
  std::printf("%-12s %9s %9s %10s %3s\n", "decoder", "wall s", "cpu s", "peak MiB", "ok");
  for (const auto& [name, m] : {std::pair{"ours", ours}, std::pair{"libopenjp2", theirs}}) {
    std::printf("%-12s %9.2f %9.2f %10.1f %3s\n", name, m.seconds, m.cpu_seconds,
                static_cast<double>(m.peak_kib) / 1024, m.ok ? "yes" : "NO");
  }
  std::printf("ours / libopenjp2: wall %.2f, cpu %.2f, peak %.2f\n", ours.seconds / theirs.seconds,
              ours.cpu_seconds / theirs.cpu_seconds,
              static_cast<double>(ours.peak_kib) / static_cast<double>(theirs.peak_kib));
  return ours.ok && theirs.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  if (argc == 3 && mode == "--decode-ours") {
    const std::size_t expected = std::size_t{kLargeSize} * kLargeSize * 3;
    return DecodeWithOurs(ReadFile(argv[2]), expected) ? 0 : 1;
  }
  // In the caller's thread, whose processor time the race measures.
  if (argc == 3 && mode == "--decode-openjp2") {
    return DecodeWithOpenjp2(ReadFile(argv[2]), 0) ? 0 : 1;
  }
  if (mode == "--large") return RaceLarge(argc, argv);
  tv::bench::RatioReporter reporter;
  tv::bench::RunInterleaved(argc, argv, reporter);
  for (const char* kind : {"0", "1"}) {
    const double ours = reporter.time["BM_Ours/" + std::string(kind)];
    const double theirs = reporter.time["BM_Libopenjp2/" + std::string(kind)];
    if (theirs > 0) {
      std::printf("%s: ours / libopenjp2 %.2f\n", std::string(kind) == "0" ? "5-3" : "9-7",
                  ours / theirs);
    }
  }
  return 0;
}
