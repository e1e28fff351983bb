// The receiver of everything the content interpreter produces: state
// changes, paths to paint or clip with, text, images and transparency
// groups. The interpreter renders nothing itself. Every call passes the
// interpreter's current graphics state, which the target reads and never
// changes; objects passed in are lent for the call only.
//
// Every operation has a default that does nothing, so a target overrides
// what it uses. The seven queries steer the interpreter; their defaults
// describe a target that lets the interpreter do all the work and skips
// hidden content.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/content/ColourValue.h"
#include "engine/content/Matrix.h"

namespace tv {

class AxialShadingDef;
class ColourSpace;
class ContentInterpreter;
class DataStream;
class EngineString;
class FunctionShadingDef;
class GraphicsState;
class PdfDict;
class PdfFunction;
class PdfObject;
class RadialShadingDef;
class SampleColourMap;

// A rectangle by two corners x0, y0, x1, y1, in the order a PDF array gives
// them.
using BoxCorners = std::array<double, 4>;

class DrawingTarget {
 public:
  virtual ~DrawingTarget() = default;

  // Queries.
  // Text as one call per character rather than one per string.
  virtual bool UsesCharacterDrawing() { return false; }
  // Tiling patterns replicated by the target from one call.
  virtual bool DrawsTilingPatterns() { return false; }
  // Shadings of types 1 to 3 filled by the target itself.
  virtual bool DrawsShadings() { return false; }
  // Forms given by reference handed over instead of run.
  virtual bool DrawsFormsByReference() { return false; }
  // Type 3 glyph procedures run by the interpreter.
  virtual bool InterpretsType3Glyphs() { return false; }
  // Images and pattern fills wanted at all.
  virtual bool DrawsImagesAndPatterns() { return true; }
  // Content hidden by optional content walked (with drawing off) rather than
  // skipped.
  virtual bool ProcessesHiddenContent() { return false; }

  virtual void Flush() {}

  virtual void SaveState(const GraphicsState& /*state*/) {}
  virtual void RestoreState(const GraphicsState& /*state*/) {}

  // The matrix just concatenated to the CTM (the identity when the CTM was
  // set outright).
  virtual void UpdateCtm(const GraphicsState& /*state*/, double /*a*/, double /*b*/, double /*c*/,
                         double /*d*/, double /*e*/, double /*f*/) {}
  virtual void UpdateLineDash(const GraphicsState& /*state*/) {}
  virtual void UpdateFlatness(const GraphicsState& /*state*/) {}
  virtual void UpdateLineJoin(const GraphicsState& /*state*/) {}
  virtual void UpdateLineCap(const GraphicsState& /*state*/) {}
  virtual void UpdateMiterLimit(const GraphicsState& /*state*/) {}
  virtual void UpdateLineWidth(const GraphicsState& /*state*/) {}
  virtual void UpdateStrokeAdjust(const GraphicsState& /*state*/) {}
  virtual void UpdateFillColourSpace(const GraphicsState& /*state*/) {}
  virtual void UpdateStrokeColourSpace(const GraphicsState& /*state*/) {}
  virtual void UpdateFillColour(const GraphicsState& /*state*/) {}
  virtual void UpdateStrokeColour(const GraphicsState& /*state*/) {}
  virtual void UpdateBlendMode(const GraphicsState& /*state*/) {}
  virtual void UpdateFillOpacity(const GraphicsState& /*state*/) {}
  virtual void UpdateStrokeOpacity(const GraphicsState& /*state*/) {}
  virtual void UpdateFillOverprint(const GraphicsState& /*state*/) {}
  virtual void UpdateStrokeOverprint(const GraphicsState& /*state*/) {}
  virtual void UpdateOverprintMode(const GraphicsState& /*state*/) {}
  virtual void UpdateTransfer(const GraphicsState& /*state*/) {}
  virtual void UpdateFont(const GraphicsState& /*state*/) {}
  virtual void UpdateTextMatrix(const GraphicsState& /*state*/) {}
  virtual void UpdateCharSpacing(const GraphicsState& /*state*/) {}
  virtual void UpdateTextRenderMode(const GraphicsState& /*state*/) {}
  virtual void UpdateTextRise(const GraphicsState& /*state*/) {}
  virtual void UpdateWordSpacing(const GraphicsState& /*state*/) {}
  virtual void UpdateHorizontalScaling(const GraphicsState& /*state*/) {}
  virtual void UpdateTextPosition(const GraphicsState& /*state*/) {}
  virtual void AdjustTextPosition(const GraphicsState& /*state*/, double /*amount*/) {}

  virtual void BeginPatternTextFill(const GraphicsState& /*state*/) {}
  virtual void EndPatternTextFill(const GraphicsState& /*state*/) {}

  // Paint the state's current path.
  virtual void Stroke(const GraphicsState& /*state*/) {}
  virtual void Fill(const GraphicsState& /*state*/) {}
  virtual void EvenOddFill(const GraphicsState& /*state*/) {}

  virtual void PaintTilingPattern(const GraphicsState& /*state*/,
                                  ContentInterpreter& /*interpreter*/,
                                  const PdfObject& /*tileContent*/, std::int32_t /*paintType*/,
                                  const PdfDict* /*resources*/, const Matrix& /*matrix*/,
                                  const BoxCorners& /*bbox*/, std::int32_t /*x0*/,
                                  std::int32_t /*y0*/, std::int32_t /*x1*/, std::int32_t /*y1*/,
                                  double /*xStep*/, double /*yStep*/) {}
  // True when the target filled the shading.
  virtual bool PaintFunctionShading(const GraphicsState& /*state*/,
                                    const FunctionShadingDef& /*shading*/) {
    return false;
  }
  virtual bool PaintAxialShading(const GraphicsState& /*state*/,
                                 const AxialShadingDef& /*shading*/) {
    return false;
  }
  virtual bool PaintRadialShading(const GraphicsState& /*state*/,
                                  const RadialShadingDef& /*shading*/) {
    return false;
  }

