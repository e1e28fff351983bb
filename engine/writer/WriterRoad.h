// The hooks by which a writer context's road shapes the pages the generic
// page code begins and ends (PageObjects.cpp) and the end pdfw_close writes.
// A new document takes the defaults; the update of a parsed document
// (ParsedUpdate.h) puts the new pages among the pages it rewrites and writes
// its end itself; a raw update (RawUpdateState.h) puts them among the file's
// pages and ends with its own table and trailer. Each update reads the
// objects of its input in its own way: the parsed one through the reader,
// the raw one through the raw scanner. Generic code calls the hooks of the
// context's road and never asks which road it is on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/writer/ObjectText.h"

namespace tv {

struct PdfWriter;

class WriterRoad {
 public:
  virtual ~WriterRoad() = default;

  // Whether a new page may begin now; false when not, reported.
  virtual bool MayBeginPage(PdfWriter& ctx);
  // Where a new page asked for at `requested` (1-based among the pages there
  // are) is inserted; 0 appends it.
  virtual std::int32_t NewPagePosition(const PdfWriter& ctx, std::int32_t requested) const;
  // The new page has its object number and its place (ctx.insertPosition).
  virtual void PageRegistered(PdfWriter& ctx);
  // Whether the page open now may end as a new page; false when not, reported.
  virtual bool MayEndPage(PdfWriter& ctx);
  // The new page was written.
  virtual void PageEnded(PdfWriter& ctx);

  // Closes a file the road writes to in place of the context's own (the
  // parsed document's file an update appends to), reporting a failed close.
  virtual void CloseRoadFile(PdfWriter& /*ctx*/) {}
  // The context's own output file was closed, `failed` when its last bytes
  // did not reach it: whether the output failed once the road has checked
  // it (a raw update's must still be the file it opened, and on the disk).
  virtual bool OutputClosed(PdfWriter& /*ctx*/, bool failed) { return failed; }

  // Writes the end of the document as pdfw_close closes it: for a new
  // document its catalog, page tree, Info, table and trailer
  // (DocumentEnd.cpp).
  virtual void WriteEnd(PdfWriter& ctx);
  // Whether the Info dictionary written at the end carries the file's own
  // object number (an update's), not a context-local one.
  virtual bool InfoNumberedInFile() const { return false; }
  // Whether that Info dictionary gets the writer's dates.
  virtual bool InfoDated() const { return true; }
  // The page objects of the file the road rewrites, in page order, when a
  // link to a page names one of them; null when links name the document's
  // own page table.
  virtual const std::vector<std::int32_t>* LinkPageObjects() const { return nullptr; }
  // The generation of the page object a link to page `page` (from 1) names:
  // a page of the file the road updates keeps its own; a page the writer
  // numbers has 0.
  virtual std::int32_t LinkPageGeneration(const PdfWriter& /*ctx*/, std::int32_t /*page*/) const {
    return 0;
  }
  // Whether the context's page table already holds every page a link may
  // name (an update's: the file's pages and those added so far), so that a
  // link beyond them is refused; when not, a link to a page not written yet
  // numbers that page ahead.
  virtual bool LinkPagesHeld() const { return false; }

  // Object `number` of the file the road updates, its text from its
  // "n g obj" header through "endobj" with the reading of it; nothing when
  // it cannot be read. A new document has no such file.
  virtual std::optional<EditedText> InputObjectText(PdfWriter& ctx, std::int32_t number);
  // The generation the cross-reference table of the file the road updates
  // gives object `number` (0 for one in an object stream, or none): an
  // input object written again keeps it, and every reference the update
  // writes to it names it (pdfw_input_generation). Nothing where the road
  // holds no such table (a new document).
  virtual std::optional<std::int32_t> InputObjectGeneration(const PdfWriter& /*ctx*/,
                                                            std::int32_t /*number*/) const {
    return std::nullopt;
  }
  // Whether a page's merge leaves an input object it changes and other
  // pages may share (an indirect resource dictionary or /ProcSet array) as
  // it is, taking the changed copy into the page, rather than writing the
  // object again with the change.
  virtual bool CopiesSharedInputObjects() const { return false; }
};

// The road of the context: its own, or the defaults of a new document.
WriterRoad& pdfw_road(PdfWriter& ctx);
const WriterRoad& pdfw_road(const PdfWriter& ctx);

}  // namespace tv
