// Rewriting a page of the parsed file: its geometry taken when it begins, and
// when it ends its object written again with the new content streams around
// the old content, its resources merged with what the drawing used and its
// new links added.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/CharClasses.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/ContentScope.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/PageRewrite.h"
#include "engine/writer/ParsedObjectText.h"
#include "engine/writer/ParsedPageGeometry.h"
#include "engine/writer/ParsedPageTree.h"
#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/ParsedWrittenPages.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv {

namespace {

// Whether an entry of a /Contents array names a stream, as the reader reads
// it (the document read the pages' contents at its open). A free or missing
// object, one of another kind, or a direct value is no content: readers
// call such an entry an error.
bool IsContentStream(const PdfDocument& document, const PdfObject& entry) {
  return entry.IsRef() && document.ReadsAsStream(entry.GetRefNum(), entry.GetRefGen());
}

// The old content, the page's /Contents entry `raw`, as elements of the new
// /Contents array: the streams of an array (the page's own or one it
// names), or the stream it names. What
// draws nothing (a free or missing object, a number, null) is left out: in
// the new array, which holds the page's streams, readers would call it an
// error where the page alone may not have been one.
std::string OldContents(PdfWriter* ctx, const PdfDocument& document, const PdfObject& raw) {
  const CrossRefTable& table = *document.Table();
  std::string elements;
  if (IsContentStream(document, raw)) {
    AppendValue(ctx, raw, elements);
    return elements;
  }
  const PdfObject value = raw.IsRef() ? raw.Resolve(&table, 0) : raw;
  if (value.IsArray()) {
    const PdfArray& array = *value.GetArray();
    for (std::int32_t i = 0; i < array.Count(); ++i) {
      const PdfObject& entry = array.ItemAt(i);
      if (IsContentStream(document, entry)) AppendValue(ctx, entry, elements);
    }
  }
  return elements;
}

// The text of the resource dictionary `resources` written for the page
// object being written; the last one is kept for the next page.
const std::string& ResourcesText(PdfWriter* ctx, const PdfObject& resources) {
  ParsedUpdateState::ResourcesText& kept = ctx->parsedState->lastResources;
  const OutputBuffer& output = *ctx->output;
  const bool sameObject =
      kept.objectNumber == output.objectNumber && kept.generation == output.generation;
  if (!kept.dictionary.IsDict() || kept.dictionary.GetDict() != resources.GetDict() ||
      (pdfw_encrypts_strings(ctx) && !sameObject)) {
    kept.text.clear();
    AppendValue(ctx, resources, kept.text);
    kept.dictionary = resources;
    kept.objectNumber = output.objectNumber;
    kept.generation = output.generation;
  }
  return kept.text;
}

// What the page's drawing used, read without taking the marks; filled in
// place, so that its texts and lists keep their room from page to page.
void ReadResourceUses(const PdfWriter* ctx, ParsedUpdateState::ResourceUses& uses) {
  uses.objectBase = ctx->objectBase;
  uses.prefix = ctx->resourcePrefix.data();
  uses.procSets = pdfw_page_procset_flags(ctx);
  uses.fonts = pdfw_used_font_references(ctx);
  const auto usedRows = [](const auto& rows, std::vector<std::int32_t>& used) {
    used.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].usedOnPage == 0) continue;
      used.push_back(static_cast<std::int32_t>(i));
      used.push_back(rows[i].objectNumber);
    }
  };
  usedRows(ctx->colorSpaces, uses.colorSpaces);
  usedRows(ctx->patterns, uses.patterns);
  uses.images.clear();
  if (ctx->images) {
    for (const std::int32_t entry : ctx->images->usedOnPage) {
      uses.images.push_back(entry);
      uses.images.push_back(ctx->images->xobjects[static_cast<std::size_t>(entry)].objectNumber);
    }
  }
}

