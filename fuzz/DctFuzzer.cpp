// DctDecoder over the reader's memory stream: the input is the JPEG data.
#include "engine/reader/streams/DctDecoder.h"
#include "fuzz/FuzzInput.h"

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
  auto stream = tv::MakeStream<tv::DctDecoder>(tv::fuzz::InputStream(data, size), tv::DctParams{});
  tv::fuzz::Drain(*stream);
  return 0;
}
