/*
 * Builds, copies and chains graphics states, and keeps the CTM and the clip box in range. Save
 * clones the current state without its path, moves the path into the clone and makes the old state
 * the clone's parent. Restore hands the path, current point and text line start back to that
 * parent and drops the inner state. The clip is held only as a device-space bounding box, which
 * the clip methods narrow from the transformed points of the path or of a rectangle. Every CTM
 * change goes through ClampCtm.
 */
#include "engine/content/GraphicsState.h"

#include <algorithm>
#include <cmath>

namespace tv {

// The default spaces and the empty path are built here; the other starting values come from the
// member initialisers.
GraphicsState::GraphicsState()
    : fillColourSpace(std::make_unique<DeviceGraySpace>()),
      strokeColourSpace(std::make_unique<DeviceGraySpace>()),
      currentPath(std::make_unique<Path>()) {}

// Unlinks the chain of parents one by one: a deep chain would otherwise be
// destroyed by recursion.
GraphicsState::~GraphicsState() {
  std::unique_ptr<GraphicsState> next = std::move(parent);
  while (next != nullptr) next = std::move(next->parent);
}

// The parent is left null. The colour spaces, patterns and transfer functions are copied through
// Copy, while the dash array pointer and the borrowed font pointer are shared.
GraphicsState::GraphicsState(const GraphicsState& source, bool copyPath)
    : pageSetupHead(source.pageSetupHead),
      ctm(source.ctm),
      pageSetupTail(source.pageSetupTail),
      fillColourSpace(source.fillColourSpace ? source.fillColourSpace->Copy() : nullptr),
      strokeColourSpace(source.strokeColourSpace ? source.strokeColourSpace->Copy() : nullptr),
      fillColour(source.fillColour),
      strokeColour(source.strokeColour),
      fillPattern(source.fillPattern ? source.fillPattern->Copy() : nullptr),
      strokePattern(source.strokePattern ? source.strokePattern->Copy() : nullptr),
      blendMode(source.blendMode),
      fillAlpha(source.fillAlpha),
      strokeAlpha(source.strokeAlpha),
      fillOverprint(source.fillOverprint),
      strokeOverprint(source.strokeOverprint),
      overprintMode(source.overprintMode),
      lineWidth(source.lineWidth),
      dashArray(source.dashArray),
      dashPhase(source.dashPhase),
      flatness(source.flatness),
      lineJoin(source.lineJoin),
      lineCap(source.lineCap),
      miterLimit(source.miterLimit),
      strokeAdjust(source.strokeAdjust),
      font(source.font),
      fontSize(source.fontSize),
      textMatrix(source.textMatrix),
      characterSpacing(source.characterSpacing),
      wordSpacing(source.wordSpacing),
      horizontalScale(source.horizontalScale),
      textLeading(source.textLeading),
      textRise(source.textRise),
      textRenderMode(source.textRenderMode),
      currentPath(copyPath && source.currentPath ? std::make_unique<Path>(*source.currentPath)
                                                 : nullptr),
      currentX(source.currentX),
      currentY(source.currentY),
      textLineX(source.textLineX),
      textLineY(source.textLineY),
      clipBox(source.clipBox) {
  // The array of unique pointers cannot be copied in the initialiser list, so each non-null
  // function is copied here.
  for (std::size_t i = 0; i < transferFunctions.size(); ++i) {
    if (source.transferFunctions[i]) transferFunctions[i] = source.transferFunctions[i]->Copy();
  }
}

std::unique_ptr<GraphicsState> GraphicsState::Clone(bool copyPath) const {
  return std::unique_ptr<GraphicsState>(new GraphicsState(*this, copyPath));
}

std::unique_ptr<GraphicsState> GraphicsState::Save(std::unique_ptr<GraphicsState> state) {
  std::unique_ptr<GraphicsState> inner = state->Clone(false);
  // The path moves to the new state, which leaves the parent without one: only the innermost state
  // holds a path.
  inner->currentPath = std::move(state->currentPath);
  inner->parent = std::move(state);
  return inner;
}

std::unique_ptr<GraphicsState> GraphicsState::Restore(std::unique_ptr<GraphicsState> state) {
  // At the outermost state Restore returns that state unchanged, so an unmatched restore has no
  // effect here.
  if (state->parent == nullptr) return state;
  std::unique_ptr<GraphicsState> outer = std::move(state->parent);
  // Only the path, the current point and the text line start come back from the inner state. The
  // parent keeps its own CTM, colours, clip and everything else.
  outer->currentPath = std::move(state->currentPath);
  outer->currentX = state->currentX;
  outer->currentY = state->currentY;
  outer->textLineX = state->textLineX;
  outer->textLineY = state->textLineY;
  return outer;
}

// Beyond the limit, and not-a-number, go to the bound.
void GraphicsState::ClampCtm() {
  for (double& entry : ctm) {
    // For example, 3e10 becomes 1e10. NaN fails the second test and becomes -1e10, and so does
    // -infinity.
    if (entry > kCtmLimit) {
      entry = kCtmLimit;
    } else if (!(entry >= -kCtmLimit)) {
      entry = -kCtmLimit;
    }
  }
}

void GraphicsState::SetCtm(double a, double b, double c, double d, double e, double f) {
  ctm = {a, b, c, d, e, f};
  ClampCtm();
}

void GraphicsState::ConcatCtm(double a, double b, double c, double d, double e, double f) {
  ctm = MultiplyMatrices({a, b, c, d, e, f}, ctm);
  ClampCtm();
}

BoundingBox GraphicsState::GetUserClipBox() const {
  const double det = ctm[0] * ctm[3] - ctm[2] * ctm[1];
  // A singular CTM has no inverse, so {0, 0, -1, -1} is returned, with minimum above maximum.
  if (det == 0) return {0, 0, -1, -1};
  const Matrix inverse = InvertMatrix(ctm);
  // All four corners are mapped, because under rotation or shear the extremes can come from any
  // corner.
  const std::array<Point2, 4> corners = {TransformPoint(inverse, clipBox.xMin, clipBox.yMin),
                                         TransformPoint(inverse, clipBox.xMin, clipBox.yMax),
                                         TransformPoint(inverse, clipBox.xMax, clipBox.yMin),
                                         TransformPoint(inverse, clipBox.xMax, clipBox.yMax)};
  BoundingBox box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point2& p : corners) {
    box.xMin = std::min(box.xMin, p.x);
    box.yMin = std::min(box.yMin, p.y);
    box.xMax = std::max(box.xMax, p.x);
    box.yMax = std::max(box.yMax, p.y);
  }
  return box;
}

