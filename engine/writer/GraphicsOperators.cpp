/*
 * Writes graphics-state and path operators into the open content stream and tracks, for each save
 * level, the values last written. pdfw_save copies the current level's tracked state into the next
 * level, and pdfw_restore drops back a level, mirroring what q and Q do to the real graphics
 * state. Setters compare against the tracked value and write nothing when it is unchanged or out
 * of range. Paths start with pdfw_moveto or pdfw_rect, which begin path scope, and end with
 * pdfw_stroke or pdfw_fill_stroke. Any open text object is ended before q, Q and cm.
 */
#include "engine/writer/GraphicsOperators.h"

#include <cmath>

#include "engine/reader/EngineError.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/OperatorText.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"

namespace tv {

namespace {

// pi / 180, applied in double before pdfw_rotate narrows the angle to float.
constexpr double kRadiansPerDegree = 0.017453292519943295;

// Exact comparisons: a matrix that is only nearly the identity, such as one from a rotation, is
// still written.
bool IsIdentity(const std::array<float, 6>& m) {
  return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
}

// M x K in PDF's row-vector convention: the new matrix applied first.
std::array<float, 6> Multiply(const std::array<float, 6>& m, const std::array<float, 6>& k) {
  // Example: the current matrix scales by 2 {2,0,0,2,0,0} and m translates by 5 {1,0,0,1,5,0}; e =
  // 5*2 + 0*0 + 0 = 10, so the translation lands 10 units over in the old space.
  return {m[0] * k[0] + m[1] * k[2],        m[0] * k[1] + m[1] * k[3],
          m[2] * k[0] + m[3] * k[2],        m[2] * k[1] + m[3] * k[3],
          m[4] * k[0] + m[5] * k[2] + k[4], m[4] * k[1] + m[5] * k[3] + k[5]};
}

// The tracked state of the level pdfw_level gives, which follows graphicsLevel as pdfw_save shows.
WriterGraphicsState& Graphics(PdfWriter* ctx) { return pdfw_level(ctx).graphics; }

}  // namespace

void pdfw_save(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_save");
  // A save must have a next level to copy into, so it is refused when already on the last index,
  // kGraphicsLevels - 1.
  if (ctx->graphicsLevel >= kGraphicsLevels - 1) {
    pdfw_report(ctx, kWriterErrNesting, "too many nested graphics-state saves");
    return;  // the stack has ten levels: the save is refused
  }
  // q, Q and cm are not allowed inside a PDF text object, so BT ... ET is closed first.
  pdfw_end_text_object(ctx);
  pdfw_puts(ctx, "q ");
  // `saved` refers to the current level; once the level count is raised, pdfw_level names the next
  // one, and the assignment makes it start with the same tracked values.
  const WriterStateLevel& saved = pdfw_level(ctx);
  ++ctx->graphicsLevel;
  pdfw_level(ctx) = saved;
}

int pdfw_restore(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return 0;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_restore");
  // An unmatched Q is never written; the call reports and leaves the level at 0.
  if (ctx->graphicsLevel <= 0) {
    pdfw_report(ctx, kWriterErrNesting, "graphics-state restore without a save");
    return 0;
  }
  pdfw_end_text_object(ctx);
  pdfw_puts(ctx, "Q ");
  // The level dropped keeps its stale values until the next save overwrites them, so the level now
  // in force holds what it held before the save.
  return --ctx->graphicsLevel;
}

void pdfw_concat(PdfWriter* ctx, const std::array<float, 6>& m) {
  // There is no context or scope check here; the public transforms make it before calling.
  if (IsIdentity(m)) return;
  pdfw_end_text_object(ctx);
  OperatorText(ctx).Numbers(m).Text("cm ").Write();
  WriterGraphicsState& graphics = Graphics(ctx);
  // The new matrix is applied first: graphics.matrix = m x current.
  graphics.matrix = Multiply(m, graphics.matrix);
}

void pdfw_translate(PdfWriter* ctx, float tx, float ty) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_translate");
  if (tx == 0 && ty == 0) return;
  pdfw_concat(ctx, {1, 0, 0, 1, tx, ty});
}

void pdfw_scale(PdfWriter* ctx, float sx, float sy) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_scale");
  // The report does not stop the call: a zero factor is still written as cm.
  if (sx == 0 || sy == 0) {
    pdfw_report(ctx, kWriterErrArgument, "scaling by zero: {0:f} {1:f}", sx, sy);
  }
  if (sx == 1 && sy == 1) return;
  pdfw_concat(ctx, {sx, 0, 0, sy, 0, 0});
}

void pdfw_rotate(PdfWriter* ctx, float degrees) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_rotate");
  if (degrees == 0) return;
  // Example: 90 degrees gives a cosine that is tiny but not exactly 0, so the matrix is written
  // with that residue rather than as an exact quarter turn.
  const auto radians = static_cast<float>(degrees * kRadiansPerDegree);
  const float cosine = std::cos(radians);
  const float sine = std::sin(radians);
  pdfw_concat(ctx, {cosine, sine, -sine, cosine, 0, 0});
}

