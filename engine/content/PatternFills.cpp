// Painting with patterns: a tiling pattern by running its cell once per
// cell that can meet the clip (or by the target replicating it), a shading
// pattern by filling its shading in the pattern's space; both inside a
// nested state clipped to the painted area. Also stencil masks painted
// with the fill pattern.
#include <cmath>

#include "engine/content/ContentInterpreter.h"
#include "engine/content/FillPattern.h"
#include "engine/reader/EngineError.h"

namespace tv {
namespace {

bool IsInvertible(const Matrix& m) {
  const double det = m[0] * m[3] - m[1] * m[2];
  return det != 0 && std::isfinite(det) && std::isfinite(1 / det);
}

// An int from a cell index computed in doubles: a range past what an int
// holds is cut there (its cells would exceed the run's work limit anyway).
std::int32_t ClampToInt(double value) {
  constexpr double kLow = -2147483648.0;
  constexpr double kHigh = 2147483647.0;
  if (!(value > kLow)) return static_cast<std::int32_t>(kLow);
  if (value > kHigh) return static_cast<std::int32_t>(kHigh);
  return static_cast<std::int32_t>(value);
}

}  // namespace

// Counts the pattern fills running inside one another for as long as one
// runs.
class ContentInterpreter::PatternFillScope {
 public:
  explicit PatternFillScope(ContentInterpreter& interpreter) : interpreter_(interpreter) {
    entered_ = interpreter_.patternDepth_ < kMaxPatternDepth;
    if (entered_) {
      ++interpreter_.patternDepth_;
    } else {
      interpreter_.Report(kErrSyntaxError, "Patterns nested too deep");
    }
  }
  ~PatternFillScope() {
    if (entered_) --interpreter_.patternDepth_;
  }
  PatternFillScope(const PatternFillScope&) = delete;
  PatternFillScope& operator=(const PatternFillScope&) = delete;

  bool Entered() const { return entered_; }

 private:
  ContentInterpreter& interpreter_;
  bool entered_ = false;
};

void ContentInterpreter::ClipToPatternArea(bool stroke, bool evenOdd, bool text) {
  if (stroke) {
    state_->ClipToStrokedPath();
    target_.ClipToStrokeOutline(*state_);
  } else if (!text) {
    state_->ClipToPath();
    if (evenOdd) {
      target_.EvenOddClip(*state_);
    } else {
      target_.Clip(*state_);
    }
  }
}

void ContentInterpreter::FillWithTilingPattern(const TiledFillPattern& pattern, bool stroke,
                                               bool evenOdd, bool text) {
  const PatternFillScope scope(*this);
  if (!scope.Entered()) return;

  // Cells are placed by whole steps; a zero step, or a matrix that cannot
  // be inverted, places them nowhere sensible.
  const double xStep = std::fabs(pattern.xStep);
  const double yStep = std::fabs(pattern.yStep);
  if (!(xStep > 0) || !(yStep > 0) || !std::isfinite(xStep) || !std::isfinite(yStep)) {
    Report(kErrSyntaxError, "Tiling pattern with a zero step");
    return;
  }
  const Matrix patternToDevice = MultiplyMatrices(pattern.matrix, baseMatrix_);
  if (!IsInvertible(state_->ctm) || !IsInvertible(patternToDevice)) {
    Report(kErrSyntaxError, "Singular matrix in tiling pattern");
    return;
  }
  const Matrix inverseCtm = InvertMatrix(state_->ctm);
  const Matrix patternToUser = MultiplyMatrices(patternToDevice, inverseCtm);
  const Matrix deviceToPattern = InvertMatrix(patternToDevice);

  const ColourSpace* patternSpace =
      stroke ? state_->strokeColourSpace.get() : state_->fillColourSpace.get();
  const ColourSpace* underlying =
      patternSpace != nullptr && patternSpace->GetKind() == kColourSpacePattern
          ? static_cast<const PatternSpace*>(patternSpace)->underlyingSpace.get()
          : nullptr;

  std::unique_ptr<GraphicsState> saved = BeginNestedState();
  state_->SetFillPattern(nullptr);
  state_->SetStrokePattern(nullptr);

  if (pattern.paintType == 2 && underlying != nullptr) {
    // An uncoloured cell paints in the colour given with the pattern: the
    // stroke colour for a stroke, the fill colour otherwise.
    const ColourValue colour = stroke ? state_->strokeColour : state_->fillColour;
    state_->SetFillColourSpace(underlying->Copy());
    target_.UpdateFillColourSpace(*state_);
    state_->SetStrokeColourSpace(underlying->Copy());
    target_.UpdateStrokeColourSpace(*state_);
    state_->fillColour = colour;
    state_->strokeColour = colour;
    target_.UpdateFillColour(*state_);
    target_.UpdateStrokeColour(*state_);
  } else {
    state_->SetFillColourSpace(std::make_unique<DeviceGraySpace>());
    target_.UpdateFillColourSpace(*state_);
    state_->SetStrokeColourSpace(std::make_unique<DeviceGraySpace>());
    target_.UpdateStrokeColourSpace(*state_);
  }

  if (!stroke) {
    state_->lineWidth = 0;
    target_.UpdateLineWidth(*state_);
  }
  ClipToPatternArea(stroke, evenOdd, text);
  state_->ClearPath();

  const BoundingBox clip = state_->clipBox;
  if (!clip.IsEmpty()) {
    const std::array<Point2, 4> corners = {TransformPoint(deviceToPattern, clip.xMin, clip.yMin),
                                           TransformPoint(deviceToPattern, clip.xMin, clip.yMax),
                                           TransformPoint(deviceToPattern, clip.xMax, clip.yMin),
                                           TransformPoint(deviceToPattern, clip.xMax, clip.yMax)};
    BoundingBox box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point2& p : corners) {
      box.xMin = std::min(box.xMin, p.x);
      box.yMin = std::min(box.yMin, p.y);
      box.xMax = std::max(box.xMax, p.x);
      box.yMax = std::max(box.yMax, p.y);
    }
    // The range in doubles: a tiny step or a huge clip gives a range no int
    // holds.
    const BoxCorners& cell = pattern.bbox;
    const double xi0 = std::ceil((box.xMin - cell[2]) / xStep);
    const double xi1 = std::floor((box.xMax - cell[0]) / xStep) + 1;
    const double yi0 = std::ceil((box.yMin - cell[3]) / yStep);
    const double yi1 = std::floor((box.yMax - cell[1]) / yStep) + 1;
    const PdfDict* resources = pattern.resources.IsDict() ? pattern.resources.GetDict() : nullptr;
    const std::int32_t x0 = ClampToInt(xi0);
    const std::int32_t x1 = ClampToInt(xi1);
    const std::int32_t y0 = ClampToInt(yi0);
    const std::int32_t y1 = ClampToInt(yi1);

    if (target_.DrawsTilingPatterns()) {
      target_.PaintTilingPattern(*state_, *this, pattern.contentStream, pattern.paintType,
                                 resources, patternToUser, cell, x0, y0, x1, y1, xStep, yStep);
    } else {
      // Every cell is a nested run that charges the run's work: a range of
      // any size ends at the run's work limit, with its report. A cell that
      // runs no operator never reaches the loop's poll, so the owner is
      // asked after each cell.
      for (std::int32_t j = y0; j < y1 && !stopRun_; ++j) {
        for (std::int32_t i = x0; i < x1 && !stopRun_; ++i) {
          Matrix cellMatrix = patternToUser;
          const double tx = i * xStep;
          const double ty = j * yStep;
          cellMatrix[4] = tx * patternToUser[0] + ty * patternToUser[2] + patternToUser[4];
          cellMatrix[5] = tx * patternToUser[1] + ty * patternToUser[3] + patternToUser[5];
          RunFormContent(pattern.contentStream, resources, cellMatrix, cell, false, false, nullptr,
                         false, false, false, nullptr, nullptr);
          if (abortCheck && abortCheck()) stopRun_ = true;
        }
      }
    }
  }
  EndNestedState(std::move(saved));
}

