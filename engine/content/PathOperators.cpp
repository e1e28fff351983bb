// Path construction ("m", "l", "c", "v", "y", "re", "h"), painting ("S",
// "s", "f", "F", "f*", "B", "B*", "b", "b*", "n") and clipping ("W", "W*"),
// with the end-of-path step and the pattern dispatchers.
#include "engine/content/ContentInterpreter.h"
#include "engine/content/FillPattern.h"
#include "engine/reader/EngineError.h"

namespace tv {

// Example: a path of n points accepts a curve only if n + 3 + 1 stays within kMaxPathPoints; a
// refused operator leaves the path and the current point unchanged.
bool ContentInterpreter::PathHasRoom(std::int64_t points) {
  // One more for the start point of a subpath a segment may open.
  if (state_->CurrentPath().PointCount() + points + 1 <= kMaxPathPoints) return true;
  Report(kErrSyntaxError, "Path has too many points");
  return false;
}

// A move adds no point, so it needs no room check and no current point; it replaces any pending
// move.
void ContentInterpreter::OpMoveTo(std::span<PdfObject> args) {
  const double x = args[0].GetNum();
  const double y = args[1].GetNum();
  state_->currentX = x;
  state_->currentY = y;
  state_->CurrentPath().MoveTo(x, y);
}

void ContentInterpreter::OpLineTo(std::span<PdfObject> args) {
  Path& path = state_->CurrentPath();
  if (!path.HasCurrentPoint()) {
    Report(kErrSyntaxError, "No current point in lineto");
    return;
  }
  if (!PathHasRoom(1)) return;
  const double x = args[0].GetNum();
  const double y = args[1].GetNum();
  state_->currentX = x;
  state_->currentY = y;
  path.LineTo(x, y);
}

void ContentInterpreter::OpCurveTo(std::span<PdfObject> args) {
  Path& path = state_->CurrentPath();
  if (!path.HasCurrentPoint()) {
    Report(kErrSyntaxError, "No current point in curveto");
    return;
  }
  if (!PathHasRoom(3)) return;
  const double x3 = args[4].GetNum();
  const double y3 = args[5].GetNum();
  state_->currentX = x3;
  state_->currentY = y3;
  path.CurveTo(args[0].GetNum(), args[1].GetNum(), args[2].GetNum(), args[3].GetNum(), x3, y3);
}

void ContentInterpreter::OpCurveToV(std::span<PdfObject> args) {
  Path& path = state_->CurrentPath();
  if (!path.HasCurrentPoint()) {
    Report(kErrSyntaxError, "No current point in curveto1");
    return;
  }
  if (!PathHasRoom(3)) return;
  // For v the first control point is the current point, read before currentX is moved to the end
  // point.
  const double x1 = state_->currentX;
  const double y1 = state_->currentY;
  const double x3 = args[2].GetNum();
  const double y3 = args[3].GetNum();
  state_->currentX = x3;
  state_->currentY = y3;
  path.CurveTo(x1, y1, args[0].GetNum(), args[1].GetNum(), x3, y3);
}

void ContentInterpreter::OpCurveToY(std::span<PdfObject> args) {
  Path& path = state_->CurrentPath();
  if (!path.HasCurrentPoint()) {
    Report(kErrSyntaxError, "No current point in curveto2");
    return;
  }
  if (!PathHasRoom(3)) return;
  const double x3 = args[2].GetNum();
  const double y3 = args[3].GetNum();
  state_->currentX = x3;
  state_->currentY = y3;
  // For y the second control point is the end point itself.
  path.CurveTo(args[0].GetNum(), args[1].GetNum(), x3, y3, x3, y3);
}

// Needs no current point; it adds at most five points (start, three corners and the start again on
// closing), and the current point ends back at (x, y).
void ContentInterpreter::OpRectangle(std::span<PdfObject> args) {
  if (!PathHasRoom(5)) return;
  const double x = args[0].GetNum();
  const double y = args[1].GetNum();
  const double width = args[2].GetNum();
  const double height = args[3].GetNum();
  Path& path = state_->CurrentPath();
  path.MoveTo(x, y);
  path.LineTo(x + width, y);
  path.LineTo(x + width, y + height);
  path.LineTo(x, y + height);
  path.Close();
  state_->currentX = path.LastX();
  state_->currentY = path.LastY();
}

void ContentInterpreter::OpClosePath(std::span<PdfObject> /*args*/) {
  Path& path = state_->CurrentPath();
  if (!path.HasCurrentPoint()) {
    Report(kErrSyntaxError, "No current point in closepath");
    return;
  }
  // Closing may add the start point again, so the current point is read back from the path
  // afterwards.
  path.Close();
  state_->currentX = path.LastX();
  state_->currentY = path.LastY();
}

// The clip is only recorded here (1 for Clip, 2 for EvenOddClip) and applied by EndPath after the
// painting operator, so that painting still uses the previous clip.
void ContentInterpreter::OpClip(std::span<PdfObject> /*args*/) { pendingClip_ = 1; }
void ContentInterpreter::OpEvenOddClip(std::span<PdfObject> /*args*/) { pendingClip_ = 2; }

void ContentInterpreter::OpEndPath(std::span<PdfObject> /*args*/) { EndPath(); }

void ContentInterpreter::EndPath() {
  // A path with no current point drops a pending clip without clipping.
  if (state_->CurrentPath().HasCurrentPoint() && pendingClip_ != 0) {
    state_->ClipToPath();
    if (pendingClip_ == 1) {
      target_.Clip(*state_);
    } else {
      target_.EvenOddClip(*state_);
    }
  }
  // Reset on every painting operator and n, so a recorded clip never carries over to a later path.
  pendingClip_ = 0;
  state_->ClearPath();
}

void ContentInterpreter::PaintFill(bool evenOdd) {
  // A Pattern colour space paints through the current pattern instead of the target's plain fill.
  if (state_->fillColourSpace->GetKind() == kColourSpacePattern) {
    FillWithPattern(evenOdd);
  } else if (evenOdd) {
    target_.EvenOddFill(*state_);
  } else {
    target_.Fill(*state_);
  }
}

void ContentInterpreter::PaintStroke() {
  if (state_->strokeColourSpace->GetKind() == kColourSpacePattern) {
    StrokeWithPattern();
  } else {
    target_.Stroke(*state_);
  }
}

void ContentInterpreter::PaintPath(bool closeFirst, Paint paint) {
  Path& path = state_->CurrentPath();
  if (!path.HasSubpaths()) {
    // A bare move paints nothing but still ends the path (and applies a
    // pending clip); an empty path leaves everything as it is.
    if (path.HasPendingMove()) EndPath();
    return;
  }
  if (closeFirst) {
    path.Close();
    state_->currentX = path.LastX();
    state_->currentY = path.LastY();
  }
  // With content hidden nothing is painted, but EndPath below still applies a pending clip and
  // clears the path.
  if (contentVisible_) {
    switch (paint) {
      case Paint::kStroke:
        PaintStroke();
        break;
      case Paint::kFill:
        PaintFill(false);
        break;
      case Paint::kEvenOddFill:
        PaintFill(true);
        break;
      case Paint::kFillStroke:
        // Fill before stroke, so the stroke is drawn over the fill.
        PaintFill(false);
        PaintStroke();
        break;
      case Paint::kEvenOddFillStroke:
        PaintFill(true);
        PaintStroke();
        break;
    }
  }
  EndPath();
}

void ContentInterpreter::OpStroke(std::span<PdfObject> /*args*/) {
  PaintPath(false, Paint::kStroke);
}
void ContentInterpreter::OpCloseStroke(std::span<PdfObject> /*args*/) {
  PaintPath(true, Paint::kStroke);
}
void ContentInterpreter::OpFill(std::span<PdfObject> /*args*/) { PaintPath(false, Paint::kFill); }
void ContentInterpreter::OpEvenOddFill(std::span<PdfObject> /*args*/) {
  PaintPath(false, Paint::kEvenOddFill);
}
void ContentInterpreter::OpFillStroke(std::span<PdfObject> /*args*/) {
  PaintPath(false, Paint::kFillStroke);
}
void ContentInterpreter::OpEvenOddFillStroke(std::span<PdfObject> /*args*/) {
  PaintPath(false, Paint::kEvenOddFillStroke);
}
void ContentInterpreter::OpCloseFillStroke(std::span<PdfObject> /*args*/) {
  PaintPath(true, Paint::kFillStroke);
}
void ContentInterpreter::OpCloseEvenOddFillStroke(std::span<PdfObject> /*args*/) {
  PaintPath(true, Paint::kEvenOddFillStroke);
}

void ContentInterpreter::FillWithPattern(bool evenOdd) {
  // Without a pattern set, or on a target that draws no images and patterns, the operator paints
  // nothing and reports nothing.
  if (!target_.DrawsImagesAndPatterns() || state_->fillPattern == nullptr) return;
  const FillPattern& pattern = *state_->fillPattern;
  switch (pattern.patternType) {
    case kTilingPattern:
      // The three flags are stroke, even-odd and text, as the three dispatchers here pass them.
      FillWithTilingPattern(static_cast<const TiledFillPattern&>(pattern), false, evenOdd, false);
      break;
    case kShadingPattern:
      FillWithShadingPattern(static_cast<const ShadedFillPattern&>(pattern), false, evenOdd, false);
      break;
    default:
      // An unknown pattern type is reported and nothing is painted.
      ReportEngineError(kErrSyntaxError, ErrorPosition(), "Unknown pattern type ({0:d}) in fill",
                        pattern.patternType);
      break;
  }
}

void ContentInterpreter::StrokeWithPattern() {
  if (!target_.DrawsImagesAndPatterns() || state_->strokePattern == nullptr) return;
  const FillPattern& pattern = *state_->strokePattern;
  switch (pattern.patternType) {
    case kTilingPattern:
      FillWithTilingPattern(static_cast<const TiledFillPattern&>(pattern), true, false, false);
      break;
    case kShadingPattern:
      FillWithShadingPattern(static_cast<const ShadedFillPattern&>(pattern), true, false, false);
      break;
    default:
      ReportEngineError(kErrSyntaxError, ErrorPosition(), "Unknown pattern type ({0:d}) in stroke",
                        pattern.patternType);
      break;
  }
}

// The same dispatch for text, with the text flag set and even-odd off.
void ContentInterpreter::FillTextWithPattern() {
  if (!target_.DrawsImagesAndPatterns() || state_->fillPattern == nullptr) return;
  const FillPattern& pattern = *state_->fillPattern;
  switch (pattern.patternType) {
    case kTilingPattern:
      FillWithTilingPattern(static_cast<const TiledFillPattern&>(pattern), false, false, true);
      break;
    case kShadingPattern:
      FillWithShadingPattern(static_cast<const ShadedFillPattern&>(pattern), false, false, true);
      break;
    default:
      ReportEngineError(kErrSyntaxError, ErrorPosition(), "Unknown pattern type ({0:d}) in fill",
                        pattern.patternType);
      break;
  }
}

}  // namespace tv
