// A drawing target that writes every call it receives as one line of text,
// with the state values the call is about, so that tests compare what the
// interpreter did with a list of expected lines. Its seven answers are
// fields a test sets.
#pragma once

#include <charconv>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/ColourSpace.h"
#include "engine/content/DrawingTarget.h"
#include "engine/content/GraphicsState.h"
#include "engine/content/PdfFunction.h"
#include "engine/reader/EngineString.h"

namespace tv::test {

// A number as the shortest text that reads back the same (locale-free).
inline std::string Num(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The path as "M x y L x y C x1 y1 x2 y2 x3 y3 Z" in user space.
inline std::string PathText(const Path& path) {
  std::string text;
  const auto add = [&](std::string_view op, double x, double y) {
    if (!text.empty()) text += ' ';
    if (!op.empty()) text += std::string(op) + ' ';
    text += Num(x) + ' ' + Num(y);
  };
  for (std::int32_t i = 0; i < path.SubpathCount(); ++i) {
    const Subpath& subpath = path.SubpathAt(i);
    add("M", subpath.X(0), subpath.Y(0));
    for (std::int32_t j = 1; j < subpath.PointCount(); ++j) {
      if (subpath.IsCurvePoint(j)) {
        add("C", subpath.X(j), subpath.Y(j));
        add("", subpath.X(j + 1), subpath.Y(j + 1));
        add("", subpath.X(j + 2), subpath.Y(j + 2));
        j += 2;
      } else {
        add("L", subpath.X(j), subpath.Y(j));
      }
    }
    if (subpath.IsClosed()) text += " Z";
  }
  return text;
}

inline std::string BoxText(const BoundingBox& box) {
  return Num(box.xMin) + ' ' + Num(box.yMin) + ' ' + Num(box.xMax) + ' ' + Num(box.yMax);
}

inline std::string CornersText(const BoxCorners& box) {
  return Num(box[0]) + ' ' + Num(box[1]) + ' ' + Num(box[2]) + ' ' + Num(box[3]);
}

// The components a space uses, in 16.16.
inline std::string ColourText(const ColourSpace* space, const ColourValue& colour) {
  std::string text;
  const int count = space != nullptr ? space->GetComponentCount() : 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(colour[static_cast<std::size_t>(i)]);
  }
  return text;
}

inline const char* SpaceName(const ColourSpace* space) {
  static constexpr const char* kNames[] = {"DeviceGray", "CalGray", "DeviceRGB", "CalRGB",
                                           "DeviceCMYK", "Lab",     "ICCBased",  "Indexed",
                                           "Separation", "DeviceN", "Pattern"};
  if (space == nullptr) return "none";
  const int kind = space->GetKind();
  return kind >= 0 && kind <= 10 ? kNames[kind] : "?";
}

class RecordingTarget : public DrawingTarget {
 public:
  bool usesCharacterDrawing = false;
  bool drawsTilingPatterns = false;
  bool drawsShadings = false;
  bool drawsFormsByReference = false;
  bool interpretsType3Glyphs = false;
  bool drawsImagesAndPatterns = true;
  bool processesHiddenContent = false;
  // The answer of PaintFunctionShading, PaintAxialShading and
  // PaintRadialShading (asked only when drawsShadings is set).
  bool paintsShadings = false;

  std::vector<std::string> lines;
  // Called with each line as it is recorded (to look at the interpreter at
  // that moment).
  std::function<void(const std::string&)> onLine;

  // The lines joined with newlines, for a readable failure message.
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
  }
  int Count(std::string_view line) const {
    int count = 0;
    for (const std::string& l : lines) count += l == line;
    return count;
  }

  bool UsesCharacterDrawing() override { return usesCharacterDrawing; }
  bool DrawsTilingPatterns() override { return drawsTilingPatterns; }
  bool DrawsShadings() override { return drawsShadings; }
  bool DrawsFormsByReference() override { return drawsFormsByReference; }
  bool InterpretsType3Glyphs() override { return interpretsType3Glyphs; }
  bool DrawsImagesAndPatterns() override { return drawsImagesAndPatterns; }
  bool ProcessesHiddenContent() override { return processesHiddenContent; }

