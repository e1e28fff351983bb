// The objects every font writer shares: the font descriptor, and a simple
// font's /Encoding entry with the encoding object it may call for.
#pragma once

#include <cstdint>

#include "engine/writer/fonts/WriterFontTable.h"

namespace tv {

// The "/Encoding ..." entry of a simple font: nothing for the font's own
// encoding, the encoding's PDF name, or a reference to a new object whose
// number it returns (0 when none), to be written by pdfw_write_pending_encoding.
std::int32_t pdfw_write_encoding_entry(PdfWriter* ctx, const WriterFontSlot& slot);
void pdfw_write_pending_encoding(PdfWriter* ctx, const WriterFontSlot& slot, std::int32_t number);

void pdfw_write_font_descriptor(PdfWriter* ctx, const WriterFontSlot& slot,
                                std::int32_t descriptorObject, std::int32_t fontFileObject);

}  // namespace tv