void pdfw_setdash(PdfWriter* ctx, float b, float w) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_setdash");
  // A negative length is ignored without a report.
  if (b < 0 || w < 0) return;
  WriterGraphicsState& graphics = Graphics(ctx);
  // 0 0 means a solid line, written only when a dash is in force.
  if (b == 0 && w == 0) {
    if (graphics.dashSet == 0) return;
    pdfw_puts(ctx, "[] 0 d ");
    graphics.dashSet = 0;
    return;
  }
  // dashSet records only that a dash is set, not its lengths, so every non-solid call writes its
  // array.
  pdfw_printf(ctx, "[%f %f] 0 d ", b, w);
  graphics.dashSet = 1;
}

void pdfw_setflat(PdfWriter* ctx, float flatness) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_setflat");
  WriterGraphicsState& graphics = Graphics(ctx);
  // The negated test also rejects NaN; 0 to 100 is the range PDF allows for flatness.
  if (!(flatness >= 0 && flatness <= 100) || flatness == graphics.flatness) return;
  pdfw_printf(ctx, "%f i ", flatness);
  graphics.flatness = flatness;
}

void pdfw_setlinejoin(PdfWriter* ctx, int join) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_setlinejoin");
  WriterGraphicsState& graphics = Graphics(ctx);
  // Only 0, 1 and 2 are valid PDF line joins; other values are dropped silently.
  if (join < 0 || join > 2 || join == graphics.lineJoin) return;
  pdfw_printf(ctx, "%d j ", join);
  graphics.lineJoin = join;
}

void pdfw_setlinecap(PdfWriter* ctx, int cap) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_setlinecap");
  WriterGraphicsState& graphics = Graphics(ctx);
  if (cap < 0 || cap > 2 || cap == graphics.lineCap) return;
  pdfw_printf(ctx, "%d J ", cap);
  graphics.lineCap = cap;
}

void pdfw_setmiterlimit(PdfWriter* ctx, float limit) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_setmiterlimit");
  WriterGraphicsState& graphics = Graphics(ctx);
  // Rejects limits below 1, and NaN.
  if (!(limit >= 1) || limit == graphics.miterLimit) return;
  pdfw_printf(ctx, "%f M ", limit);
  graphics.miterLimit = limit;
}

void pdfw_setlinewidth(PdfWriter* ctx, float width) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_setlinewidth");
  WriterGraphicsState& graphics = Graphics(ctx);
  // Zero, negative and NaN widths are ignored, so PDF's thinnest-line width 0 cannot be set here.
  if (!(width > 0) || width == graphics.lineWidth) return;
  pdfw_printf(ctx, "%f w ", width);
  graphics.lineWidth = width;
}

// Resets to PDF's defaults through the setters, each of which checks scope and writes only what
// differs.
void pdfw_initgraphics(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_set_gray_color(ctx, kColorBoth, 0);
  pdfw_setlinewidth(ctx, 1);
  pdfw_setlinecap(ctx, 0);
  pdfw_setlinejoin(ctx, 0);
  pdfw_setmiterlimit(ctx, 10);
  pdfw_setdash(ctx, 0, 0);
  // -1 is outside what pdfw_setflat accepts; while flatness holds it, no i operator is written.
  if (Graphics(ctx).flatness != -1) pdfw_setflat(ctx, 1);
}

void pdfw_moveto(PdfWriter* ctx, float x, float y) {
  if (!pdfw_is_context(ctx)) return;
  // Allowed in either scope; pdfw_lineto needs path scope, so a path must start here or at
  // pdfw_rect.
  pdfw_check_scope(ctx, kScopeContent | kScopePath, "pdfw_moveto");
  WriterGraphicsState& graphics = Graphics(ctx);
  graphics.currentX = graphics.subpathX = x;
  graphics.currentY = graphics.subpathY = y;
  pdfw_begin_path(ctx);
  pdfw_printf(ctx, "%f %f m ", x, y);
}

void pdfw_lineto(PdfWriter* ctx, float x, float y) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopePath, "pdfw_lineto");
  pdfw_printf(ctx, "%f %f l ", x, y);
  WriterGraphicsState& graphics = Graphics(ctx);
  graphics.currentX = x;
  graphics.currentY = y;
}

// re leaves the current point and the subpath start at (x, y), as these assignments record.
void pdfw_rect(PdfWriter* ctx, float x, float y, float w, float h) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent | kScopePath, "pdfw_rect");
  WriterGraphicsState& graphics = Graphics(ctx);
  graphics.currentX = graphics.subpathX = x;
  graphics.currentY = graphics.subpathY = y;
  pdfw_begin_path(ctx);
  pdfw_printf(ctx, "%f %f %f %f re ", x, y, w, h);
}

void pdfw_stroke(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopePath, "pdfw_stroke");
  pdfw_puts(ctx, "S ");
  // The path is closed out of scope only after S is written.
  pdfw_end_path(ctx);
}

void pdfw_fill_stroke(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return;
  if (pdfw_scope(ctx) != kScopePath) return;  // nothing to paint, and nothing reported
  // B fills by the nonzero winding rule, then strokes the same path.
  pdfw_puts(ctx, "B ");
  pdfw_end_path(ctx);
}

}  // namespace tv
