// Font objects and the /Font entries of page resources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/writer/fonts/WriterFontTable.h"

namespace tv {

// The /Font entry of a new page's /Resources; 0 when no font is used on the page.
int pdfw_write_font_resources(PdfWriter* ctx);
// Merges the fonts used on the page into an existing resources dictionary:
// the text's value, or an object's whose header it begins with, read as the
// reader reads it, so only the dictionary's own /Font key counts. An
// indirect /Font dictionary is recorded: it is written once, under its own
// number, with the fonts of every page added, by pdfw_write_font_merges,
// which the end of an update calls. Returns 1 when merged, 0 when no font
// is used, -1 (text unchanged) when it is no dictionary that reads whole or
// its font dictionary cannot be read.
[[nodiscard]] int pdfw_merge_font_resources(PdfWriter* ctx, EditedText& text);
// The same on a resources text read for the call.
[[nodiscard]] int pdfw_merge_font_resources(PdfWriter* ctx, std::string& text);
// The "/F.. n 0 R " references of the fonts used on the page, as a merge
// adds them; the marks stay.
std::string pdfw_used_font_references(const PdfWriter* ctx);
// Clears the marks of the fonts used on the page, as a merge does.
void pdfw_clear_used_fonts(PdfWriter* ctx);
void pdfw_write_font_merges(PdfWriter* ctx);
// Inserts the used fonts' references before the end of the text's
// dictionary (its value, or an object's); 1, or -1 when it has none that
// reads whole.
[[nodiscard]] int pdfw_append_font_refs(PdfWriter* ctx, std::string& text);

void pdfw_write_type1_font(PdfWriter* ctx, std::int32_t handle);
void pdfw_write_cid_font(PdfWriter* ctx, std::int32_t handle);
// Every slot's objects, in handle order, at the end of a document or update.
void pdfw_write_fonts(PdfWriter* ctx);
void pdfw_write_fonts_from_files(PdfWriter* ctx);

// The bytes to show for UTF-8 text in a font: Windows-1252 for simple fonts,
// the CJK code page of a predefined CMap or of an installed font's character
// set; for an installed CJK font embedded as a subset, two bytes per
// character, its row among the characters the font has shown (new ones are
// added). Nothing (error 9 reported) when the text cannot be represented or
// the CMap has no code page here.
[[nodiscard]] std::optional<std::string> pdfw_text_to_font_codes(PdfWriter* ctx,
                                                                 std::int32_t handle,
                                                                 std::string_view utf8);

}  // namespace tv
