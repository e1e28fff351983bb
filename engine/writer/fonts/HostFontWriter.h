// TrueType and OpenType slots (installed fonts above all) as PDF objects: a
// simple TrueType font, a CJK Type0 font with the predefined CMap of its
// Windows code page, a simple font with its whole program embedded, or a
// CJK Type0 font embedding a subset of its glyphs.
#pragma once

#include <cstdint>

#include "engine/writer/fonts/WriterFontTable.h"

namespace tv {

// Picks the writer by the slot's embed flag and character set; every writer
// releases the slot's installed-font tables when it is done.
void pdfw_write_host_font(PdfWriter* ctx, std::int32_t index);
void pdfw_write_host_font_simple(PdfWriter* ctx, std::int32_t index);
void pdfw_write_host_font_cmap(PdfWriter* ctx, std::int32_t index);
void pdfw_write_host_font_embedded(PdfWriter* ctx, std::int32_t index);
// Identity-H Type0 font whose CIDs are the rows of the slot's used
// characters, with the TrueType subset program and a ToUnicode map.
void pdfw_write_host_font_subset(PdfWriter* ctx, std::int32_t index);
// The ToUnicode stream of a subset font, as object `object`.
void pdfw_write_tounicode_cmap(PdfWriter* ctx, std::int32_t index, std::int32_t object);

// Japanese, Korean, simplified and traditional Chinese: the character sets
// written as Type0 fonts.
bool pdfw_is_cjk_charset(std::uint8_t charset);

}  // namespace tv
