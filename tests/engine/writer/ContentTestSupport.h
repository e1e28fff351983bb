// A writer fixture with a page open in memory, so that a test sees exactly
// the operators it writes, and fonts for its text: base-14 fonts loaded as
// text stamps load them, or synthetic slots with chosen widths. Also the
// states of a context that no writer function reaches, which unit tests of
// one module fake as another module or an update would leave them.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "WriterTestSupport.h"
#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/ContentScope.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/WriterQueries.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/WriterFontTable.h"
#include "fonts/FontTestSupport.h"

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
  pdfw_next_font_slot(ctx) = std::move(slot);
  return AdoptNextFontSlot(ctx);
}

// ---- states no writer function reaches ----

// Real numbers written with at most `digits` decimals, below the range the
// "floatdigits" parameter takes as well.
inline void UseFloatDigits(PdfWriter* ctx, std::int32_t digits) { ctx->floatDigits = digits; }

// The objects of the parsed file the update writes again, in the order they
// were listed.
inline std::vector<std::int32_t> RewrittenObjects(const PdfWriter* ctx) {
  std::vector<std::int32_t> listed;
  for (const std::int32_t number : pdfw_update_target(ctx).rewrittenObjects) {
    if (number == -1) break;
    listed.push_back(number);
  }
  return listed;
}

// Strings and streams encrypted with `kind` under a file key of
// `keyLength` zero bytes: encryption switched on without passwords.
inline void EncryptWithZeroKey(PdfWriter* ctx, std::int32_t kind, std::int32_t keyLength) {
  ctx->crypt.kind = kind;
  ctx->crypt.keyLength = keyLength;
}
// Strings and streams each encrypted with a kind of their own (or kept as
// they are), as crypt filters that treat them apart set them.
inline void EncryptApart(PdfWriter* ctx, std::int32_t strings, std::int32_t streams) {
  ctx->crypt.stringKind = strings;
  ctx->crypt.streamKind = streams;
}

// The output pushed to `write` after each font resource the writer writes
// (null: no callback, what is pushed stays in memory).
inline void FlushEachFontThrough(PdfWriter* ctx, WriterWriteCallback write) {
  if (write != nullptr) ctx->outputMode |= 2;
  WriteThrough(ctx, write);
}

// How many bytes the output holds that were not written out yet.
inline std::size_t HeldOutputBytes(const PdfWriter* ctx) { return ctx->output->used; }

// The catalog and Info objects of a new document written by hand: the
// object begins (its header written) and the trailer names it.
inline void BeginCatalogObject(PdfWriter* ctx) { ctx->catalogObject = pdfw_begin_object(ctx, 0); }
inline void BeginInfoObject(PdfWriter* ctx) { ctx->infoObject = pdfw_begin_object(ctx, 0); }

// A colour space and a pattern of the document, which the writer's
// interface cannot create.
inline void AddColorSpaceRow(PdfWriter* ctx, WriterColorSpace space) {
  ctx->colorSpaces.push_back(std::move(space));
}
inline void AddPatternRow(PdfWriter* ctx, WriterPattern pattern) {
  ctx->patterns.push_back(pattern);
}
// Lists a row in the open page's resources, as drawing in it does.
inline void MarkColorSpaceUsed(PdfWriter* ctx, std::size_t row) {
  ctx->colorSpaces.at(row).usedOnPage = 1;
}
inline void MarkPatternUsed(PdfWriter* ctx, std::size_t row) {
  ctx->patterns.at(row).usedOnPage = 1;
}

// The page's content stream open without its stream object, so that the
// output holds the operators alone.
inline void EnterContentStream(PdfWriter* ctx) { ctx->contentMode = kContentStream; }

// A scope stack that is full: the page and three scopes above it.
inline void FillScopeStack(PdfWriter* ctx) {
  ctx->scopes = {kScopePage, 8, 16, 8};
  ctx->scopeDepth = 3;
}

class ContentFixture : public WriterFixture {
 protected:
  // A document in memory with a page open; no stream framing, so Output()
  // holds the operators alone.
  void OpenPage() {
    OpenInMemory();
    pdfw_set_scope(ctx, kScopePage);
    pdfw_begin_page_state(ctx);
    EnterContentStream(ctx);
  }

  std::string Prefix() const { return std::string(pdfw_resource_prefix(ctx)); }
};

}  // namespace tv::testing
