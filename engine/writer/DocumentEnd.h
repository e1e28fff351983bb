// The end of a document: closing writes, by close mode, the end of a new
// document (Info, fonts, colour spaces, page tree, catalog, the pending page
// objects, /Encrypt, the cross-reference table and trailer, and the header
// again), the catalog edit of a raw-scanned file that gained pages, or the
// end of a raw update.
#pragma once

#include <cstdint>
#include <string>

#include "engine/writer/PdfWriter.h"

namespace tv {

// Ends the document by its close mode, flushes and releases it; scope 1
// afterwards. 1 when the document was written, -1 when it could not be
// (no document open, or the output failed).
int pdfw_close(PdfWriter* ctx);
// pdfw_close, then pdfw_delete; the result of pdfw_close.
int pdfw_finish(PdfWriter* ctx);

// Close mode 0: the end of a new document.
void pdfw_write_catalog(PdfWriter* ctx);
// Close mode 1: the catalog edit of a raw-scanned document.
void pdfw_write_catalog_prefs(PdfWriter* ctx);
// Close mode 2: the end of a raw update.
void pdfw_write_update_trailer(PdfWriter* ctx);

// Catalog entries of a new document, shared with the catalog edit: each
// text ends with a blank, and is empty when there is no entry.
std::string pdfw_open_action_entry(std::int32_t kind, std::int32_t page, std::int64_t target);
std::string pdfw_page_mode_entry(std::int32_t mode);
// The page mode the catalog will name (pdfw_page_mode_entry), 0 for none.
std::int32_t pdfw_page_mode(const PdfWriter* ctx);
std::string pdfw_viewer_preferences_entry(std::uint32_t flags);

}  // namespace tv
