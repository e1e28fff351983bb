// The pages of a raw-scanned file: the page tree walked over object texts,
// without the reader, and the rewriting of a page that the writer draws on.
// Opening a page for drawing gives it a "q" stream before its old content,
// a "Q" stream after it and an open stream for the drawing; ending it writes
// the page object again under its own number with the new streams in its
// /Contents array and the page's new resources merged in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/writer/PdfWriter.h"

namespace tv {

// Lists the pages below the /Pages root that the scan found: their object
// numbers in page order and what each inherits. Every page is listed, with
// or without /Contents and /Resources; a node met a second time (a loop in
// the tree) is not followed again. The page count becomes the number listed.
// New objects pass over every number above the table's end that the tree's
// text names (a kid, a reference in a node or a page). False when a value
// the pages inherit (a box, the rotation, the resources) does not close
// within its node's object: it cannot be copied into the pages rewritten.
bool pdfw_raw_load_pages(PdfWriter* ctx);
// The object numbers of the listed pages, in page order.
const std::vector<std::int32_t>& pdfw_raw_pages(const PdfWriter* ctx);
// The slots of the tree that other readers show as pages but that hold no
// page listed: a kid naming an object the file lacks, a kid that is no
// reference, a node met again away from its own path. Each is given as the
// number of pages listed before it; a loop back into the path is none.
const std::vector<std::int32_t>& pdfw_raw_unread_page_slots(const PdfWriter* ctx);
// The page count of the parsed file's page tree, as the update took it.
std::int32_t pdfw_pages_root_count(const PdfWriter* ctx);

// The object text of page `index` (from 0) as it is rewritten: the input's
// text with what the page inherits written in before its dictionary's end
// (/Resources, an empty dictionary when no node has any; /MediaBox and
// /CropBox; /Rotate). Nothing when the index names no page, the object
// cannot be read, or its dictionary does not end inside it as every reader
// reads it (its brackets of both kinds paired, its entries read key by key
// up to its own ">>").
std::optional<std::string> pdfw_raw_page_text(PdfWriter* ctx, std::int32_t index);

// Page `index` (from 0) of the page list. A page that cannot be written
// again with what was drawn on it (its text cannot be read, or its
// /Contents or resources cannot take the new streams and what they use)
// fails the update: it does not tell of success, and its bytes are taken
// back when it closes.
void pdfw_begin_raw_page_update(PdfWriter* ctx, std::int32_t index);
void pdfw_end_raw_page_update(PdfWriter* ctx, std::int32_t index);

}  // namespace tv
