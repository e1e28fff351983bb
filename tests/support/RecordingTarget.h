// A drawing target that writes every call it receives as one line of text,
// with the state values the call is about, so that tests compare what the
// interpreter did with a list of expected lines. Its seven answers are
// fields a test sets.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/ColourSpace.h"
#include "engine/content/DrawingTarget.h"
#include "engine/content/GraphicsState.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/SampleColourMap.h"
#include "engine/fonts/PdfFont.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/DataStream.h"

namespace tv::test {

// A number as the shortest text that reads back the same (locale-free).
inline std::string Num(double value) {
  // The shortest round-trip text of a double is at most 24 characters, so 32 always has room and
  // the result is never cut; 2.0 gives "2" and 0.5 gives "0.5", with no trailing zeros and no
  // locale separator.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The path as "M x y L x y C x1 y1 x2 y2 x3 y3 Z" in user space.
inline std::string PathText(const Path& path) {
  std::string text;
  // Puts a space between items, and the operator only when one is given. An empty op writes bare
  // coordinates, which is how a curve's second and third points follow its C: "C 1 2 3 4 5 6".
  const auto add = [&](std::string_view op, double x, double y) {
    if (!text.empty()) text += ' ';
    if (!op.empty()) text += std::string(op) + ' ';
    text += Num(x) + ' ' + Num(y);
  };
  // Each subpath starts again with its own M, so a path of two subpaths reads as one string such
  // as "M 0 0 L 1 0 M 5 5 L 6 5".
  for (std::int32_t i = 0; i < path.SubpathCount(); ++i) {
    const Subpath& subpath = path.SubpathAt(i);
    add("M", subpath.X(0), subpath.Y(0));
    for (std::int32_t j = 1; j < subpath.PointCount(); ++j) {
      // A curve point is the first of three points: two control points and then the end. After
      // reading j, j+1 and j+2, the j += 2 together with the loop's ++j moves on to the point
      // after the curve's end.
      if (subpath.IsCurvePoint(j)) {
        add("C", subpath.X(j), subpath.Y(j));
        add("", subpath.X(j + 1), subpath.Y(j + 1));
        add("", subpath.X(j + 2), subpath.Y(j + 2));
        j += 2;
      } else {
        add("L", subpath.X(j), subpath.Y(j));
      }
    }
    // Z comes after all of a subpath's points. Its leading space is always right, because the M
    // before it has already put text down.
    if (subpath.IsClosed()) text += " Z";
  }
  return text;
}

// The order is xMin, yMin, xMax and then yMax.
inline std::string BoxText(const BoundingBox& box) {
  return Num(box.xMin) + ' ' + Num(box.yMin) + ' ' + Num(box.xMax) + ' ' + Num(box.yMax);
}

// The four values appear in the order the corners array holds them.
inline std::string CornersText(const BoxCorners& box) {
  return Num(box[0]) + ' ' + Num(box[1]) + ' ' + Num(box[2]) + ' ' + Num(box[3]);
}

// The components a space uses, in 16.16.
inline std::string ColourText(const ColourSpace* space, const ColourValue& colour) {
  std::string text;
  // Only as many components as the space declares are printed, so stale slots of the colour value
  // never show. A null space gives empty text, which leaves a line such as "UpdateFillColour "
  // with its trailing space.
  const int count = space != nullptr ? space->GetComponentCount() : 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(colour[static_cast<std::size_t>(i)]);
  }
  return text;
}

inline const char* SpaceName(const ColourSpace* space) {
  // Indexed by GetKind, so the order must follow that numbering. There are eleven names, for kinds
  // 0 to 10, and any other kind prints "?".
  static constexpr const char* kNames[] = {"DeviceGray", "CalGray", "DeviceRGB", "CalRGB",
                                           "DeviceCMYK", "Lab",     "ICCBased",  "Indexed",
                                           "Separation", "DeviceN", "Pattern"};
  if (space == nullptr) return "none";
  const int kind = space->GetKind();
  return kind >= 0 && kind <= 10 ? kNames[kind] : "?";
}

// CRC-32 (the zlib polynomial) of bytes.
inline std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0) {
  // Built once, on the first call: entry n is byte n run through eight shift steps of the
  // reflected polynomial.
  static const std::array<std::uint32_t, 256> kTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  // The input is inverted here and the result inverted at the end. That lets a returned value be
  // passed back in as crc, so that Crc32(b, Crc32(a)) equals the CRC of a followed by b, which is
  // how StreamDigest adds one block at a time. An empty span with crc 0 gives 0.
  crc = ~crc;
  for (const std::uint8_t byte : bytes) crc = kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// 2 to the 26th, or 67,108,864 bytes, is the most a stream read without its own limit contributes
// to a digest.
inline constexpr std::int64_t kWholeStream = std::int64_t{1} << 26;

// The bytes of an image of rows of bitsPerPixel x width bits.
inline std::int64_t ImageBytes(std::int64_t bitsPerPixel, std::int32_t width, std::int32_t height) {
  // Each row is rounded up to whole bytes before multiplying by the height. For 1 bit, 10 wide and
  // 3 high, (10 + 7) / 8 gives 2 bytes a row, so 6 in all.
  return (bitsPerPixel * width + 7) / 8 * height;
}

// Reads an image stream from its start to its end (at most limit bytes) and
// gives "<bytes> <crc-32 in hex>", so that a line shows what crossed the
// filter chain.
inline std::string StreamDigest(DataStream& stream, std::int64_t limit = kWholeStream) {
  // The reset means the digest covers the stream from its first byte, even if the stream was read
  // before. The Close below ends the read.
  stream.Reset();
  std::array<std::uint8_t, 4096> buffer;
  std::int64_t total = 0;
  std::uint32_t crc = 0;
  while (total < limit) {
    // The request is the smaller of what remains and 4096, so the last read never goes past the
    // limit; the value always fits in 32 bits.
    const auto want = static_cast<std::int32_t>(
        std::min<std::int64_t>(limit - total, std::int64_t{buffer.size()}));
    const std::int32_t read = stream.ReadBlock(buffer.data(), want);
    // A read of zero or less ends the loop, whether it comes from the stream's end or from a
    // failure. The total counts only the bytes actually delivered, so a short stream shows a
    // smaller size.
    if (read <= 0) break;
    crc = Crc32({buffer.data(), static_cast<std::size_t>(read)}, crc);
    total += read;
  }
  stream.Close();
  char hex[16];
  // Eight hex digits and the terminator fit in 16. A digest looks like "6 0a1b2c3d".
  std::snprintf(hex, sizeof hex, "%08x", crc);
  return std::to_string(total) + ' ' + hex;
}

// An image's resource entry: "R n g" for a reference, "direct", or
// "inline" for none.
inline std::string RefText(const PdfObject* ref) {
  // A null pointer means the image had no resource entry, which is how inline images arrive here.
  // A non-reference object prints "direct".
  if (ref == nullptr) return "inline";
  if (ref->IsRef()) {
    return "R " + std::to_string(ref->GetRefNum()) + ' ' + std::to_string(ref->GetRefGen());
  }
  return "direct";
}

inline std::string ColourMapText(const SampleColourMap& map) {
  // The colour space's name, then the bits per component, as in "DeviceGray 8".
  return std::string(SpaceName(map.colourSpace.get())) + ' ' + std::to_string(map.bitsPerComponent);
}

// Every query override returns the public field of the same name, and every drawing call turns
// into exactly one line through Add. The query answers are fixed before the interpreter runs, so a
// test changes them before the run, not during it.
class RecordingTarget : public DrawingTarget {
 public:
  // All seven answers default to false except drawsImagesAndPatterns, so by default images are
  // drawn and read while patterns, shadings and forms by reference are not asked for.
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
  // The answer of BeginType3Glyph: true when the target draws glyphs itself.
  bool drawsType3GlyphsItself = false;

  // The lines are kept in call order. A test may clear this vector between runs, because nothing
  // else in the class reads it.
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
  // Counts lines equal to the whole text given, not lines that start with it; a line never
  // recorded counts 0.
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
  // The six numbers are the ones passed to the call, not read back from the state.
  void UpdateCtm(const GraphicsState&, double a, double b, double c, double d, double e,
                 double f) override {
    Add("UpdateCtm " + Num(a) + ' ' + Num(b) + ' ' + Num(c) + ' ' + Num(d) + ' ' + Num(e) + ' ' +
        Num(f));
  }
  // The dash count comes from DashCount, and each length is read from dashArray; a solid line
  // prints "UpdateLineDash [] " followed by the phase.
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
    // One word per entry of transferFunctions, in order: "fn" for a set function and "null" for an
    // empty one.
    for (const auto& function : s.transferFunctions) text += function ? " fn" : " null";
    Add(text);
  }
  // The paths are printed in the user-space coordinates held by the current path.
  void Stroke(const GraphicsState& s) override { Add("Stroke " + PathText(s.CurrentPath())); }
  void Fill(const GraphicsState& s) override { Add("Fill " + PathText(s.CurrentPath())); }
  void EvenOddFill(const GraphicsState& s) override {
    Add("EvenOddFill " + PathText(s.CurrentPath()));
  }
  void Clip(const GraphicsState& s) override {
    // Clip lines add, after " | ", the clip box the state holds at the moment of the call.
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
    // The line holds the paint type, whether resources were given, the six matrix values in
    // brackets, the box corners, the tile range x0 y0 x1 y1 and the two steps.
    Add("PaintTilingPattern " + std::to_string(paintType) + ' ' +
        (resources != nullptr ? "resources" : "null") + " [" + Num(m[0]) + ' ' + Num(m[1]) + ' ' +
        Num(m[2]) + ' ' + Num(m[3]) + ' ' + Num(m[4]) + ' ' + Num(m[5]) + "] " + CornersText(bbox) +
        ' ' + std::to_string(x0) + ' ' + std::to_string(y0) + ' ' + std::to_string(x1) + ' ' +
        std::to_string(y1) + ' ' + Num(xStep) + ' ' + Num(yStep));
  }
  // Each shading call is recorded and then answers paintsShadings, so a test chooses whether the
  // interpreter sees the shading as painted.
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
    // Unlike DrawStencilMask, this call does not read the stream, so no digest appears on its
    // line.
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
    // The three flags are printed as 1 or 0, in the order isolated, knockout, soft mask.
    Add("BeginTransparencyGroup " + CornersText(bbox) + ' ' + SpaceName(blendingSpace) + ' ' +
        (isolated ? '1' : '0') + ' ' + (knockout ? '1' : '0') + ' ' + (forSoftMask ? '1' : '0'));
  }
  void EndTransparencyGroup(const GraphicsState&) override { Add("EndTransparencyGroup"); }
  void CompositeTransparencyGroup(const GraphicsState&, const BoxCorners& bbox) override {
    Add("CompositeTransparencyGroup " + CornersText(bbox));
  }
  void SetSoftMask(const GraphicsState&, const BoxCorners& bbox, bool alpha,
                   const PdfFunction* transfer, const ColourValue& backdrop) override {
    // Only the first three backdrop values are printed, whatever the group's space.
    Add("SetSoftMask " + CornersText(bbox) + ' ' + (alpha ? "alpha" : "luminosity") + ' ' +
        (transfer != nullptr ? "fn" : "null") + ' ' + std::to_string(backdrop[0]) + ' ' +
        std::to_string(backdrop[1]) + ' ' + std::to_string(backdrop[2]));
  }
  void ClearSoftMask(const GraphicsState&) override { Add("ClearSoftMask"); }

  // Text.
  void UpdateFont(const GraphicsState& s) override {
    // The font's tag, or "none" when no font is set, followed by the size.
    Add("UpdateFont " + std::string(s.font != nullptr ? s.font->Tag().View() : "none") + ' ' +
        Num(s.fontSize));
  }
  void UpdateTextMatrix(const GraphicsState& s) override {
    std::string text = "UpdateTextMatrix";
    // Every value of the text matrix is printed in stored order.
    for (const double v : s.textMatrix) text += ' ' + Num(v);
    Add(text);
  }
  void UpdateCharSpacing(const GraphicsState& s) override {
    Add("UpdateCharSpacing " + Num(s.characterSpacing));
  }
  void UpdateWordSpacing(const GraphicsState& s) override {
    Add("UpdateWordSpacing " + Num(s.wordSpacing));
  }
  void UpdateHorizontalScaling(const GraphicsState& s) override {
    Add("UpdateHorizontalScaling " + Num(s.horizontalScale));
  }
  void UpdateTextRise(const GraphicsState& s) override { Add("UpdateTextRise " + Num(s.textRise)); }
  void UpdateTextRenderMode(const GraphicsState& s) override {
    Add("UpdateTextRenderMode " + std::to_string(s.textRenderMode));
  }
  // The current point, then the line start.
  void UpdateTextPosition(const GraphicsState& s) override {
    Add("UpdateTextPosition " + Num(s.currentX) + ' ' + Num(s.currentY) + " line " +
        Num(s.textLineX) + ' ' + Num(s.textLineY));
  }
  void AdjustTextPosition(const GraphicsState& s, double amount) override {
    Add("AdjustTextPosition " + Num(amount) + " at " + Num(s.currentX) + ' ' + Num(s.currentY));
  }
  void BeginTextShow(const GraphicsState&) override { Add("BeginTextShow"); }
  void EndTextShow(const GraphicsState&) override { Add("EndTextShow"); }
  void BeginCharacterRun(const GraphicsState&, const EngineString& text) override {
    Add("BeginCharacterRun " + std::to_string(text.Length()));
  }
  void EndCharacterRun(const GraphicsState&) override { Add("EndCharacterRun"); }
  void DrawCharacter(const GraphicsState&, double x, double y, double dx, double dy, double originX,
                     double originY, std::uint32_t code, std::int32_t byteCount,
                     std::span<const std::uint32_t> unicode) override {
    // A line reads like "DrawCharacter 10 20 adv 5 0 org 0 0 code 65/1 u 65": the position, then
    // the advance, the origin, the code with its byte count, and its Unicode values.
    std::string text = "DrawCharacter " + Num(x) + ' ' + Num(y) + " adv " + Num(dx) + ' ' +
                       Num(dy) + " org " + Num(originX) + ' ' + Num(originY) + " code " +
                       std::to_string(code) + '/' + std::to_string(byteCount) + " u";
    for (const std::uint32_t u : unicode) text += ' ' + std::to_string(u);
    Add(text);
  }
  // The current point before the string moves it.
  void DrawWholeString(const GraphicsState& s, const EngineString& text) override {
    Add("DrawWholeString " + std::to_string(text.Length()) + " at " + Num(s.currentX) + ' ' +
        Num(s.currentY) + " mode " + std::to_string(s.textRenderMode));
  }
  // The glyph's place and advance, then the CTM it runs with.
  bool BeginType3Glyph(const GraphicsState& s, double x, double y, double dx, double dy,
                       std::uint32_t code, std::span<const std::uint32_t>) override {
    std::string text = "BeginType3Glyph " + Num(x) + ' ' + Num(y) + " adv " + Num(dx) + ' ' +
                       Num(dy) + " code " + std::to_string(code) + " ctm";
    for (const double v : s.ctm) text += ' ' + Num(v);
    Add(text);
    // The answer is drawsType3GlyphsItself, set by the test.
    return drawsType3GlyphsItself;
  }
  void EndType3Glyph(const GraphicsState&) override { Add("EndType3Glyph"); }
  void EndTextObject(const GraphicsState&) override { Add("EndTextObject"); }
  void CountHiddenCharacters(std::int32_t length) override {
    Add("CountHiddenCharacters " + std::to_string(length));
  }
  void BeginPatternTextFill(const GraphicsState&) override { Add("BeginPatternTextFill"); }
  void EndPatternTextFill(const GraphicsState& s) override {
    Add("EndPatternTextFill mode " + std::to_string(s.textRenderMode));
  }
  void SetGlyphWidth(const GraphicsState&, double wx, double wy) override {
    Add("SetGlyphWidth " + Num(wx) + ' ' + Num(wy));
  }
  void SetGlyphWidthAndBounds(const GraphicsState&, double wx, double wy, double llx, double lly,
                              double urx, double ury) override {
    Add("SetGlyphWidthAndBounds " + Num(wx) + ' ' + Num(wy) + ' ' + Num(llx) + ' ' + Num(lly) +
        ' ' + Num(urx) + ' ' + Num(ury));
  }

  // Images: each stream read to its end, its size and CRC-32 recorded.
  void DrawStencilMask(const GraphicsState&, const PdfObject* ref, DataStream& stream,
                       std::int32_t width, std::int32_t height, bool invert,
                       bool inlineImage) override {
    // An inline mask is read for exactly 1 bit per pixel, rows rounded to bytes; 10x3 reads 6
    // bytes. A mask from a resource is read to its end.
    Add("DrawStencilMask " + RefText(ref) + ' ' + std::to_string(width) + 'x' +
        std::to_string(height) + (invert ? " invert" : "") + (inlineImage ? " inline" : "") +
        " | " + StreamDigest(stream, inlineImage ? ImageBytes(1, width, height) : kWholeStream));
  }
  void DrawImage(const GraphicsState&, const PdfObject* ref, DataStream& stream, std::int32_t width,
                 std::int32_t height, const SampleColourMap& colourMap,
                 const std::int32_t* colourKey, bool inlineImage) override {
    std::string text = "DrawImage " + RefText(ref) + ' ' + std::to_string(width) + 'x' +
                       std::to_string(height) + ' ' + ColourMapText(colourMap);
    // The colour key has two values for each component, all printed in stored order.
    if (colourKey != nullptr) {
      text += " key";
      for (int i = 0; i < 2 * colourMap.componentCount; ++i)
        text += ' ' + std::to_string(colourKey[i]);
    }
    // An inline image's stream goes on into the content after it: a target
    // reads only the image's bytes.
    const std::int64_t limit =
        inlineImage
            ? ImageBytes(colourMap.componentCount * colourMap.bitsPerComponent, width, height)
            : kWholeStream;
    Add(text + (inlineImage ? " inline" : "") + " | " + StreamDigest(stream, limit));
  }
  void DrawImageWithMask(const GraphicsState&, const PdfObject* ref, DataStream& stream,
                         std::int32_t width, std::int32_t height, const SampleColourMap& colourMap,
                         DataStream& maskStream, std::int32_t maskWidth, std::int32_t maskHeight,
                         bool maskInvert) override {
    // Neither stream here has an inline form, so both the image and its mask are read to their
    // ends.
    Add("DrawImageWithMask " + RefText(ref) + ' ' + std::to_string(width) + 'x' +
        std::to_string(height) + ' ' + ColourMapText(colourMap) + " | " + StreamDigest(stream) +
        " mask " + std::to_string(maskWidth) + 'x' + std::to_string(maskHeight) +
        (maskInvert ? " invert" : "") + " | " + StreamDigest(maskStream));
  }
  void DrawImageWithSoftMask(const GraphicsState&, const PdfObject* ref, DataStream& stream,
                             std::int32_t width, std::int32_t height,
                             const SampleColourMap& colourMap, DataStream& maskStream,
                             std::int32_t maskWidth, std::int32_t maskHeight,
                             const SampleColourMap& maskColourMap) override {
    // Each line carries two digests and two colour maps, one for the image and one for the soft
    // mask.
    Add("DrawImageWithSoftMask " + RefText(ref) + ' ' + std::to_string(width) + 'x' +
        std::to_string(height) + ' ' + ColourMapText(colourMap) + " | " + StreamDigest(stream) +
        " smask " + std::to_string(maskWidth) + 'x' + std::to_string(maskHeight) + ' ' +
        ColourMapText(maskColourMap) + " | " + StreamDigest(maskStream));
  }

 private:
  // The callback sees the line before it is stored, so within onLine the vector does not yet hold
  // it. The move comes after the call, so the callback still gets the full text.
  void Add(std::string line) {
    if (onLine) onLine(line);
    lines.push_back(std::move(line));
  }
};

}  // namespace tv::test
