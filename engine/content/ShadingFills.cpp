// The "sh" operator and the shading fills of the function-based, triangle
// mesh and patch mesh types: each shading is drawn as small pieces of one
// colour, subdivided until the colours at a piece's corners are close or
// the depth limit is reached. The axial and radial fills are in
// AxialRadialFills.cpp.
#include "engine/content/ContentInterpreter.h"
#include "engine/content/MeshShadings.h"
#include "engine/content/ShadingDef.h"

namespace tv {

// Returns before the lookup while content is hidden, so no shading is parsed then. The lookup adds
// its parse work to work, and that work is charged even when the lookup fails. A refused charge
// ends the operator before any state is changed.
void ContentInterpreter::OpShadingFill(std::span<PdfObject> args) {
  if (!contentVisible_) return;
  std::int64_t work = 0;
  const std::unique_ptr<ShadingDef> shading = resources_->LookupShading(args[0].GetName(), &work);
  if (!ChargeWork(work) || shading == nullptr) return;

  // The BBox clip and the fill colour space are set inside the nested state, so EndNestedState
  // undoes both and neither lasts beyond this operator.
  std::unique_ptr<GraphicsState> saved = BeginNestedState();
  if (shading->hasBBox) ClipToShadingBox(*shading);
  // The state receives its own copy of the colour space. The target is told about it before any
  // piece colour reaches it.
  state_->SetFillColourSpace(shading->colourSpace->Copy());
  target_.UpdateFillColourSpace(*state_);
  FillShading(*shading);
  EndNestedState(std::move(saved));
}

void ContentInterpreter::ClipToShadingBox(const ShadingDef& shading) {
  AddRectangle(shading.bbox[0], shading.bbox[1], shading.bbox[2], shading.bbox[3]);
  state_->ClipToPath();
  target_.Clip(*state_);
  // The path is cleared after clipping so that the box rectangle does not become part of the first
  // piece's outline.
  state_->ClearPath();
}

// The target's shading-fill flag is on for the whole dispatch and off afterwards. A type outside 1
// to 7 draws nothing but still sets and clears the flag. The static casts depend on type matching
// the object's class.
void ContentInterpreter::FillShading(const ShadingDef& shading) {
  target_.SetInShadingFill(true);
  switch (shading.type) {
    case 1:
      FillFunctionShading(static_cast<const FunctionShadingDef&>(shading));
      break;
    case 2:
      FillAxialShading(static_cast<const AxialShadingDef&>(shading));
      break;
    case 3:
      FillRadialShading(static_cast<const RadialShadingDef&>(shading));
      break;
    case 4:
    case 5:
      FillGouraudShading(static_cast<const TriangleMeshShadingDef&>(shading));
      break;
    case 6:
    case 7:
      FillPatchMeshShading(static_cast<const PatchMeshShadingDef&>(shading));
      break;
    default:
      break;
  }
  target_.SetInShadingFill(false);
}

void ContentInterpreter::BeginShadingPiece(const ColourValue& colour) {
  // Each piece is one flat colour, sent to the target before its outline is filled.
  state_->fillColour = colour;
  target_.UpdateFillColour(*state_);
}

void ContentInterpreter::AddOutlinePoint(double x, double y, bool first) {
  // The current point follows the end of the outline. Only a first point starts a new subpath.
  state_->currentX = x;
  state_->currentY = y;
  if (first) {
    state_->CurrentPath().MoveTo(x, y);
  } else {
    state_->CurrentPath().LineTo(x, y);
  }
}

void ContentInterpreter::AddOutlineCurve(double x1, double y1, double x2, double y2, double x3,
                                         double y3) {
  state_->currentX = x3;
  state_->currentY = y3;
  state_->CurrentPath().CurveTo(x1, y1, x2, y2, x3, y3);
}

void ContentInterpreter::CloseOutline() {
  Path& path = state_->CurrentPath();
  path.Close();
  // After closing, the current point is whatever the path reports as its last point.
  state_->currentX = path.LastX();
  state_->currentY = path.LastY();
}

bool ContentInterpreter::EndShadingPiece() {
  // The fill comes before the clear, so each piece's outline is filled once and never adds to the
  // next piece. Callers in this file discard the result and check stopRun_ before each further
  // piece instead.
  target_.Fill(*state_);
  state_->ClearPath();
  return ChargeWork(kShadingPieceWork);
}

void ContentInterpreter::FillFunctionShading(const FunctionShadingDef& shading) {
  // A target that paints function shadings itself, and reports success, takes the whole shading.
  // Otherwise the shading is subdivided from the domain corners, in the order (x0,y0), (x0,y1),
  // (x1,y0), (x1,y1).
  if (target_.DrawsShadings() && target_.PaintFunctionShading(*state_, shading)) return;
  ColourValue c0;
  ColourValue c1;
  ColourValue c2;
  ColourValue c3;
  shading.GetColour(shading.x0, shading.y0, c0);
  shading.GetColour(shading.x0, shading.y1, c1);
  shading.GetColour(shading.x1, shading.y0, c2);
  shading.GetColour(shading.x1, shading.y1, c3);
  FillFunctionRect(shading, shading.x0, shading.y0, shading.x1, shading.y1, c0, c1, c2, c3, 0);
}

void ContentInterpreter::FillFunctionRect(const FunctionShadingDef& shading, double xa, double ya,
                                          double xb, double yb, const ColourValue& c0,
                                          const ColourValue& c1, const ColourValue& c2,
                                          const ColourValue& c3, int depth) {
  // The corner colours c0 to c3 lie at (xa,ya), (xa,yb), (xb,ya), (xb,yb). Each recursive call
  // below passes its quarter's colours in that same order.
  if (stopRun_) return;
  const int n = shading.colourSpace->GetComponentCount();
  const bool flat = ColoursClose(c0, c1, n) && ColoursClose(c1, c2, n) && ColoursClose(c2, c3, n) &&
                    ColoursClose(c3, c0, n);
  const double xm = (xa + xb) * 0.5;
  const double ym = (ya + yb) * 0.5;
  // Because of depth > 0, the first rectangle is always split, even when its four corners agree,
  // so the edge midpoints and the centre are sampled at least once. Four children at each of 6
  // levels allow up to 4^6 = 4096 pieces.
  if ((flat && depth > 0) || depth == kShadingMaxDepth) {
    ColourValue centre;
    // The piece takes the colour at its centre, not at a corner.
    shading.GetColour(xm, ym, centre);
    BeginShadingPiece(centre);
    const Matrix& m = shading.matrix;
    // The corners go through the shading's Matrix, so the domain rectangle can be drawn as a
    // parallelogram.
    const std::array<Point2, 4> corners = {TransformPoint(m, xa, ya), TransformPoint(m, xb, ya),
                                           TransformPoint(m, xb, yb), TransformPoint(m, xa, yb)};
    for (std::size_t k = 0; k < corners.size(); ++k) {
      AddOutlinePoint(corners[k].x, corners[k].y, k == 0);
    }
    CloseOutline();
    EndShadingPiece();
    return;
  }
  ColourValue left;
  ColourValue right;
  ColourValue bottom;
  ColourValue top;
  ColourValue centre;
  // Each split costs five more function evaluations. The four given corners are reused, not
  // evaluated again.
  shading.GetColour(xa, ym, left);
  shading.GetColour(xb, ym, right);
  shading.GetColour(xm, ya, bottom);
  shading.GetColour(xm, yb, top);
  shading.GetColour(xm, ym, centre);
  FillFunctionRect(shading, xa, ya, xm, ym, c0, left, bottom, centre, depth + 1);
  FillFunctionRect(shading, xa, ym, xm, yb, left, c1, centre, top, depth + 1);
  FillFunctionRect(shading, xm, ya, xb, ym, bottom, centre, c2, right, depth + 1);
  FillFunctionRect(shading, xm, ym, xb, yb, centre, top, right, c3, depth + 1);
}

void ContentInterpreter::FillGouraudShading(const TriangleMeshShadingDef& shading) {
  const int n = shading.colourSpace->GetComponentCount();
  std::array<MeshVertex, 3> vertices;
  // Each triangle is subdivided on its own, starting from depth 0. stopRun_ is checked between
  // triangles.
  for (std::int32_t i = 0; i < shading.TriangleCount() && !stopRun_; ++i) {
    shading.GetTriangle(i, vertices);
    FillGouraudTriangle(vertices[0], vertices[1], vertices[2], n, 0);
  }
}

void ContentInterpreter::FillGouraudTriangle(const MeshVertex& v0, const MeshVertex& v1,
                                             const MeshVertex& v2, int componentCount, int depth) {
  if (stopRun_) return;
  // Only v0–v1 and v1–v2 are compared, so v0 and v2 can differ by up to 2 × 256 = 512 and the
  // piece still counts as flat. The piece is filled with v0's colour.
  if ((ColoursClose(v0.colour, v1.colour, componentCount) &&
       ColoursClose(v1.colour, v2.colour, componentCount)) ||
      depth == kShadingMaxDepth) {
    BeginShadingPiece(v0.colour);
    AddOutlinePoint(v0.x, v0.y, true);
    AddOutlinePoint(v1.x, v1.y, false);
    AddOutlinePoint(v2.x, v2.y, false);
    CloseOutline();
    EndShadingPiece();
    return;
  }
  // Midpoint colours are averaged, not taken from the shading again. The four children are the
  // three corner triangles and the middle one, so the whole area stays covered.
  const auto middle = [](const MeshVertex& a, const MeshVertex& b) {
    return MeshVertex{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, HalfColour(a.colour, b.colour)};
  };
  const MeshVertex m01 = middle(v0, v1);
  const MeshVertex m12 = middle(v1, v2);
  const MeshVertex m20 = middle(v2, v0);
  FillGouraudTriangle(v0, m01, m20, componentCount, depth + 1);
  FillGouraudTriangle(m01, v1, m12, componentCount, depth + 1);
  FillGouraudTriangle(m01, m12, m20, componentCount, depth + 1);
  FillGouraudTriangle(m20, m12, v2, componentCount, depth + 1);
}

void ContentInterpreter::FillPatchMeshShading(const PatchMeshShadingDef& shading) {
  const std::int32_t count = shading.PatchCount();
  // Large meshes are subdivided less.
  const int startDepth = count > 128 ? 3 : count > 64 ? 2 : count > 16 ? 1 : 0;
  const int n = shading.colourSpace->GetComponentCount();
  for (std::int32_t i = 0; i < count && !stopRun_; ++i) {
    FillPatch(shading.GetPatch(i), n, startDepth);
  }
}

namespace {

// de Casteljau halving of one row or column of four control values.
void SplitCurve(const std::array<double, 4>& q, std::array<double, 4>& first,
                std::array<double, 4>& second) {
  // This halves the cubic at t = 1/2. For example, q = {0,0,0,8} gives a=0, b=0, c=4, d=0, e=2,
  // f=1, so first = {0,0,0,1} and second = {1,2,4,8}. Here f is the curve's value at the midpoint.
  const double a = (q[0] + q[1]) * 0.5;
  const double b = (q[1] + q[2]) * 0.5;
  const double c = (q[2] + q[3]) * 0.5;
  const double d = (a + b) * 0.5;
  const double e = (b + c) * 0.5;
  const double f = (d + e) * 0.5;
  first = {q[0], a, d, f};
  second = {f, e, c, q[3]};
}

using Grid = std::array<std::array<double, 4>, 4>;

// Splits a grid of control values at 1/2 in both parameters: [first half
// in i][first half in j].
void SplitGrid(const Grid& p, std::array<std::array<Grid, 2>, 2>& parts) {
  // Along j, row by row.
  Grid low{};
  // Splitting the rows gives the low and high halves in j. Each column of each half is then split
  // in i, so parts[iHalf][jHalf] holds one quarter.
  Grid high{};
  for (std::size_t i = 0; i < 4; ++i) SplitCurve(p[i], low[i], high[i]);
  // Along i, column by column, in both halves.
  for (std::size_t half = 0; half < 2; ++half) {
    const Grid& source = half == 0 ? low : high;
    for (std::size_t j = 0; j < 4; ++j) {
      const std::array<double, 4> column = {source[0][j], source[1][j], source[2][j], source[3][j]};
      std::array<double, 4> first{};
      std::array<double, 4> second{};
      SplitCurve(column, first, second);
      for (std::size_t i = 0; i < 4; ++i) {
        parts[0][half][i][j] = first[i];
        parts[1][half][i][j] = second[i];
      }
    }
  }
}

}  // namespace

void ContentInterpreter::FillPatch(const MeshPatch& patch, int componentCount, int depth) {
  if (stopRun_) return;
  const auto& c = patch.colour;
  // Only the four corner colours are tested, around the ring [0][0], [0][1], [1][1], [1][0].
  const bool flat = ColoursClose(c[0][0], c[0][1], componentCount) &&
                    ColoursClose(c[0][1], c[1][1], componentCount) &&
                    ColoursClose(c[1][1], c[1][0], componentCount) &&
                    ColoursClose(c[1][0], c[0][0], componentCount);
  if (flat || depth >= kShadingMaxDepth) {
    const auto& x = patch.x;
    const auto& y = patch.y;
    BeginShadingPiece(c[0][0]);
    // The outline follows the four boundary curves: row 0 forward, column 3 forward, row 3
    // backward and column 0 backward. The inner control points only shape the split quarters, and
    // the piece takes corner [0][0]'s colour.
    AddOutlinePoint(x[0][0], y[0][0], true);
    AddOutlineCurve(x[0][1], y[0][1], x[0][2], y[0][2], x[0][3], y[0][3]);
    AddOutlineCurve(x[1][3], y[1][3], x[2][3], y[2][3], x[3][3], y[3][3]);
    AddOutlineCurve(x[3][2], y[3][2], x[3][1], y[3][1], x[3][0], y[3][0]);
    AddOutlineCurve(x[2][0], y[2][0], x[1][0], y[1][0], x[0][0], y[0][0]);
    CloseOutline();
    EndShadingPiece();
    return;
  }
  std::array<std::array<Grid, 2>, 2> xParts;
  std::array<std::array<Grid, 2>, 2> yParts;
  // x and y are split with the same parameters, so each quarter's x and y grids describe the same
  // piece.
  SplitGrid(patch.x, xParts);
  SplitGrid(patch.y, yParts);

  const ColourValue m01 = HalfColour(c[0][0], c[0][1]);
  const ColourValue m02 = HalfColour(c[0][0], c[1][0]);
  const ColourValue m13 = HalfColour(c[0][1], c[1][1]);
  const ColourValue m23 = HalfColour(c[1][0], c[1][1]);
  // The centre is the average of the two midpoints of the edges in i. Like every HalfColour
  // result, it is truncated toward zero.
  const ColourValue centre = HalfColour(m02, m13);
  // Corner colours of the quarters, as [0][0], [0][1], [1][0], [1][1].
  const std::array<std::array<std::array<ColourValue, 4>, 2>, 2> corners = {{
      {{{c[0][0], m01, m02, centre}, {m01, c[0][1], centre, m13}}},
      {{{m02, centre, c[1][0], m23}, {centre, m13, m23, c[1][1]}}},
  }};
  // S00, S10, S01, S11: the half in i varies first.
  for (std::size_t jHalf = 0; jHalf < 2; ++jHalf) {
    for (std::size_t iHalf = 0; iHalf < 2; ++iHalf) {
      MeshPatch part;
      part.x = xParts[iHalf][jHalf];
      part.y = yParts[iHalf][jHalf];
      const auto& colours = corners[iHalf][jHalf];
      part.colour = {{{colours[0], colours[1]}, {colours[2], colours[3]}}};
      FillPatch(part, componentCount, depth + 1);
    }
  }
}

}  // namespace tv
