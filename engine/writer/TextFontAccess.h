// The few font-slot fields that the text operators and the writer
// parameters read or write. The font module owns the slots and defines these
// (fonts/TextFontAccess.cpp): no code outside it looks into a slot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/writer/PdfWriter.h"

namespace tv {

// Slots 0 .. count - 1 of the document's font table.
std::int32_t pdfw_font_slot_count(const PdfWriter* ctx);
bool pdfw_font_slot_valid(const PdfWriter* ctx, std::int32_t font);
// Glyph widths in thousandths of the font size, indexed by the text's byte.
const std::array<std::int32_t, 256>& pdfw_font_slot_widths(const PdfWriter* ctx, std::int32_t font);
// A CID font with a predefined CMap: its text measures 0.
bool pdfw_font_slot_is_cmap_font(const PdfWriter* ctx, std::int32_t font);
// An installed font embedded as a subset: its text is two-byte codes, each
// measured by its glyph's advance (thousandths of the font size).
bool pdfw_font_slot_has_two_byte_codes(const PdfWriter* ctx, std::int32_t font);
std::int32_t pdfw_font_slot_code_width(const PdfWriter* ctx, std::int32_t font, std::uint16_t code);
// An installed CJK font not embedded: its text is codes of its code page, of
// one or two bytes, each measured by its glyph's advance (thousandths of the
// font size). The length is that of the code that starts the text (0 for
// empty text).
bool pdfw_font_slot_has_code_page_codes(const PdfWriter* ctx, std::int32_t font);
std::size_t pdfw_font_slot_code_page_length(const PdfWriter* ctx, std::int32_t font,
                                            std::string_view text);
std::int32_t pdfw_font_slot_code_page_width(const PdfWriter* ctx, std::int32_t font,
                                            std::string_view code);
// Keeps the widths of the codes a show wrote, for the font's widths entry.
void pdfw_font_slot_note_code_page_codes(PdfWriter* ctx, std::int32_t font, std::string_view text);
// Lists the slot in the open page's font resources.
void pdfw_font_slot_mark_used(PdfWriter* ctx, std::int32_t font);
// Cap height, ascender and descender in thousandths of the font size.
std::int32_t pdfw_font_slot_cap_height(const PdfWriter* ctx, std::int32_t font);
std::int32_t pdfw_font_slot_ascender(const PdfWriter* ctx, std::int32_t font);
std::int32_t pdfw_font_slot_descender(const PdfWriter* ctx, std::int32_t font);

// The current level's font and size; code 3 when no font is set or the
// table is empty (the stored values are returned all the same).
std::int32_t pdfw_get_current_font(PdfWriter* ctx);
float pdfw_get_current_font_size(PdfWriter* ctx);

}  // namespace tv
