// Opening a raw incremental update (RawUpdate.h): the file is opened for
// appending under its lock, its trailers are scanned and its pages listed.
#pragma once

#include "engine/writer/PdfWriter.h"
#include "engine/writer/RawUpdate.h"

namespace tv {

// A new context with the file opened and scanned, or null with the result
// in *result (kRawFailed, kRawNoContext, kRawBadVersion or kRawInUse). The
// file is held under an exclusive lock until the context closes it.
PdfWriter* pdfw_open_update(const char* path, int* result);
// kRawOpened, kRawFailed, kRawBadVersion or kRawInUse. After a failure the
// context is back in scope 1 with nothing open.
int pdfw_open_update_file(PdfWriter* ctx, const char* path);

// True for a live context that writes a raw update (its end is the raw
// update's, whatever was opened on it).
bool pdfw_is_raw_update(const PdfWriter* ctx);

}  // namespace tv
