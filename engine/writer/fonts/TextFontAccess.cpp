/*
 * Accessors that let text code read the writer's font slot table. They give a slot's widths and
 * vertical metrics, tell whether it uses a CID, subset or code-page encoding, measure its codes
 * and mark it used on the page. Only pdfw_font_slot_valid checks an index; every other accessor
 * indexes the table directly, so callers validate the index first.
 */
#include "engine/writer/TextFontAccess.h"

#include "engine/writer/ContentScope.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/fonts/HostFontCodePage.h"
#include "engine/writer/fonts/HostFontSubset.h"
#include "engine/writer/fonts/WriterFontTable.h"

namespace tv {
namespace {

// No bounds check: the index must already have passed pdfw_font_slot_valid.
const WriterFontSlot& Slot(const PdfWriter* ctx, std::int32_t font) {
  return ctx->fonts->slots[static_cast<std::size_t>(font)];
}

}  // namespace

std::int32_t pdfw_font_slot_count(const PdfWriter* ctx) {
  // The count never claims more slots than the table holds.
  const auto held = static_cast<std::int32_t>(ctx->fonts->slots.size());
  // A count of 5 over a table holding 3 slots gives 3, so validity never reaches past the table.
  return ctx->fonts->count < held ? ctx->fonts->count : held;
}

bool pdfw_font_slot_valid(const PdfWriter* ctx, std::int32_t font) {
  return font >= 0 && font < pdfw_font_slot_count(ctx);
}

const std::array<std::int32_t, 256>& pdfw_font_slot_widths(const PdfWriter* ctx,
                                                           std::int32_t font) {
  return Slot(ctx, font).widths;
}

bool pdfw_font_slot_is_cmap_font(const PdfWriter* ctx, std::int32_t font) {
  return Slot(ctx, font).encoding == kFontEncodingCid;
}

bool pdfw_font_slot_has_two_byte_codes(const PdfWriter* ctx, std::int32_t font) {
  return pdfw_is_subset_font(Slot(ctx, font));
}

std::int32_t pdfw_font_slot_code_width(const PdfWriter* ctx, std::int32_t font,
                                       std::uint16_t code) {
  return pdfw_subset_code_width(Slot(ctx, font), code);
}

bool pdfw_font_slot_has_code_page_codes(const PdfWriter* ctx, std::int32_t font) {
  return pdfw_is_code_page_font(Slot(ctx, font));
}

std::size_t pdfw_font_slot_code_page_length(const PdfWriter* ctx, std::int32_t font,
                                            std::string_view text) {
  return pdfw_code_page_code_length(Slot(ctx, font), text);
}

std::int32_t pdfw_font_slot_code_page_width(const PdfWriter* ctx, std::int32_t font,
                                            std::string_view code) {
  return pdfw_code_page_code_width(Slot(ctx, font), code);
}

void pdfw_font_slot_note_code_page_codes(PdfWriter* ctx, std::int32_t font, std::string_view text) {
  WriterFontSlot& slot = ctx->fonts->slots[static_cast<std::size_t>(font)];
  // Codes are noted only for code-page fonts; for any other slot the call does nothing.
  if (pdfw_is_code_page_font(slot)) pdfw_note_code_page_codes(slot, text);
}

void pdfw_font_slot_mark_used(PdfWriter* ctx, std::int32_t font) {
  ctx->fonts->slots[static_cast<std::size_t>(font)].usedOnPage = 1;
}

std::int32_t pdfw_font_slot_cap_height(const PdfWriter* ctx, std::int32_t font) {
  return Slot(ctx, font).capHeight;
}

std::int32_t pdfw_font_slot_ascender(const PdfWriter* ctx, std::int32_t font) {
  return Slot(ctx, font).ascender;
}

std::int32_t pdfw_font_slot_descender(const PdfWriter* ctx, std::int32_t font) {
  return Slot(ctx, font).descender;
}

std::int32_t pdfw_get_current_font(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return 0;
  // Something that is not a writer context yields font 0; otherwise the result is whatever
  // pdfw_check_font_selected returns for the current level's font.
  return pdfw_check_font_selected(ctx, pdfw_level(ctx).text.font);
}

float pdfw_get_current_font_size(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return 0;
  // The check's result is not used here; the size is read from the current level after it.
  pdfw_check_font_selected(ctx, pdfw_level(ctx).text.font);
  return pdfw_level(ctx).text.fontSize;
}

}  // namespace tv
