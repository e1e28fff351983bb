// The object copier: takes objects of a document the reader opened into a
// new document the writer builds. The page copy makes one page of the source,
// with everything it refers to, the next page of the new document; the
// catalog copy takes the source's catalog (without its page tree) as the
// template of the new catalog. Objects are renumbered through a map per
// source, so an object several pages share is written once; copies get
// generation 0. Stream bodies are copied as the reader finds them, still
// encoded: decrypted when the source is encrypted, encrypted again when the
// output is.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/writer/NewDocumentState.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

class PdfDocument;

// Longest chain of /Parent nodes climbed for a page's inherited boxes and
// resources: real page trees are a few levels deep, a hostile chain may loop.
inline constexpr std::int32_t kMaxInheritedLevels = 256;

// The source row of a file name (exact comparison), appended when there is
// none or when forceNew is 1; rows count from 1. 0 when ctx is no context.
std::int32_t pdfw_register_source(PdfWriter* ctx, const char* fileName, int forceNew);
// The writer's number (base included) and generation (always 0) for an
// object of the current source, assigned when it has none yet; mappedBefore
// tells whether it had one. A number outside the source's table gets one
// number shared by all such references, under which nothing is written.
std::pair<std::int32_t, std::int32_t> pdfw_map_object_number(PdfWriter* ctx, std::int32_t number,
                                                             std::int32_t generation,
                                                             bool* mappedBefore);
// The page copy: page `page` (1-based, in the reader's order) becomes the
// next page of the document with everything it refers to, written at once.
// 1 when copied, 0 when there is no such page or no document open.
int pdfw_copy_object_graph(const PdfDocument& document, PdfWriter* ctx, std::int32_t page);
// A page slot the source's tree holds but the reader could not read (a kid
// naming nothing, a loop) becomes the next page of the document as a kid
// naming an object that is never written: other readers count it, as they
// counted it in the source. 1 when added, 0 when no document is open.
int pdfw_copy_unread_page_slot(PdfWriter* ctx);
// The catalog copy, after the pages: the catalog's entries (those that
// catalogCopyFlags leave out are still named) become the template the
// document's end writes the catalog from; what they refer to is written at
// once. 1 when copied, 0 when the source has no catalog dictionary.
int pdfw_copy_catalog_graph(const PdfDocument& document, PdfWriter* ctx);
// The document-information copy, after the catalog copy and the text
// fields the document's own Info takes: every entry of the source's /Info
// that the Info written at the document's end gives no value of its own
// (pdfw_info_has_own_entry) is taken over as it is, renumbered, and what it
// refers to is written at once. When there is such an entry, the Info takes
// its number now: the number the source's Info object maps to, so that
// references to it name the new Info. 1 when copied, 0 when the source has
// no Info dictionary or no document is open.
int pdfw_copy_info_graph(const PdfDocument& document, PdfWriter* ctx);
// The catalog the catalog copy took, until the document's end writes it.
const std::optional<CatalogTemplate>& pdfw_catalog_template(const PdfWriter* ctx);
// Source row `row` (from 1) with its number map; throws std::out_of_range
// for a row there is not.
const CopySourceEntry& pdfw_copy_source(const PdfWriter* ctx, std::int32_t row);

// Whether the copies follow a catalog entry (1) or leave it out (0).
std::int32_t pdfw_catalog_copy(const PdfWriter* ctx, CatalogCopyFlag entry);
void pdfw_set_catalog_copy(PdfWriter* ctx, CatalogCopyFlag entry, bool copy);
// Makes the file named the source of every copy from now on, in a row of
// its own.
void pdfw_fix_source(PdfWriter* ctx, const char* fileName);
// Whether a source was fixed so, and the source row copies come from.
bool pdfw_source_fixed(const PdfWriter* ctx);
std::int32_t pdfw_current_source(const PdfWriter* ctx);

}  // namespace tv
