// Text objects and text state: fonts chosen by their slot in the document's
// font table, text measured with the slot's glyph widths and shown at a
// position or on the next line. Text objects open and close implicitly.
#pragma once

#include <cstdint>

#include "engine/writer/PdfWriter.h"

namespace tv {

void pdfw_setfont(PdfWriter* ctx, std::int32_t font, float size);
void pdfw_set_text_pos(PdfWriter* ctx, float x, float y);
// length 0: the text up to its NUL.
void pdfw_show(PdfWriter* ctx, const char* text);
void pdfw_show_len(PdfWriter* ctx, const char* text, int length);
void pdfw_show_xy(PdfWriter* ctx, const char* text, float x, float y);
void pdfw_show_xy_len(PdfWriter* ctx, const char* text, int length, float x, float y);
void pdfw_continue_text(PdfWriter* ctx, const char* text);
void pdfw_continue_text_len(PdfWriter* ctx, const char* text, int length);
float pdfw_stringwidth(PdfWriter* ctx, const char* text, std::int32_t font, float size);
float pdfw_stringwidth_len(PdfWriter* ctx, const char* text, int length, std::int32_t font,
                           float size);

// Text-state setters behind the writer parameters (which check context and scope).
void pdfw_set_char_spacing(PdfWriter* ctx, float value);
void pdfw_set_word_spacing(PdfWriter* ctx, float value);
void pdfw_set_horiz_scaling(PdfWriter* ctx, float percent);
void pdfw_set_leading(PdfWriter* ctx, float value);
void pdfw_set_text_rendering(PdfWriter* ctx, int mode);
void pdfw_set_text_rise(PdfWriter* ctx, float value);

// Internal.
void pdfw_begin_text_object(PdfWriter* ctx, bool writeMatrix);
void pdfw_reset_text_state(PdfWriter* ctx);
float pdfw_measure_text(const PdfWriter* ctx, const char* text, int length, std::int32_t font,
                        float size);

}  // namespace tv
