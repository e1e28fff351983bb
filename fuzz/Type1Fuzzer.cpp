// Type1FontFile over the input as a PFA or PFB program (the first byte
// decides): name, encoding and FontMatrix read out.
#include <cstring>

#include "engine/fonts/files/Type1FontFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 24)) return 0;
  const auto font = tv::Type1FontFile::Load(data, static_cast<std::int32_t>(size));
  std::size_t total = font->GetName() ? std::strlen(font->GetName()) : 0;
  if (const char* const* encoding = font->GetEncoding()) {
    for (int code = 0; code < 256; ++code)
      total += encoding[code] ? std::strlen(encoding[code]) : 0;
  }
  total += font->GetFontMatrix()[0] > 0;
  return total == 0xFFFFFFFF ? 1 : 0;
}
