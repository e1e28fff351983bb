/*
 * Holds the context's shared plumbing: returning blocks to the caller's allocator, reporting
 * errors, checking the scope stack, default memory and stdio callbacks, file identifiers, and the
 * stamp job's mask and defaults. Each function reads or writes fields of the PdfWriter it is given
 * and keeps no state of its own.
 */
#include "engine/writer/WriterContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/reader/EngineError.h"
#include "engine/writer/WriterErrors.h"

namespace tv {

// Uses the context's free callback when there is one, so a block goes back to the allocator the
// caller supplied; without a context or a callback it falls back to std::free.
void WriterBlockDeleter::operator()(void* block) const {
  if (block == nullptr) return;
  if (ctx != nullptr && ctx->free != nullptr) {
    ctx->free(ctx, block);
  } else {
    std::free(block);
  }
}

bool pdfw_is_context(const PdfWriter* ctx) { return ctx != nullptr && ctx->magic == kWriterMagic; }

// The callback runs only for a live context, and anything it throws is swallowed; the engine hook
// gets the record every time, with position -1, even when ctx is null.
void pdfw_report_error(PdfWriter* ctx, WriterErrorCode code, const char* message) noexcept {
  if (pdfw_is_context(ctx) && ctx->error != nullptr) {
    try {
      ctx->error(ctx, code, message);
    } catch (...) {
      // A callback must not change what the writer does next.
    }
  }
  ReportEngineErrorRecord(EngineErrorRecord{code, -1, message, EngineErrorSource::kWriter});
}

std::int32_t pdfw_scope(const PdfWriter* ctx) { return ctx->scopes[ctx->scopeDepth]; }

void pdfw_set_scope(PdfWriter* ctx, std::int32_t scope) { ctx->scopes[ctx->scopeDepth] = scope; }

// allowed is a bit mask: the call is reported when none of its bits is set in the current scope,
// and the caller then carries on.
void pdfw_check_scope(PdfWriter* ctx, std::int32_t allowed, const char* operation) {
  if ((pdfw_scope(ctx) & allowed) == 0) {
    pdfw_report(ctx, kWriterErrNesting, "function '{0:s}' must not be called in this scope",
                operation);
  }
}

// ---- default callbacks -------------------------------------------------------

void* pdfw_default_alloc(PdfWriter* ctx, std::size_t size, const char* /*tag*/) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (ctx != nullptr && block != nullptr) std::memset(block, 0, size == 0 ? 1 : size);
  return block;
}

void pdfw_default_free(PdfWriter* /*ctx*/, void* block) {
  if (block != nullptr) std::free(block);
}

std::size_t pdfw_file_write(PdfWriter* ctx, const void* bytes, std::size_t count) {
  return std::fwrite(bytes, 1, count, ctx->file);
}

std::size_t pdfw_file_read(PdfWriter* ctx, void* bytes, std::size_t count) {
  return std::fread(bytes, 1, count, ctx->file);
}

// whence 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END; success returns 1 and failure 0, the
// reverse of fseeko's convention.
int pdfw_file_seek(PdfWriter* ctx, std::int64_t offset, int whence) {
  const int origin = whence == 2 ? SEEK_END : whence == 1 ? SEEK_CUR : SEEK_SET;
  return fseeko(ctx->file, static_cast<off_t>(offset), origin) == 0 ? 1 : 0;
}

std::int64_t pdfw_file_tell(PdfWriter* ctx) {
  // A failed ftello reads as position 0.
  const off_t position = ftello(ctx->file);
  return position < 0 ? 0 : static_cast<std::int64_t>(position);
}

void pdfw_use_file(PdfWriter* ctx, const char* path, WriterWriteCallback write,
                   WriterReadCallback read) {
  ctx->write = write;
  ctx->read = read;
  ctx->seek = pdfw_file_seek;
  ctx->tell = pdfw_file_tell;
  ctx->path = path;
  ctx->hasPath = true;
}

// fileIdBytes keeps all the bytes; the 16-byte copy is zero-padded or cut, so 8 bytes leave its
// last 8 zero and 20 keep only the first 16. which 1 fills fileId2.
void pdfw_set_file_id(PdfWriter* ctx, std::size_t which, std::span<const std::uint8_t> bytes) {
  ctx->fileIdBytes[which].emplace(bytes.begin(), bytes.end());
  std::array<std::uint8_t, 16>& cut = which == 0 ? ctx->fileId1 : ctx->fileId2;
  cut.fill(0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), cut.size()), cut.begin());
}

const std::array<std::uint8_t, 16>& pdfw_file_id(const PdfWriter* ctx, std::size_t which) {
  return which == 0 ? ctx->fileId1 : ctx->fileId2;
}

void pdfw_raise_version(PdfWriter* ctx, std::int32_t level) {
  // Only raises: with version 14, level 13 leaves 14 and level 17 makes it 17.
  if (level > ctx->version) ctx->version = level;
}

// ---- the stamp job's records ----------------------------------------------------------

std::span<const std::uint8_t> pdfw_page_mask(const PdfWriter* ctx) { return ctx->pageMask; }

void pdfw_set_page_mask(PdfWriter* ctx, std::vector<std::uint8_t> mask) {
  ctx->pageMask = std::move(mask);
}

void pdfw_mark_changed(PdfWriter* ctx) { ctx->changed = true; }

// ---- stamp defaults ------------------------------------------------------------------

void pdfw_reset_stamp_defaults(PdfWriter* ctx, int keepPageFields) {
  if (!pdfw_is_context(ctx)) return;
  WriterStampingState& stamping = ctx->stamping;
  stamping.fontEncoding = "host";
  // A nonzero keepPageFields stops here, keeping the frame size, end-of-page value and pending
  // bookmark; only the font encoding is reset.
  if (keepPageFields != 0) return;
  stamping.frameWidth = 594;
  stamping.frameHeight = 792;
  stamping.endOfPage = 0;
  stamping.pendingBookmark.clear();
}

}  // namespace tv
