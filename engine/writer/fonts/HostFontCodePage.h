// Text in an installed Japanese, Korean or Chinese font that is written
// without its program: the codes of its Windows code page, of one or two
// bytes, which the font's predefined CMap turns into CIDs. A code is as wide
// as the face's glyph for its character: the layout measures that width and
// the font's /W gives it, so that a viewer advances the text as it was laid
// out.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/writer/fonts/WriterFontTable.h"
#include "platform/CodePages.h"

namespace tv {

// The width of a CID the font's /W does not list, and of a code the CMap
// maps to no CID.
inline constexpr std::int32_t kCidDefaultWidth = 1000;

// An installed font of a CJK character set, not embedded.
bool pdfw_is_code_page_font(const WriterFontSlot& slot);

// The Windows code page of a CJK character set; nothing for any other.
std::optional<platform::CodePage> pdfw_charset_code_page(std::uint8_t charset);

// The length of the code that starts the text (1 or 2; 0 for empty text).
std::size_t pdfw_code_page_code_length(const WriterFontSlot& slot, std::string_view text);

// The width of one code (its 1 or 2 bytes) in thousandths of the font size.
std::int32_t pdfw_code_page_code_width(const WriterFontSlot& slot, std::string_view code);

// Keeps the width of every code of the text for the font's /W.
void pdfw_note_code_page_codes(WriterFontSlot& slot, std::string_view text);

// "/DW 1000 /W [...] ": the kept widths by CID.
void pdfw_write_code_page_widths(PdfWriter* ctx, const WriterFontSlot& slot);

}  // namespace tv
