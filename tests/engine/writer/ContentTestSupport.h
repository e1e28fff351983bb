// A writer fixture with a page open in memory, so that a test sees exactly
// the operators it writes, and fonts for its text: base-14 fonts loaded as
// text stamps load them, or synthetic slots with chosen widths.
#pragma once

#include <cstring>
#include <string>
#include <utility>

#include "WriterTestSupport.h"
#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/WriterFontTable.h"

namespace tv::testing {

// Marks a slot whose text measures 0 (a CID font with a predefined CMap).
inline constexpr std::int32_t kTestCmapEncoding = kFontEncodingCid;

// A base-14 font loaded as a text stamp loads it (host encoding).
inline std::int32_t AddTestFont(PdfWriter* ctx, const char* name) {
  return pdfw_load_font(ctx, name, "host", 0);
}

// A slot with the given widths for the codes 'A', 'B' and space, and 0 elsewhere.
inline std::int32_t AddPlainTestFont(PdfWriter* ctx, std::int32_t a, std::int32_t b,
                                     std::int32_t space, std::int32_t encoding = 0) {
  WriterFontSlot slot;
  slot.widths['A'] = a;
  slot.widths['B'] = b;
  slot.widths[' '] = space;
  slot.encoding = encoding;
  const auto index = static_cast<std::size_t>(ctx->fonts->count);
  if (index >= ctx->fonts->slots.size()) ctx->fonts->slots.resize(index + 1);
  ctx->fonts->slots[index] = std::move(slot);
  return ctx->fonts->count++;
}

class ContentFixture : public WriterFixture {
 protected:
  // A document in memory with a page open; no stream framing, so Output()
  // holds the operators alone.
  void OpenPage() {
    OpenInMemory();
    pdfw_set_scope(ctx, kScopePage);
    pdfw_begin_page_state(ctx);
    ctx->contentMode = kContentStream;
  }

  std::string Prefix() const { return ctx->resourcePrefix.data(); }
};

}  // namespace tv::testing
