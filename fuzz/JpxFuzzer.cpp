// Jpeg2000FilterStream over the reader's memory stream: the image
// parameters first (a pass of their own over the boxes or the SIZ segment),
// then the whole decode, read out.
#include "engine/decoders/jpx/Jpeg2000FilterStream.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto stream = tv::MakeStream<tv::Jpeg2000FilterStream>(tv::fuzz::InputStream(data, size));
  int bits = 0;
  int mode = 0;
  stream->GetImageParams(bits, mode);
  tv::fuzz::Drain(*stream);
  return 0;
}