void ContentInterpreter::FillWithShadingPattern(const ShadedFillPattern& pattern, bool stroke,
                                                bool evenOdd, bool text) {
  const PatternFillScope scope(*this);
  if (!scope.Entered()) return;
  const ShadingDef& shading = *pattern.shading;

  std::unique_ptr<GraphicsState> saved = BeginNestedState();
  ClipToPatternArea(stroke, evenOdd, text);
  state_->ClearPath();

  // User space becomes pattern space.
  const Matrix patternToUser =
      MultiplyMatrices(MultiplyMatrices(pattern.matrix, baseMatrix_), InvertMatrix(state_->ctm));
  state_->ConcatCtm(patternToUser);
  target_.UpdateCtm(*state_, patternToUser[0], patternToUser[1], patternToUser[2], patternToUser[3],
                    patternToUser[4], patternToUser[5]);

  if (shading.hasBBox) ClipToShadingBox(shading);
  state_->SetFillColourSpace(shading.colourSpace->Copy());
  target_.UpdateFillColourSpace(*state_);

  if (shading.hasBackground) {
    state_->fillColour = shading.background;
    target_.UpdateFillColour(*state_);
    const BoundingBox box = state_->GetUserClipBox();
    AddRectangle(box.xMin, box.yMin, box.xMax, box.yMax);
    target_.Fill(*state_);
    state_->ClearPath();
  }
  FillShading(shading);
  EndNestedState(std::move(saved));
}

void ContentInterpreter::FillImageMaskWithPattern(const PdfObject* ref, DataStream& stream,
                                                  std::int32_t width, std::int32_t height,
                                                  bool invert, bool inlineImage) {
  PushState();
  target_.ClipToImageMask(*state_, ref, stream, width, height, invert, inlineImage);
  state_->ClearPath();
  // The image occupies the unit square of user space.
  AddRectangle(0, 0, 1, 1);
  FillWithPattern(true);
  PopState();
}

void ContentInterpreter::AddRectangle(double x0, double y0, double x1, double y1) {
  AddOutlinePoint(x0, y0, true);
  AddOutlinePoint(x1, y0, false);
  AddOutlinePoint(x1, y1, false);
  AddOutlinePoint(x0, y1, false);
  CloseOutline();
}

bool ContentInterpreter::ChargeWork(std::int64_t units) {
  operatorCount_ += static_cast<std::int32_t>(std::min<std::int64_t>(units, kFlushWork));
  if (operatorCount_ >= kFlushWork) {
    target_.Flush();
    operatorCount_ = 0;
    // A fill of millions of pieces runs inside one operator: the owner may
    // end the run here too.
    if (abortCheck && abortCheck()) stopRun_ = true;
  }
  runWork_ += units;
  if (runWork_ > kMaxRunWork && !stopRun_) {
    Report(kErrSyntaxError, "Too much work in content stream");
    stopRun_ = true;
  }
  return !stopRun_;
}

}  // namespace tv
