// Every graphics parameter of one save level while content runs: the CTM,
// colour spaces, colours and patterns, transparency and overprint, transfer
// functions, line and text parameters, the current path and point, and a
// device-space box that holds the clip region. States form a chain: Save
// makes a new innermost state that owns the state it came from (its
// parent), Restore gives the parent back. Fields are public: the operators
// write them and the drawing target reads them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/ColourSpace.h"
#include "engine/content/ColourValue.h"
#include "engine/content/FillPattern.h"
#include "engine/content/Matrix.h"
#include "engine/content/Path.h"
#include "engine/content/PdfFunction.h"

namespace tv {

class PdfFont;

// The magnitude to which every CTM entry is clamped.
inline constexpr double kCtmLimit = 1e10;

// A rectangle by its extremes. Minimum above maximum on an axis means empty.
struct BoundingBox {
  double xMin = 0;
  double yMin = 0;
  double xMax = 0;
  double yMax = 0;

  bool IsEmpty() const { return xMin > xMax || yMin > yMax; }
  friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

// Page set-up written by whoever creates a page's first state and read only
// by that creator and its drawing target; the interpreter copies it along.
struct PageSetupHead {
  double horizontalDpi = 72;
  double verticalDpi = 72;
};

struct PageSetupTail {
  // The page area in default user space (the crop box).
  double pageX1 = 0;
  double pageY1 = 0;
  double pageX2 = 0;
  double pageY2 = 0;
  // The page's size in device space, after rotation.
  double pageWidth = 0;
  double pageHeight = 0;
  // Multiple of 90, 0 to 270.
  std::int32_t rotation = 0;
};

class GraphicsState {
 public:
  // A state with the PDF starting values: identity CTM, DeviceGray black
  // for filling and stroking, line width 1, miter limit 10, flatness 1,
  // opaque Normal blending, identity text matrix and horizontal scaling 1,
  // no font, an empty path and an empty clip box. The owner of a page sets
  // the CTM, clip box and page set-up before the first run.
  GraphicsState();
  ~GraphicsState();
  GraphicsState(const GraphicsState&) = delete;
  GraphicsState& operator=(const GraphicsState&) = delete;

  // A copy without a parent: owned objects copied deep, the dash array
  // copied; with copyPath the path is copied too, otherwise the copy has
  // none until Save gives it one.
  std::unique_ptr<GraphicsState> Clone(bool copyPath) const;
  // The new innermost state: a clone that takes over the path and owns the
  // state it came from as its parent.
  static std::unique_ptr<GraphicsState> Save(std::unique_ptr<GraphicsState> state);
  // The parent, which takes back the path, the current point and the text
  // line start; the state itself when it has no parent.
  static std::unique_ptr<GraphicsState> Restore(std::unique_ptr<GraphicsState> state);

  void SetCtm(double a, double b, double c, double d, double e, double f);
  // Premultiplies the CTM by the operand matrix.
  void ConcatCtm(double a, double b, double c, double d, double e, double f);
  void SetCtm(const Matrix& m) { SetCtm(m[0], m[1], m[2], m[3], m[4], m[5]); }
  void ConcatCtm(const Matrix& m) { ConcatCtm(m[0], m[1], m[2], m[3], m[4], m[5]); }
  // The clip box in user space: the box of its corners mapped through the
  // inverse CTM. A singular CTM gives an empty box.
  BoundingBox GetUserClipBox() const;

  void SetFillColourSpace(std::unique_ptr<ColourSpace> space) {
    fillColourSpace = std::move(space);
  }
  void SetStrokeColourSpace(std::unique_ptr<ColourSpace> space) {
    strokeColourSpace = std::move(space);
  }
  void SetFillPattern(std::unique_ptr<FillPattern> pattern) { fillPattern = std::move(pattern); }
  void SetStrokePattern(std::unique_ptr<FillPattern> pattern) {
    strokePattern = std::move(pattern);
  }
  void SetTransferFunctions(std::array<std::unique_ptr<PdfFunction>, 4> functions) {
    transferFunctions = std::move(functions);
  }
  // No lengths leave the dash array null.
  void SetLineDash(std::vector<double> lengths, double phase);
  std::int32_t DashCount() const {
    return dashArray ? static_cast<std::int32_t>(dashArray->size()) : 0;
  }
  void ClearPath() {
    if (currentPath) {
      currentPath->Clear();
    } else {
      currentPath = std::make_unique<Path>();
    }
  }
  // Only the innermost state has a path (Save moves it on).
  const Path& CurrentPath() const { return *currentPath; }
  Path& CurrentPath() { return *currentPath; }

  // Narrow the clip box (never widen it) to the device box of the current
  // path (control points included; a path without subpaths is the point
  // (0, 0)), of the path widened by half the line width, or of a rectangle.
  void ClipToPath();
  void ClipToStrokedPath();
  void ClipToRect(double xMin, double yMin, double xMax, double yMax);

  // Moves the current point by a text-space offset through the text
  // matrix's linear part, or by a user-space offset.
  void MoveTextPoint(double tx, double ty);
  void ShiftPoint(double dx, double dy) {
    currentX += dx;
    currentY += dy;
  }

  const GraphicsState* Parent() const { return parent.get(); }

  PageSetupHead pageSetupHead;
  Matrix ctm = kIdentityMatrix;
  PageSetupTail pageSetupTail;
  std::unique_ptr<ColourSpace> fillColourSpace;
  std::unique_ptr<ColourSpace> strokeColourSpace;
  ColourValue fillColour{};
  ColourValue strokeColour{};
  std::unique_ptr<FillPattern> fillPattern;
  std::unique_ptr<FillPattern> strokePattern;
  std::int32_t blendMode = 0;
  double fillAlpha = 1;
  double strokeAlpha = 1;
  bool fillOverprint = false;
  bool strokeOverprint = false;
  std::int32_t overprintMode = 0;
  // One function and three nulls, four functions, or four nulls.
  std::array<std::unique_ptr<PdfFunction>, 4> transferFunctions;
  double lineWidth = 1;
  // The dash lengths, null when there are none. Never changed once set, so
  // saved states share it.
  std::shared_ptr<const std::vector<double>> dashArray;
  double dashPhase = 0;
  std::int32_t flatness = 1;
  std::int32_t lineJoin = 0;
  std::int32_t lineCap = 0;
  double miterLimit = 10;
  bool strokeAdjust = false;
  // Borrowed from the resources' font set; never released through a state.
  const PdfFont* font = nullptr;
  double fontSize = 0;
  Matrix textMatrix = kIdentityMatrix;
  double characterSpacing = 0;
  double wordSpacing = 0;
  // A fraction: the Tz operand times 0.01.
  double horizontalScale = 1;
  double textLeading = 0;
  double textRise = 0;
  std::int32_t textRenderMode = 0;
  // Owned by the innermost state; null in a state whose path Save moved on.
  std::unique_ptr<Path> currentPath;
  double currentX = 0;
  double currentY = 0;
  // Start of the current text line in text space.
  double textLineX = 0;
  double textLineY = 0;
  // Device space; only ever narrowed.
  BoundingBox clipBox;

 private:
  GraphicsState(const GraphicsState& source, bool copyPath);
  void NarrowClipBox(const BoundingBox& box);
  BoundingBox DevicePathBox() const;
  void ClampCtm();

  // The state Save made this one from, owned; null for any other state.
  std::unique_ptr<GraphicsState> parent;
};

}  // namespace tv
