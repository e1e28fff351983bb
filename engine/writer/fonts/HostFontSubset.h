// Text in an installed CJK font embedded as a subset: every character shown
// takes the next row of the slot's used characters, and its row number is
// both the two-byte code the content shows and the CID the font draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/writer/fonts/TrueTypeSubset.h"
#include "engine/writer/fonts/WriterFontTable.h"

namespace tv {

// Rows a slot loaded for embedding has room for before its list grows.
inline constexpr std::size_t kInitialUsedCharacters = 1024;

// An installed TrueType font with a CJK character set, loaded for embedding.
bool pdfw_is_subset_font(const WriterFontSlot& slot);

// The two-byte codes of UTF-8 text in such a slot, the characters new to it
// given the next rows. Nothing, and no row added, when the text is not
// UTF-8 or holds a character beyond the Basic Multilingual Plane (error 9).
// The rows stay within a subset's glyphs: there are fewer 16-bit
// characters outside the surrogates (63,488) than it holds.
std::optional<std::string> pdfw_subset_text_codes(PdfWriter* ctx, WriterFontSlot& slot,
                                                  std::string_view utf8);

// The advance of the glyph a code shows, in thousandths of the font size;
// 0 for a code that is no row.
std::int32_t pdfw_subset_code_width(const WriterFontSlot& slot, std::uint16_t code);

// Identity-H Type0 font whose CIDs are the rows of the slot's used
// characters, with the TrueType subset program and a ToUnicode map.
void pdfw_write_host_font_subset(PdfWriter* ctx, std::int32_t index);
// The ToUnicode stream of a subset font, as object `object`.
void pdfw_write_tounicode_cmap(PdfWriter* ctx, std::int32_t index, std::int32_t object);

}  // namespace tv
