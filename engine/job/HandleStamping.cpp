#include "engine/job/HandleStamping.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/job/StampDrawing.h"
#include "engine/job/StampRecordDrawing.h"
#include "engine/job/WriterHandles.h"
#include "engine/job/WriterPageValues.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/RawPages.h"
#include "engine/writer/RawUpdate.h"
#include "engine/writer/RawUpdateOpen.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/WriterQueries.h"

namespace tv {

namespace {

constexpr std::string_view kFallbackFont = "Times-Roman";

std::string_view StampFontName(std::int32_t base14Code, const char* fontName) {
  if (base14Code > 0) {
    const char* name = Base14FontName(base14Code);
    return name != nullptr ? std::string_view(name) : kFallbackFont;
  }
  if (base14Code == 0 && fontName != nullptr && *fontName != '\0') return fontName;
  return kFallbackFont;
}

}  // namespace

std::int32_t pdfw_open_for_stamping(const char* fileName) {
  if (fileName == nullptr || *fileName == '\0') return 0;
  int result = kRawFailed;
  PdfWriter* ctx = pdfw_open_update(fileName, &result);
  if (ctx == nullptr) return result;
  const std::int32_t handle = pdfw_handle_register(ctx);
  if (handle == 0) {
    // Closed without writing: a file the caller cannot stamp stays as it was.
    pdfw_delete(ctx);
    return -1;
  }
  pdfw_reset_stamp_defaults(ctx, 0);
  return handle;
}

int pdfw_add_text_stamp(std::int32_t handle, std::int32_t x, std::int32_t y, std::int32_t boxWidth,
                        std::int32_t boxHeight, const char* text, std::int32_t color,
                        std::int32_t flags, std::int32_t offsetX, std::int32_t offsetY,
                        std::int32_t rotation, std::int32_t layer, std::int32_t outline,
                        std::int32_t base14Code, const char* fontName, std::int32_t fontSize,
                        std::int32_t linkAction, const char* linkText, std::int32_t linkPage) {
  if (text == nullptr || *text == '\0' || boxWidth < 0 || boxHeight < 0) return 0;
  PdfWriter* ctx = pdfw_handle_lookup(handle);
  if (!pdfw_is_raw_update(ctx)) return 0;

  WriterStampRecord record;
  record.kind = kStampRecordText;
  record.x = x;
  record.y = y;
  record.width = boxWidth;
  record.height = boxHeight;
  record.text = text;
  record.color = color == 0 ? kStampNearBlack : color;
  record.flags = flags;
  record.offsetX = offsetX;
  record.offsetY = offsetY;
  record.rotation = rotation < 0 ? rotation + 360 : rotation;
  record.layer = layer;
  record.outline = outline;
  record.base14Code = base14Code;
  record.fontName = StampFontName(base14Code, fontName).substr(0, kStampFontNameBytes);
  record.fontSize = fontSize <= 0 ? kStampDefaultFontSize : fontSize;
  record.linkAction = linkAction;
  if (linkText != nullptr) record.linkText = linkText;
  record.linkPage = linkPage;
  pdfw_store_text_stamp(ctx, std::move(record));
  return 1;
}

std::vector<std::int32_t> pdfw_stamp_page_selection(const PdfWriter* ctx) {
  std::vector<std::int32_t> pages;
  const auto count = static_cast<std::int32_t>(pdfw_raw_pages(ctx).size());
  if (count <= 0) return pages;
  const auto [f, n] = pdfw_stamp_pages(ctx);
  if (f == n && (f == -1 || f == -2)) {
    for (std::int32_t p = f == -1 ? 2 : 1; p <= count; p += 2) pages.push_back(p);
    return pages;
  }
  if (f == -3 && n == -3) return {count};
  const std::int32_t first = std::min(std::max(f, 1), count);
  const std::int64_t last =
      n > 0 ? std::min<std::int64_t>(static_cast<std::int64_t>(first) + n - 1, count) : count;
  for (std::int64_t p = first; p <= last; ++p) pages.push_back(static_cast<std::int32_t>(p));
  return pages;
}

bool pdfw_stamp_and_close(std::int32_t handle) {
  PdfWriter* ctx = pdfw_handle_lookup(handle);
  if (!pdfw_is_context(ctx)) return false;
  if (pdfw_is_raw_update(ctx)) {
    const std::vector<std::int32_t> selection = pdfw_stamp_page_selection(ctx);
    if (selection.empty()) {
      // Nothing to stamp (no page at all, or none with an object of its own
      // among those asked for): the file is closed without writing, as the
      // stamp job leaves a file it cannot stamp.
      pdfw_report(ctx, kWriterErrArgument, "none of the pages asked for can be stamped");
      pdfw_handle_release(handle);
      pdfw_delete(ctx);
      return false;
    }
    // Fonts and picture kinds are looked up once for the whole document.
    StampDocumentCache cache;
    // The stamps number the pages as other readers show them, with the
    // slots of the tree that hold no page listed.
    const WriterPageValues values(*ctx, static_cast<std::int32_t>(pdfw_raw_pages(ctx).size()),
                                  pdfw_output_path(ctx), std::string(),
                                  pdfw_raw_unread_page_slots(ctx));
    StampCanvas canvas{*ctx, values, cache};
    for (const std::int32_t page : selection) {
      // Page `page` becomes the current page.
      pdfw_begin_raw_page_update(ctx, page - 1);
      for (const WriterStampRecord& record : pdfw_stamp_records(ctx)) {
        if (record.kind != kStampRecordFree) pdfw_draw_stamp_record(canvas, record);
      }
      pdfw_end_raw_page_update(ctx, page - 1);
    }
  }
  pdfw_end_stamping_page(ctx);
  pdfw_reset_stamp_defaults(ctx, 0);
  // The handle is freed before the context goes: it must never name a
  // deleted one, not even for a moment.
  pdfw_handle_release(handle);
  return pdfw_finish(ctx) == 1;
}

}  // namespace tv
