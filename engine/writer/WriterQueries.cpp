/*
 * Accessors over a writer context's fields, plus setters for the clock and the entropy source.
 * Each one is a direct field read or pointer store with no context check, so ctx must be a live
 * context.
 */
#include "engine/writer/WriterQueries.h"

#include "engine/writer/WriterContext.h"

namespace tv {

const WriterEncryption& pdfw_encryption(const PdfWriter* ctx) { return ctx->crypt; }

const std::string& pdfw_info_text(const PdfWriter* ctx, WriterInfoText slot) {
  return ctx->info.at(slot);
}

std::string_view pdfw_resource_prefix(const PdfWriter* ctx) {
  // The view ends at the first NUL, which pdfw_make_resource_prefix writes after the five letters.
  return ctx->resourcePrefix.data();
}

std::int32_t pdfw_version(const PdfWriter* ctx) { return ctx->version; }

std::intptr_t pdfw_opaque(const PdfWriter* ctx) { return ctx->opaque; }

bool pdfw_has_output_path(const PdfWriter* ctx) { return ctx->hasPath; }

std::int32_t pdfw_last_object(const PdfWriter* ctx) { return ctx->lastObject; }

std::int32_t pdfw_object_base(const PdfWriter* ctx) { return ctx->objectBase; }

std::int32_t pdfw_compress_level(const PdfWriter* ctx) { return ctx->compressLevel; }

std::int32_t pdfw_float_digits(const PdfWriter* ctx) { return ctx->floatDigits; }

std::int32_t pdfw_page_count(const PdfWriter* ctx) { return ctx->pageCount; }

std::int32_t pdfw_current_page(const PdfWriter* ctx) { return ctx->currentPage; }

const std::string& pdfw_output_path(const PdfWriter* ctx) { return ctx->path; }

const platform::Clock& pdfw_clock(const PdfWriter* ctx) { return *ctx->clock; }

platform::EntropySource& pdfw_entropy(const PdfWriter* ctx) { return *ctx->entropy; }

// Only the address is kept; pdfw_clock and pdfw_entropy dereference it on every call.
void pdfw_use_clock(PdfWriter* ctx, const platform::Clock& clock) { ctx->clock = &clock; }

void pdfw_use_entropy(PdfWriter* ctx, platform::EntropySource& entropy) {
  ctx->entropy = &entropy;
}

const UpdateTarget& pdfw_update_target(const PdfWriter* ctx) { return ctx->target; }

}  // namespace tv
