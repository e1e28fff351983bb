// Windows printer font metrics (PFM) of PostScript Type 1 fonts read into a
// font slot: name, Windows ANSI or symbol encoding, widths, stems, flags and
// vertical metrics from the file's header, its extended text metrics, its
// width table and the font name of its driver information.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/writer/fonts/WriterFontTable.h"

namespace tv {

// A PFM file larger than this is refused unread.
inline constexpr std::int64_t kPfmFileMax = std::int64_t{1} << 20;
// The fixed part every accepted file has: up to the end of the device name.
inline constexpr std::int64_t kPfmMinSize = 209;

// Fills the slot from the PFM file at `path`; 1 when filled, 0 when the file
// cannot be opened (nothing reported) or is refused (reported). The font
// keeps the encoding its character set implies, whatever was asked for.
int pdfw_load_pfm_font(PdfWriter* ctx, WriterFontSlot& slot, const char* name,
                       std::int32_t encoding, const char* path);
// Reads the open file whole and fills the slot; 1, or 0 when it is refused.
int pfm_read_metrics(PdfWriter* ctx, std::FILE* file, WriterFontSlot& slot, const char* path);

}  // namespace tv
