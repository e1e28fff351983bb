// What owns the drawing of a page in the tests: the page's first graphics
// state (device space at a resolution, y down, the page's crop box turned by
// its /Rotate) and an interpreter over the page's resources that runs its
// contents into a target. The product itself draws no pages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/content/ContentInterpreter.h"
#include "engine/content/GraphicsState.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"

namespace tv::test {

// The /Rotate value as a quarter turn clockwise: 0, 90, 180 or 270 (other
// values to the nearest).
inline std::int32_t QuarterTurns(std::int32_t rotation) {
  const std::int32_t normal = ((rotation % 360) + 360) % 360;
  return ((normal + 45) / 90) % 4 * 90;
}

// The first state of a page whose crop box is box, turned by rotation, at
// dpi: device x to the right and y down from the top-left corner of the
// turned page; the clip box is the whole device page.
inline std::unique_ptr<GraphicsState> MakePageState(const PdfBox& box, std::int32_t rotation,
                                                    double dpi = 72) {
  auto state = std::make_unique<GraphicsState>();
  const double k = dpi / 72;
  const std::int32_t turn = QuarterTurns(rotation);
  const double width = (box.x2 - box.x1) * k;
  const double height = (box.y2 - box.y1) * k;
  switch (turn) {
    case 90:
      state->SetCtm(0, k, k, 0, -k * box.y1, -k * box.x1);
      break;
    case 180:
      state->SetCtm(-k, 0, 0, k, k * box.x2, -k * box.y1);
      break;
    case 270:
      state->SetCtm(0, -k, -k, 0, k * box.y2, k * box.x2);
      break;
    default:
      state->SetCtm(k, 0, 0, -k, -k * box.x1, k * box.y2);
      break;
  }
  const bool sideways = turn == 90 || turn == 270;
  state->pageSetupHead = {dpi, dpi};
  state->pageSetupTail = {
      box.x1, box.y1, box.x2, box.y2, sideways ? height : width, sideways ? width : height, turn};
  state->clipBox = {0, 0, state->pageSetupTail.pageWidth, state->pageSetupTail.pageHeight};
  return state;
}

// Runs page n (1-based) of the document into the target. setup, when
// given, sees the interpreter before the run (to set its trace or abort
// callback). A page without contents runs nothing.
inline void RunPage(const PdfDocument& document, std::int32_t n, DrawingTarget& target,
                    const std::function<void(ContentInterpreter&)>& setup = {}) {
  const PdfPage& page = *document.Catalog()->PageAt(n);
  const PageAttributes& attributes = page.Attributes();
  const PdfObject contents = page.Contents().Resolve(document.Table(), 0);
  if (contents.IsNull() || contents.IsNone()) return;
  const PdfObject resources = attributes.resources.Resolve(document.Table(), 0);
  ContentInterpreter interpreter(document, target,
                                 resources.IsDict() ? resources.GetDict() : nullptr,
                                 MakePageState(attributes.crop_box, attributes.rotation));
  if (setup) setup(interpreter);
  interpreter.Run(contents, true);
}

}  // namespace tv::test
