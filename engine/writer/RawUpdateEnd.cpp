#include "engine/writer/RawUpdateEnd.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/CharClasses.h"
#include "engine/reader/EngineError.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageTree.h"
#include "engine/writer/RawInputObjects.h"
#include "engine/writer/RawPages.h"
#include "engine/writer/RawScanner.h"
#include "engine/writer/RawUpdateState.h"
#include "engine/writer/ResourceText.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv {

namespace {

// A stored object text as the raw scan copied it: it may end right at its
// "endobj", and the next object must not run into it.
void PutStoredText(PdfWriter* ctx, const std::string& text) {
  pdfw_puts(ctx, text);
  if (text.empty() || !IsPdfWhiteSpace(static_cast<unsigned char>(text.back()))) {
    pdfw_putc(ctx, ' ');
  }
}

// Replaces the key and its value by the entry, or inserts the entry before
// the dictionary's final ">>" when the key is missing.
void SetCatalogEntry(PdfWriter* ctx, std::string& catalog, std::string_view key,
                     const std::string& entry) {
  if (const std::optional<PdfTextEntry> found = pdfw_find_entry(catalog, key)) {
    const std::size_t end = pdfw_text_value_end(catalog, found->value);
    if (end != std::string::npos) {
      catalog.replace(found->key, end - found->key, entry);
      return;
    }
  }
  const std::size_t open = catalog.find("<<");
  if (open != std::string::npos) {
    PdfTextDictionary dictionary(catalog, open);
    if (dictionary.ReadToEnd()) {
      catalog.insert(dictionary.Pos() - 2, entry);
      return;
    }
  }
  pdfw_report(ctx, kWriterErrInternal, "the catalog text has no dictionary end");
}

// The old page-tree root with the new count and, when pages were added, the
// new subtree among its kids. An indirect /Kids array is written inline.
bool EditOldRoot(PdfWriter* ctx, std::string& root, std::int32_t count, std::int32_t subtree) {
  if (subtree > 0) {
    const std::optional<PdfTextEntry> kids = pdfw_find_entry(root, "/Kids");
    if (!kids) return false;
    const std::size_t value = kids->value;
    if (const std::size_t end = pdfw_reference_end(root, value); end != std::string::npos) {
      std::size_t cursor = value;
      const std::int64_t number = pdfw_text_number(root, cursor);
      if (number <= 0 || number > INT32_MAX) return false;
      const std::optional<std::string> read =
          pdfw_raw_object_text(ctx, static_cast<std::int32_t>(number));
      if (!read) return false;
      const std::string& object = *read;
      std::size_t open = object.find('[');
      std::size_t close = 0;
      if (open == std::string::npos ||
          pdfw_match_brackets(std::string_view(object).substr(open), "[", "]", close) == 0) {
        return false;
      }
      root.replace(value, end - value, object.substr(open, close));
    }
    std::size_t close = 0;
    if (value >= root.size() || root[value] != '[' ||
        pdfw_match_brackets(std::string_view(root).substr(value), "[", "]", close) == 0) {
      return false;
    }
    root.insert(value + close - 1, " " + std::to_string(pdfw_file_number(ctx, subtree)) + " 0 R ");
  }
  const std::optional<PdfTextEntry> found = pdfw_find_entry(root, "/Count");
  if (!found || found->end == std::string::npos) return false;
  root.replace(found->value, found->end - found->value, std::to_string(count));
  return true;
}

}  // namespace

void pdfw_write_update_trailer(PdfWriter* ctx) {
  pdfw_write_fonts_from_files(ctx);
  pdfw_write_font_merges(ctx);
  pdfw_write_xobject_merges(ctx);
  pdfw_write_colorspaces(ctx);
  const std::int64_t infoOffset = pdfw_tell(ctx);
  pdfw_write_info(ctx);
  pdfw_puts(ctx, "\r");
  pdfw_write_raw_update_xref_trailer(ctx, infoOffset);
}

void pdfw_write_catalog_prefs(PdfWriter* ctx) {
  pdfw_write_fonts(ctx);
  pdfw_write_font_merges(ctx);
  pdfw_write_xobject_merges(ctx);
  pdfw_write_colorspaces(ctx);
  const std::int32_t added = std::max(ctx->pageCount, 0);
  const std::int32_t subtree = added > 0 ? pdfw_write_page_tree_update(ctx) : 0;
  pdfw_write_pending_pages(ctx);

  std::int64_t catalogOffset = -1;
  const bool modeEntry = ctx->newDocument.pageMode >= 1 && ctx->newDocument.pageMode <= 6;
  if (ctx->newDocument.viewerPreferences != 0 || modeEntry || pdfw_has_open_action(ctx)) {
    std::string catalog = ctx->target.catalogText;
    if (pdfw_has_open_action(ctx)) {
      const std::int32_t oldCount = std::max(ctx->target.pagesRootCount, 0);
      const std::int32_t page = pdfw_open_action_page(ctx, oldCount + added);
      std::int64_t target = 0;
      if (page <= oldCount) {
        const auto index = static_cast<std::size_t>(page - 1);
        const std::vector<std::int32_t>& pages = pdfw_raw_pages(ctx);
        target = index < pages.size() ? pages[index] : 0;
      } else if (static_cast<std::size_t>(page - oldCount) < ctx->pageObjects.size()) {
        target = pdfw_file_number(ctx, ctx->pageObjects[static_cast<std::size_t>(page - oldCount)]);
      }
      if (target > 0) {
        SetCatalogEntry(ctx, catalog, "/OpenAction",
                        pdfw_open_action_entry(ctx->newDocument.openActionKind, page, target));
      }
    }
    if (ctx->newDocument.viewerPreferences != 0) {
      SetCatalogEntry(ctx, catalog, "/ViewerPreferences",
                      pdfw_viewer_preferences_entry(ctx->newDocument.viewerPreferences));
    }
    if (modeEntry)
      SetCatalogEntry(ctx, catalog, "/PageMode", pdfw_page_mode_entry(ctx->newDocument.pageMode));
    catalogOffset = pdfw_tell(ctx);
    PutStoredText(ctx, catalog);
  }

  const std::int64_t infoOffset = pdfw_tell(ctx);
  pdfw_write_info(ctx);

  std::int64_t rootOffset = -1;
  std::string root = ctx->target.pagesRootText;
  if (EditOldRoot(ctx, root, std::max(ctx->target.pagesRootCount, 0) + added, subtree)) {
    rootOffset = pdfw_tell(ctx);
    PutStoredText(ctx, root);
  } else if (added > 0) {
    pdfw_report(ctx, kWriterErrInternal, "the old page-tree root cannot take the new pages");
  }
  pdfw_puts(ctx, "\r");
  pdfw_write_catalog_edit_xref_trailer(ctx, catalogOffset, rootOffset, infoOffset);
}

void RawUpdateRoad::WriteEnd(PdfWriter& ctx) { pdfw_write_update_trailer(&ctx); }

}  // namespace tv
