#include "engine/writer/WriterRoad.h"

#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContext.h"

namespace tv {

namespace {

// A new document's road: every hook takes its default.
WriterRoad& NewDocumentRoad() {
  static WriterRoad road;
  return road;
}

}  // namespace

bool WriterRoad::MayBeginPage(PdfWriter& /*ctx*/) { return true; }

std::int32_t WriterRoad::NewPagePosition(const PdfWriter& /*ctx*/,
                                         std::int32_t /*requested*/) const {
  return 0;  // a new document appends its pages in the order they are made
}

void WriterRoad::PageRegistered(PdfWriter& /*ctx*/) {}

bool WriterRoad::MayEndPage(PdfWriter& /*ctx*/) { return true; }

void WriterRoad::PageEnded(PdfWriter& /*ctx*/) {}

std::optional<EditedText> WriterRoad::InputObjectText(PdfWriter& /*ctx*/, std::int32_t /*number*/) {
  return std::nullopt;
}

WriterRoad& pdfw_road(PdfWriter& ctx) {
  return ctx.road != nullptr ? *ctx.road : NewDocumentRoad();
}

const WriterRoad& pdfw_road(const PdfWriter& ctx) {
  return ctx.road != nullptr ? *ctx.road : NewDocumentRoad();
}

}  // namespace tv