  void Flush() override { Add("Flush"); }
  void SaveState(const GraphicsState&) override { Add("SaveState"); }
  void RestoreState(const GraphicsState&) override { Add("RestoreState"); }
  void UpdateCtm(const GraphicsState&, double a, double b, double c, double d, double e,
                 double f) override {
    Add("UpdateCtm " + Num(a) + ' ' + Num(b) + ' ' + Num(c) + ' ' + Num(d) + ' ' + Num(e) + ' ' +
        Num(f));
  }
  void UpdateLineDash(const GraphicsState& s) override {
    std::string text = "UpdateLineDash [";
    for (std::int32_t i = 0; i < s.DashCount(); ++i) {
      if (i > 0) text += ' ';
      text += Num((*s.dashArray)[static_cast<std::size_t>(i)]);
    }
    Add(text + "] " + Num(s.dashPhase));
  }
  void UpdateFlatness(const GraphicsState& s) override {
    Add("UpdateFlatness " + std::to_string(s.flatness));
  }
  void UpdateLineJoin(const GraphicsState& s) override {
    Add("UpdateLineJoin " + std::to_string(s.lineJoin));
  }
  void UpdateLineCap(const GraphicsState& s) override {
    Add("UpdateLineCap " + std::to_string(s.lineCap));
  }
  void UpdateMiterLimit(const GraphicsState& s) override {
    Add("UpdateMiterLimit " + Num(s.miterLimit));
  }
  void UpdateLineWidth(const GraphicsState& s) override {
    Add("UpdateLineWidth " + Num(s.lineWidth));
  }
  void UpdateStrokeAdjust(const GraphicsState& s) override {
    Add(std::string("UpdateStrokeAdjust ") + (s.strokeAdjust ? "1" : "0"));
  }
  void UpdateFillColourSpace(const GraphicsState& s) override {
    Add(std::string("UpdateFillColourSpace ") + SpaceName(s.fillColourSpace.get()));
  }
  void UpdateStrokeColourSpace(const GraphicsState& s) override {
    Add(std::string("UpdateStrokeColourSpace ") + SpaceName(s.strokeColourSpace.get()));
  }
  void UpdateFillColour(const GraphicsState& s) override {
    Add("UpdateFillColour " + ColourText(s.fillColourSpace.get(), s.fillColour));
  }
  void UpdateStrokeColour(const GraphicsState& s) override {
    Add("UpdateStrokeColour " + ColourText(s.strokeColourSpace.get(), s.strokeColour));
  }
  void UpdateBlendMode(const GraphicsState& s) override {
    Add("UpdateBlendMode " + std::to_string(s.blendMode));
  }
  void UpdateFillOpacity(const GraphicsState& s) override {
    Add("UpdateFillOpacity " + Num(s.fillAlpha));
  }
  void UpdateStrokeOpacity(const GraphicsState& s) override {
    Add("UpdateStrokeOpacity " + Num(s.strokeAlpha));
  }
  void UpdateFillOverprint(const GraphicsState& s) override {
    Add(std::string("UpdateFillOverprint ") + (s.fillOverprint ? "1" : "0"));
  }
  void UpdateStrokeOverprint(const GraphicsState& s) override {
    Add(std::string("UpdateStrokeOverprint ") + (s.strokeOverprint ? "1" : "0"));
  }
  void UpdateOverprintMode(const GraphicsState& s) override {
    Add("UpdateOverprintMode " + std::to_string(s.overprintMode));
  }
  void UpdateTransfer(const GraphicsState& s) override {
    std::string text = "UpdateTransfer";
    for (const auto& function : s.transferFunctions) text += function ? " fn" : " null";
    Add(text);
  }
  void Stroke(const GraphicsState& s) override { Add("Stroke " + PathText(s.CurrentPath())); }
  void Fill(const GraphicsState& s) override { Add("Fill " + PathText(s.CurrentPath())); }
  void EvenOddFill(const GraphicsState& s) override {
    Add("EvenOddFill " + PathText(s.CurrentPath()));
  }
  void Clip(const GraphicsState& s) override {
    Add("Clip " + PathText(s.CurrentPath()) + " | " + BoxText(s.clipBox));
  }
  void EvenOddClip(const GraphicsState& s) override {
    Add("EvenOddClip " + PathText(s.CurrentPath()) + " | " + BoxText(s.clipBox));
  }
  void ClipToStrokeOutline(const GraphicsState& s) override {
    Add("ClipToStrokeOutline " + PathText(s.CurrentPath()) + " | " + BoxText(s.clipBox));
  }
  void PaintTilingPattern(const GraphicsState&, ContentInterpreter&, const PdfObject&,
                          std::int32_t paintType, const PdfDict* resources, const Matrix& m,
                          const BoxCorners& bbox, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                          std::int32_t y1, double xStep, double yStep) override {
    Add("PaintTilingPattern " + std::to_string(paintType) + ' ' +
        (resources != nullptr ? "resources" : "null") + " [" + Num(m[0]) + ' ' + Num(m[1]) + ' ' +
        Num(m[2]) + ' ' + Num(m[3]) + ' ' + Num(m[4]) + ' ' + Num(m[5]) + "] " + CornersText(bbox) +
        ' ' + std::to_string(x0) + ' ' + std::to_string(y0) + ' ' + std::to_string(x1) + ' ' +
        std::to_string(y1) + ' ' + Num(xStep) + ' ' + Num(yStep));
  }
  bool PaintFunctionShading(const GraphicsState&, const FunctionShadingDef&) override {
    Add("PaintFunctionShading");
    return paintsShadings;
  }
  bool PaintAxialShading(const GraphicsState&, const AxialShadingDef&) override {
    Add("PaintAxialShading");
    return paintsShadings;
  }
  bool PaintRadialShading(const GraphicsState&, const RadialShadingDef&) override {
    Add("PaintRadialShading");
    return paintsShadings;
  }
  void SetInShadingFill(bool inShadingFill) override {
    Add(std::string("SetInShadingFill ") + (inShadingFill ? "1" : "0"));
  }
  void ClipToImageMask(const GraphicsState&, const PdfObject*, DataStream&, std::int32_t width,
                       std::int32_t height, bool invert, bool inlineImage) override {
    Add("ClipToImageMask " + std::to_string(width) + ' ' + std::to_string(height) + ' ' +
        (invert ? '1' : '0') + ' ' + (inlineImage ? '1' : '0'));
  }
  void BeginActualText(const GraphicsState&, std::span<const std::uint32_t> units) override {
    std::string text = "BeginActualText";
    for (const std::uint32_t unit : units) text += ' ' + std::to_string(unit);
    Add(text);
  }
  void EndActualText(const GraphicsState&) override { Add("EndActualText"); }
  void DrawFormReference(std::int32_t number, std::int32_t generation) override {
    Add("DrawFormReference " + std::to_string(number) + ' ' + std::to_string(generation));
  }
  void DrawPostScriptXObject(DataStream&, DataStream* level1) override {
    Add(std::string("DrawPostScriptXObject ") + (level1 != nullptr ? "level1" : "null"));
  }
  void BeginTransparencyGroup(const GraphicsState&, const BoxCorners& bbox,
                              const ColourSpace* blendingSpace, bool isolated, bool knockout,
                              bool forSoftMask) override {
    Add("BeginTransparencyGroup " + CornersText(bbox) + ' ' + SpaceName(blendingSpace) + ' ' +
        (isolated ? '1' : '0') + ' ' + (knockout ? '1' : '0') + ' ' + (forSoftMask ? '1' : '0'));
  }
  void EndTransparencyGroup(const GraphicsState&) override { Add("EndTransparencyGroup"); }
  void CompositeTransparencyGroup(const GraphicsState&, const BoxCorners& bbox) override {
    Add("CompositeTransparencyGroup " + CornersText(bbox));
  }
  void SetSoftMask(const GraphicsState&, const BoxCorners& bbox, bool alpha,
                   const PdfFunction* transfer, const ColourValue& backdrop) override {
    Add("SetSoftMask " + CornersText(bbox) + ' ' + (alpha ? "alpha" : "luminosity") + ' ' +
        (transfer != nullptr ? "fn" : "null") + ' ' + std::to_string(backdrop[0]) + ' ' +
        std::to_string(backdrop[1]) + ' ' + std::to_string(backdrop[2]));
  }
  void ClearSoftMask(const GraphicsState&) override { Add("ClearSoftMask"); }

 private:
  void Add(std::string line) {
    if (onLine) onLine(line);
    lines.push_back(std::move(line));
  }
};

}  // namespace tv::test
