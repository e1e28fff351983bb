// Content-stream operators for the graphics state and for paths. Each one
// checks the context and the scope, writes one operator into the open content
// stream and keeps the graphics state per level, so that a setter that would
// change nothing writes nothing.
#pragma once

#include <array>
#include <cstdint>

#include "engine/writer/ContentScope.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

void pdfw_save(PdfWriter* ctx);
// The level in force afterwards (a count, not a status).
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

}  // namespace tv