// Takes the page's marks as the merges do.
void ClearResourceUses(PdfWriter* ctx) {
  pdfw_clear_used_fonts(ctx);
  for (WriterColorSpace& row : ctx->colorSpaces) row.usedOnPage = 0;
  for (WriterPattern& row : ctx->patterns) row.usedOnPage = 0;
  if (ctx->images) {
    for (const std::int32_t entry : ctx->images->usedOnPage) {
      ctx->images->xobjects[static_cast<std::size_t>(entry)].flags &= ~kXObjectUsedOnPage;
    }
    ctx->images->usedOnPage.clear();
  }
}

// MergeDrawnResources, given the last result again when the page starts from
// the same text and used the same resources. Only a merge that read no
// object of the input is kept: its result depends on nothing else (a
// merge into an indirect dictionary recorded before adds nothing when the
// same resources come again).
bool MergeResourcesOnce(PdfWriter* ctx, std::string& resources) {
  ParsedUpdateState& state = *ctx->parsedState;
  ParsedUpdateState::ResourceUses& uses = state.pageUses;
  ReadResourceUses(ctx, uses);
  ParsedUpdateState::MergedResources& last = state.lastMerge;
  if (uses == last.uses && resources == last.given) {
    ClearResourceUses(ctx);
    resources = last.merged;
    return true;
  }
  std::string given = resources;
  const std::uint64_t reads = state.inputReads;
  EditedText merged(std::move(resources));
  const bool mergedAll = MergeDrawnResources(ctx, merged, pdfw_input_object_loader(ctx));
  resources = std::move(merged).Take();
  if (!mergedAll) return false;
  if (state.inputReads == reads) {
    last.given = std::move(given);
    last.uses = uses;
    last.merged = resources;
  }
  return true;
}

struct PageParts {
  std::string contents;   // elements of the new /Contents array
  std::string resources;  // the merged dictionary
  std::string annots;     // elements of /Annots, or empty to keep the entry
  bool annotsChanged = false;
};

bool BuildPageParts(PdfWriter* ctx, const PdfDocument& document, const PdfPage& pdfPage,
                    const PdfDict& page, const ParsedUpdateState::RewrittenPage* before,
                    PageParts& parts) {
  const CrossRefTable& table = *document.Table();
  parts.contents = NewContentsArray<kParsedArrayStyle>(
      ctx, before ? before->contents : OldContents(ctx, document, page.LookupRaw("Contents")));
  // Without a resource dictionary of its own or inherited, the page starts
  // from an empty one.
  if (before != nullptr) {
    parts.resources = before->resources;
  } else if (pdfPage.Attributes().resources.IsDict()) {
    parts.resources = ResourcesText(ctx, pdfPage.Attributes().resources);
  } else {
    parts.resources = "<< >> ";
  }
  if (!MergeResourcesOnce(ctx, parts.resources)) return false;

  if (before != nullptr && before->ownAnnots) {
    // The array written last time holds annotations the page had not.
    parts.annots = before->annots;
    parts.annotsChanged = true;
  } else if (before != nullptr) {
    parts.annots = before->annots;
  } else {
    AppendArrayElements(ctx, page.LookupRaw("Annots"), table, parts.annots);
  }
  if (!ctx->annotations.empty()) {
    parts.annots += pdfw_number_annotations(ctx);
    parts.annotsChanged = true;
  }
  return true;
}

