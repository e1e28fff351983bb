// The per-document font hooks the writer context calls; the font module in
// engine/writer/fonts fills them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/writer/fonts/WriterFontTable.h"

namespace tv {

// An indirect font dictionary of the input rewritten by the update.
struct WriterFontMerge {
  std::int32_t objectNumber = 0;
  std::string originalText;           // the object as the input file has it
  std::vector<std::int32_t> handles;  // fonts added to it so far
};

// Releases what the font module's resource-file reader keeps in the context.
void pdfw_free_resource_lists(PdfWriter* ctx);

}  // namespace tv