void GraphicsState::NarrowClipBox(const BoundingBox& box) {
  // This is an intersection. Boxes that do not overlap leave a minimum above a maximum, which
  // IsEmpty reports as empty.
  if (box.xMin > clipBox.xMin) clipBox.xMin = box.xMin;
  if (box.yMin > clipBox.yMin) clipBox.yMin = box.yMin;
  if (box.xMax < clipBox.xMax) clipBox.xMax = box.xMax;
  if (box.yMax < clipBox.yMax) clipBox.yMax = box.yMax;
}

BoundingBox GraphicsState::DevicePathBox() const {
  const Path& path = *currentPath;
  if (!path.HasSubpaths()) {
    const Point2 origin = TransformPoint(ctm, 0, 0);
    return {origin.x, origin.y, origin.x, origin.y};
  }
  const Subpath& first = path.SubpathAt(0);
  const Point2 start = TransformPoint(ctm, first.X(0), first.Y(0));
  // The box is seeded from the first point rather than from zeros, so the origin is not added by
  // mistake.
  BoundingBox box{start.x, start.y, start.x, start.y};
  for (std::int32_t i = 0; i < path.SubpathCount(); ++i) {
    const Subpath& subpath = path.SubpathAt(i);
    for (std::int32_t j = 0; j < subpath.PointCount(); ++j) {
      const Point2 p = TransformPoint(ctm, subpath.X(j), subpath.Y(j));
      box.xMin = std::min(box.xMin, p.x);
      box.yMin = std::min(box.yMin, p.y);
      box.xMax = std::max(box.xMax, p.x);
      box.yMax = std::max(box.yMax, p.y);
    }
  }
  return box;
}

void GraphicsState::ClipToPath() { NarrowClipBox(DevicePathBox()); }

void GraphicsState::ClipToStrokedPath() {
  BoundingBox box = DevicePathBox();
  // Half the line width is scaled by the larger CTM factor on each axis. With width 2 and CTM [3 0
  // 0 3 0 0], the box grows by 3 on each side.
  const double tx = 0.5 * lineWidth * std::max(std::fabs(ctm[0]), std::fabs(ctm[2]));
  const double ty = 0.5 * lineWidth * std::max(std::fabs(ctm[1]), std::fabs(ctm[3]));
  box.xMin -= tx;
  box.xMax += tx;
  box.yMin -= ty;
  box.yMax += ty;
  NarrowClipBox(box);
}

void GraphicsState::ClipToRect(double xMin, double yMin, double xMax, double yMax) {
  const std::array<Point2, 4> corners = {
      TransformPoint(ctm, xMin, yMin), TransformPoint(ctm, xMax, yMin),
      TransformPoint(ctm, xMax, yMax), TransformPoint(ctm, xMin, yMax)};
  BoundingBox box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point2& p : corners) {
    box.xMin = std::min(box.xMin, p.x);
    box.yMin = std::min(box.yMin, p.y);
    box.xMax = std::max(box.xMax, p.x);
    box.yMax = std::max(box.yMax, p.y);
  }
  NarrowClipBox(box);
}

void GraphicsState::SetLineDash(std::vector<double> lengths, double phase) {
  dashArray =
      lengths.empty() ? nullptr : std::make_shared<const std::vector<double>>(std::move(lengths));
  dashPhase = phase;
}

void GraphicsState::MoveTextPoint(double tx, double ty) {
  // Only the linear part of the text matrix is used. With tx 10, ty 0 and text matrix [2 0 0 2 5
  // 5], currentX grows by 20.
  currentX += tx * textMatrix[0] + ty * textMatrix[2];
  currentY += tx * textMatrix[1] + ty * textMatrix[3];
}

}  // namespace tv
