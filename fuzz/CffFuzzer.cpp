// CffFontFile over the input as a CFF program; a parsed font is read out
// through every accessor.
#include <cstring>

#include "engine/fonts/files/CffFontFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs over 16 MiB are skipped, so the size always fits the 32-bit length that Load takes.
  if (size > (1u << 24)) return 0;
  const auto font = tv::CffFontFile::Load(data, static_cast<std::int32_t>(size));
  if (!font) return 0;
  std::size_t total = std::strlen(font->GetFontName());
  if (const char* const* names = font->GetEncodingNames()) {
    // Reads all 256 encoding slots; a null name adds nothing.
    for (int code = 0; code < 256; ++code) total += names[code] ? std::strlen(names[code]) : 0;
  }
  for (std::int32_t glyph = 0; glyph < font->GlyphCount(); ++glyph) {
    total += font->GlyphName(glyph).value_or("").size();
  }
  const tv::CffTopDict& top = font->TopDict();
  // The registry, ordering and full-name string IDs from the top dictionary are each looked up as
  // strings; a missing one adds nothing.
  for (const std::int32_t sid : {top.registrySid, top.orderingSid, top.fullNameSid}) {
    total += font->SidString(sid).value_or("").size();
  }
  for (const std::uint8_t fd : font->FdSelect()) total += fd;
  return total == 0xFFFFFFFF ? 1 : 0;
}
