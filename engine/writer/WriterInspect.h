// Read-only views of a writer context's state, for callers outside the
// writer (the stamp job, tests) that must not depend on the context's layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/writer/PdfWriter.h"

namespace tv {

// The security handler state: kind, key, passwords, dictionary values.
const WriterEncryption& pdfw_encryption(const PdfWriter* ctx);
// A document-information text as the writer will write it.
const std::string& pdfw_info_text(const PdfWriter* ctx, WriterInfoText slot);
// The five capital letters that begin this document's resource names.
std::string_view pdfw_resource_prefix(const PdfWriter* ctx);
// The highest context-local object number given out so far.
std::int32_t pdfw_last_object(const PdfWriter* ctx);
// What context-local object numbers are offset by in the file: the parsed
// file's object count for an update, 0 for a new document.
std::int32_t pdfw_object_base(const PdfWriter* ctx);
// The deflate level new streams are written with (0: stored).
std::int32_t pdfw_compress_level(const PdfWriter* ctx);
// The file an update appends to, as the update knows it (empty for a new
// document).
const UpdateTarget& pdfw_update_target(const PdfWriter* ctx);

}  // namespace tv
