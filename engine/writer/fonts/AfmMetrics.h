// Adobe Font Metrics files read into a font slot: the font's global metrics,
// its character metrics (kept as rows of the slot), and the 256 widths of
// the encoding the font is asked for. Kerning and composites are passed over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/writer/fonts/WriterFontTable.h"

namespace tv {

// A token or a rest of a line longer than this fails the read.
inline constexpr std::size_t kAfmTokenMax = 4096;
// A StartCharMetrics count above this (or below 0) fails the read before
// any row is allocated.
inline constexpr std::int32_t kAfmMaxCharMetrics = 65536;
// Decimal values (FontBBox, ItalicAngle) are kept within plus or minus this,
// so that every written metric fits an integer.
inline constexpr double kAfmDecimalMax = 1.0e6;

// Fills the slot from the AFM file at `path` for the encoding index (-1: the
// font's own codes); 1 when filled, 0 when the file cannot be opened
// (nothing reported) or its read fails (reported, the slot left reset).
// `name`, when given, is the name the font was asked for: a file without a
// FontName takes it, a file with another name is reported.
int pdfw_load_afm_font(PdfWriter* ctx, WriterFontSlot& slot, const char* name,
                       std::int32_t encoding, const char* path);

}  // namespace tv
