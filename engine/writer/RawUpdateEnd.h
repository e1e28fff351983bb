// The end of an update of a raw-scanned file, as pdfw_close writes it
// through the raw road (RawUpdateState.h). A raw update ends with the fonts
// read from their files, the merged resources, the file's Info written
// again, its own cross-reference section and a trailer pointing back to the
// file's. The catalog edit of a raw-scanned file that gained pages ends with
// the new pages' tree, the file's catalog with its entries set, the Info,
// and the file's page-tree root with the new pages among its kids.
#pragma once

#include "engine/writer/PdfWriter.h"

namespace tv {

// The end of a raw update.
void pdfw_write_update_trailer(PdfWriter* ctx);
// The end of the catalog edit of a raw-scanned file.
void pdfw_write_catalog_prefs(PdfWriter* ctx);

}  // namespace tv
