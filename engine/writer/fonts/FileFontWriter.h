// TrueType and OpenType fonts read from files as PDF objects: a /TrueType
// font with a FontFile2 program, or a /Type1 font whose program is the bare
// CFF table, embedded as FontFile3 with the subtype Type1C.
#pragma once

#include <cstdint>

#include "engine/writer/fonts/WriterFontTable.h"

namespace tv {

// The font, its descriptor, its encoding object (an encoding without a PDF
// name) and, when embedded, the program stream with its length objects. The
// program is the one the slot holds, as it was read when the font loaded.
void pdfw_write_file_font(PdfWriter* ctx, std::int32_t index);

}  // namespace tv
