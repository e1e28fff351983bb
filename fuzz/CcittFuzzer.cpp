// CCITTFaxDecoder over the reader's memory stream. The first four bytes
// choose the parameters (K, the flags and Rows, the width), the rest is the
// coded data.
#include "engine/reader/streams/CcittFaxDecoder.h"
#include "fuzz/FuzzInput.h"

namespace {

// Fax data legitimately expands a thousandfold (one bit can repeat a whole
// row), and the fuzzer wants many inputs per second: read less of each.
constexpr std::int64_t kMaxFaxOutput = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  tv::CcittFaxParams params;
  params.k = static_cast<std::int8_t>(data[0]) % 4;  // -3..3
  params.end_of_line = (data[1] & 1) != 0;
  params.encoded_byte_align = (data[1] & 2) != 0;
  params.end_of_block = (data[1] & 4) == 0;
  params.black_is_1 = (data[1] & 8) != 0;
  params.rows = (data[1] >> 4) * 7;
  params.columns = ((data[2] << 8) | data[3]) - 16;  // some below 1
  auto stream =
      tv::MakeStream<tv::CcittFaxDecoder>(tv::fuzz::InputStream(data + 4, size - 4), params);
  tv::fuzz::Drain(*stream, kMaxFaxOutput);
  return 0;
}
