// Jbig2FilterStream over the reader's memory streams. The first two bytes
// give the length of the global segments that follow them (big-endian); the
// rest is the page's own segments.
#include "engine/decoders/jbig2/Jbig2FilterStream.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t globalsLength = std::min<std::size_t>((data[0] << 8) | data[1], size - 2);
  const std::uint8_t* globals = data + 2;
  const std::uint8_t* page = globals + globalsLength;
  tv::PdfObject globalsObject;
  if (globalsLength > 0) {
    globalsObject =
        tv::PdfObject::HoldStream(tv::fuzz::InputStream(globals, globalsLength).release());
  }
  auto stream = tv::MakeStream<tv::Jbig2FilterStream>(
      tv::fuzz::InputStream(page, size - 2 - globalsLength), std::move(globalsObject));
  tv::fuzz::Drain(*stream);
  return 0;
}
