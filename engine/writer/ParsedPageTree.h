// The page tree of an update: the leaf of the new tree each page joins, and,
// when the update added pages, every page written under its leaf.
#pragma once

#include <cstdint>

#include "engine/writer/PdfWriter.h"

namespace tv {

class PdfDocument;

// The leaf of the new page tree that the page at `position` (from 1) joins.
std::int32_t LeafOf(const PdfWriter* ctx, std::int32_t position);

// Whether the page may be rewritten under its number: not an object the end
// of the update writes as something else.
bool IsRewritablePage(const PdfWriter* ctx, std::int32_t number);

// After the tree of an update that added pages: every page is written under
// its leaf. New pages from their pending texts; pages of the parsed file
// fetched and written again (those this update rewrote already are read
// back, when their leaf changed).
void WritePagesUnderLeaves(PdfWriter* ctx, const PdfDocument& document);

}  // namespace tv
