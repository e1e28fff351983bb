// The per-document font hooks the writer context calls. The writer's font
// module fills the slots; until then a document simply has no fonts.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tv {

struct PdfWriter;

struct WriterFontSlot {
  std::int32_t encoding = 0;  // -2: CID font with a predefined CMap
  std::int32_t usedOnPage = 0;
  std::array<std::int32_t, 256> widths{};  // thousandths of the font size
  std::int32_t capHeight = 0;
  std::int32_t ascender = 0;
  std::int32_t descender = 0;
  std::int32_t fontObject = 0;  // context-local object number
};

struct WriterFontTable {
  std::vector<WriterFontSlot> slots;
  std::int32_t count = 0;
};

// Empty font table of a new document or update.
void pdfw_init_fonts(PdfWriter* ctx);
// Releases every slot; nothing when there are none.
void pdfw_free_fonts(PdfWriter* ctx);
// Releases what the font module's resource-file reader keeps in the context.
void pdfw_free_resource_lists(PdfWriter* ctx);

}  // namespace tv
