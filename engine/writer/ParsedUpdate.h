// The incremental update of a document the reader parsed: the road of every
// stamped file. Chosen pages are rewritten with new content streams before
// and after their old content, and everything new is appended to the end of
// the same file as one update with its own cross-reference section and a
// trailer pointing back to the old one. Nothing of the old file changes.
//
//   PdfWriter* ctx = pdfw_open_parsed(document, progress);
//   for each chosen page:
//     pdfw_begin_page_update(document, ctx, page);  // third content stream open
//     ... draw ...
//     pdfw_end_page_update(document, ctx, page);    // page written and flushed
//   pdfw_finish_update(ctx, document);              // end written, file closed
//
// Pages, the catalog and the Info dictionary are written from the reader's
// parsed dictionaries, each entry serialised once, keeping their object
// numbers and generations; strings are encrypted again, with the document's
// own method for strings, for the object they are written in. Input objects are read
// through the reader only (objects in object streams have no offset to read
// from).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/reader/PdfPage.h"
#include "engine/writer/ParsedPageInheritance.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterRoad.h"

namespace tv {

class CrossRefTable;
class PdfDocument;
class SharedFile;
class PdfObject;

// The road of an update of a parsed document from its opening: pdfw_close
// writes nothing (pdfw_finish_update writes the update's end), an Info it
// writes gets no dates, and the input's objects are read through the reader
// once the update is bound to its document (nothing before).
struct ParsedUpdateEnd : WriterRoad {
  void WriteEnd(PdfWriter& ctx) override;
  // The update writes to the parsed document's file, not the context's:
  // closed here once, and the close checked.
  void CloseRoadFile(PdfWriter& ctx) override;
  bool InfoDated() const override { return false; }
  std::optional<EditedText> InputObjectText(PdfWriter& ctx, std::int32_t number) override;
  bool CopiesSharedInputObjects() const override { return true; }
};

// What the update keeps beside the writer context's own fields. Once the
// update is bound to its document it is the context's road: pages begun
// with pdfw_begin_page are added among the pages it rewrites.
struct ParsedUpdateState : ParsedUpdateEnd {
  bool MayBeginPage(PdfWriter& ctx) override;
  // An update inserts among the pages it holds: the parsed file's and those
  // added before.
  std::int32_t NewPagePosition(const PdfWriter& ctx, std::int32_t requested) const override;
  void PageRegistered(PdfWriter& ctx) override;
  bool MayEndPage(PdfWriter& ctx) override;
  void PageEnded(PdfWriter& ctx) override;
  // Its page table holds every page of the parsed file from the binding on.
  bool LinkPagesHeld() const override { return true; }
  // A page of the parsed file keeps its generation; an added page has 0.
  std::int32_t LinkPageGeneration(const PdfWriter& ctx, std::int32_t page) const override;

  // What was written of a page object that stands for more than one page:
  // its next rewrite starts from these, so that it carries the stamps of
  // every page it stands for.
  struct RewrittenPage {
    std::string contents;    // the elements of its /Contents array
    std::string resources;   // its merged resource dictionary
    std::string annots;      // the elements of its /Annots array
    bool ownAnnots = false;  // the text holds that /Annots array itself
  };
  // How many pages each page object stands for, when more than one.
  std::unordered_map<std::int32_t, std::int32_t> repeatedUses;
  std::unordered_map<std::int32_t, RewrittenPage> repeated;
  // What the pages of the file inherit from their page-tree nodes.
  PageTreeInheritance inheritance;
  // The text of the last resource dictionary a page started from: the
  // pages under one node share the dictionary they inherit. The dictionary
  // is held, so that its address names it while it is kept; in an encrypted
  // file its strings differ per object, so the object is part of the key.
  struct ResourcesText {
    PdfObject dictionary;
    std::int32_t objectNumber = 0;
    std::int32_t generation = 0;
    std::string text;
  };
  ResourcesText lastResources;
  // What a page's drawing used, as the merges of its resources read it:
  // the procedure sets and, with their objects, the fonts, colour spaces,
  // patterns and images.
  struct ResourceUses {
    long long objectBase = 0;
    std::string prefix;
    std::int32_t procSets = 0;
    std::string fonts;                      // "/F.. n 0 R " of each
    std::vector<std::int32_t> colorSpaces;  // row, object, row, object ...
    std::vector<std::int32_t> patterns;
    std::vector<std::int32_t> images;  // entry, object ...
    bool operator==(const ResourceUses&) const = default;
  };
  // The last resources merged without reading an object of the input: the
  // next page that starts from the same text and uses the same resources
  // takes the result. Every page of a run mostly does.
  struct MergedResources {
    std::string given;
    ResourceUses uses;
    std::string merged;
  };
  MergedResources lastMerge;
  ResourceUses pageUses;  // the open page's, read into the same room each time
  // Objects of the input read through the update's reader, counted: a merge
  // that read one depends on more than its text.
  std::uint64_t inputReads = 0;
  // The trailer's Info names a dictionary that the update edits.
  bool infoParsed = false;
  // The reader's table of the document the update is bound to, which
  // outlives the update (every call that writes takes the document).
  const CrossRefTable* inputTable = nullptr;
  std::optional<std::int32_t> InputObjectGeneration(const PdfWriter& ctx,
                                                    std::int32_t number) const override;