  // Intersect the clip with the state's current path (or its stroke
  // outline).
  virtual void Clip(const GraphicsState& /*state*/) {}
  virtual void EvenOddClip(const GraphicsState& /*state*/) {}
  virtual void ClipToStrokeOutline(const GraphicsState& /*state*/) {}

  // Text.
  virtual void BeginTextShow(const GraphicsState& /*state*/) {}
  virtual void EndTextShow(const GraphicsState& /*state*/) {}
  virtual void BeginCharacterRun(const GraphicsState& /*state*/, const EngineString& /*text*/) {}
  virtual void EndCharacterRun(const GraphicsState& /*state*/) {}
  virtual void DrawCharacter(const GraphicsState& /*state*/, double /*x*/, double /*y*/,
                             double /*dx*/, double /*dy*/, double /*originX*/, double /*originY*/,
                             std::uint32_t /*code*/, std::int32_t /*byteCount*/,
                             std::span<const std::uint32_t> /*unicode*/) {}
  virtual void DrawWholeString(const GraphicsState& /*state*/, const EngineString& /*text*/) {}
  // True when the target drew the glyph itself.
  virtual bool BeginType3Glyph(const GraphicsState& /*state*/, double /*x*/, double /*y*/,
                               double /*dx*/, double /*dy*/, std::uint32_t /*code*/,
                               std::span<const std::uint32_t> /*unicode*/) {
    return false;
  }
  virtual void EndType3Glyph(const GraphicsState& /*state*/) {}
  virtual void EndTextObject(const GraphicsState& /*state*/) {}
  // The byte length of a string shown while content is hidden.
  virtual void CountHiddenCharacters(std::int32_t /*length*/) {}

  virtual void BeginActualText(const GraphicsState& /*state*/,
                               std::span<const std::uint32_t> /*units*/) {}
  virtual void EndActualText(const GraphicsState& /*state*/) {}

  // Images, undecoded. ref is the XObject's resource entry as stored (null
  // for an inline image).
  virtual void DrawStencilMask(const GraphicsState& /*state*/, const PdfObject* /*ref*/,
                               DataStream& /*stream*/, std::int32_t /*width*/,
                               std::int32_t /*height*/, bool /*invert*/, bool /*inlineImage*/) {}
  virtual void ClipToImageMask(const GraphicsState& /*state*/, const PdfObject* /*ref*/,
                               DataStream& /*stream*/, std::int32_t /*width*/,
                               std::int32_t /*height*/, bool /*invert*/, bool /*inlineImage*/) {}
  // colourKey: (min, max) pairs, one per component, or null.
  virtual void DrawImage(const GraphicsState& /*state*/, const PdfObject* /*ref*/,
                         DataStream& /*stream*/, std::int32_t /*width*/, std::int32_t /*height*/,
                         const SampleColourMap& /*colourMap*/, const std::int32_t* /*colourKey*/,
                         bool /*inlineImage*/) {}
  virtual void DrawImageWithMask(const GraphicsState& /*state*/, const PdfObject* /*ref*/,
                                 DataStream& /*stream*/, std::int32_t /*width*/,
                                 std::int32_t /*height*/, const SampleColourMap& /*colourMap*/,
                                 DataStream& /*maskStream*/, std::int32_t /*maskWidth*/,
                                 std::int32_t /*maskHeight*/, bool /*maskInvert*/) {}
  virtual void DrawImageWithSoftMask(const GraphicsState& /*state*/, const PdfObject* /*ref*/,
                                     DataStream& /*stream*/, std::int32_t /*width*/,
                                     std::int32_t /*height*/, const SampleColourMap& /*colourMap*/,
                                     DataStream& /*maskStream*/, std::int32_t /*maskWidth*/,
                                     std::int32_t /*maskHeight*/,
                                     const SampleColourMap& /*maskColourMap*/) {}

  // Type 3 glyph metrics.
  virtual void SetGlyphWidth(const GraphicsState& /*state*/, double /*wx*/, double /*wy*/) {}
  virtual void SetGlyphWidthAndBounds(const GraphicsState& /*state*/, double /*wx*/, double /*wy*/,
                                      double /*llx*/, double /*lly*/, double /*urx*/,
                                      double /*ury*/) {}

  virtual void DrawFormReference(std::int32_t /*number*/, std::int32_t /*generation*/) {}
  // level1: the stream of the Level1 entry, or null.
  virtual void DrawPostScriptXObject(DataStream& /*stream*/, DataStream* /*level1*/) {}

  // Transparency groups and soft masks.
  virtual void BeginTransparencyGroup(const GraphicsState& /*state*/, const BoxCorners& /*bbox*/,
                                      const ColourSpace* /*blendingSpace*/, bool /*isolated*/,
                                      bool /*knockout*/, bool /*forSoftMask*/) {}
  virtual void EndTransparencyGroup(const GraphicsState& /*state*/) {}
  virtual void CompositeTransparencyGroup(const GraphicsState& /*state*/,
                                          const BoxCorners& /*bbox*/) {}
  virtual void SetSoftMask(const GraphicsState& /*state*/, const BoxCorners& /*bbox*/,
                           bool /*alpha*/, const PdfFunction* /*transfer*/,
                           const ColourValue& /*backdrop*/) {}
  virtual void ClearSoftMask(const GraphicsState& /*state*/) {}

  // True before a shading is filled with paths, false after.
  virtual void SetInShadingFill(bool /*inShadingFill*/) {}
};

}  // namespace tv
