// LZW with EarlyChange and predictors. The first two bytes choose the
// parameters; the rest is the code stream.
#include "engine/reader/streams/LzwDecoder.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::int32_t early_change = data[0] & 1;
  const std::int32_t predictor = (data[0] & 2) != 0 ? 10 + data[1] % 6 : 1;
  const std::int32_t columns = 1 + data[1] % 17;
  auto stream = tv::MakeStream<tv::LzwDecoder>(tv::fuzz::InputStream(data + 2, size - 2), predictor,
                                               columns, 1, 8, early_change);
  tv::fuzz::Drain(*stream);
  return 0;
}
