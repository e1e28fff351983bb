// The file a raw update appends to, beyond scanning it: whether other
// readers read its cross-reference data as the raw scan does.
#pragma once

#include "engine/writer/PdfWriter.h"

namespace tv {

// Whether an update may be appended to the file the context holds open
// under its lock: the reader opens it (read through the update's own open
// file, with the context's passwords) and finds its cross-reference data
// such that an update appended to it is read alike by every reader (see
// PdfDocument::UpdateNeedsRebuild). The raw update has no other way to
// stamp a file whose table readers rebuild: it refuses it.
bool pdfw_raw_update_appendable(PdfWriter* ctx);

}  // namespace tv
