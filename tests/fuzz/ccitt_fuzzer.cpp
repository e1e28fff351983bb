// libFuzzer target of the CCITT fax decoder. The first four bytes choose the
// parameters (K, the flags, the width), the rest is the coded data.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/reader/streams/ByteSource.h"
#include "engine/reader/streams/CcittFaxCore.h"

namespace {

// The decoded output of one input is read up to this many bytes: fax data
// legitimately expands a thousandfold, and the fuzzer wants many inputs.
constexpr int kMaxOutputBytes = 1 << 20;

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
  tv::SpanByteSource source(std::span<const std::uint8_t>(data + 4, size - 4));
  tv::CcittFaxCore decoder(source, params);
  for (int pass = 0; pass < 2; ++pass) {
    decoder.Reset();
    for (int count = 0; count < kMaxOutputBytes && decoder.GetChar() >= 0; ++count) {
    }
  }
  return 0;
}
