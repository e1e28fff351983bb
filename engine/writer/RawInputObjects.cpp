/*
 * Both functions read an input object by passing its number to pdfw_raw_load_object: one as a
 * loader bound to the context, one as the raw road's method.
 */
#include "engine/writer/RawInputObjects.h"

#include "engine/writer/InputObjects.h"
#include "engine/writer/RawUpdate.h"
#include "engine/writer/RawUpdateState.h"

namespace tv {

WriterObjectLoader pdfw_raw_object_loader(PdfWriter* ctx) {
  return [ctx](std::int32_t number) { return pdfw_raw_load_object(ctx, number); };
}

std::optional<EditedText> RawUpdateRoad::InputObjectText(PdfWriter& ctx, std::int32_t number) {
  return pdfw_raw_load_object(&ctx, number);
}

}  // namespace tv
