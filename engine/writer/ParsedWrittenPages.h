// The page objects the update has written, found again in the file: a row
// per write, a page stamped again in the same update read back to start
// from, and a page moved under another leaf of the new page tree.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContext.h"

namespace tv {

// Where a page text holds its /Parent value: its start and length (0 when
// the page has none and the entry would go at `at`).
struct WrittenParent {
  std::size_t at = 0;
  std::size_t length = 0;
};

// Notes the page object `number` about to be written as `text`, under its
// own parent. Inline: every page written notes itself.
inline void RememberWrittenPage(PdfWriter* ctx, std::int32_t number, const std::string& text,
                                WrittenParent parent) {
  // A page text beyond 4 GiB is not built; its row would be wrong.
  if (text.size() > UINT32_MAX) return;
  ParsedUpdateState& state = *ctx->parsedState;
  if (number < 0 || state.writtenPages.size() >= INT32_MAX) return;
  const auto index = static_cast<std::size_t>(number);
  if (index >= state.lastWrittenRow.size()) state.lastWrittenRow.resize(index + 1, -1);
  state.lastWrittenRow[index] = static_cast<std::int32_t>(state.writtenPages.size());
  state.writtenPages.push_back({pdfw_tell(ctx) + state.headerOffset,
                                static_cast<std::uint32_t>(text.size()),
                                static_cast<std::uint32_t>(parent.at),
                                static_cast<std::uint32_t>(parent.length), number, 0});
}

// What this update wrote last for the page object `number`, read back from
// the file, when it wrote it already; a failure to read it is reported.
bool ReadWrittenPage(PdfWriter* ctx, std::int32_t number,
                     std::optional<ParsedUpdateState::RewrittenPage>& page);

// A page this update wrote already, under another leaf: its text is read
// back from the file and written again with the leaf's number as parent.
bool MovePageToLeaf(PdfWriter* ctx, ParsedUpdateState::WrittenPage& written, std::int32_t leaf);

}  // namespace tv
