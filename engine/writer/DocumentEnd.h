// The end of a document: closing writes, by close mode, the end of a new
// document (Info, fonts, colour spaces, page tree, catalog, the pending page
// objects, /Encrypt, the cross-reference table and trailer, and the header
// again), the catalog edit of a raw-scanned file that gained pages, or the
// end of a raw update. Also the page-tree bookkeeping every document kind
// shares: pages are counted into leaves of ten.
#pragma once

#include <cstdint>
#include <span>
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

// Writes the page tree over n pages (context-local numbers) whose leaves,
// one per group of ten, are numbered already; returns the top node's
// context-local number. `parent` is the file's number of the node above
// the top one, or -1 for a root.
// pageGenerations, when not empty, holds the generation of each page
// (objects of a parsed file keep theirs); pages are generation 0 otherwise.
std::int32_t pdfw_write_page_tree(PdfWriter* ctx, std::int64_t parent,
                                  std::span<const std::int32_t> leaves,
                                  std::span<const std::int32_t> pages, std::int32_t n,
                                  std::span<const std::int32_t> pageGenerations = {});
// The tree of the pages an update added, under the old root.
std::int32_t pdfw_write_page_tree_update(PdfWriter* ctx);
void pdfw_write_pages_node(PdfWriter* ctx, std::int32_t node, std::int64_t parent,
                           std::span<const std::int32_t> kids, std::int32_t pageCount,
                           std::span<const std::int32_t> kidGenerations = {});

// Counts one more page into the leaves: the context-local number of the
// leaf the page joins.
std::int32_t pdfw_next_page_parent(PdfWriter* ctx);
// Counts one page the same way and returns the leaf of the zero-based page
// position i.
std::int32_t pdfw_page_parent(PdfWriter* ctx, std::int32_t i);

// Catalog entries of a new document, shared with the catalog edit: each
// text ends with a blank, and is empty when there is no entry.
std::string pdfw_open_action_entry(std::int32_t kind, std::int32_t page, std::int64_t target);
std::string pdfw_page_mode_entry(std::int32_t mode);
std::string pdfw_viewer_preferences_entry(std::uint32_t flags);

}  // namespace tv
