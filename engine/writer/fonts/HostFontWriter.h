// TrueType and OpenType slots (installed fonts above all) as PDF objects: a
// simple TrueType font, a CJK Type0 font with the predefined CMap of its
// Windows code page, a simple font with its whole program embedded, or a
// CJK Type0 font embedding a subset of its glyphs (HostFontSubset.h).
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

}  // namespace tv
