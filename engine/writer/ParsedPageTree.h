// The page tree of an update: the leaf of the new tree each page joins, and,
// when the update added pages, every page written under its leaf.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContext.h"

namespace tv {

class PdfDocument;

// The leaf of the new page tree that the page at `position` (from 1) joins.
// Inline: every rewritten page asks.
inline std::int32_t LeafOf(const PdfWriter* ctx, std::int32_t position) {
  const auto index = static_cast<std::size_t>(std::max(position - 1, 0) / 10);
  return index < ctx->leafTable.size() ? ctx->leafTable[index] : 0;
}

// Whether the page may be rewritten under its number: not an object the end
// of the update writes as something else. Inline: every page written asks.
inline bool IsRewritablePage(const PdfWriter* ctx, std::int32_t number) {
  return number > 0 && number != ctx->target.rootObject &&
         !(ctx->parsedState->infoParsed && number == ctx->target.parsedInfoObject) &&
         number != ctx->crypt.encryptObject;
}

// After the tree of an update that added pages: every page is written under
// its leaf. New pages from their pending texts; pages of the parsed file
// fetched and written again (those this update rewrote already are read
// back, when their leaf changed).
void WritePagesUnderLeaves(PdfWriter* ctx, const PdfDocument& document);

}  // namespace tv
