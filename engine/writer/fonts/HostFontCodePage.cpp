#include "engine/writer/fonts/HostFontCodePage.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/fonts/CjkCMaps.h"
#include "engine/writer/fonts/HostFontData.h"
#include "engine/writer/fonts/HostFontWriter.h"
#include "engine/writer/fonts/TrueTypeSubset.h"

namespace tv {

namespace {

// A code as a number: one byte as it is, two bytes first byte high. Two-byte
// codes start with a byte of 0x81 or more, so the two never meet.
std::uint16_t CodeValue(std::string_view code) {
  const auto first = static_cast<std::uint8_t>(code[0]);
  if (code.size() < 2) return first;
  return static_cast<std::uint16_t>(first << 8 | static_cast<std::uint8_t>(code[1]));
}

std::size_t CodeBytes(std::uint16_t value) { return value < 0x100 ? 1 : 2; }

// The character a code stands for in the slot's code page; nothing when it
// stands for none or for one beyond 16 bits.
std::optional<std::uint16_t> CodeCharacter(const WriterFontSlot& slot, std::string_view code) {
  // ASCII is the same in the four code pages.
  if (code.size() == 1 && static_cast<std::uint8_t>(code[0]) < 0x80) {
    return static_cast<std::uint8_t>(code[0]);
  }
  const std::optional<platform::CodePage> page = pdfw_charset_code_page(slot.charset);
  if (!page) return std::nullopt;
  const std::optional<std::string> unit =
      platform::ConvertCodePage(code, *page, platform::CodePage::kUtf16BigEndian);
  if (!unit || unit->size() != 2) return std::nullopt;
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>((*unit)[0]) << 8 |
                                    static_cast<std::uint8_t>((*unit)[1]));
}

// The advance of the face's glyph for the code; the default width for a code
// the CMap shows no CID for, as a viewer gives it then.
std::int32_t MeasureCode(const WriterFontSlot& slot, std::string_view code) {
  const CjkCMap* cmap = FindCjkCMap(slot.charset);
  const std::uint16_t value = CodeValue(code);
  if (cmap == nullptr || !CjkCodeToCid(*cmap, value, code.size())) return kCidDefaultWidth;
  const HostFontData* data = slot.hostFont.get();
  if (data == nullptr) return kCidDefaultWidth;
  const std::optional<std::uint16_t> character = CodeCharacter(slot, code);
  std::uint16_t glyph = 0;
  if (character) {
    glyph = data->unicodeCmap ? HostCmapLookup(*data->unicodeCmap, *character)
                              : static_cast<std::uint16_t>(HostCharToGlyph(*data, *character));
  }
  // Rounded, as an embedded CJK font's widths are.
  return SubsetGlyphWidth(*data, glyph);
}

// Calls visit(code) for every code of the text.
template <typename Visit>
void ForEachCode(const WriterFontSlot& slot, std::string_view text, Visit visit) {
  while (!text.empty()) {
    const std::size_t length = pdfw_code_page_code_length(slot, text);
    visit(text.substr(0, length));
    text.remove_prefix(length);
  }
}

}  // namespace

bool pdfw_is_code_page_font(const WriterFontSlot& slot) {
  return slot.embed == 0 && (slot.kind == kFontKindTrueType || slot.kind == kFontKindOpenTypeCff) &&
         pdfw_is_cjk_charset(slot.charset);
}

std::optional<platform::CodePage> pdfw_charset_code_page(std::uint8_t charset) {
  using platform::CodePage;
  switch (charset) {
    case platform::kCharsetShiftJis:
      return CodePage::kShiftJis;
    case platform::kCharsetHangul:
      return CodePage::kKorean;
    case platform::kCharsetGb2312:
      return CodePage::kGbk;
    case platform::kCharsetChineseBig5:
      return CodePage::kBig5;
    default:
      return std::nullopt;
  }
}

std::size_t pdfw_code_page_code_length(const WriterFontSlot& slot, std::string_view text) {
  const CjkCMap* cmap = FindCjkCMap(slot.charset);
  if (cmap == nullptr) return text.empty() ? 0 : 1;
  return CjkCodeLength(*cmap, text);
}

std::int32_t pdfw_code_page_code_width(const WriterFontSlot& slot, std::string_view code) {
  if (code.empty()) return 0;
  if (const auto kept = slot.codeWidths.find(CodeValue(code)); kept != slot.codeWidths.end()) {
    return kept->second;
  }
  return MeasureCode(slot, code);
}

void pdfw_note_code_page_codes(WriterFontSlot& slot, std::string_view text) {
  ForEachCode(slot, text, [&slot](std::string_view code) {
    const std::uint16_t value = CodeValue(code);
    if (!slot.codeWidths.contains(value)) slot.codeWidths.emplace(value, MeasureCode(slot, code));
  });
}

void pdfw_write_code_page_widths(PdfWriter* ctx, const WriterFontSlot& slot) {
  pdfw_printf(ctx, "/DW %d ", kCidDefaultWidth);
  const CjkCMap* cmap = FindCjkCMap(slot.charset);
  if (cmap == nullptr) return;
  std::vector<std::pair<std::uint16_t, std::int32_t>> widths;  // by CID
  widths.reserve(slot.codeWidths.size());
  for (const auto& [value, width] : slot.codeWidths) {
    if (const auto cid = CjkCodeToCid(*cmap, value, CodeBytes(value))) {
      widths.emplace_back(*cid, width);
    }
  }
  if (widths.empty()) return;
  // Codes that share a CID give it once, the smallest code's width first.
  std::sort(widths.begin(), widths.end());
  widths.erase(std::unique(widths.begin(), widths.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               widths.end());
  // Runs of consecutive CIDs: "first [w w ...]".
  pdfw_puts(ctx, "/W [");
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const auto [cid, width] = widths[i];
    if (i > 0 && cid == widths[i - 1].first + 1) {
      pdfw_printf(ctx, " %d", width);
      continue;
    }
    if (i > 0) pdfw_puts(ctx, "] ");
    pdfw_printf(ctx, "%d [%d", static_cast<int>(cid), width);
  }
  pdfw_puts(ctx, "]] ");
}

}  // namespace tv
