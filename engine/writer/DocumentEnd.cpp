/*
 * Writes the end of a new document and closes any document through its road. pdfw_write_catalog
 * writes Info, fonts and colour spaces, then the page tree, then the catalog, either from a copied
 * template or newly built. It follows with the pending page objects, /Encrypt, a file identifier
 * when none is set, the cross-reference table and trailer, and finally rewrites the header. The
 * catalog helpers turn document settings into entry texts ending with a blank, empty when nothing
 * is to be written. pdfw_close checks the scope, ends an open page, lets the road write the end,
 * then flushes and releases the document.
 */
#include "engine/writer/DocumentEnd.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/reader/CharClasses.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfTextReading.h"
#include "engine/writer/Bookmarks.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/PageTree.h"
#include "engine/writer/ResourceText.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterRoad.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "engine/writer/fonts/FontResourceWriter.h"

namespace tv {

namespace {

// Indexed by page mode minus 1: mode 0 writes no entry, and mode 1 writes /UseNone.
constexpr std::array<const char*, 6> kPageModes = {
    "/PageMode /UseNone ",    "/PageMode /UseOutlines ", "/PageMode /UseThumbs ",
    "/PageMode /FullScreen ", "/PageMode /UseOC ",       "/PageMode /UseAttachments "};

struct ViewerFlag {
  std::uint32_t bit;
  const char* entry;
};
// Each bit of the viewer-preference flags names one entry. Bits outside these six are never
// tested.
constexpr std::array<ViewerFlag, 6> kViewerFlags = {{{0x1000, "/HideToolbar true "},
                                                     {0x2000, "/HideMenubar true "},
                                                     {0x4000, "/HideWindowUI true "},
                                                     {0x8000, "/FitWindow true "},
                                                     {0x10000, "/CenterWindow true "},
                                                     {0x20000, "/DisplayDocTitle true "}}};

// Formats one integer through pdfw_vformat into a stack buffer and returns as many characters as
// it reports.
std::string Format(std::string_view format, long long value) {
  char buffer[kFormatBufferSize];
  const FormatArg args[] = {FormatArg(value)};
  return std::string(buffer, pdfw_vformat(nullptr, buffer, format, args));
}

long long FileNumber(const PdfWriter* ctx, std::int32_t n) { return pdfw_file_number(ctx, n); }

void WriteUriBase(PdfWriter* ctx, std::int32_t catalog) {
  // Nothing is written when no base is set.
  if (ctx->newDocument.uriBase.empty()) return;
  pdfw_puts(ctx, "/URI<</Base ");
  // When strings are encrypted, the base goes out as hex through pdfw_put_hex_text, keyed to the
  // catalog's object number. Otherwise it is written as a plain text string.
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
  // The text is moved out, and the template is reset at the end, so a template is written only
  // once.
  std::string text = std::move(stored.text);
  const PdfTextReading reading = PdfTextReading::Of(text);
  if (const std::size_t open = reading.DictionaryOpenEnd(reading.Root());
      open != PdfTextReading::kNowhere) {
    // If no opening of the root dictionary is found, the text is written unchanged, without
    // /Pages.
    text.insert(open, Format(" /Pages %ld 0 R ", FileNumber(ctx, pagesRoot)));
  }
  ctx->catalogObject = stored.objectNumber;
  // The offset is recorded under the template's own object number, which also becomes the catalog
  // number.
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
  // Example: with pageCount 3 and openActionPage 5, the page is clamped to 3, and that page's
  // object goes into the action. With no page at all, the entry is left out.
  if (ctx->pageCount > 0) {
    const std::int32_t page = pdfw_open_action_page(ctx, ctx->pageCount);
    const std::int32_t target = ctx->pageObjects[static_cast<std::size_t>(page)];
    pdfw_puts(ctx, pdfw_open_action_entry(ctx->newDocument.openActionKind, page,
                                          FileNumber(ctx, target)));
  }
  // Both helpers return empty text when nothing is set, so these puts then add nothing.
  pdfw_puts(ctx, pdfw_page_mode_entry(ctx->newDocument.pageMode));
  pdfw_puts(ctx, pdfw_viewer_preferences_entry(ctx->newDocument.viewerPreferences));
  WriteUriBase(ctx, ctx->catalogObject);
  pdfw_printf(ctx, "/Pages %ld 0 R ", FileNumber(ctx, pagesRoot));
  pdfw_write_outlines_ref(ctx);
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
  // Bookmarks are written after the catalog object has closed.
  pdfw_write_bookmarks(ctx);
}

// Writes the header at the start of the output again: modules may have
// raised the version while the document was written. A file is patched
// through a seek; an in-memory document in its buffer, while the buffer
// still holds the start.
void RewriteHeader(PdfWriter* ctx) {
  OutputBuffer& output = *ctx->output;
  if (ctx->write != nullptr) {
    // When seek is missing or returns 0, the header is left as first written.
    if (ctx->seek == nullptr || ctx->seek(ctx, 0, 0) == 0) return;
    pdfw_write_header(ctx);
    pdfw_flush(ctx);
    return;
  }
  // The header is appended at the end of the buffer and copied over the start, and the append is
  // then dropped by restoring used. Example: used 1000 and a 15-byte header copy bytes 1000 to
  // 1014 onto 0 to 14. The copy happens only if nothing has been flushed and the buffer already
  // held at least the header's length.
  const std::size_t end = output.used;
  pdfw_write_header(ctx);
  const std::size_t length = output.used - end;
  if (output.flushed == 0 && end >= length) {
    std::copy_n(output.storage.begin() + static_cast<std::ptrdiff_t>(end), length,
                output.storage.begin());
  }
  output.used = end;
}

}  // namespace

// ---- catalog entries ------------------------------------------------------------------

std::string pdfw_open_action_entry(std::int32_t kind, std::int32_t page, std::int64_t target,
                                   std::int32_t generation) {
  // Indexed by kind: 0 and 1 both give /Fit, 2 /FitH, 3 /FitV 0 and 4 /FitB.
  static constexpr std::array<const char*, 5> kViews = {"/Fit] ", "/Fit] ", "/FitH] ",
                                                        "/FitV 0] ", "/FitB] "};
  if (kind < 0 || kind > 4) return {};
  // Kind 0 on the first page gives no entry. Example: kind 0, page 3 and target 12 give
  // "/OpenAction[12 0 R /Fit] ".
  if (kind == 0 && page <= 1) return {};
  return "/OpenAction[" + std::to_string(target) + ' ' + std::to_string(generation) + " R " +
         kViews[static_cast<std::size_t>(kind)];
}

bool pdfw_has_open_action(const PdfWriter* ctx) {
  // This is the same test as the kind-0 case of pdfw_open_action_entry, but on the stored page
  // before clamping.
  return ctx->newDocument.openActionKind != 0 || ctx->newDocument.openActionPage > 1;
}

std::int32_t pdfw_open_action_page(const PdfWriter* ctx, std::int32_t pages) {
  // The upper bound is at least 1, so clamp gets low <= high even with no pages. Example: page 0
  // with 4 pages gives 1.
  return std::clamp(ctx->newDocument.openActionPage, 1, std::max(pages, 1));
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
  // Nonzero flags with none of the six bits still produce a dictionary, holding /DisplayDocTitle.
  // Example: 0x3000 gives "/ViewerPreferences <</HideToolbar true /HideMenubar true >> ".
  if (!any) entry += "/DisplayDocTitle true ";
  entry += ">> ";
  return entry;
}

// ---- closing ------------------------------------------------------------------------------

void pdfw_write_pending_pages(PdfWriter* ctx) {
  for (const PendingPageText& page : ctx->pendingPages) {
    // Page numbers are taken relative to objectBase. An offset outside the table is not recorded,
    // but the text is still written.
    const std::int64_t own = static_cast<std::int64_t>(page.objectNumber) - ctx->objectBase;
    if (own > 0 && own < static_cast<std::int64_t>(ctx->offsets.size())) {
      ctx->offsets[static_cast<std::size_t>(own)] = pdfw_tell(ctx);
    }
    pdfw_puts(ctx, page.text);
  }
  // The texts are released once written, so a second call writes nothing.
  ctx->pendingPages.clear();
}

void pdfw_write_catalog(PdfWriter* ctx) {
  pdfw_write_info(ctx);
  pdfw_write_fonts(ctx);
  pdfw_write_colorspaces(ctx);

  // The page tree's root number is handed to the catalog for its /Pages entry.
  const std::int32_t root =
      pdfw_write_page_tree(ctx, {}, ctx->leafTable, pdfw_counted_pages(ctx), ctx->pageCount);

  if (ctx->newDocument.catalogTemplate) {
    WriteCatalogTemplate(ctx, root);
  } else {
    WriteNewCatalog(ctx, root);
  }
  pdfw_write_pending_pages(ctx);
  if (pdfw_is_encrypted(ctx)) pdfw_write_encrypt_dict(ctx);
  pdfw_puts(ctx, "\r");
  // The identifier is computed only when none is set, that is when its first byte is zero.
  if (ctx->fileId1[0] == 0) pdfw_compute_file_id(ctx);
  pdfw_write_new_document_xref_trailer(ctx);
  pdfw_flush(ctx);
  // The header is rewritten last, after the flush, so that a version raised while writing is
  // reflected.
  RewriteHeader(ctx);
}

void WriterRoad::WriteEnd(PdfWriter& ctx) { pdfw_write_catalog(&ctx); }

int pdfw_close(PdfWriter* ctx) {
  // Returns -1 for a pointer that is not a context, or when only the object scope is open.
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
  // This is only reported: the end is still written.
  if (ctx->pageCount == 0) pdfw_report(ctx, kWriterErrNesting, "the document has no page");
  pdfw_road(*ctx).WriteEnd(*ctx);
  pdfw_flush(ctx);
  pdfw_end_document(ctx);
  // Scope returns to the object level whatever the output result was.
  pdfw_set_scope(ctx, kScopeObject);
  return ctx->output->writeFailed ? -1 : 1;
}

int pdfw_finish(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return -1;
  const int result = pdfw_close(ctx);
  // The context is deleted whatever pdfw_close returned.
  pdfw_delete(ctx);
  return result;
}

}  // namespace tv
