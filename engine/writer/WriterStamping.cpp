/*
 * Reads and updates the handle-based stamping state that a writer context holds in its stamping
 * member: the record table, the page selection, the font encoding and frame. It also ends a page
 * that the stamping defaults left open. A text record goes into the first free row of the table,
 * and the table grows when no row is free.
 */
#include "engine/writer/WriterStamping.h"

#include <algorithm>
#include <utility>

#include "engine/writer/Bookmarks.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/WriterContext.h"

namespace tv {

const std::vector<WriterStampRecord>& pdfw_stamp_records(const PdfWriter* ctx) {
  return ctx->stamping.records;
}

void pdfw_store_text_stamp(PdfWriter* ctx, WriterStampRecord record) {
  std::vector<WriterStampRecord>& table = ctx->stamping.records;
  // The record takes the first row of kind kStampRecordFree.
  auto free = std::find_if(table.begin(), table.end(),
                           [](const WriterStampRecord& r) { return r.kind == kStampRecordFree; });
  // When no row is free, the table grows to twice its size, and at least to 16 rows: 0 rows become
  // 16 and 16 rows become 32. The added rows are default records, whose kind is free, and the new
  // record goes into the first of them, at index used.
  if (free == table.end()) {
    const std::size_t used = table.size();
    table.resize(std::max<std::size_t>(used * 2, 16));
    free = table.begin() + static_cast<std::ptrdiff_t>(used);
  }
  *free = std::move(record);
}

WriterStampPages pdfw_stamp_pages(const PdfWriter* ctx) {
  return {ctx->stamping.firstPage, ctx->stamping.pageCount};
}

void pdfw_set_stamp_pages(PdfWriter* ctx, WriterStampPages pages) {
  ctx->stamping.firstPage = pages.first;
  ctx->stamping.pageCount = pages.count;
}

const std::string& pdfw_stamp_font_encoding(const PdfWriter* ctx) {
  return ctx->stamping.fontEncoding;
}

WriterStampFrame pdfw_stamp_frame(const PdfWriter* ctx) {
  // The stamp frame is never rotated.
  const WriterStampingState& stamping = ctx->stamping;
  return {stamping.frameWidth, stamping.frameHeight, 0, stamping.endOfPage};
}

void pdfw_end_stamping_page(PdfWriter* ctx) {
  WriterStampingState& stamping = ctx->stamping;
  // An endOfPage of 0 means no page is open, so nothing is ended and the pending bookmark stays
  // unadded.
  if (stamping.endOfPage == 0) return;
  if (!stamping.pendingBookmark.empty()) {
    // The pending bookmark is added before its page ends and then cleared, so that it is added
    // only once.
    pdfw_add_bookmark(ctx, stamping.pendingBookmark.c_str(), 0, 1);
    stamping.pendingBookmark.clear();
  }
  pdfw_end_page(ctx);
}

}  // namespace tv
