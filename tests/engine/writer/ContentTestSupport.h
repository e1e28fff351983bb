// A writer fixture with a page open in memory, so that a test sees exactly
// the operators it writes, and a small font table with the widths of the
// base-14 fonts in their usual encodings. The table stands in for the fonts
// the writer loads itself: only the slot fields the text operators read
// (widths, encoding kind, used mark, cap height, ascender, descender) are set.
#pragma once

#include <cstring>
#include <string>

#include "WriterTestSupport.h"
#include "engine/tables/BuiltinEncodingTables.h"
#include "engine/tables/StandardFontTable.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/OutputSyntax.h"

namespace tv::testing {

// Marks a slot whose text measures 0 (a CID font with a predefined CMap).
inline constexpr std::int32_t kTestCmapEncoding = -2;

// Adds a slot with the widths of the named standard font (WinAnsi codes for
// the text fonts, the font's own codes for Symbol and ZapfDingbats); returns
// its index, or -1 for a name that is not a standard font.
inline std::int32_t AddTestFont(PdfWriter* ctx, const char* name) {
  for (std::int32_t record = 0; record < kStandardFontCount; ++record) {
    const StandardFontRecord& font = StandardFontTable[record];
    if (std::strcmp(font.name, name) != 0) continue;
    const bool symbolic =
        std::strcmp(name, "Symbol") == 0 || std::strcmp(name, "ZapfDingbats") == 0;
    const char* const* encoding = symbolic ? font.builtinEncoding : WinAnsiEncodingTable;
    WriterFontSlot slot;
    for (int code = 0; code < 256; ++code) {
      std::uint16_t width = 0;
      if (encoding[code] != nullptr) StandardFontWidths(record).Lookup(encoding[code], width);
      slot.widths[static_cast<std::size_t>(code)] = width;
    }
    slot.ascender = font.ascent;
    slot.descender = font.descent;
    slot.capHeight = font.bbox[3];
    const auto index = static_cast<std::size_t>(ctx->fonts.count);
    if (index >= ctx->fonts.slots.size()) ctx->fonts.slots.resize(index + 1);
    ctx->fonts.slots[index] = slot;
    return ctx->fonts.count++;
  }
  return -1;
}

// A slot with the given widths for the codes 'A', 'B' and space, and 0 elsewhere.
inline std::int32_t AddPlainTestFont(PdfWriter* ctx, std::int32_t a, std::int32_t b,
                                     std::int32_t space, std::int32_t encoding = 0) {
  WriterFontSlot slot;
  slot.widths['A'] = a;
  slot.widths['B'] = b;
  slot.widths[' '] = space;
  slot.encoding = encoding;
  const auto index = static_cast<std::size_t>(ctx->fonts.count);
  if (index >= ctx->fonts.slots.size()) ctx->fonts.slots.resize(index + 1);
  ctx->fonts.slots[index] = slot;
  return ctx->fonts.count++;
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
