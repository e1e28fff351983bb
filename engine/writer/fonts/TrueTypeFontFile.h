// TrueType and OpenType (CFF) fonts read whole into a font slot: from a file
// the font resource file names, or the program of an installed face. The
// slot gets the widths of its encoding, the descriptor's metrics, the names,
// the outline kind and the CFF table's place, and keeps the program so that
// embedding needs no second read.
#pragma once

#include <cstdint>

#include "engine/writer/fonts/WriterFontTable.h"

namespace tv {

// A font file (or installed program) larger than this is refused unread.
inline constexpr std::int64_t kFontFileMax = std::int64_t{64} << 20;

// Fills the slot from the font file at `file`, or from the installed face
// named `name` when `file` is null; 1 when filled, 0 when the font cannot
// serve (the slot is left without program). `encoding` is -1 (the font's
// own), 0 winansi, 1 macroman or another entry of the context's encodings.
int pdfw_load_truetype_font(PdfWriter* ctx, WriterFontSlot& slot, const char* name,
                            std::int32_t encoding, const char* file, std::int32_t embed);
// The same over the program already in the slot's `fontData`; `file` names
// where it came from (null: an installed face).
int pdfw_load_truetype_data(PdfWriter* ctx, WriterFontSlot& slot, const char* name,
                            std::int32_t encoding, const char* file, std::int32_t embed);
// The whole program of the installed face of that name into the slot's
// `fontData`: 1, or 0 when there is no such face or its program is no single
// TrueType or OpenType font (a collection's face comes as a font of its own).
int pdfw_read_windows_font_file(PdfWriter* ctx, const char* face, WriterFontSlot& slot);

}  // namespace tv
