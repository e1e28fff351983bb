// Bookmarks (outline items) of a document the writer builds: each is added
// while a page is open and points at that page; the outline root and one
// object per bookmark are written at the document's end, and the catalog
// names the root in /Outlines.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/writer/NewDocumentState.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

// The new bookmark's row (1 for the first), 0 when the context fails its
// check or the title is null. parent: a row index, 0 for the root; open:
// nonzero for an open bookmark. The title is 8-bit, or UTF-16 that begins
// with FE FF and ends with two zero bytes.
std::int32_t pdfw_add_bookmark(PdfWriter* ctx, const char* title, std::int32_t parent,
                               std::int32_t open);
// The bookmark table: row 0 the root, then each bookmark by its row;
// empty before the first bookmark.
const std::vector<BookmarkEntry>& pdfw_bookmarks(const PdfWriter* ctx);
// The root and every bookmark; nothing without a bookmark.
void pdfw_write_bookmarks(PdfWriter* ctx);
// "/Outlines n 0 R " into the catalog being written, when there is a bookmark.
void pdfw_write_outlines_ref(PdfWriter* ctx);

}  // namespace tv
