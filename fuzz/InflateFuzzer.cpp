// Inflate with row predictors. The first four bytes choose the predictor
// parameters; the rest is the zlib stream.
#include "engine/reader/streams/FlateDecoder.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static constexpr std::int32_t kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
  const std::int32_t predictor = kPredictors[data[0] % 8];
  const std::int32_t columns = 1 + data[1] % 64;
  const std::int32_t colors = 1 + data[2] % 5;
  static constexpr std::int32_t kBits[] = {1, 2, 4, 8, 16, 3, 5, 7};
  const std::int32_t bits = kBits[data[3] % 8];
  auto stream = tv::MakeStream<tv::FlateDecoder>(tv::fuzz::InputStream(data + 4, size - 4),
                                                 predictor, columns, colors, bits);
  tv::fuzz::Drain(*stream);
  return 0;
}
