// The input opened as a face from bytes (first byte: bit 0 embed, bits 1 and
// 2 the face index in a collection), read into a font slot, measured, its
// text codes made, and its font objects written into an in-memory document.
// A subset of up to 64 characters picked from the input's last bytes is
// built too, whatever the face's character set: FreeType must open it.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/HostFontData.h"
#include "engine/writer/fonts/TrueTypeSubset.h"
#include "platform/HostFonts.h"

namespace {

constexpr std::size_t kSubsetCharacters = 64;

// Characters the face's map has (a segment's start, a little past it) or,
// without a map, the input's bytes.
std::vector<std::uint16_t> PickCharacters(const tv::HostFontData& tables, const std::uint8_t* data,
                                          std::size_t size) {
  std::vector<std::uint16_t> characters{0};
  const std::vector<std::uint16_t>* starts =
      tables.unicodeCmap ? &tables.unicodeCmap->startCodes : nullptr;
  for (std::size_t i = 0; i < kSubsetCharacters && i + 1 < size; ++i) {
    const std::uint8_t byte = data[size - 1 - i];
    characters.push_back(starts != nullptr && !starts->empty()
                             ? static_cast<std::uint16_t>((*starts)[byte % starts->size()] + i % 4)
                             : byte);
  }
  return characters;
}

// The subset must be a font FreeType opens; its glyphs may still be broken
// as the face's were.
void CheckSubset(const tv::HostFontData& loaded, const std::uint8_t* data, std::size_t size) {
  // Faces not embedded as subsets have no Unicode map of their own: the first one serves.
  tv::HostFontData tables = loaded;
  if (!tables.unicodeCmap) tables.unicodeCmap = tables.cmap;
  const tv::TrueTypeSubset subset =
      tv::BuildTrueTypeSubset(tables, PickCharacters(tables, data, size));
  if (!subset.program) return;
  static FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) std::abort();
    return made;
  }();
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, subset.program->data(),
                         static_cast<FT_Long>(subset.program->size()), 0, &face) != 0) {
    std::abort();
  }
  for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
    FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE);
  }
  FT_Done_Face(face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::int32_t embed = data[0] & 1;
  const std::int32_t index = (data[0] >> 1) & 3;
  const auto face =
      tv::platform::HostFace::OpenBytes(std::vector<std::uint8_t>(data + 1, data + size), index);
  if (!face) return 0;
  (void)face->Charset();
  tv::PdfWriter* ctx = tv::pdfw_new();
  if (ctx == nullptr) return 0;
  int sum = 0;
  if (tv::pdfw_open_file(ctx, "") == 1) {
    tv::WriterFontSlot& slot = tv::pdfw_next_font_slot(ctx);
    if (tv::pdfw_open_host_face(ctx, "Fuzz Face", *face, slot, embed) == 1) {
      tv::pdfw_compute_font_flags(ctx, slot);
      const std::int32_t handle = tv::pdfw_commit_font_slot(ctx, slot, embed);
      const tv::HostFontData& tables = *slot.hostFont;
      for (std::size_t i = 1; i + 1 < size && i < 64; i += 2) {
        sum += tv::HostGlyphWidth(tables, tv::HostCharToGlyph(tables, data[i] << 8 | data[i + 1]));
      }
      const std::string text = "Page 1 \xC3\xA9 \xE6\x97\xA5";
      const std::string codes = tv::pdfw_text_to_font_codes(ctx, handle, text).value_or("");
      sum += static_cast<int>(codes.size());
      sum += static_cast<int>(
          tv::pdfw_stringwidth_len(ctx, codes.data(), static_cast<int>(codes.size()), handle, 12));
      CheckSubset(*slot.hostFont, data, size);
      tv::pdfw_write_fonts(ctx);
    }
    tv::pdfw_take_output(ctx);
  }
  tv::pdfw_delete(ctx);
  return sum < 0 ? 1 : 0;
}