  // Where a page of the parsed file was written again, so that the end of
  // an update that added pages can give it another parent without
  // rebuilding it: its text is read back from the file and its /Parent
  // value replaced. One row per write, in the order written (a page object
  // listed twice in the tree is written twice; its last row counts).
  struct WrittenPage {
    std::int64_t filePosition = 0;
    std::uint32_t length = 0;
    // Where the /Parent value stands in the text, and its length; 0 when
    // the page has no /Parent (the entry goes there).
    std::uint32_t parentAt = 0;
    std::uint32_t parentLength = 0;
    std::int32_t number = 0;
    std::int32_t leaf = 0;  // the leaf of the new tree it was given; 0: its own parent
  };
  std::vector<WrittenPage> writtenPages;
  // The row of each page's latest write while pages are being stamped, by
  // the page's object number (-1 or beyond the end: none): a page stamped
  // again in the same update starts from what was written.
  std::vector<std::int32_t> lastWrittenRow;
  // Offsets of the update count from the header; the file's own from its
  // first byte.
  std::int64_t headerOffset = 0;

  // The parsed document's open file, which the update appends to and
  // closes; where the update's next write goes (its end), once known (-1
  // before the first write); and the bytes written to it since the last
  // push to the system.
  std::shared_ptr<SharedFile> inputFile;
  std::int64_t inputFileEnd = -1;
  std::size_t inputFileHeld = 0;

