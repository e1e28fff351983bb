#include "engine/writer/PageRewrite.h"

#include <cmath>
#include <limits>

#include "engine/writer/ColorOperators.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/ParsedObjectText.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv {

namespace {

// Truncated towards zero, held within the 32-bit range (a hostile box may
// hold any number).
std::int32_t Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

void SetRewrittenPageFrame(PdfWriter* ctx, double x1, double y1, double x2, double y2) {
  ctx->pageX = Truncate(x1);
  ctx->pageY = Truncate(y1);
  ctx->pageWidth = Truncate(x2 - x1);
  ctx->pageHeight = Truncate(y2 - y1);
  ctx->pageBoxWidth = static_cast<float>(x2 - x1);
  ctx->pageBoxHeight = static_cast<float>(y2 - y1);
}

void OpenRewrittenPageStreams(PdfWriter* ctx) {
  ctx->contentStreams.clear();
  ctx->contentLayers.clear();
  ctx->streamOpen = false;
  pdfw_clear_page_image_procsets(ctx);
  pdfw_set_scope(ctx, kScopePage);

  pdfw_begin_stream(ctx);
  ctx->contentLayers.back() = 1;
  pdfw_save(ctx);
  pdfw_end_stream(ctx);
  pdfw_begin_stream(ctx);
  pdfw_restore(ctx);
  pdfw_end_stream(ctx);
  pdfw_begin_stream(ctx);
}

bool MergeDrawnResources(PdfWriter* ctx, std::string& resources, const WriterObjectLoader& loader) {
  pdfw_merge_procset(ctx, resources);
  if (pdfw_merge_font_resources(ctx, resources) < 0) return false;
  pdfw_merge_colorspace_resources(ctx, resources);
  pdfw_merge_pattern_resources(ctx, resources);
  pdfw_merge_xobject_resources(ctx, resources, loader);
  return true;
}

void CloseRewrittenPage(PdfWriter* ctx) {
  pdfw_clear_page_image_procsets(ctx);
  ctx->pageUsesText = false;
  pdfw_set_scope(ctx, kScopeDocument);
  if (ctx->outputMode & 0x01) pdfw_flush(ctx);
}

}  // namespace tv
