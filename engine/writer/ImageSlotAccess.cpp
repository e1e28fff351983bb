#include "engine/writer/ImageSlotAccess.h"

namespace tv {

// No image is opened into a document yet: every handle is closed.
bool pdfw_image_slot_metrics(const PdfWriter* /*ctx*/, std::int32_t /*handle*/,
                             WriterImageMetrics& /*out*/) {
  return false;
}

}  // namespace tv
