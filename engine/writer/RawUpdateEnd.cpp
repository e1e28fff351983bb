/*
 * Writes the end of an update of a raw-scanned file, appending everything after the file's last
 * byte. pdfw_write_update_trailer writes the resources the update gathered, then the Info, a
 * read-back and the update's cross-reference section and trailer. pdfw_write_catalog_prefs does
 * the same for a catalog edit, and also writes the new pages' subtree and pending pages. It then
 * edits the stored texts of the file's catalog and page-tree root and writes them again under
 * their own numbers. Each object's start offset, or -1 when it was not written, goes to the
 * trailer writer, which must run last.
 */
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
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageTree.h"
#include "engine/writer/RawInputObjects.h"
#include "engine/writer/RawPages.h"
#include "engine/writer/RawUpdate.h"
#include "engine/writer/RawUpdateState.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/RekeyedText.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv {

namespace {

// A stored object text as the raw scan copied it: it may end right at its
// "endobj", and the next object must not run into it.
std::string StoredText(std::string text) {
  // A text ending in "endobj" becomes "endobj ", so the next object's "n g obj" header cannot join
  // it.
  if (text.empty() || !IsPdfWhiteSpace(static_cast<unsigned char>(text.back()))) text += ' ';
  return text;
}

using Index = PdfTextReading::Index;
constexpr Index kNone = PdfTextReading::kNone;

// Replaces the key and its value by the entry, or inserts the entry before
// the dictionary's final ">>" when the key is missing.
void SetCatalogEntry(PdfWriter* ctx, EditedText& catalog, std::string_view key,
                     const std::string& entry) {
  const Index dict = catalog.Dictionary();
  // Find takes the key without its slash ("/PageMode" looks for "PageMode"). The old key and value
  // are erased, and the entry is inserted at the same offset, so it keeps the old entry's place.
  if (const Index found = catalog.Find(dict, key.substr(1)); found != kNone) {
    const std::size_t from = catalog[found].key;
    const std::size_t to = catalog[found].end;
    catalog.Erase(from, to);
    catalog.InsertEntries(dict, from, entry);
    return;
  }
  // A missing key goes before the closing ">>". Without a readable close the error is reported and
  // the catalog text stays unchanged.
  if (const std::size_t close = catalog.Reading().DictionaryClose(dict);
      close != PdfTextReading::kNowhere) {
    catalog.InsertEntries(dict, close, entry);
    return;
  }
  pdfw_report(ctx, kWriterErrInternal, "the catalog text has no dictionary end");
}

// The old page-tree root with the new count and, when pages were added, the
// new subtree among its kids. An indirect /Kids array is written inline.
bool EditOldRoot(PdfWriter* ctx, EditedText& root, std::int32_t count, std::int32_t subtree) {
  const Index dict = root.Dictionary();
  // subtree is 0 when the update adds no pages, and then only /Count changes.
  if (subtree > 0) {
    const Index kids = root.Find(dict, "Kids");
    if (kids == kNone) return false;
    std::string array;
    // An indirect /Kids is loaded from the input and must be an array read whole. Its text is then
    // written inline, with its strings taken from that object's owner into the root's.
    if (root[kids].object.IsRef()) {
      const std::int32_t number = ReferencedNumber(root[kids]);
      const std::optional<EditedText> read =
          number > 0 ? pdfw_raw_load_object(ctx, number) : std::nullopt;
      if (!read) return false;
      const Index value = read->Reading().Root();
      if (value == kNone || !(*read)[value].object.IsArray() ||
          !read->Reading().ReadsWhole(value)) {
        return false;
      }
      // Its elements' strings (a page written inline) become the root's.
      array = pdfw_text_for_object(ctx, *read, value, pdfw_input_string_owner(ctx, number),
                                   pdfw_input_string_owner(ctx, ctx->target.pagesRootObject));
    } else if (root[kids].object.IsArray() && root.Reading().ReadsWhole(kids)) {
      array = std::string(root.ValueText(kids));
    } else {
      return false;
    }
    // The subtree's reference goes before the array's last byte, its "]". For example, "[3 0 R]"
    // with file number 40 becomes "[3 0 R 40 0 R ]".
    array.insert(array.size() - 1, " " + std::to_string(pdfw_file_number(ctx, subtree)) + " 0 R ");
    root.Replace(kids, array);
  }
  const Index found = root.Find(dict, "Count");
  // A root without /Count gives false, so it is not written again.
  if (found == kNone) return false;
  root.Replace(found, std::to_string(count));
  return true;
}

// The Info, the file's written again under its number and generation, or
// a new one; where it begins.
std::int64_t WriteInfo(PdfWriter* ctx) {
  // A file with no usable Info gets a new one at the current end. Otherwise it is written again
  // under the file's number and generation, and the offset WritingAgain records is returned.
  if (ctx->target.parsedInfoObject <= 0) {
    const std::int64_t start = pdfw_tell(ctx);
    pdfw_write_info(ctx);
    return start;
  }
  WritingAgain door(ctx, ctx->target.parsedInfoObject, RewrittenKind::kInfo, {},
                    RewrittenRow::kOwnRow);
  pdfw_write_info(ctx, door.Generation());
  return door.Written();
}

}  // namespace

