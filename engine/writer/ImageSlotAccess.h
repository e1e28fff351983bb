// What the writer parameters read of an opened image: its pixel size and
// resolution. The image module owns the slots and defines this
// (images/ImageSlotAccess.cpp): no code outside it looks into a slot.
#pragma once

#include <cstdint>

#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterImageHooks.h"

namespace tv {

struct WriterImageMetrics {
  float width = 0;
  float height = 0;
  float resolutionX = 0;
  float resolutionY = 0;
};

// The document's image slots and XObjects (engine/writer/images/ImageSlots.h),
// for callers that read their rows.
const WriterImageTable& pdfw_image_table(const PdfWriter* ctx);

// False when the handle names no image slot in use.
[[nodiscard]] bool pdfw_image_slot_metrics(const PdfWriter* ctx, std::int32_t handle,
                                           WriterImageMetrics& out);

}  // namespace tv
