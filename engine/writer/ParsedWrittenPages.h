// The page objects the update has written, found again in the file: a row
// per write, a page stamped again in the same update read back to start
// from, and a page moved under another leaf of the new page tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

// Notes the page object `number` about to be written as `text`, whose
// parent's number stands at parentAt, under `leaf`.
void RememberWrittenPage(PdfWriter* ctx, std::int32_t number, const std::string& text,
                         std::size_t parentAt, std::int32_t leaf);

// What this update wrote last for the page object `number`, read back from
// the file, when it wrote it already; a failure to read it is reported.
bool ReadWrittenPage(PdfWriter* ctx, std::int32_t number,
                     std::optional<ParsedUpdateState::RewrittenPage>& page);

// A page this update wrote already, under another leaf: its text is read
// back from the file and written again with the leaf's number as parent.
bool MovePageToLeaf(PdfWriter* ctx, ParsedUpdateState::WrittenPage& written, std::int32_t leaf);

}  // namespace tv
