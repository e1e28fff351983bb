/*
 * Keeps the content-stream mode and a small stack of open scopes on the writer context, and gives
 * access to the state record of the current graphics level. Beginning a path closes any open text
 * object with ET, enters path mode and pushes a path scope. Ending a path pops that scope, returns
 * to stream mode and clears the current point of the current level.
 */
#include "engine/writer/ContentScope.h"

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"

namespace tv {

WriterStateLevel& pdfw_level(PdfWriter* ctx) {
  // There is no bounds check: graphicsLevel must index an existing entry of stateLevels.
  return ctx->stateLevels[static_cast<std::size_t>(ctx->graphicsLevel)];
}

const WriterStateLevel& pdfw_level(const PdfWriter* ctx) {
  return ctx->stateLevels[static_cast<std::size_t>(ctx->graphicsLevel)];
}

std::int32_t pdfw_content_mode(const PdfWriter* ctx) { return ctx->contentMode; }

std::int32_t pdfw_graphics_level(const PdfWriter* ctx) { return ctx->graphicsLevel; }

std::int32_t pdfw_scope_depth(const PdfWriter* ctx) { return ctx->scopeDepth; }

namespace {

// Highest index a push may fill. scopeDepth is pre-incremented, so pushes fill slots 1 to 3 and a
// push is refused once the depth is already 3.
constexpr std::int32_t kScopeStackTop = 3;

}  // namespace

void pdfw_reset_graphics_state(PdfWriter* ctx) { pdfw_level(ctx).graphics = WriterGraphicsState{}; }

void pdfw_end_text_object(PdfWriter* ctx) {
  if (ctx->contentMode != kContentText) return;
  ctx->contentMode = kContentStream;
  pdfw_puts(ctx, "ET ");
}

void pdfw_begin_path(PdfWriter* ctx) {
  // A path already current is left alone, so repeated begins push only one scope.
  if (pdfw_scope(ctx) == kScopePath) return;
  pdfw_end_text_object(ctx);
  // The mode changes to path even when the push below is refused.
  ctx->contentMode = kContentPath;
  if (ctx->scopeDepth >= kScopeStackTop) {
    pdfw_report(ctx, kWriterErrInternal, "{0:s}", "the scope stack is full");
    return;
  }
  ctx->scopes[static_cast<std::size_t>(++ctx->scopeDepth)] = kScopePath;
}

void pdfw_end_path(PdfWriter* ctx) {
  // The mode returns to stream even when the stack was empty and nothing could be popped.
  ctx->contentMode = kContentStream;
  if (ctx->scopeDepth <= 0) {
    pdfw_report(ctx, kWriterErrInternal, "{0:s}", "the scope stack is empty");
  } else {
    ctx->scopes[static_cast<std::size_t>(ctx->scopeDepth--)] = 0;
  }
  WriterGraphicsState& graphics = pdfw_level(ctx).graphics;
  graphics.currentX = 0;
  graphics.currentY = 0;
}

}  // namespace tv
