/*
 * Resets the content state at page and document boundaries by calling each module's own reset in
 * turn. The page calls touch the graphics, text and colour records of level 0, the annotations and
 * the page boxes. The document calls rebuild or release the colour tables, annotations, border,
 * Info entries and transition.
 */
#include "engine/writer/ContentLifecycle.h"

#include "engine/writer/ColorOperators.h"
#include "engine/writer/ContentScope.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/WriterContext.h"

namespace tv {

void pdfw_begin_page_state(PdfWriter* ctx) {
  // The level is set to 0 first, since the graphics and colour resets work on the record of the
  // current level (pdfw_level).
  ctx->graphicsLevel = 0;
  pdfw_reset_graphics_state(ctx);
  pdfw_reset_text_state(ctx);
  pdfw_reset_color_state(ctx);
  pdfw_clear_annotations(ctx);
  ctx->pageUsesText = false;
  ctx->pageBoxWidth = 0;
  ctx->pageBoxHeight = 0;
  ctx->cropBox = {};
  ctx->bleedBox = {};
  ctx->trimBox = {};
  ctx->artBox = {};
}

void pdfw_end_page_state(PdfWriter* ctx) {
  // Unlike the page start, this leaves the graphics record, the annotations, the text flag and the
  // page boxes as they are.
  ctx->graphicsLevel = 0;
  pdfw_reset_text_state(ctx);
  pdfw_reset_color_state(ctx);
}

void pdfw_reset_content_document(PdfWriter* ctx) {
  ctx->contentMode = kContentNone;
  ctx->graphicsLevel = 0;
  // Value-initialising the array clears every level at once, where the page resets touch only
  // level 0.
  ctx->stateLevels = {};
  ctx->textStateWritten = 0;
  ctx->pageUsesText = false;
  pdfw_reset_colors(ctx);
  pdfw_clear_annotations(ctx);
  ctx->border = WriterBorder{};
  pdfw_reset_info(ctx);
  pdfw_reset_transition(ctx);
}

void pdfw_free_content_document(PdfWriter* ctx) {
  pdfw_free_colors(ctx);
  pdfw_free_annotations(ctx);
  pdfw_free_info(ctx);
}

}  // namespace tv
