// Installed faces in the writer's tests: a face made in the test loaded into
// the next slot as pdfw_load_host_font would load an installed one.
#pragma once

#include <string>

#include "engine/writer/OutputSyntax.h"
#include "engine/writer/fonts/HostFontData.h"
#include "engine/writer/fonts/WriterFontTable.h"
#include "platform/HostFonts.h"
#include "tests/engine/writer/fonts/FontTestSupport.h"
#include "tests/support/SfntBuilder.h"

namespace tv::testing {

// The handle of the face (face `index` of the bytes), or -1 when it is refused.
inline std::int32_t LoadFaceBytes(PdfWriter* ctx, const std::string& font, std::int32_t embed = 0,
                                  const char* name = "Test Sans", std::int32_t index = 0) {
  const auto face = platform::HostFace::OpenBytes(Bytes(font), index);
  if (!face) return -1;
  WriterFontSlot& slot = pdfw_next_font_slot(ctx);
  if (pdfw_open_host_face(ctx, name, *face, slot, embed) == 0) return -1;
  pdfw_compute_font_flags(ctx, slot);
  slot.objectNumber = pdfw_alloc_object(ctx);
  slot.embed = embed;
  return AdoptNextFontSlot(ctx);
}

}  // namespace tv::testing
