/*
 * Read-only accessors over a writer context. Each returns a field, or a reference into one,
 * directly and with no context check, so a reference stays valid only while the context lives.
 */
#include "engine/writer/WriterInspect.h"

namespace tv {

const WriterEncryption& pdfw_encryption(const PdfWriter* ctx) { return ctx->crypt; }

const std::string& pdfw_info_text(const PdfWriter* ctx, WriterInfoText slot) {
  return ctx->info.at(slot);
}

std::string_view pdfw_resource_prefix(const PdfWriter* ctx) {
  return ctx->resourcePrefix.data();
}

std::int32_t pdfw_last_object(const PdfWriter* ctx) { return ctx->lastObject; }

std::int32_t pdfw_object_base(const PdfWriter* ctx) { return ctx->objectBase; }

std::int32_t pdfw_compress_level(const PdfWriter* ctx) { return ctx->compressLevel; }

const UpdateTarget& pdfw_update_target(const PdfWriter* ctx) { return ctx->target; }

}  // namespace tv
