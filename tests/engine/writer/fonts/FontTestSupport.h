// Font slots that a test fills or alters itself, as a loader would: a row of
// the font table by index, and the slot at the table's count (the one
// pdfw_next_font_slot gives) counted as loaded once the test has filled it;
// and a font merge made without the memo of the last one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/writer/PdfWriter.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/WriterFontTable.h"

namespace tv::testing {

// Row `index` of the font table, whether or not its handle is counted yet.
inline WriterFontSlot& FontSlotRow(PdfWriter* ctx, std::size_t index) {
  return ctx->fonts->slots.at(index);
}
inline WriterFontSlot& FontSlotRow(PdfWriter* ctx, std::int32_t handle) {
  return FontSlotRow(ctx, static_cast<std::size_t>(handle));
}

// Counts the slot at the table's count, which the test has filled, as a
// loaded font; its handle.
inline std::int32_t AdoptNextFontSlot(PdfWriter* ctx) { return ctx->fonts->count++; }

// pdfw_merge_font_resources as a context that remembers no earlier merge
// does it; what it remembers is kept for the next merge.
inline int MergeWithoutMemo(PdfWriter* ctx, std::string& resources) {
  const FontMergeMemo kept = ctx->fonts->lastMerge;
  ctx->fonts->lastMerge = {};
  const int result = pdfw_merge_font_resources(ctx, resources);
  ctx->fonts->lastMerge = kept;
  return result;
}

}  // namespace tv::testing
