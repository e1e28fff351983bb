/*
 * Manages the per-context font table: a vector of slots addressed by handle, the encoding table
 * beside it, and the last font merge. pdfw_init_fonts sets up a fresh table with the built-in
 * encodings in entries 0..2. Loaders take slots through pdfw_next_font_slot and fill them from
 * pdfw_init_font_slot defaults. pdfw_font_slot checks handles against count. pdfw_free_fonts drops
 * the slots and the loaded encodings but keeps the built-in entries.
 */
#include "engine/writer/fonts/WriterFontTable.h"

#include <string_view>

#include "engine/reader/EngineError.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/WriterFontHooks.h"

namespace tv {

void WriterFontTableDeleter::operator()(WriterFontTable* table) const { delete table; }

WriterEncodingTable& pdfw_encoding_table(PdfWriter* ctx) { return ctx->fonts->encodings; }
const WriterEncodingTable& pdfw_encoding_table(const PdfWriter* ctx) {
  return ctx->fonts->encodings;
}
FontResourceLists& pdfw_resource_lists(PdfWriter* ctx) { return ctx->fonts->resources; }

const WriterFontTable& pdfw_font_table(const PdfWriter* ctx) { return *ctx->fonts; }

const std::map<std::int32_t, WriterFontMerge>& pdfw_font_merges(const PdfWriter* ctx) {
  return ctx->fontMerges;
}

WriterFontTablePtr pdfw_new_font_table() { return WriterFontTablePtr(new WriterFontTable); }

void pdfw_init_fonts(PdfWriter* ctx) {
  WriterFontTable& table = *ctx->fonts;
  table.slots.clear();
  table.slots.resize(kInitialFontSlots);
  table.count = 0;
  FillWriterEncodingTables();
  // Loaded encodings of a previous document are released, and entries 3 and up are marked free.
  for (std::int32_t i = 0; i < kWriterEncodingSlots; ++i) {
    table.encodings.loaded[i].reset();
    table.encodings.entries[i] = i < kBuiltinEncodingCount ? BuiltinWriterEncoding(i) : nullptr;
  }
}

void pdfw_free_fonts(PdfWriter* ctx) {
  WriterFontTable& table = *ctx->fonts;
  table.slots.clear();
  table.slots.shrink_to_fit();
  // No handle stays valid once the slots are gone.
  table.count = 0;
  // Only entries from kBuiltinEncodingCount up are cleared; the built-ins are process-wide and
  // stay in entries 0..2.
  for (std::int32_t i = kBuiltinEncodingCount; i < kWriterEncodingSlots; ++i) {
    table.encodings.loaded[i].reset();
    table.encodings.entries[i] = nullptr;
  }
  ctx->fontMerges.clear();
}

void pdfw_grow_font_table(PdfWriter* ctx) {
  std::vector<WriterFontSlot>& slots = ctx->fonts->slots;
  // Growth doubles the table, 16 to 32 to 64. The resize may move slots, so references to slots
  // become invalid; integer handles stay valid.
  slots.resize(slots.empty() ? kInitialFontSlots : slots.size() * 2);
}

void pdfw_init_font_slot(PdfWriter* /*ctx*/, WriterFontSlot& slot) {
  slot.name.clear();
  slot.baseFont.clear();
  slot.encodingName.clear();
  slot.encoding = kFontEncodingBuiltin;
  slot.usedOnPage = 0;
  slot.kind = kFontKindType1;
  slot.flags = 0;
  slot.fixedPitch = 0;
  slot.xHeight = 0;
  slot.stemV = 0;
  slot.stemH = 0;
  slot.italicAngle = 0;
  slot.ascender = 800;
  slot.descender = -200;
  slot.capHeight = 700;
  slot.bbox = {-50, -200, 1000, 900};
  slot.underlinePosition = -100;
  slot.underlineThickness = 50;
  slot.collection = 5;
  slot.charMetricCount = 0;
  slot.charMetrics.clear();
  slot.fontData.clear();
}

void pdfw_free_font_slot(PdfWriter* /*ctx*/, WriterFontSlot& slot) { slot = WriterFontSlot{}; }

WriterFontSlot& pdfw_next_font_slot(PdfWriter* ctx) {
  WriterFontTable& table = *ctx->fonts;
  // This does not advance count, so the same slot comes back until the caller raises count.
  if (table.count >= static_cast<std::int32_t>(table.slots.size())) pdfw_grow_font_table(ctx);
  WriterFontSlot& slot = table.slots[static_cast<std::size_t>(table.count)];
  // A failed earlier load may have left this slot partly filled.
  pdfw_free_font_slot(ctx, slot);
  return slot;
}

void pdfw_compute_font_flags(PdfWriter* /*ctx*/, WriterFontSlot& slot) {
  // Only kinds 0..3 get flags; a CID font (kind 6) keeps whatever flags it has.
  if (slot.kind < kFontKindType1 || slot.kind > kFontKindMultipleMaster) return;
  if (slot.fixedPitch != 0) slot.flags |= kDescriptorFixedPitch;
  // Bits are ORed onto the flags already set. Only AdobeStandardEncoding counts as nonsymbolic;
  // every other encoding name gives Symbolic.
  slot.flags |=
      slot.encodingName == "AdobeStandardEncoding" ? kDescriptorNonsymbolic : kDescriptorSymbolic;
  if (slot.italicAngle < 0.0f) slot.flags |= kDescriptorItalic;
  const std::string_view name = slot.name;
  // For example, "Times-BoldSC" gets SmallCap from its "SC" ending and ForceBold from "Bold".
  if (name.find("Caps") != std::string_view::npos || (name.size() >= 2 && name.ends_with("SC"))) {
    slot.flags |= kDescriptorSmallCap;
  }
  // ForceBold also follows from a stem width over 135, even when the name has no "Bold".
  if (name.find("Bold") != std::string_view::npos || slot.stemV > 135) {
    slot.flags |= kDescriptorForceBold;
  }
}

WriterFontSlot* pdfw_font_slot(PdfWriter* ctx, std::int32_t handle) {
  if (handle < 0 || handle >= ctx->fonts->count) {
    pdfw_report(ctx, kWriterErrArgument, "font handle {0:d} out of range", handle);
    return nullptr;
  }
  return &ctx->fonts->slots[static_cast<std::size_t>(handle)];
}

std::int32_t pdfw_check_font_selected(PdfWriter* ctx, std::int32_t selected) {
  // The error is only reported; `selected` comes back unchanged either way, -1 included.
  if (ctx->fonts->count == 0 || selected == -1) {
    pdfw_report(ctx, kWriterErrNesting, "no font selected");
  }
  return selected;
}

}  // namespace tv
