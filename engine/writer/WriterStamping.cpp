#include "engine/writer/WriterStamping.h"

#include <algorithm>
#include <utility>

#include "engine/writer/Bookmarks.h"
#include "engine/writer/PageObjects.h"

namespace tv {

const std::vector<WriterStampRecord>& pdfw_stamp_records(const PdfWriter* ctx) {
  return ctx->stampRecords;
}

void pdfw_store_text_stamp(PdfWriter* ctx, WriterStampRecord record) {
  std::vector<WriterStampRecord>& table = ctx->stampRecords;
  auto free = std::find_if(table.begin(), table.end(),
                           [](const WriterStampRecord& r) { return r.kind == kStampRecordFree; });
  if (free == table.end()) {
    const std::size_t used = table.size();
    table.resize(std::max<std::size_t>(used * 2, 16));
    free = table.begin() + static_cast<std::ptrdiff_t>(used);
  }
  *free = std::move(record);
}

WriterStampPages pdfw_stamp_pages(const PdfWriter* ctx) {
  return {ctx->stampFirstPage, ctx->stampPageCount};
}

void pdfw_set_stamp_pages(PdfWriter* ctx, WriterStampPages pages) {
  ctx->stampFirstPage = pages.first;
  ctx->stampPageCount = pages.count;
}

const std::string& pdfw_stamp_font_encoding(const PdfWriter* ctx) { return ctx->fontEncoding; }

WriterStampFrame pdfw_stamp_frame(const PdfWriter* ctx) {
  // The stamp frame is never rotated.
  return {ctx->frameWidth, ctx->frameHeight, 0, ctx->endOfPage};
}

void pdfw_end_stamping_page(PdfWriter* ctx) {
  if (ctx->endOfPage == 0) return;
  if (!ctx->pendingBookmark.empty()) {
    pdfw_add_bookmark(ctx, ctx->pendingBookmark.c_str(), 0, 1);
    ctx->pendingBookmark.clear();
  }
  pdfw_end_page(ctx);
}

}  // namespace tv
