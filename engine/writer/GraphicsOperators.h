// Content-stream operators for the graphics state and for paths. Each one
// checks the context and the scope, writes one operator into the open content
// stream and keeps the graphics state per level, so that a setter that would
// change nothing writes nothing.
#pragma once

#include <array>
#include <cstdint>

#include "engine/writer/PdfWriter.h"

namespace tv {

// Scope masks of the content operators: 8 and 16 are content scopes that
// nothing enters but that the checks allow beside the page.
inline constexpr std::int32_t kScopeContent = kScopePage | 8 | 16;
inline constexpr std::int32_t kScopeDocumentContent = kScopeDocument | kScopeContent;
inline constexpr std::int32_t kScopeAny =
    kScopeObject | kScopeDocument | kScopeContent | kScopePath;

// The records of the current graphics-state level.
WriterStateLevel& pdfw_level(PdfWriter* ctx);
const WriterStateLevel& pdfw_level(const PdfWriter* ctx);

void pdfw_save(PdfWriter* ctx);
// The level in force afterwards.
int pdfw_restore(PdfWriter* ctx);
void pdfw_translate(PdfWriter* ctx, float tx, float ty);
void pdfw_scale(PdfWriter* ctx, float sx, float sy);
void pdfw_rotate(PdfWriter* ctx, float degrees);
void pdfw_setdash(PdfWriter* ctx, float b, float w);
void pdfw_setflat(PdfWriter* ctx, float flatness);
void pdfw_setlinejoin(PdfWriter* ctx, int join);
void pdfw_setlinecap(PdfWriter* ctx, int cap);
void pdfw_setmiterlimit(PdfWriter* ctx, float limit);
void pdfw_setlinewidth(PdfWriter* ctx, float width);
void pdfw_initgraphics(PdfWriter* ctx);
void pdfw_moveto(PdfWriter* ctx, float x, float y);
void pdfw_lineto(PdfWriter* ctx, float x, float y);
void pdfw_rect(PdfWriter* ctx, float x, float y, float w, float h);
void pdfw_stroke(PdfWriter* ctx);
void pdfw_fill_stroke(PdfWriter* ctx);

// Internal operations of the writer.
void pdfw_concat(PdfWriter* ctx, const std::array<float, 6>& m);
void pdfw_reset_graphics_state(PdfWriter* ctx);
void pdfw_end_text_object(PdfWriter* ctx);
void pdfw_begin_path(PdfWriter* ctx);
void pdfw_end_path(PdfWriter* ctx);

// Beginning and end of a page or page update: level 0 with its graphics,
// text and colour state reset, no text object open, no links collected.
void pdfw_begin_page_state(PdfWriter* ctx);
void pdfw_end_page_state(PdfWriter* ctx);

// Per-document reset and release of everything in the context's content
// block (state stack, colour tables, links, border, Info entries, transition).
void pdfw_reset_content_document(PdfWriter* ctx);
void pdfw_free_content_document(PdfWriter* ctx);

}  // namespace tv
