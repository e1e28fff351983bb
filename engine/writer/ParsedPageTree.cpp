#include "engine/writer/ParsedPageTree.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/PdfTextReading.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/PageTree.h"
#include "engine/writer/ParsedObjectText.h"
#include "engine/writer/ParsedPageGeometry.h"
#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/ParsedWrittenPages.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"

namespace tv {

namespace {

// Page `documentPage` of the parsed file again, unchanged but for its
// /Parent, which names `leaf`, and for what it inherited from its old
// parents (boxes, rotation, resources), which it now holds itself.
bool RewriteOldPage(PdfWriter* ctx, const PdfDocument& document, std::int32_t documentPage,
                    std::int32_t leaf) {
  const PdfCatalog& catalog = *document.Catalog();
  const PageRef ref = catalog.PageRefAt(documentPage);
  if (ref.IsInline() || !IsRewritablePage(ctx, ref.number)) return false;
  const PdfObject fetched = document.Table()->Fetch(ref.number, ref.generation, 0);
  if (!fetched.IsDict()) return false;
  const PdfDict& page = *fetched.GetDict();
  const PageAttributes& inherited = catalog.PageAt(documentPage)->Attributes();
  const std::int32_t generation = InputGeneration(*document.Table(), ref.number);
  const ObjectKey key(ctx, ref.number, generation);
  std::string text;
  AppendObjectHeader(text, ref.number, generation);
  text += "<< ";
  // Walked for only the pages that need it.
  const auto heldResources = [&]() -> const PdfObject& {
    return ctx->parsedState->inheritance.Of(*document.Table(), page).resources;
  };
  const auto appendInheritedResources = [&] {
    if (const PdfObject& held = heldResources(); !held.IsNull()) {
      AppendValue(ctx, held, text);
    } else if (inherited.resources.IsDict()) {
      AppendValue(ctx, inherited.resources, text);
    } else {
      text += "<< >> ";
    }
  };
  PageGeometry geometry(ctx, *document.Table(), page, inherited);
  bool parent = false;
  bool resources = false;
  for (std::int32_t i = 0; i < page.Count(); ++i) {
    const std::string_view name = page.GetKey(i);
    AppendKey(name, text);
    if (name == "Resources" && !page.Lookup("Resources").IsDict()) {
      // Not a dictionary: the reader used the inherited one.
      resources = true;
      appendInheritedResources();
      continue;
    }
    if (name == "Parent") {
      parent = true;
      AppendReference(text, static_cast<long long>(ctx->objectBase) + leaf, 0);
      continue;
    }
    resources = resources || name == "Resources";
    geometry.AppendEntry(name, page.ValueAt(i), text);
  }
  if (!parent) {
    text += "/Parent ";
    AppendReference(text, static_cast<long long>(ctx->objectBase) + leaf, 0);
  }
  geometry.AppendMissing(text);
  if (!resources && (inherited.resources.IsDict() || !heldResources().IsNull())) {
    text += "/Resources ";
    appendInheritedResources();
  }
  text += ">> endobj ";
  pdfw_write_again(ctx, ref.number, RewrittenKind::kPage, std::move(text),
                   {.page = documentPage, .input = fetched});
  return true;
}

// The pending text of a new page with its parent's number written over the
// provisional one (the blanks after it leave room for a longer number).
void PatchPendingParent(std::string& text, long long parent) {
  const PdfTextReading reading = PdfTextReading::Of(text);
  const PdfTextReading::Index entry = reading.Find(reading.Root(), "Parent");
  if (entry == PdfTextReading::kNone) return;
  const std::size_t from = reading[entry].begin;
  std::size_t digitsEnd = from;
  while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9') ++digitsEnd;
  std::size_t blanksEnd = digitsEnd;
  while (blanksEnd < text.size() && text[blanksEnd] == ' ') ++blanksEnd;
  std::string digits = std::to_string(parent);
  const std::size_t room = blanksEnd - from;
  // One blank must stay between the number and the generation.
  digits.append(digits.size() < room ? room - digits.size() : 1, ' ');
  text.replace(from, room, digits);
}

}  // namespace

// After the tree of an update that added pages: every page is written under
// its leaf. New pages from their pending texts; pages of the parsed file
// fetched and written again (those this update rewrote already are read
// back, when their leaf changed).
void WritePagesUnderLeaves(PdfWriter* ctx, const PdfDocument& document) {
  ParsedUpdateState& state = *ctx->parsedState;
  std::unordered_map<std::int32_t, std::size_t> pendingByNumber;
  for (std::size_t i = 0; i < ctx->pendingPages.size(); ++i) {
    pendingByNumber.emplace(ctx->pendingPages[i].objectNumber, i);
  }
  // The last row of each page written, by number.
  std::vector<ParsedUpdateState::WrittenPage>& written = state.writtenPages;
  std::stable_sort(written.begin(), written.end(),
                   [](const auto& a, const auto& b) { return a.number < b.number; });
  state.lastWrittenRow.clear();  // its row indexes no longer hold
  const auto lastWrite = [&written](std::int32_t number) -> ParsedUpdateState::WrittenPage* {
    const auto end =
        std::upper_bound(written.begin(), written.end(), number,
                         [](std::int32_t n, const auto& row) { return n < row.number; });
    return end != written.begin() && std::prev(end)->number == number ? &*std::prev(end) : nullptr;
  };
  std::unordered_set<std::int32_t> done;
  std::int32_t documentPage = 0;
  const long long base = ctx->objectBase;
  for (std::int32_t position = 1; position <= ctx->pageCount; ++position) {
    const std::int32_t entry = ctx->pageObjects[static_cast<std::size_t>(position)];
    const std::int32_t leaf = LeafOf(ctx, position);
    if (entry > 0) {  // a new page
      const auto pending = pendingByNumber.find(static_cast<std::int32_t>(base + entry));
      if (pending == pendingByNumber.end()) continue;
      PendingPageText& page = ctx->pendingPages[pending->second];
      PatchPendingParent(page.text, base + leaf);
      if (static_cast<std::size_t>(entry) < ctx->offsets.size()) {
        ctx->offsets[static_cast<std::size_t>(entry)] = pdfw_tell(ctx);
      }
      pdfw_puts(ctx, page.text);
      continue;
    }
    ++documentPage;
    const auto number = static_cast<std::int32_t>(base + entry);
    if (!done.insert(number).second) continue;  // listed twice: one parent
    if (ParsedUpdateState::WrittenPage* row = lastWrite(number)) {
      if (row->leaf != leaf && !MovePageToLeaf(ctx, *row, leaf)) {
        pdfw_report(ctx, kWriterErrIO, "page {0:d} cannot be read back to move it", position);
      }
      continue;
    }
    if (documentPage <= state.documentPages && !RewriteOldPage(ctx, document, documentPage, leaf)) {
      pdfw_report(ctx, kWriterErrIO, "page {0:d} cannot be written under its new parent", position);
    }
  }
  ctx->pendingPages.clear();
}

// ---- the road's hooks --------------------------------------------------------------------

bool ParsedUpdateState::MayBeginPage(PdfWriter& ctx) {
  if (keepInputTree) {
    pdfw_report(&ctx, kWriterErrArgument,
                "no page can be added to a page tree with slots the reader cannot read");
    return false;
  }
  if ((pdfw_scope(&ctx) & (kScopePage | kScopePath)) != 0 && !newPageOpen) {
    // A page being rewritten ends with pdfw_end_page_update, which knows it.
    pdfw_report(&ctx, kWriterErrNesting, "a page is begun while a page is rewritten");
    return false;
  }
  // The first page added brings a new tree over all pages: the file's own
  // are counted into its leaves first.
  if (!pagesCountedIntoLeaves) {
    for (std::int32_t page = 1; page <= documentPages; ++page) pdfw_next_page_parent(&ctx);
    pagesCountedIntoLeaves = true;
  }
  return true;
}

std::int32_t ParsedUpdateState::NewPagePosition(const PdfWriter& ctx,
                                                std::int32_t requested) const {
  return requested >= 1 && requested <= ctx.pageCount ? requested : 0;
}

void ParsedUpdateState::PageRegistered(PdfWriter& ctx) {
  pdfw_note_added_page(&ctx, ctx.insertPosition);
}

bool ParsedUpdateState::MayEndPage(PdfWriter& ctx) {
  if ((pdfw_scope(&ctx) & (kScopePage | kScopePath)) == 0 || newPageOpen) return true;
  pdfw_report(&ctx, kWriterErrNesting, "a rewritten page ends with pdfw_end_page_update");
  return false;
}

void ParsedUpdateState::PageEnded(PdfWriter& /*ctx*/) { newPageOpen = false; }

std::int32_t ParsedUpdateState::LinkPageGeneration(const PdfWriter& ctx, std::int32_t page) const {
  const std::vector<std::int32_t>& generations = ctx.target.pageGenerations;
  const auto position = static_cast<std::size_t>(page - 1);
  return page >= 1 && position < generations.size() ? generations[position] : 0;
}

bool pdfw_update_bound(const PdfWriter* ctx) { return ctx->target.parsedUpdate; }

bool pdfw_update_new_page_open(const PdfWriter* ctx) {
  return ctx->parsedState && ctx->parsedState->newPageOpen;
}

std::int32_t pdfw_update_page_position(const PdfWriter* ctx, std::int32_t documentPage) {
  if (!ctx->parsedState) return documentPage;
  const std::vector<std::int32_t>& gaps = ctx->parsedState->addedPageGaps;
  // Pages in the gaps before this page (gap g < documentPage) come first.
  const auto before = std::lower_bound(gaps.begin(), gaps.end(), documentPage) - gaps.begin();
  return documentPage + static_cast<std::int32_t>(before);
}

std::int32_t pdfw_update_open_page_position(const PdfWriter* ctx) {
  if (!ctx->parsedState || (pdfw_scope(ctx) & (kScopePage | kScopePath)) == 0) return 0;
  if (ctx->parsedState->newPageOpen) return ctx->parsedState->newPagePosition;
  return pdfw_update_page_position(ctx, ctx->currentPage);
}

void pdfw_note_added_page(PdfWriter* ctx, std::int32_t position) {
  ParsedUpdateState& state = *ctx->parsedState;
  std::int32_t gap = state.documentPages;
  if (position >= 1) {
    // The gap before the parsed file's first page that stands at `position`
    // or later: after the last one standing before it.
    std::int32_t low = 0;
    std::int32_t high = state.documentPages;
    while (low < high) {
      const std::int32_t middle = low + (high - low + 1) / 2;
      if (pdfw_update_page_position(ctx, middle) < position) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    gap = low;
  }
  state.addedPageGaps.insert(
      std::upper_bound(state.addedPageGaps.begin(), state.addedPageGaps.end(), gap), gap);
  const std::size_t at =
      position >= 1 ? static_cast<std::size_t>(position - 1) : ctx->target.pageGenerations.size();
  auto& generations = ctx->target.pageGenerations;
  generations.insert(
      generations.begin() + static_cast<std::ptrdiff_t>(std::min(at, generations.size())), 0);
  state.newPageOpen = true;
  state.newPagePosition = position >= 1 ? position : ctx->pageCount;
}

}  // namespace tv
