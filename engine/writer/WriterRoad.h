// The hooks by which a writer context's road shapes the pages the generic
// page code begins and ends (PageObjects.cpp). A new document, and a raw
// update that adds pages, take the defaults; the update of a parsed document
// (ParsedUpdate.h) puts the new pages among the pages it rewrites. The page
// code calls the hooks of the context's road and never asks which road it
// is on.
#pragma once

#include <cstdint>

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
};

// The road of the context: its own, or the defaults of a new document.
WriterRoad& pdfw_road(PdfWriter& ctx);
const WriterRoad& pdfw_road(const PdfWriter& ctx);

}  // namespace tv
