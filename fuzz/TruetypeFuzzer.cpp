// The input as a TrueType or OpenType font file (first byte: bit 0 embed),
// read into three slots, for the font's own encoding, winansi and macroman;
// the slots that load are measured and written by both font passes into an
// in-memory document.
#include <cstdint>
#include <vector>

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/TrueTypeFontFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::int32_t embed = data[0] & 1;
  tv::PdfWriter* ctx = tv::pdfw_new();
  if (ctx == nullptr) return 0;
  int sum = 0;
  if (tv::pdfw_open_file(ctx, "") == 1) {
    for (const std::int32_t encoding : {tv::kFontEncodingBuiltin, 0, 1}) {
      tv::WriterFontSlot& slot = tv::pdfw_next_font_slot(ctx);
      slot.fontData.assign(data + 1, data + size);
      if (tv::pdfw_load_truetype_data(ctx, slot, "Fuzz", encoding, "fuzz.ttf", embed) != 1) {
        continue;
      }
      const std::int32_t handle = tv::pdfw_commit_font_slot(ctx, slot, embed);
      sum += static_cast<int>(tv::pdfw_stringwidth(ctx, "Page 1 \xE9", handle, 12));
    }
    tv::pdfw_write_fonts_from_files(ctx);
    tv::pdfw_write_fonts(ctx);
    tv::pdfw_take_output(ctx);
  }
  tv::pdfw_delete(ctx);
  return sum < 0 ? 1 : 0;
}
