// Pages of a document the writer builds: beginning a page opens its first
// content stream; ending it builds the page object (kept until the
// document's end) and writes the page's resource dictionary. Also the
// page's procedure sets (/ProcSet) and their merging into the resources of
// existing pages, and the growth of the page tables.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/writer/NewDocumentState.h"
#include "engine/writer/ObjectText.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

// Procedure-set bits of the open page, in the order their names are written.
enum ProcSetBits : std::int32_t {
  kProcSetBitImageB = 1,
  kProcSetBitImageC = 2,
  kProcSetBitImageI = 4,
  kProcSetBitText = 8,
};

// Page sizes, in points, a PDF 1.3 or later reader accepts.
inline constexpr float kMinPageSize = 3;
inline constexpr float kMaxPageSize = 14400;

// Width and height in points; insert position 0 appends the page, 1 to the
// parsed file's page count inserts it there (updates only).
void pdfw_begin_page(PdfWriter* ctx, float width, float height, std::int32_t insertPosition);
void pdfw_end_page(PdfWriter* ctx);
// What ending any page does first: a path left open ends unpainted,
// graphics-state saves left open are reported, the open content stream ends
// and the page's drawing state is reset. False, with a scope report naming
// `caller`, when no page is open (nothing is then done).
bool pdfw_close_page_drawing(PdfWriter* ctx, const char* caller);

// The bits the text and image modules set for the open page.
std::int32_t pdfw_page_procset_flags(const PdfWriter* ctx);
// The resources object (context-local) of the page that ended last.
std::int32_t pdfw_page_resources_object(const PdfWriter* ctx);
// "/ProcSet[/PDF ...] " into the output.
void pdfw_write_procset(PdfWriter* ctx);
// Merges the open page's procedure sets into an existing resource dictionary
// text. An indirect /ProcSet array is read from the parsed file, written
// again with the names added and listed as rewritten; the text stays as it is.
void pdfw_merge_procset(PdfWriter* ctx, EditedText& resources);
// The same on a resources text read for the call.
void pdfw_merge_procset(PdfWriter* ctx, std::string& resources);
// Adds the missing names to the text of a /ProcSet array object.
void pdfw_merge_procset_object(PdfWriter* ctx, std::string& objectText);

// The page table by page number from 1 (row 0 unused): context-local
// numbers of pages written or reserved for links, -1 for none.
std::span<const std::int32_t> pdfw_page_table(const PdfWriter* ctx);
// The page objects of a new document kept for its end, in page order.
const std::vector<PendingPageText>& pdfw_pending_pages(const PdfWriter* ctx);

// The page table doubles, its new half without numbers (-1).
void pdfw_grow_page_table(PdfWriter* ctx);

// The open page's frame: the box stamps are placed in (its corner, width
// and height in whole points) and the rotation a viewer shows it at.
struct WriterPageFrame {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t rotation = 0;
};
WriterPageFrame pdfw_page_frame(const PdfWriter* ctx);
// A new page grown while it is drawn on: its frame and its /MediaBox take
// the width or the height.
void pdfw_set_new_page_width(PdfWriter* ctx, std::int32_t width);
void pdfw_set_new_page_height(PdfWriter* ctx, std::int32_t height);
// The /Rotate the pages begun from now on are written with (90, 180 or 270;
// anything else writes none).
void pdfw_set_new_page_rotation(PdfWriter* ctx, std::int32_t rotation);

}  // namespace tv
