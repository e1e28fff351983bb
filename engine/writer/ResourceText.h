// Edits of a dictionary text taken from an existing page: entries added to
// one of its resource dictionaries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/writer/ObjectText.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

// Adds entries to the dictionary of `key` ("/ColorSpace", "/Pattern", ...)
// in a resource dictionary: into it when it is inline, into a copy written
// as a new object when it is indirect (the reference then names the copy),
// or as a new entry after the dictionary's "<<" when the key is missing. A
// value that is no dictionary (null, or a reference to no object) gives
// way to one of the entries. False, the text as it was, when the reference
// names an object of the input whose dictionary cannot be read: the page's
// own entries there would be lost.
bool pdfw_merge_resource_entries(PdfWriter* ctx, EditedText& resources, std::string_view key,
                                 const std::string& entries);

// Appends the entry "<tag><prefix><index> <number> 0 R " naming one of the
// stamp's resources (tag "/F", "/I", "/CS", "/P"), its object numbered
// after the writer's object base.
void pdfw_append_resource_reference(const PdfWriter* ctx, std::string_view tag, std::int32_t index,
                                    std::int32_t objectNumber, std::string& text);

}  // namespace tv
