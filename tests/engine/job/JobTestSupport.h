// States of a writer context that the stamp job's tests need and no writer
// function makes: the one place in these tests that knows the context's
// layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/writer/PdfWriter.h"
#include "engine/writer/RawUpdateState.h"
#include "engine/writer/WriterContext.h"

namespace tv {

// A raw update lists its last page again until it lists `pages` pages (a
// page tree that names one page object several times).
inline void ListLastPageAgain(PdfWriter* ctx, std::size_t pages) {
  std::vector<std::int32_t>& listed = ctx->rawRoad->pageObjects;
  listed.resize(pages, listed.back());
}

}  // namespace tv
