// The end of a document and the close every road shares: pdfw_close ends the
// document as the context's road writes its end (WriterRoad::WriteEnd), then
// flushes and releases it. A new document's end is written here: Info,
// fonts, colour spaces, page tree, catalog, the pending page objects,
// /Encrypt, the cross-reference table and trailer, and the header again. The
// ends of the updates lie with their roads (RawUpdateEnd.h, ParsedUpdate.h).
#pragma once

#include <cstdint>
#include <string>

#include "engine/writer/PdfWriter.h"

namespace tv {

// Ends the document as its road writes its end, flushes and releases it;
// scope 1 afterwards. 1 when the document was written, -1 when it could not
// be (no document open, or the output failed).
int pdfw_close(PdfWriter* ctx);
// pdfw_close, then pdfw_delete; the result of pdfw_close.
int pdfw_finish(PdfWriter* ctx);

// The end of a new document.
void pdfw_write_catalog(PdfWriter* ctx);

// Catalog entries of a new document, shared with the catalog edit of a
// raw-scanned file: each text ends with a blank, and is empty when there is
// no entry. The open action names page object `target` of that generation.
std::string pdfw_open_action_entry(std::int32_t kind, std::int32_t page, std::int64_t target,
                                   std::int32_t generation = 0);
std::string pdfw_page_mode_entry(std::int32_t mode);
// The page mode the catalog will name (pdfw_page_mode_entry), 0 for none.
std::int32_t pdfw_page_mode(const PdfWriter* ctx);
std::string pdfw_viewer_preferences_entry(std::uint32_t flags);
// Whether the catalog gets an open action: a kind is set, or a page after
// the first.
bool pdfw_has_open_action(const PdfWriter* ctx);
// The page the open action names, clamped to the `pages` there are.
std::int32_t pdfw_open_action_page(const PdfWriter* ctx, std::int32_t pages);

// Writes the pending page objects in the order the pages were made, each
// offset recorded under its number, and lets them go.
void pdfw_write_pending_pages(PdfWriter* ctx);

}  // namespace tv
