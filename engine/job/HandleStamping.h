// The handle-based way to stamp an existing file: open it by name for a raw
// update and get a handle, add text stamp records to it, then stamp every
// selected page with them and close it in one call.
//
//   const std::int32_t handle = pdfw_open_for_stamping("in.pdf");
//   if (handle > 0) {
//     pdfw_add_text_stamp(handle, -1, -1, 0, 0, "Page \\p", ...);
//     const bool written = pdfw_stamp_and_close(handle);
//   }
#pragma once

#include <cstdint>
#include <vector>

#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterStampRecord.h"
#include "engine/writer/WriterStamping.h"

namespace tv {

// The colour a record of colour 0 takes: red, green and blue 1 each.
inline constexpr std::int32_t kStampNearBlack = 65793;
inline constexpr std::int32_t kStampDefaultFontSize = 16;

// A handle above 0; 0 for a null or empty name; the raw open's negative
// result when the file cannot be opened for a raw update; -1 when no handle
// is free (the file is then closed unchanged).
std::int32_t pdfw_open_for_stamping(const char* fileName);

// Stores a text stamp record: 1, or 0 when refused (no or empty text, a
// negative box size, a handle that names nothing, a context that is no raw
// update). The font is the base-14 code's name, else the font name given
// with code 0, else "Times-Roman"; colour 0 becomes kStampNearBlack, a
// negative rotation gets 360 added once, a size of 0 or less becomes
// kStampDefaultFontSize.
int pdfw_add_text_stamp(std::int32_t handle, std::int32_t x, std::int32_t y, std::int32_t boxWidth,
                        std::int32_t boxHeight, const char* text, std::int32_t color,
                        std::int32_t flags, std::int32_t offsetX, std::int32_t offsetY,
                        std::int32_t rotation, std::int32_t layer, std::int32_t outline,
                        std::int32_t base14Code, const char* fontName, std::int32_t fontSize,
                        std::int32_t linkAction, const char* linkText, std::int32_t linkPage);

// A record is stored with pdfw_store_text_stamp (WriterStamping.h).

// The 1-based pages stamped, ascending, from the context's first page f and
// page count n (pdfw_stamp_pages): f = n = -1 the even pages, -2 the odd pages, -3 the last
// page; otherwise from max(f, 1) (at most the page count) on, n pages when
// n > 0, else to the end.
std::vector<std::int32_t> pdfw_stamp_page_selection(const PdfWriter* ctx);

// Draws the records on every selected page of a raw update, then closes the
// document (its update appended) and frees the context and the handle.
// True when the update was written; false for a handle that names nothing
// or an update that could not be written, and for a raw update that
// selects no page (the file has none, or only pages written inline in the
// page tree, or none of them is asked for): that file is closed without
// writing and stays as it was.
bool pdfw_stamp_and_close(std::int32_t handle);

}  // namespace tv
