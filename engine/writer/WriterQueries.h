// Read-only views of a writer context's state, for callers outside the
// writer (the stamp job, tests) that must not depend on the context's layout;
// and the time and randomness sources, which tests replace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/writer/PdfWriter.h"
#include "engine/writer/UpdateTarget.h"
#include "platform/Clock.h"
#include "platform/Entropy.h"

namespace tv {

class SharedFile;

// The security handler state: kind, key, passwords, dictionary values.
const WriterEncryption& pdfw_encryption(const PdfWriter* ctx);
// A document-information text as the writer will write it.
const std::string& pdfw_info_text(const PdfWriter* ctx, WriterInfoText slot);
// The five capital letters that begin this document's resource names.
std::string_view pdfw_resource_prefix(const PdfWriter* ctx);
// The PDF level the header states, times ten (14: PDF 1.4).
std::int32_t pdfw_version(const PdfWriter* ctx);
// The value the context's creator gave, for its callbacks.
std::intptr_t pdfw_opaque(const PdfWriter* ctx);
// Whether the document goes to a file named by a path (not into memory).
bool pdfw_has_output_path(const PdfWriter* ctx);
// The highest context-local object number given out so far.
std::int32_t pdfw_last_object(const PdfWriter* ctx);
// What context-local object numbers are offset by in the file: the parsed
// file's object count for an update, 0 for a new document.
std::int32_t pdfw_object_base(const PdfWriter* ctx);
// The deflate level new streams are written with (0: stored).
std::int32_t pdfw_compress_level(const PdfWriter* ctx);
// How many decimals real numbers are written with at most.
std::int32_t pdfw_float_digits(const PdfWriter* ctx);
// The pages of the document so far: those written, and for an update those
// of the file it appends to as they are taken up.
std::int32_t pdfw_page_count(const PdfWriter* ctx);
// The page of the file an update appends to that is (or was last) open for
// rewriting, counted from 1; 0 before any.
std::int32_t pdfw_current_page(const PdfWriter* ctx);
// The path the document is written to, as given.
const std::string& pdfw_output_path(const PdfWriter* ctx);
// The open file of the parsed document an update appends to; null for any
// other context.
SharedFile* pdfw_input_file(const PdfWriter* ctx);

// Where the context takes the time and its random bytes from: the system's
// unless replaced. A replacement must outlive the context.
const platform::Clock& pdfw_clock(const PdfWriter* ctx);
platform::EntropySource& pdfw_entropy(const PdfWriter* ctx);
void pdfw_use_clock(PdfWriter* ctx, const platform::Clock& clock);
void pdfw_use_entropy(PdfWriter* ctx, platform::EntropySource& entropy);

// The file an update appends to, as the update knows it (empty for a new
// document).
const UpdateTarget& pdfw_update_target(const PdfWriter* ctx);

}  // namespace tv
