// The end of the update of a parsed document: fonts and merged resources,
// the new page tree and the catalog naming it when pages were added, the
// Info dictionary written again, the cross-reference section and trailer;
// then the file closed.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/PageTree.h"
#include "engine/writer/ParsedObjectText.h"
#include "engine/writer/ParsedPageTree.h"
#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv {

namespace {

// The Info dictionary again: every entry as the document has it, the date of
// this change, and a producer and creation date when it had none.
void WriteParsedInfo(PdfWriter* ctx, const PdfDocument& document) {
  const std::int32_t number = ctx->target.parsedInfoObject;
  const std::int32_t generation = pdfw_input_generation(ctx, number);
  const PdfObject info = document.Table()->Fetch(number, generation, 0);
  const ObjectKey key(ctx, number, generation);
  std::string text;
  AppendObjectHeader(text, number, generation);
  text += "<< ";
  bool producer = false;
  bool created = false;
  if (info.IsDict()) {
    const PdfDict& dict = *info.GetDict();
    for (std::int32_t i = 0; i < dict.Count(); ++i) {
      const std::string_view name = dict.GetKey(i);
      if (name == "ModDate") continue;
      producer = producer || name == "Producer";
      created = created || name == "CreationDate";
      AppendKey(name, text);
      AppendValue(ctx, dict.ValueAt(i), text);
    }
  }
  const std::string now = pdfw_format_date(ctx->clock->Now());
  // The entries the writer sets, held against these values when read back.
  std::vector<SetInfoEntry> set;
  if (!producer) {
    text += "/Producer ";
    AppendTextString(ctx, kDefaultProducer, text);
    set.push_back({"Producer", std::string(kDefaultProducer)});
  }
  if (!created) {
    text += "/CreationDate ";
    AppendTextString(ctx, now, text);
    set.push_back({"CreationDate", now});
  }
  text += "/ModDate ";
  AppendTextString(ctx, now, text);
  set.push_back({"ModDate", now});
  text += ">> endobj ";
  pdfw_note_info_set(ctx, std::move(set));
  pdfw_write_again(ctx, number, RewrittenKind::kInfo, std::move(text), {.input = info},
                   RewrittenRow::kOwnRow);
}

// The catalog again, its /Pages naming the new page tree.
void WriteCatalog(PdfWriter* ctx, const PdfDocument& document, std::int32_t pagesRoot) {
  const std::int32_t generation = pdfw_input_generation(ctx, ctx->target.rootObject);
  const PdfObject catalog = document.Table()->Fetch(ctx->target.rootObject, generation, 0);
  const ObjectKey key(ctx, ctx->target.rootObject, generation);
  std::string text;
  AppendObjectHeader(text, ctx->target.rootObject, generation);
  text += "<< ";
  bool pages = false;
  const auto appendPages = [&] {
    AppendReference(text, static_cast<long long>(ctx->objectBase) + pagesRoot, 0);
  };
  if (catalog.IsDict()) {
    const PdfDict& dict = *catalog.GetDict();
    for (std::int32_t i = 0; i < dict.Count(); ++i) {
      const std::string_view name = dict.GetKey(i);
      AppendKey(name, text);
      if (name == "Pages") {
        pages = true;
        appendPages();
      } else {
        AppendValue(ctx, dict.ValueAt(i), text);
      }
    }
  }
  if (!pages) {
    text += "/Pages ";
    appendPages();
  }
  text += ">> endobj ";
  pdfw_write_again(ctx, ctx->target.rootObject, RewrittenKind::kCatalog, std::move(text),
                   {.input = catalog}, RewrittenRow::kOwnRow);
}

}  // namespace

// pdfw_close writes nothing of an update's end: pdfw_finish_update writes
// it, from the document.
void ParsedUpdateEnd::WriteEnd(PdfWriter& /*ctx*/) {}

void pdfw_write_update_end(PdfWriter* ctx, const PdfDocument& document) {
  pdfw_write_fonts(ctx);
  pdfw_write_font_merges(ctx);
  pdfw_write_xobject_merges(ctx);
  pdfw_write_colorspaces(ctx);
  // Only an update that added pages writes a page tree (and the catalog
  // naming it), every page under its leaf of that tree; otherwise the file
  // keeps its own tree, and every page what its nodes give it.
  std::int32_t pagesRoot = 0;
  if (!ctx->pendingPages.empty()) {
    const std::span<const std::int32_t> pages(ctx->pageObjects.data() + 1,
                                              static_cast<std::size_t>(ctx->pageCount));
    pagesRoot = pdfw_write_page_tree(ctx, {}, ctx->leafTable, pages, ctx->pageCount,
                                     ctx->target.pageGenerations);
    WritePagesUnderLeaves(ctx, document);
  }
  const std::int64_t infoOffset = pdfw_tell(ctx);
  if (ctx->parsedState->infoParsed) {
    WriteParsedInfo(ctx, document);
  } else {
    pdfw_write_update_info(ctx);  // a new Info object among the update's own
  }
  std::int64_t catalogOffset = -1;
  if (pagesRoot >= 1) {
    catalogOffset = pdfw_tell(ctx);
    WriteCatalog(ctx, document, pagesRoot);
  }
  // What was written again must read back as the input's before the
  // cross-reference section names it.
  pdfw_read_back(ctx, document);
  pdfw_puts(ctx, "\r");
  const std::int64_t xrefOffset = pdfw_tell(ctx);
  pdfw_write_xref_trailer(ctx, infoOffset, catalogOffset);
  pdfw_write_startxref(ctx, xrefOffset, true);
}

int pdfw_finish_update(PdfWriter* ctx, const PdfDocument& document) {
  if (!pdfw_is_context(ctx)) return 0;
  bool ok = true;
  if (pdfw_scope(ctx) & (kScopePage | kScopePath)) {
    // A page left open ends first: its streams are written already.
    if (ctx->parsedState && ctx->parsedState->newPageOpen) {
      pdfw_end_page(ctx);
    } else {
      ok = pdfw_end_page_update(document, ctx, ctx->currentPage) == 1;
    }
  }
  if (ctx->changed && ctx->target.parsedUpdate) pdfw_write_update_end(ctx, document);
  pdfw_flush(ctx);
  pdfw_end_document(ctx);  // closes the document's file, and checks the close
  pdfw_set_scope(ctx, kScopeObject);
  ok = ok && !ctx->output->writeFailed;
  pdfw_delete(ctx);
  return ok ? 1 : 0;
}

std::optional<std::string> pdfw_copy_info_string(const PdfObject& dictionary,
                                                 std::string_view key) {
  if (!dictionary.IsDict()) return std::nullopt;
  const PdfObject value = dictionary.GetDict()->Lookup(key);
  if (!value.IsString()) return std::nullopt;
  return std::string(value.GetString()->View());
}

}  // namespace tv
