/*
 * Sets up and releases the context's font slot table.
 */
#include "engine/writer/WriterFontHooks.h"

#include "engine/writer/PdfWriter.h"

namespace tv {

namespace {
constexpr std::size_t kInitialFontSlots = 16;
}

void pdfw_init_fonts(PdfWriter* ctx) {
  // Starts with 16 empty slots and none in use.
  ctx->fonts.slots.assign(kInitialFontSlots, WriterFontSlot{});
  ctx->fonts.count = 0;
}

void pdfw_free_fonts(PdfWriter* ctx) {
  ctx->fonts.slots.clear();
  ctx->fonts.slots.shrink_to_fit();
  ctx->fonts.count = 0;
}

void pdfw_free_resource_lists(PdfWriter* /*ctx*/) {}

}  // namespace tv
