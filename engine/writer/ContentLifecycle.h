// The content state's life with the pages and the document: what the
// graphics, text and colour operators, the links and the document
// information keep is reset as a page begins and ends, and as a document
// begins and is released.
#pragma once

#include "engine/writer/PdfWriter.h"

namespace tv {

// Beginning and end of a page or page update: level 0 with its graphics,
// text and colour state reset, no text object open, no links collected.
void pdfw_begin_page_state(PdfWriter* ctx);
void pdfw_end_page_state(PdfWriter* ctx);

// Per-document reset and release of everything in the context's content
// block (state stack, colour tables, links, border, Info entries, transition).
void pdfw_reset_content_document(PdfWriter* ctx);
void pdfw_free_content_document(PdfWriter* ctx);

}  // namespace tv
