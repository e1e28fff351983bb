// Font requests to font handles: base-14 templates, CID fonts with a
// predefined CMap, and the installed-font road.
#pragma once

#include <cstdint>

#include "engine/writer/fonts/WriterFontTable.h"

namespace tv {

// A handle (slot index) or -1. `encoding` is "builtin", "host" (= "winansi"),
// the keyword of an encoding in the table, or a predefined CMap name.
[[nodiscard]] std::int32_t pdfw_load_font(PdfWriter* ctx, const char* name, const char* encoding,
                                          std::int32_t embed);
// An installed font by its face name; a handle or -1.
[[nodiscard]] std::int32_t pdfw_load_host_font(PdfWriter* ctx, const char* face,
                                               std::int32_t embed);

// Commits the filled slot at the table's count as loaded (object number, `embed`); its handle.
std::int32_t pdfw_commit_font_slot(PdfWriter* ctx, WriterFontSlot& slot, std::int32_t embed);

// 1 when a base-14 template of that exact name and encoding was copied.
int pdfw_copy_standard_font(PdfWriter* ctx, WriterFontSlot& slot, const char* name,
                            std::int32_t encoding);
// A CID font with a predefined CMap: a handle, or -1, as pdfw_load_font.
[[nodiscard]] std::int32_t pdfw_load_cid_font(PdfWriter* ctx, const char* name, const char* cmap);
// Fills the slot for it: 1, or 0 when the CMap is unknown or needs a later
// version of the document.
int pdfw_fill_cid_font(PdfWriter* ctx, WriterFontSlot& slot, const char* name, const char* cmap);

// The installed-font stage: the face of that name read through the system
// (1), or 0. Symbol and ZapfDingbats come first from the built-in templates
// (without embedding): their installed Linux faces carry only a Unicode map.
int pdfw_read_host_font(PdfWriter* ctx, WriterFontSlot& slot, const char* face, std::int32_t embed);
// That template fallback alone: 1 when the slot was filled from it.
int pdfw_copy_host_font_template(WriterFontSlot& slot, const char* face, std::int32_t embed);

}  // namespace tv
