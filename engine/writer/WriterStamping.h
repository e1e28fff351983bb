// The handle-based stamping state a writer context holds: the stamp records
// drawn on every selected page, the two values that select those pages, and
// the stamping defaults (font encoding, a page the defaults left open).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterStampRecord.h"

namespace tv {

// The context's stamp records in table order; free rows have kind
// kStampRecordFree.
const std::vector<WriterStampRecord>& pdfw_stamp_records(const PdfWriter* ctx);
// Stores the record in the first free row of the context's record table,
// which doubles when full.
void pdfw_store_text_stamp(PdfWriter* ctx, WriterStampRecord record);

// The first page and page count the stamped pages are selected by (both 0
// in a new context: every page).
struct WriterStampPages {
  std::int32_t first = 0;
  std::int32_t count = 0;
};
WriterStampPages pdfw_stamp_pages(const PdfWriter* ctx);
void pdfw_set_stamp_pages(PdfWriter* ctx, WriterStampPages pages);

// The encoding stamp fonts are loaded with.
const std::string& pdfw_stamp_font_encoding(const PdfWriter* ctx);
// The frame and the open-page mark that pdfw_reset_stamp_defaults restores
// (594 by 792, no rotation, no page open), as they stand.
struct WriterStampFrame {
  std::int32_t frameWidth = 0;
  std::int32_t frameHeight = 0;
  std::int32_t frameRotation = 0;
  std::int32_t endOfPage = 0;
};
WriterStampFrame pdfw_stamp_frame(const PdfWriter* ctx);
// Ends a page the stamping defaults mark as open, adding its pending
// bookmark first; nothing when none is.
void pdfw_end_stamping_page(PdfWriter* ctx);

}  // namespace tv
