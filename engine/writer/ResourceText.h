// Edits of a dictionary text taken from an existing page: indirect
// references found in it, and entries added to one of its resource
// dictionaries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/writer/PdfWriter.h"

namespace tv {

// When an indirect reference "n g R" starts at pos, the index just past its
// "R"; otherwise npos.
std::size_t pdfw_reference_end(std::string_view text, std::size_t pos);

// Adds entries to the dictionary of `key` ("/ColorSpace", "/Pattern", ...)
// in a resource dictionary text: into it when it is inline, into a copy
// written as a new object when it is indirect (the reference then names the
// copy), or as a new entry after the first "<<" when the key is missing.
// A value that is no dictionary (null, or a reference to no object) gives
// way to one of the entries. False, the text as it was, when the reference
// names an object of the input whose dictionary cannot be read: the page's
// own entries there would be lost.
bool pdfw_merge_resource_entries(PdfWriter* ctx, std::string& resources, std::string_view key,
                                 const std::string& entries);

}  // namespace tv
