// The bytes the writer produces around object content: the header, object
// and stream framing, object numbering, cross-reference sections, trailers
// and the text form of parsed objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfObject.h"
#include "engine/writer/ObjectOffsetTable.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

// Follows the version text in every file header; the application's marker
// patch looks for exactly these 16 bytes.
inline constexpr std::string_view kHeaderMarker = "%TVellumark-Stmp";
// The marker's line ends in CR LF: the marker is a comment, and without a
// line end the first object's header would be part of that comment.
inline constexpr std::string_view kHeaderLineEnd = "\r\n";
inline constexpr std::int64_t kHeaderLength = 9 + 16 + 2;

void pdfw_write_header(PdfWriter* ctx);

// The highest object number readers take: no object is numbered above it.
inline constexpr std::int32_t kMaxObjectNumber = CrossRefTable::kMaxEntries;
// What an update is expected to number at most for the document as a whole
// (fonts, pictures, Info), and for a page it stamps when what the page
// carries is not known (content streams and their lengths, links): an
// update whose input leaves fewer numbers below kMaxObjectNumber than it
// expects to need is not appended to its file.
inline constexpr std::int64_t kNewObjectsPerUpdate = 4096;
inline constexpr std::int64_t kNewObjectsPerPage = 32;

// A new object's context-local number: the next after the last one, passing
// over the numbers the update's input names. One that would be numbered
// above kMaxObjectNumber loses the document (its output fails, reported).
std::int32_t pdfw_alloc_object(PdfWriter* ctx);
// The file numbers the update's input names that new objects must pass over
// (those at or below the object base are none of theirs anyway), before the
// first new object; they join those given before. They cost rows of the
// update's table: each passed over is a free row, and /Size counts it.
void pdfw_pass_over_numbers(PdfWriter* ctx, std::vector<std::int32_t> numbers);
// Whether an update finds the numbers it is expected to need at or below
// kMaxObjectNumber, the numbers passed over counted: kNewObjectsPerUpdate
// for the document, and `pageObjects` for the pages it stamps or adds.
bool pdfw_numbers_left_for_update(const PdfWriter* ctx, std::int64_t pageObjects);
// Records the offset of object n (allocating one when n is 0) and writes its header.
std::int32_t pdfw_begin_object(PdfWriter* ctx, std::int32_t n);
// Where each context-local object was written (-1: not yet).
const ObjectOffsetTable& pdfw_object_offsets(const PdfWriter* ctx);
void pdfw_begin_stream(PdfWriter* ctx);
void pdfw_end_stream(PdfWriter* ctx);
// The open page's content streams so far, an open one included, and whether
// one is open.
std::size_t pdfw_content_stream_count(const PdfWriter* ctx);
bool pdfw_content_stream_open(const PdfWriter* ctx);
// Their object numbers (context-local), in the order they were begun.
const std::vector<std::int32_t>& pdfw_content_streams(const PdfWriter* ctx);
// Gives the open page's content streams first to end (counted from 0) the
// layer tag: nonzero places a stream before a rewritten page's old content.
void pdfw_set_stream_layer(PdfWriter* ctx, std::size_t first, std::size_t end,
                           std::int32_t layer);

// Cross-reference rows and subsections; every row is 20 bytes ending in CR LF.
void pdfw_write_xref_free_head(PdfWriter* ctx);
void pdfw_write_xref_row(PdfWriter* ctx, std::int64_t offset, std::int32_t generation);
void pdfw_write_xref_free_row(PdfWriter* ctx);
void pdfw_write_xref_subsection(PdfWriter* ctx, std::int64_t first, std::int64_t count);
// Row n of the context's own objects: in use when written, free otherwise.
void pdfw_write_own_object_row(PdfWriter* ctx, std::int32_t n);

// The MD5 of the cross-reference offset, the context's state and the output
// path, as 32 upper-case hex digits: the identifier when no other is at hand.
std::string pdfw_document_digest(PdfWriter* ctx, std::int64_t xrefOffset);

// New document: cross-reference table and trailer (form 1), from "xref".
void pdfw_write_new_document_xref_trailer(PdfWriter* ctx);

// Update of a parsed document: section and trailer dictionary (form 2); the
// caller writes "startxref" after it (pdfw_write_startxref with a blank line).
// A catalog offset below 0 means the catalog was not rewritten.
void pdfw_write_xref_trailer(PdfWriter* ctx, std::int64_t infoOffset, std::int64_t catalogOffset);
void pdfw_write_startxref(PdfWriter* ctx, std::int64_t xrefOffset, bool blankLine);

// Raw update (form 3), section to end of file.
void pdfw_write_raw_update_xref_trailer(PdfWriter* ctx, std::int64_t infoOffset);

// Catalog edit (form 4), section to end of file; offsets below 0: not rewritten.
void pdfw_write_catalog_edit_xref_trailer(PdfWriter* ctx, std::int64_t catalogOffset,
                                          std::int64_t pagesRootOffset, std::int64_t infoOffset);

// "(bcde)" for 1234: the input size as letters, for the provenance entry.
std::string pdfw_provenance_value(std::int64_t inputSize);

// Serialising modes.
inline constexpr int kSerializeAsIs = 0;
inline constexpr int kSerializeInlineArrays = -1;  // references to arrays become the arrays
inline constexpr int kSerializeWithoutPages = -2;  // renumbered, and the /Pages entry left out

// Appends the text form of a parsed object, each item followed by a blank.
void pdfw_serialize_object(PdfWriter* ctx, const PdfObject& object, std::string& text, int mode,
                           int lengthIndex);
void pdfw_append_name(std::string_view name, std::string& text);

}  // namespace tv
