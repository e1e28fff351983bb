// The file a raw update appends to, beyond scanning it: whether other
// readers read its cross-reference data as the raw scan does, and taking
// the update's bytes back when it cannot be finished, so that a file the
// update fails on is left as it was.
#pragma once

#include "engine/writer/PdfWriter.h"

namespace tv {

// Whether an update may be appended to the file the context holds open
// under its lock: the reader opens it (read through the update's own open
// file, with the context's passwords) and finds its cross-reference data
// such that an update appended to it is read alike by every reader (see
// PdfDocument::UpdateNeedsRebuild; every page's content streams are read
// for it), and finds the pages the raw walk listed (pdfw_raw_load_pages,
// called before): the same page objects in the same order and count, with
// the same unread slots. The raw update has no other way to stamp a file
// whose table readers rebuild, nor the reader's pages where its walk finds
// others: it refuses it. The reader's document is kept in the update's
// state (RawUpdateRoad::document) until it closes.
bool pdfw_raw_update_appendable(PdfWriter* ctx);

// Takes a failed update back: cuts off what it appended, through the
// update's own open file (never by its name, which may name another file
// by now), and syncs the cut. A file another changed meanwhile is left as
// it is, never cut or padded. Reported when it cannot be done.
void pdfw_raw_take_back(PdfWriter* ctx);

}  // namespace tv
