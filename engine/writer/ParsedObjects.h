// Bookkeeping of the parsed file's objects that an update writes again: the
// update's cross-reference section lists every number on the rewritten list
// with the offset the parsed-object table holds for it.
#pragma once

#include <cstdint>

#include "engine/writer/PdfWriter.h"

namespace tv {

// Adds the number to the rewritten-objects list unless it is there already.
void pdfw_add_unique_id(PdfWriter* ctx, std::int32_t number);

}  // namespace tv
