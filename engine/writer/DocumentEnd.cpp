#include "engine/writer/DocumentEnd.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/reader/CharClasses.h"
#include "engine/reader/EngineError.h"
#include "engine/writer/Bookmarks.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/PageTree.h"
#include "engine/writer/RawPages.h"
#include "engine/writer/RawScanner.h"
#include "engine/writer/ResourceText.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterRoad.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv {

namespace {

constexpr std::array<const char*, 6> kPageModes = {
    "/PageMode /UseNone ",    "/PageMode /UseOutlines ", "/PageMode /UseThumbs ",
    "/PageMode /FullScreen ", "/PageMode /UseOC ",       "/PageMode /UseAttachments "};

struct ViewerFlag {
  std::uint32_t bit;
  const char* entry;
};
constexpr std::array<ViewerFlag, 6> kViewerFlags = {{{0x1000, "/HideToolbar true "},
                                                     {0x2000, "/HideMenubar true "},
                                                     {0x4000, "/HideWindowUI true "},
                                                     {0x8000, "/FitWindow true "},
                                                     {0x10000, "/CenterWindow true "},
                                                     {0x20000, "/DisplayDocTitle true "}}};

std::string Format(std::string_view format, long long value) {
  char buffer[kFormatBufferSize];
  const FormatArg args[] = {FormatArg(value)};
  return std::string(buffer, pdfw_vformat(nullptr, buffer, format, args));
}

long long FileNumber(const PdfWriter* ctx, std::int32_t n) { return pdfw_file_number(ctx, n); }

// The page the open action names: clamped to the pages there are.
std::int32_t OpenActionPage(const PdfWriter* ctx, std::int32_t pages) {
  return std::clamp(ctx->newDocument.openActionPage, 1, std::max(pages, 1));
}

bool HasOpenAction(const PdfWriter* ctx) {
  return ctx->newDocument.openActionKind != 0 || ctx->newDocument.openActionPage > 1;
}

void WriteUriBase(PdfWriter* ctx, std::int32_t catalog) {
  if (ctx->newDocument.uriBase.empty()) return;
  pdfw_puts(ctx, "/URI<</Base ");
  if (pdfw_encrypts_strings(ctx)) {
    // Readers decrypt every string of an encrypted document.
    pdfw_putc(ctx, '<');
    pdfw_put_hex_text(ctx, catalog, 0, ctx->newDocument.uriBase.c_str());
    pdfw_putc(ctx, '>');
  } else {
    pdfw_put_text(ctx, ctx->newDocument.uriBase.c_str());
  }
  pdfw_puts(ctx, ">> ");
}

// The catalog the copier took from a source: written with the new /Pages
// entry as its first entry.
void WriteCatalogTemplate(PdfWriter* ctx, std::int32_t pagesRoot) {
  CatalogTemplate& stored = *ctx->newDocument.catalogTemplate;
  std::string text = std::move(stored.text);
  const std::size_t open = text.find("<<");
  if (open != std::string::npos) {
    text.insert(open + 2, Format(" /Pages %ld 0 R ", FileNumber(ctx, pagesRoot)));
  }
  ctx->catalogObject = stored.objectNumber;
  ctx->offsets[static_cast<std::size_t>(stored.objectNumber)] = pdfw_tell(ctx);
  pdfw_puts(ctx, text);
  ctx->newDocument.catalogTemplate.reset();
}

void WriteNewCatalog(PdfWriter* ctx, std::int32_t pagesRoot) {
  ctx->catalogObject = pdfw_begin_object(ctx, ctx->catalogObject);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /Catalog ");
  if (ctx->newDocument.metadataObject > 0) {
    pdfw_printf(ctx, "/Metadata %ld 0 R ", FileNumber(ctx, ctx->newDocument.metadataObject));
  }
  if (ctx->newDocument.threadsObject > 0) {
    pdfw_printf(ctx, "/Threads %ld 0 R ", FileNumber(ctx, ctx->newDocument.threadsObject));
  }
  if (ctx->pageCount > 0) {
    const std::int32_t page = OpenActionPage(ctx, ctx->pageCount);
    const std::int32_t target = ctx->pageObjects[static_cast<std::size_t>(page)];
    pdfw_puts(ctx, pdfw_open_action_entry(ctx->newDocument.openActionKind, page,
                                          FileNumber(ctx, target)));
  }
  pdfw_puts(ctx, pdfw_page_mode_entry(ctx->newDocument.pageMode));
  pdfw_puts(ctx, pdfw_viewer_preferences_entry(ctx->newDocument.viewerPreferences));
  WriteUriBase(ctx, ctx->catalogObject);
  pdfw_printf(ctx, "/Pages %ld 0 R ", FileNumber(ctx, pagesRoot));
  pdfw_write_outlines_ref(ctx);
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
  pdfw_write_bookmarks(ctx);
}

// The pending page objects, in the order the pages were made.
void WritePendingPages(PdfWriter* ctx) {
  for (const PendingPageText& page : ctx->pendingPages) {
    const std::int64_t own = static_cast<std::int64_t>(page.objectNumber) - ctx->objectBase;
    if (own > 0 && own < static_cast<std::int64_t>(ctx->offsets.size())) {
      ctx->offsets[static_cast<std::size_t>(own)] = pdfw_tell(ctx);
    }
    pdfw_puts(ctx, page.text);
  }
  ctx->pendingPages.clear();
}

// A stored object text as the raw scan copied it: it may end right at its
// "endobj", and the next object must not run into it.
void PutStoredText(PdfWriter* ctx, const std::string& text) {
  pdfw_puts(ctx, text);
  if (text.empty() || !IsPdfWhiteSpace(static_cast<unsigned char>(text.back()))) pdfw_putc(ctx, ' ');
}

// Writes the header at the start of the output again: modules may have
// raised the version while the document was written. A file is patched
// through a seek; an in-memory document in its buffer, while the buffer
// still holds the start.
void RewriteHeader(PdfWriter* ctx) {
  OutputBuffer& output = *ctx->output;
  if (ctx->write != nullptr) {
    if (ctx->seek == nullptr || ctx->seek(ctx, 0, 0) == 0) return;
    pdfw_write_header(ctx);
    pdfw_flush(ctx);
    return;
  }
  const std::size_t end = output.used;
  pdfw_write_header(ctx);
  const std::size_t length = output.used - end;
  if (output.flushed == 0 && end >= length) {
    std::copy_n(output.storage.begin() + static_cast<std::ptrdiff_t>(end), length,
                output.storage.begin());
  }
  output.used = end;
}

// Replaces the key and its value by the entry, or inserts the entry before
// the dictionary's final ">>" when the key is missing.
void SetCatalogEntry(PdfWriter* ctx, std::string& catalog, std::string_view key,
                     const std::string& entry) {
  std::size_t at = 0;
  if (pdfw_scan_find(catalog, at, key) != 0) {
    std::size_t value = at + key.size();
    pdfw_text_skip_space(catalog, value);
    const std::size_t end = pdfw_text_value_end(catalog, value);
    if (end != std::string::npos) {
      catalog.replace(at, end - at, entry);
      return;
    }
  }
  std::size_t stop = catalog.size();
  if (std::size_t found = 0; pdfw_scan_find(catalog, found, "endobj") != 0) stop = found;
  const std::size_t close = catalog.rfind(">>", stop);
  if (close == std::string::npos) {
    pdfw_report(ctx, kWriterErrInternal, "the catalog text has no dictionary end");
    return;
  }
  catalog.insert(close, entry);
}

// The old page-tree root with the new count and, when pages were added, the
// new subtree among its kids. An indirect /Kids array is written inline.
bool EditOldRoot(PdfWriter* ctx, std::string& root, std::int32_t count, std::int32_t subtree) {
  std::size_t kids = 0;
  if (subtree > 0) {
    if (pdfw_scan_find(root, kids, "/Kids") == 0) return false;
    std::size_t value = kids + 5;
    pdfw_text_skip_space(root, value);
    if (const std::size_t end = pdfw_reference_end(root, value); end != std::string::npos) {
      std::size_t cursor = value;
      const std::int64_t number = pdfw_text_number(root, cursor);
      ScanWindow window;
      if (number <= 0 || number > INT32_MAX ||
          !pdfw_scan_load_object(ctx, window, static_cast<std::int32_t>(number))) {
        return false;
      }
      const std::string object = pdfw_copy_object_text(window.Loaded(), 0);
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
    root.insert(value + close - 1, Format(" %ld 0 R ", FileNumber(ctx, subtree)));
  }
  std::size_t at = 0;
  if (pdfw_scan_find(root, at, "/Count") == 0) return false;
  std::size_t number = at + 6;
  pdfw_text_skip_space(root, number);
  std::size_t end = number;
  pdfw_text_to_delimiter(root, end);
  root.replace(number, end - number, Format("%ld", count));
  return true;
}

}  // namespace

// ---- catalog entries ------------------------------------------------------------------

std::string pdfw_open_action_entry(std::int32_t kind, std::int32_t page, std::int64_t target) {
  static constexpr std::array<const char*, 5> kViews = {
      "/OpenAction[%ld 0 R /Fit] ", "/OpenAction[%ld 0 R /Fit] ", "/OpenAction[%ld 0 R /FitH] ",
      "/OpenAction[%ld 0 R /FitV 0] ", "/OpenAction[%ld 0 R /FitB] "};
  if (kind < 0 || kind > 4) return {};
  if (kind == 0 && page <= 1) return {};
  return Format(kViews[static_cast<std::size_t>(kind)], static_cast<long long>(target));
}

std::int32_t pdfw_page_mode(const PdfWriter* ctx) { return ctx->newDocument.pageMode; }

std::string pdfw_page_mode_entry(std::int32_t mode) {
  if (mode < 1 || mode > static_cast<std::int32_t>(kPageModes.size())) return {};
  return kPageModes[static_cast<std::size_t>(mode - 1)];
}

std::string pdfw_viewer_preferences_entry(std::uint32_t flags) {
  if (flags == 0) return {};
  std::string entry = "/ViewerPreferences <<";
  bool any = false;
  for (const ViewerFlag& flag : kViewerFlags) {
    if (flags & flag.bit) {
      entry += flag.entry;
      any = true;
    }
  }
  if (!any) entry += "/DisplayDocTitle true ";
  entry += ">> ";
  return entry;
}

// ---- closing ------------------------------------------------------------------------------

void pdfw_write_catalog(PdfWriter* ctx) {
  pdfw_write_info(ctx);
  pdfw_write_fonts(ctx);
  pdfw_write_colorspaces(ctx);

  const std::int32_t root =
      pdfw_write_page_tree(ctx, -1, ctx->leafTable, pdfw_counted_pages(ctx), ctx->pageCount);

  if (ctx->newDocument.catalogTemplate) {
    WriteCatalogTemplate(ctx, root);
  } else {
    WriteNewCatalog(ctx, root);
  }
  WritePendingPages(ctx);
  if (pdfw_is_encrypted(ctx)) pdfw_write_encrypt_dict(ctx);
  pdfw_puts(ctx, "\r");
  if (ctx->fileId1[0] == 0) pdfw_compute_file_id(ctx);
  pdfw_write_new_document_xref_trailer(ctx);
  pdfw_flush(ctx);
  RewriteHeader(ctx);
}

void pdfw_write_catalog_prefs(PdfWriter* ctx) {
  pdfw_write_fonts(ctx);
  pdfw_write_font_merges(ctx);
  pdfw_write_xobject_merges(ctx);
  pdfw_write_colorspaces(ctx);
  const std::int32_t added = std::max(ctx->pageCount, 0);
  const std::int32_t subtree = added > 0 ? pdfw_write_page_tree_update(ctx) : 0;
  WritePendingPages(ctx);

  std::int64_t catalogOffset = -1;
  const bool modeEntry = ctx->newDocument.pageMode >= 1 && ctx->newDocument.pageMode <= 6;
  if (ctx->newDocument.viewerPreferences != 0 || modeEntry || HasOpenAction(ctx)) {
    std::string catalog = ctx->target.catalogText;
    if (HasOpenAction(ctx)) {
      const std::int32_t oldCount = std::max(ctx->target.pagesRootCount, 0);
      const std::int32_t page = OpenActionPage(ctx, oldCount + added);
      std::int64_t target = 0;
      if (page <= oldCount) {
        const auto index = static_cast<std::size_t>(page - 1);
        const std::vector<std::int32_t>& pages = pdfw_raw_pages(ctx);
        target = index < pages.size() ? pages[index] : 0;
      } else if (static_cast<std::size_t>(page - oldCount) < ctx->pageObjects.size()) {
        target = FileNumber(ctx, ctx->pageObjects[static_cast<std::size_t>(page - oldCount)]);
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

void WriterRoad::WriteEnd(PdfWriter& ctx) { pdfw_write_catalog(&ctx); }

int pdfw_close(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return -1;
  if (pdfw_scope(ctx) == kScopeObject) {
    pdfw_report(ctx, kWriterErrNesting, "pdfw_close without an open document");
    return -1;
  }
  if ((pdfw_scope(ctx) & kScopeDocument) == 0) {
    // A page left open ends first: its content stream must be complete.
    pdfw_report(ctx, kWriterErrNesting, "pdfw_close with a page open");
    pdfw_end_page(ctx);
  }
  if (ctx->pageCount == 0) pdfw_report(ctx, kWriterErrNesting, "the document has no page");
  pdfw_road(*ctx).WriteEnd(*ctx);
  pdfw_flush(ctx);
  pdfw_end_document(ctx);
  pdfw_set_scope(ctx, kScopeObject);
  return ctx->output->writeFailed ? -1 : 1;
}

int pdfw_finish(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return -1;
  const int result = pdfw_close(ctx);
  pdfw_delete(ctx);
  return result;
}

}  // namespace tv
