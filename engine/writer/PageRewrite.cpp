/*
 * The page-rewrite steps both update roads share. OpenRewrittenPageStreams sets up the streams
 * around the old content. MergeDrawnResources and DrawnResources report what the drawing used.
 * CloseRewrittenPage returns the writer to document scope. Callers open the streams first, draw,
 * then merge or list the resources, and close the page last.
 */
#include "engine/writer/PageRewrite.h"

#include "engine/writer/ColorOperators.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/ParsedObjectText.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv {

void OpenRewrittenPageStreams(PdfWriter* ctx) {
  ctx->contentStreams.clear();
  ctx->contentLayers.clear();
  ctx->streamOpen = false;
  pdfw_clear_page_image_procsets(ctx);
  pdfw_set_scope(ctx, kScopePage);

  pdfw_begin_stream(ctx);
  // Tagging the stream just begun puts it, and the "q" it holds, ahead of the old content in
  // NewContentsArray. The two streams begun after it stay untagged, so they follow the old
  // content.
  ctx->contentLayers.back() = 1;
  pdfw_save(ctx);
  pdfw_end_stream(ctx);
  pdfw_begin_stream(ctx);
  // Readers read a page's streams as one: the page's own may end inside a
  // comment, which a line end closes.
  pdfw_puts(ctx, "\n");
  pdfw_restore(ctx);
  pdfw_end_stream(ctx);
  pdfw_begin_stream(ctx);
}

bool MergeDrawnResources(PdfWriter* ctx, EditedText& resources, const WriterObjectLoader& loader) {
  pdfw_merge_procset(ctx, resources);
  // The merges run in order and stop at the first failure. The font merge fails with a negative
  // result; the others fail with false. The procedure-set merge has no result to check.
  return pdfw_merge_font_resources(ctx, resources) >= 0 &&
         pdfw_merge_colorspace_resources(ctx, resources) &&
         pdfw_merge_pattern_resources(ctx, resources) &&
         pdfw_merge_xobject_resources(ctx, resources, loader);
}

std::string DrawnResources(PdfWriter* ctx) {
  std::string text = "<<";
  const auto add = [&text](std::string_view category, const std::string& entries) {
    if (entries.empty()) return;
    text += ' ';
    text += category;
    text += " << ";
    text += entries;
    text += ">>";
  };
  add("/Font", pdfw_used_font_references(ctx));
  add("/ColorSpace", pdfw_used_colorspace_entries(ctx));
  add("/Pattern", pdfw_used_pattern_entries(ctx));
  add("/XObject", pdfw_used_image_entries(ctx));
  // A size of 2 means only "<<" is there: no category had entries, so the page used no resources.
  if (text.size() == 2) return {};
  text += " >>";
  return text;
}

void CloseRewrittenPage(PdfWriter* ctx) {
  pdfw_clear_page_image_procsets(ctx);
  ctx->pageUsesText = false;
  pdfw_set_scope(ctx, kScopeDocument);
  // Flushes only when the lowest bit of outputMode is set.
  if (ctx->outputMode & 0x01) pdfw_flush(ctx);
}

}  // namespace tv