// The page's dictionary again, entry by entry: /Contents, /Resources and
// /Annots replaced, every other entry as the page has it, /Parent too (the
// page stays where the file's tree lists it); then what it inherited, so
// that it holds that itself under any parent. parent receives where the
// /Parent value stands in the text (where the entry would go, with length
// 0, when the page has none).
std::string PageText(PdfWriter* ctx, const CrossRefTable& table, const PdfPage& pdfPage,
                     const PdfDict& page, const PageParts& parts, std::int32_t number,
                     std::int32_t generation, WrittenParent& parent) {
  PageGeometry geometry(ctx, table, page, pdfPage.Attributes());
  // Room for the parts and the page's other entries, which are short.
  constexpr std::size_t kEntryBytes = 256;
  std::string text;
  text.reserve(parts.contents.size() + parts.resources.size() + parts.annots.size() + kEntryBytes);
  AppendObjectHeader(text, number, generation);
  text += "<< ";
  bool contents = false;
  bool resources = false;
  bool hasParent = false;
  bool annots = false;
  for (std::int32_t i = 0; i < page.Count(); ++i) {
    const std::string_view key = page.GetKey(i);
    const PdfObject& value = page.ValueAt(i);
    AppendKey(key, text);
    if (key == "Contents") {
      contents = true;
      text += parts.contents;
    } else if (key == "Resources") {
      resources = true;
      text += parts.resources;
    } else if (key == "Parent") {
      hasParent = true;
      parent.at = text.size();
      AppendValue(ctx, value, text);
      parent.length = text.size() - parent.at;
    } else if (key == "Annots" && parts.annotsChanged) {
      annots = true;
      AppendArray(parts.annots, text);
    } else {
      annots = annots || key == "Annots";
      geometry.AppendEntry(key, value, text);
    }
  }
  if (!contents) {
    const std::string entry = "/Contents " + parts.contents;
    text.insert(text.find("<< ") + 3, entry);
    if (hasParent) parent.at += entry.size();
  }
  if (!resources) {
    text += "/Resources ";
    text += parts.resources;
  }
  if (!annots && parts.annotsChanged) {
    text += "/Annots ";
    AppendArray(parts.annots, text);
  }
  geometry.AppendMissing(text);
  if (!hasParent) parent = {text.size(), 0};
  text += ">> endobj ";
  return text;
}

bool WritePage(PdfWriter* ctx, const PdfDocument& document, std::int32_t pageIndex) {
  const PdfCatalog& catalog = *document.Catalog();
  const PageRef ref = catalog.PageRefAt(pageIndex);
  if (ref.IsInline() || !IsRewritablePage(ctx, ref.number)) {
    pdfw_report(ctx, kWriterErrArgument, "page {0:d} has no object the update can rewrite",
                pageIndex);
    return false;
  }
  const PdfObject page = document.Table()->Fetch(ref.number, ref.generation, 0);
  if (!page.IsDict()) {
    pdfw_report(ctx, kWriterErrIO, "page {0:d} cannot be read again", pageIndex);
    return false;
  }
  const std::int32_t generation = InputGeneration(*document.Table(), ref.number);
  const ObjectKey key(ctx, ref.number, generation);
  // A page object standing for several pages keeps what was written of it;
  // any other page stamped again in this update is read back.
  ParsedUpdateState& state = *ctx->parsedState;
  std::optional<ParsedUpdateState::RewrittenPage> writtenBefore;
  const ParsedUpdateState::RewrittenPage* before = nullptr;
  if (state.repeatedUses.contains(ref.number)) {
    const auto kept = state.repeated.find(ref.number);
    if (kept != state.repeated.end()) before = &kept->second;
  } else {
    if (!ReadWrittenPage(ctx, ref.number, writtenBefore)) return false;
    if (writtenBefore) before = &*writtenBefore;
  }
  PageParts parts;
  pdfw_note_drawn_resources(ctx, DrawnResources(ctx));
  if (!BuildPageParts(ctx, document, *catalog.PageAt(pageIndex), *page.GetDict(), before, parts)) {
    return false;
  }
  WrittenParent parent;
  std::string text = PageText(ctx, *document.Table(), *catalog.PageAt(pageIndex), *page.GetDict(),
                              parts, ref.number, generation, parent);

  if (state.repeatedUses.contains(ref.number)) {
    state.repeated[ref.number] = {parts.contents.substr(2, parts.contents.size() - 4),
                                  std::move(parts.resources), std::move(parts.annots),
                                  parts.annotsChanged};
  }
  RememberWrittenPage(ctx, ref.number, text, parent);
  pdfw_write_again(ctx, ref.number, RewrittenKind::kPage, std::move(text),
                   {.page = pageIndex, .stamped = true, .input = page});
  return true;
}

}  // namespace

