// libFuzzer target of the DCT decoder: the input is the JPEG data.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/reader/streams/ByteSource.h"
#include "engine/reader/streams/DctCore.h"

namespace {

// Inputs whose frame declares more pixels than this are skipped: the decoder
// accepts them (up to its frame-buffer bound), but whole-image work per input
// would slow the fuzzer to a crawl without reaching new code.
constexpr std::int64_t kMaxFuzzPixels = 1 << 18;

bool DeclaresHugeFrame(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 8 < size; ++i) {
    if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xC2) {
      const std::int64_t height = (data[i + 5] << 8) | data[i + 6];
      const std::int64_t width = (data[i + 7] << 8) | data[i + 8];
      if (width * height > kMaxFuzzPixels) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (DeclaresHugeFrame(data, size)) return 0;
  tv::SpanByteSource source(std::span<const std::uint8_t>(data, size));
  tv::DctCore decoder(source, tv::DctParams{});
  decoder.Reset();
  while (decoder.GetChar() >= 0) {
  }
  decoder.Close();
  return 0;
}
