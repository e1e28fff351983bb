/*
 * Read-only access to the image table for other parts of the writer: the whole table, or the size
 * and resolution of one open image, with false for a handle not open.
 */
#include "engine/writer/ImageSlotAccess.h"

#include "engine/writer/WriterContext.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv {

const WriterImageTable& pdfw_image_table(const PdfWriter* ctx) { return *ctx->images; }

bool pdfw_image_slot_metrics(const PdfWriter* ctx, std::int32_t handle, WriterImageMetrics& out) {
  const WriterImageSlot* slot = pdfw_image_slot(ctx, handle);
  if (slot == nullptr) return false;
  out.width = slot->width;
  out.height = slot->height;
  out.resolutionX = slot->resolutionX;
  out.resolutionY = slot->resolutionY;
  return true;
}

}  // namespace tv
