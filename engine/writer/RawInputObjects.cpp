#include "engine/writer/RawInputObjects.h"

#include "engine/writer/InputObjects.h"
#include "engine/writer/RawScanner.h"
#include "engine/writer/RawUpdate.h"
#include "engine/writer/RawUpdateState.h"

namespace tv {

std::optional<std::string> pdfw_raw_object_text(PdfWriter* ctx, std::int32_t number) {
  ScanWindow window;
  if (!pdfw_scan_load_object(ctx, window, number)) return std::nullopt;
  return pdfw_copy_object_text(window.Loaded(), 0,
                               pdfw_raw_object_extent(ctx, pdfw_parsed_offset(ctx, number)));
}

WriterObjectLoader pdfw_raw_object_loader(PdfWriter* ctx) {
  return [ctx](std::int32_t number) { return pdfw_raw_object_text(ctx, number); };
}

std::optional<std::string> RawUpdateRoad::InputObjectText(PdfWriter& ctx, std::int32_t number) {
  return pdfw_raw_object_text(&ctx, number);
}

}  // namespace tv