int pdfw_begin_page_update(const PdfDocument& document, PdfWriter* ctx, std::int32_t page) {
  if (!pdfw_is_context(ctx)) return 0;
  if (!ctx->target.parsedUpdate || document.Catalog() == nullptr) {
    pdfw_report(ctx, kWriterErrNesting, "no parsed document is open for update");
    return 0;
  }
  if ((pdfw_scope(ctx) & kScopeDocument) == 0) {
    pdfw_report(ctx, kWriterErrNesting, "a page update begins while a page is open");
    return 0;
  }
  if (page < 1 || page > document.Catalog()->PageCount()) {
    pdfw_report(ctx, kWriterErrArgument, "page {0:d} does not exist", page);
    return 0;
  }
  const PageAttributes& attributes = document.Catalog()->PageAt(page)->Attributes();
  const PdfBox& box = attributes.has_crop_box != 0 ? attributes.crop_box : attributes.media_box;
  pdfw_begin_page_state(ctx);
  SetRewrittenPageFrame(ctx, box.x1, box.y1, box.x2, box.y2);
  ctx->pageRotation = attributes.rotation;
  ctx->currentPage = page;
  OpenRewrittenPageStreams(ctx);
  return 1;
}

int pdfw_end_page_update(const PdfDocument& document, PdfWriter* ctx, std::int32_t page) {
  if (!pdfw_is_context(ctx)) return 0;
  // A path left open ends with the page; its operators stay unpainted.
  while (pdfw_scope(ctx) == kScopePath && ctx->scopeDepth > 0) pdfw_end_path(ctx);
  if ((pdfw_scope(ctx) & kScopePage) == 0 || !ctx->target.parsedUpdate) {
    pdfw_check_scope(ctx, kScopePage, "pdfw_end_page_update");
    return 0;
  }
  if (ctx->parsedState->newPageOpen) {
    pdfw_report(ctx, kWriterErrNesting, "a new page is open: pdfw_end_page ends it");
    return 0;
  }
  if (page != ctx->currentPage) {
    pdfw_report(ctx, kWriterErrArgument, "page {0:d} ends, but page {1:d} is open", page,
                ctx->currentPage);
  }
  pdfw_reset_text_state(ctx);
  pdfw_reset_color_state(ctx);
  pdfw_end_stream(ctx);
  ctx->graphicsLevel = 0;
  ctx->changed = true;  // its streams are written: the update must name them
  bool written = WritePage(ctx, document, ctx->currentPage);
  if (written) {
    pdfw_write_annotations(ctx);
    // The page names its links: read back once they are written.
    written = pdfw_read_back_page(ctx, document);
  }
  pdfw_release_page_annotations(ctx);
  CloseRewrittenPage(ctx);
  return written && !ctx->output->writeFailed ? 1 : 0;
}

void pdfw_read_page_update_inputs(const PdfDocument& document, PdfWriter* ctx, std::int32_t page) {
  if (!pdfw_is_context(ctx) || !pdfw_update_bound(ctx) || document.Catalog() == nullptr ||
      page < 1 || page > document.Catalog()->PageCount()) {
    return;
  }
  const CrossRefTable& table = *document.Table();
  // The page's entries as the open read them: the page object itself is
  // not read again.
  const PdfPage& read = *document.Catalog()->PageAt(page);
  static_cast<void>(OldContents(ctx, document, read.Contents()));
  if (read.Annots().IsRef()) static_cast<void>(read.Annots().Resolve(&table, 0));
  // The merges of the drawn fonts and pictures read these dictionaries
  // when the resources name them.
  const PdfObject& resources = read.Attributes().resources;
  if (!resources.IsDict()) return;
  for (const char* merged : {"Font", "XObject"}) {
    const PdfObject value = resources.GetDict()->LookupRaw(merged);
    if (value.IsRef()) static_cast<void>(value.Resolve(&table, 0));
  }
}

void pdfw_release_page_annotations(PdfWriter* ctx) { pdfw_free_annotations(ctx); }

}  // namespace tv