void pdfw_write_update_trailer(PdfWriter* ctx) {
  pdfw_write_fonts_from_files(ctx);
  pdfw_write_font_merges(ctx);
  pdfw_write_xobject_merges(ctx);
  pdfw_write_colorspaces(ctx);
  const std::int64_t infoOffset = WriteInfo(ctx);
  pdfw_raw_read_back(ctx);
  pdfw_puts(ctx, "\r");
  pdfw_write_raw_update_xref_trailer(ctx, infoOffset);
}

void pdfw_write_catalog_prefs(PdfWriter* ctx) {
  pdfw_write_fonts(ctx);
  pdfw_write_font_merges(ctx);
  pdfw_write_xobject_merges(ctx);
  pdfw_write_colorspaces(ctx);
  // A negative page count counts as no pages added.
  const std::int32_t added = std::max(ctx->pageCount, 0);
  const std::int32_t subtree = added > 0 ? pdfw_write_page_tree_update(ctx) : 0;
  pdfw_write_pending_pages(ctx);

  std::int64_t catalogOffset = -1;
  // Only page modes 1 through 6 give a /PageMode entry.
  const bool modeEntry = ctx->newDocument.pageMode >= 1 && ctx->newDocument.pageMode <= 6;
  if (ctx->newDocument.viewerPreferences != 0 || modeEntry || pdfw_has_open_action(ctx)) {
    EditedText catalog(ctx->target.catalogText);
    if (pdfw_has_open_action(ctx)) {
      const std::int32_t oldCount = std::max(ctx->target.pagesRootCount, 0);
      const std::int32_t page = pdfw_open_action_page(ctx, oldCount + added);
      std::int64_t target = 0;
      std::int32_t generation = 0;  // a page the update adds
      // A page among the file's pages takes its object and generation from the raw page list. A
      // later page is looked up in pageObjects at page - oldCount; with 5 old pages, page 7 reads
      // pageObjects[2].
      if (page <= oldCount) {
        const auto index = static_cast<std::size_t>(page - 1);
        const std::vector<std::int32_t>& pages = pdfw_raw_pages(ctx);
        target = index < pages.size() ? pages[index] : 0;
        generation = index < pages.size() ? pdfw_input_generation(ctx, pages[index]) : 0;
      } else if (static_cast<std::size_t>(page - oldCount) < ctx->pageObjects.size()) {
        target = pdfw_file_number(ctx, ctx->pageObjects[static_cast<std::size_t>(page - oldCount)]);
      }
      // A page that resolves to no object sets no /OpenAction.
      if (target > 0) {
        SetCatalogEntry(ctx, catalog, "/OpenAction",
                        pdfw_open_action_entry(ctx->newDocument.openActionKind, page, target,
                                               generation));
      }
    }
    if (ctx->newDocument.viewerPreferences != 0) {
      SetCatalogEntry(ctx, catalog, "/ViewerPreferences",
                      pdfw_viewer_preferences_entry(ctx->newDocument.viewerPreferences));
    }
    if (modeEntry)
      SetCatalogEntry(ctx, catalog, "/PageMode", pdfw_page_mode_entry(ctx->newDocument.pageMode));
    // The catalog is written again only when one of the three entries is set; otherwise
    // catalogOffset stays -1.
    catalogOffset = pdfw_write_again(ctx, ctx->target.rootObject, RewrittenKind::kCatalog,
                                     StoredText(std::move(catalog).Take()), {},
                                     RewrittenRow::kOwnRow);
  }

  const std::int64_t infoOffset = WriteInfo(ctx);

  std::int64_t rootOffset = -1;
  EditedText root(ctx->target.pagesRootText);
  // For example, 5 pages in the file and 2 added give /Count 7.
  const std::int32_t count = std::max(ctx->target.pagesRootCount, 0) + added;
  if (EditOldRoot(ctx, root, count, subtree)) {
    rootOffset = pdfw_write_again(ctx, ctx->target.pagesRootObject, RewrittenKind::kPageTreeNode,
                                  StoredText(std::move(root).Take()), {.count = count},
                                  RewrittenRow::kOwnRow);
  } else if (added > 0) {
    pdfw_report(ctx, kWriterErrInternal, "the old page-tree root cannot take the new pages");
  }
  pdfw_raw_read_back(ctx);
  pdfw_puts(ctx, "\r");
  pdfw_write_catalog_edit_xref_trailer(ctx, catalogOffset, rootOffset, infoOffset);
}

// The raw road's end, called through the WriterRoad hook.
void RawUpdateRoad::WriteEnd(PdfWriter& ctx) { pdfw_write_update_trailer(&ctx); }

}  // namespace tv
