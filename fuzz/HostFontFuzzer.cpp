// The input opened as a face from bytes (first byte: bit 0 embed, bits 1 and
// 2 the face index in a collection), read into a font slot, measured, its
// text codes made, and its font objects written into an in-memory document.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/HostFontData.h"
#include "platform/HostFonts.h"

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
      slot.objectNumber = tv::pdfw_alloc_object(ctx);
      slot.embed = embed;
      const std::int32_t handle = ctx->fonts->count++;
      const tv::HostFontData& tables = *slot.hostFont;
      for (std::size_t i = 1; i + 1 < size && i < 64; i += 2) {
        sum += tv::HostGlyphWidth(tables, tv::HostCharToGlyph(tables, data[i] << 8 | data[i + 1]));
      }
      const std::string text = "Page 1 \xC3\xA9 \xE6\x97\xA5";
      sum += static_cast<int>(tv::pdfw_stringwidth(ctx, "Page 1", handle, 12));
      sum += static_cast<int>(tv::pdfw_text_to_font_codes(ctx, handle, text).value_or("").size());
      tv::pdfw_write_fonts(ctx);
    }
    tv::pdfw_take_output(ctx);
  }
  tv::pdfw_delete(ctx);
  return sum < 0 ? 1 : 0;
}