  // Pages added by the update. Each sits in a gap between the parsed
  // file's pages: gap g lies before page g + 1 of the parsed file (gap 0
  // before the first, gap documentPages after the last). Sorted.
  std::int32_t documentPages = 0;
  std::vector<std::int32_t> addedPageGaps;
  // A page begun by pdfw_begin_page (a new page) is open, at this position.
  bool newPageOpen = false;
  std::int32_t newPagePosition = 0;
  // The file's page tree has slots the reader could not read (a kid naming
  // nothing, a loop): a new tree over the pages read would drop them, so
  // no page is added.
  bool keepInputTree = false;
  // The file's pages were counted into the leaves of a new tree, which
  // the first page added needs.
  bool pagesCountedIntoLeaves = false;
  // The numbers left below the highest one readers take are enough for
  // what the update expects to write (pdfw_numbers_left_for_update).
  bool numbersLeft = true;
};

// Opens the update of a parsed document: a new writer context that appends
// to the document's open file (always at its end) and closes it when the
// update finishes. progress, when not null, receives 17 to 20. Null, with
// the reason reported, when the document cannot be updated faithfully: not
// open, pages written inline in the page tree (they have no object to
// rewrite), or encrypted with a method the writer has none for. A document
// opened light gets a context bound to nothing, which rewrites no page.
PdfWriter* pdfw_open_parsed(const PdfDocument& document, std::int32_t* progress);

// Begins rewriting page `page` (1-based): the page's geometry is taken, a
// stream holding "q" (placed before the old content) and one holding "Q"
// (after it) are written, and a third stream is left open for the drawing.
// Every content stream carries a layer tag (ctx->contentLayers): nonzero
// places it before the page's old content, 0 after it. 1 when begun, 0
// when not.
int pdfw_begin_page_update(const PdfDocument& document, PdfWriter* ctx, std::int32_t page);
// Ends the page: the open stream ends and the page object is written again
// under its own number and generation, its /Contents an array of the tagged
// streams, the old content and the untagged streams; its resources merged
// with what the drawing used and set in the page itself; its new links
// added to /Annots; under a leaf of the update's new page tree, carrying
// the boxes, rotation and resources it inherited. The page is flushed to
// the file at once. A page object listed twice in the page tree is written
// again with the stamps of both. 1 when written, 0 when it could not be
// (reported).
int pdfw_end_page_update(const PdfDocument& document, PdfWriter* ctx, std::int32_t page);
// Reads of the input what rewriting page `page` reads beyond the page tree
// the document read at its open: the page's old content as the rewrite
// takes it, its /Annots array and the font and picture dictionaries its
// resources name. Nothing is written. What the reader finds in them (an
// object that runs into the end of the file) is thus known before the
// update writes its first byte.
void pdfw_read_page_update_inputs(const PdfDocument& document, PdfWriter* ctx, std::int32_t page);

// Pages added to the update: pdfw_begin_page (insert position 0 appends,
// 1 to the present page count inserts the page there), drawing, and
// pdfw_end_page, between or after the pages being rewritten. The new page's
// object is kept until the end of the update, which writes a page tree over
// the parsed file's pages and the new ones and gives every page its leaf as
// parent: the parsed file's pages are written again, with the boxes,
// rotation and resources they inherited from their old parents. An update
// that adds no page writes no page tree: the file keeps its own.

// True once the update is bound to its document (not opened light): its
// pages can be rewritten and pages added.
bool pdfw_update_bound(const PdfWriter* ctx);
// False when the document's object numbers leave the update too few below
// the highest number readers take (the table's last row near it) for what
// it expects to number: the document is then stamped as a whole copy,
// which numbers its objects anew. At the open, only the document's share
// is expected.
bool pdfw_update_numbers_left(const PdfWriter* ctx);
// What the update expects to number for the pages it stamps or adds,
// beyond the document's share: given before the first write, it decides
// pdfw_update_numbers_left.
void pdfw_update_expect_objects(PdfWriter* ctx, std::int64_t pageObjects);
// True while a page the update adds is open (begun by pdfw_begin_page).
bool pdfw_update_new_page_open(const PdfWriter* ctx);

// Where page `documentPage` of the parsed file stands among the pages of
// the updated document (pages added before it count).
std::int32_t pdfw_update_page_position(const PdfWriter* ctx, std::int32_t documentPage);
// The position of the page open in the update, rewritten or new; 0 when
// none is open.
std::int32_t pdfw_update_open_page_position(const PdfWriter* ctx);
// Notes a page added at `position` (1-based, after it is placed) among the
// pages the update holds; 0 appends it.
void pdfw_note_added_page(PdfWriter* ctx, std::int32_t position);

// Writes the end of the update when a page was rewritten (fonts, merged
// resource dictionaries, when pages were added a new page tree over all
// pages and the catalog naming it, Info, the cross-reference section and
// trailer), closes the file and deletes the context. 1 when everything
// reached the file, 0 (not pdfw_close's -1) when anything failed (a short
// write, a failed close).
int pdfw_finish_update(PdfWriter* ctx, const PdfDocument& document);
// The end of the update (called by pdfw_finish_update).
void pdfw_write_update_end(PdfWriter* ctx, const PdfDocument& document);

// The bytes of a string entry of a parsed dictionary (references followed),
// as the document holds them; nothing when the entry is not a string.
std::optional<std::string> pdfw_copy_info_string(const PdfObject& dictionary, std::string_view key);

// Releases the annotation records of the page.
void pdfw_release_page_annotations(PdfWriter* ctx);

}  // namespace tv
