// Runs PDF content streams (page contents, forms, tiling-pattern cells,
// Type 3 glyph procedures): reads operands and operators with the reader's
// object parser, checks each operator's operands against the operator table
// and calls its handler, which changes the current graphics state and tells
// the drawing target. The interpreter renders nothing itself.
//
// An owner creates an interpreter for one document and one target, with the
// resources and the first graphics state of the page, and runs the page's
// contents. Nested content (forms, soft-mask groups, pattern cells, glyphs)
// runs inside a handler on the same interpreter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/content/ColourValue.h"
#include "engine/content/DrawingTarget.h"
#include "engine/content/FontSetCache.h"
#include "engine/content/GraphicsState.h"
#include "engine/content/Matrix.h"
#include "engine/content/ResourceScope.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/settings/EngineSettingsLease.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

class AxialShadingDef;
class ColourSpace;
class CrossRefTable;
class EngineString;
class FillPattern;
class FunctionShadingDef;
class PatchMeshShadingDef;
class RadialShadingDef;
class ShadedFillPattern;
class ShadingDef;
class TiledFillPattern;
class TriangleMeshShadingDef;
struct MeshPatch;
struct MeshVertex;
class ObjectParser;
class OptionalContentConfig;
class PdfDict;
class PdfDocument;
class PdfFunction;
class SimpleFont;

// What an operator table row expects of one operand.
enum ArgKind : std::uint8_t {
  kArgBool = 0,
  kArgInt = 1,  // an integer only, a real is refused
  kArgNum = 2,  // an integer or a real
  kArgString = 3,
  kArgName = 4,
  kArgArray = 5,
  kArgDictOrName = 6,
  kArgNumOrName = 7,
  kArgNone = 8,  // refuses every object
};

// Operands kept before an operator; a further one is dropped.
inline constexpr std::int32_t kMaxOperands = 33;

class ContentInterpreter;
using OperatorHandler = void (ContentInterpreter::*)(std::span<PdfObject> args);

// One row of the operator table.
struct ContentOperator {
  std::string_view name;
  // n >= 0: exactly n operands (older surplus operands are dropped); n < 0:
  // at most -n.
  std::int32_t argCount;
  std::array<ArgKind, kMaxOperands> argKinds;
  OperatorHandler handler;
};

class ContentInterpreter {
 public:
  // Work units after which the target is flushed.
  static constexpr std::int32_t kFlushWork = 20000;
  // A form is not run when this many forms (and soft-mask groups) already
  // run inside each other; a soft-mask group not above kMaxSoftMaskDepth.
  static constexpr std::int32_t kMaxFormDepth = 100;
  static constexpr std::int32_t kMaxSoftMaskDepth = 20;
  // Graphics states alive at once (saved levels and nested runs' copies); a
  // "q" beyond it is reported and skipped with its "Q".
  static constexpr std::int32_t kMaxSaveDepth = 4096;
  // Open marked-content sequences; a deeper one is reported and skipped
  // with its "EMC".
  static constexpr std::int32_t kMaxMarkedContentDepth = 4096;
  // Points of the current path; segments beyond are reported and dropped.
  static constexpr std::int64_t kMaxPathPoints = std::int64_t{1} << 22;
  // Work of one top-level run, nested runs included, after which it ends
  // with a report: forms that draw each other twice, 100 deep, would run
  // 2^100 times. Each nested run costs kNestedRunWork units on top of its
  // operators, as opening and setting up a stream costs as much as many
  // operators.
  static constexpr std::int64_t kMaxRunWork = std::int64_t{1} << 28;
  static constexpr std::int32_t kNestedRunWork = 1000;
  // Pattern fills nest at most this deep (a cell painted with its own
  // pattern would recurse without end); a deeper fill is reported and
  // paints nothing.
  static constexpr std::int32_t kMaxPatternDepth = 8;
  // Work of one filled shading piece: building and filling it does what
  // six to eight operators do ("g m l l h f"), and the target's fill of a
  // polygon costs more than any of them.
  static constexpr std::int32_t kShadingPieceWork = 16;
  // Type 3 glyph procedures running inside each other: a glyph that shows
  // its own font would recurse without end. Deeper glyphs draw nothing but
  // still advance.
  static constexpr std::int32_t kMaxType3Depth = 8;

  // The interpreter reads the document's table and optional-content
  // configuration (either may be null: references then stay unresolved and
  // optional content decides nothing). It takes over the first state;
  // resources may be null.
  ContentInterpreter(const CrossRefTable* xref, const OptionalContentConfig* optionalContent,
                     DrawingTarget& target, const PdfDict* resources,
                     std::unique_ptr<GraphicsState> firstState);
  ContentInterpreter(const PdfDocument& document, DrawingTarget& target, const PdfDict* resources,
                     std::unique_ptr<GraphicsState> firstState);
  ~ContentInterpreter();
  ContentInterpreter(const ContentInterpreter&) = delete;
  ContentInterpreter& operator=(const ContentInterpreter&) = delete;

  // Runs a stream, or an array of streams read as one. flushAtEnd is set for
  // a page and clear for nested content.
  void Run(const PdfObject& contents, bool flushAtEnd);

  // The 73 rows, sorted by name (byte order).
  static std::span<const ContentOperator> OperatorTable();
  // Binary search of the table; null for an unknown name.
  static const ContentOperator* FindOperator(std::string_view name);
  static bool CheckArgKind(const PdfObject& arg, ArgKind kind);
  // Byte position reached in the content being read, or -1.
  std::int64_t ErrorPosition() const;

  // Nesting, for the handlers and for targets that run pattern cells.
  // "q": the target hears SaveState with the current state, a saved copy
  // becomes current.
  void PushState();
  // "Q".
  void PopState();
  // The current state, set aside; a full copy without a parent becomes
  // current. The target hears SaveState. Without copyPath the copy starts
  // with an empty path (for content that clears the path first anyway).
  std::unique_ptr<GraphicsState> BeginNestedState(bool copyPath = true);
  // Closes the levels the nested content left open, drops the copy and
  // makes saved current again; the target hears one RestoreState per level.
  void EndNestedState(std::unique_ptr<GraphicsState> saved);
  void PushResources(const PdfDict* resources);
  void PopResources();
  // Runs form-like content in a nested state and scope: the matrix
  // concatenated, clipped to bbox, bracketed by the target's group calls
  // for a transparency group or soft mask. blendingSpace, transfer and
  // backdrop are lent.
  void RunFormContent(const PdfObject& contents, const PdfDict* resources, const Matrix& matrix,
                      const BoxCorners& bbox, bool transparencyGroup, bool softMask,
                      const ColourSpace* blendingSpace, bool isolated, bool knockout, bool alpha,
                      const PdfFunction* transfer, const ColourValue* backdrop);

  // Adds work units (shown text, images) to the flush counter and the run's
  // total.
  void AddWork(std::int64_t units);
  // Adds work units to the run's total only (work that draws nothing).
  void AddRunWork(std::int64_t units) { runWork_ += units; }

  GraphicsState& State() { return *state_; }
  const GraphicsState& State() const { return *state_; }
  const ResourceScope* Resources() const { return resources_.get(); }
  DrawingTarget& Target() { return target_; }
  bool ContentVisible() const { return contentVisible_; }
  std::int32_t FormDepth() const { return formDepth_; }
  std::int32_t OperatorCount() const { return operatorCount_; }
  // Reads made so far to pass over the data of hidden images: as many as
  // the data there are take, however large the image claims to be.
  std::int64_t HiddenImageReads() const { return hiddenImageReads_; }
  std::int32_t CompatibilityDepth() const { return compatibilityDepth_; }
  const Matrix& BaseMatrix() const { return baseMatrix_; }
  bool FontChanged() const { return fontChanged_; }
  std::int32_t Type3Depth() const { return type3Depth_; }
  const FontSetCache& FontSets() const { return fontSets_; }

  // Prints every executed operator and its operands to standard output.
  bool printCommands = false;
  // Polled as work grows; true ends the run being executed.
  std::function<bool()> abortCheck;

 private:
  friend struct ContentOperatorTable;

  // One open marked-content sequence.
  struct MarkedContentRecord {
    enum Kind : std::uint8_t { kOptionalContent = 0, kActualText = 1, kOther = 2 };
    Kind kind;
    // contentVisible_ when the sequence began.
    bool visibleBefore;
  };

  void ExecuteLoop(ObjectParser& parser, bool flushAtEnd);
  void ExecuteOperator(const PdfObject& command, std::span<PdfObject> args);
  void Trace(const PdfObject& command, std::span<const PdfObject> args) const;
  void Report(int category, std::string_view message) const;
  // Closes the marked-content sequences opened since depth base.
  void CloseMarkedContent(std::size_t base);
  // False (reported) when the path may take no more points.
  bool PathHasRoom(std::int64_t points);

  // Compatibility sections.
  void OpBeginCompatibility(std::span<PdfObject> args);
  void OpEndCompatibility(std::span<PdfObject> args);

  // Colour.
  void OpSetFillGray(std::span<PdfObject> args);
  void OpSetStrokeGray(std::span<PdfObject> args);
  void OpSetFillRgb(std::span<PdfObject> args);
  void OpSetStrokeRgb(std::span<PdfObject> args);
  void OpSetFillCmyk(std::span<PdfObject> args);
  void OpSetStrokeCmyk(std::span<PdfObject> args);
  void OpSetFillColourSpace(std::span<PdfObject> args);
  void OpSetStrokeColourSpace(std::span<PdfObject> args);
  void OpSetFillColour(std::span<PdfObject> args);
  void OpSetStrokeColour(std::span<PdfObject> args);
  void OpSetFillColourN(std::span<PdfObject> args);
  void OpSetStrokeColourN(std::span<PdfObject> args);
  void SetDeviceColour(bool stroke, std::unique_ptr<ColourSpace> space,
                       std::span<const PdfObject> args);
  void SetColourSpace(bool stroke, const PdfObject& name);
  void SetColour(bool stroke, std::span<const PdfObject> args, std::string_view message);
  void SetColourN(bool stroke, std::span<const PdfObject> args, std::string_view message);

  // Paths.
  void OpMoveTo(std::span<PdfObject> args);
  void OpLineTo(std::span<PdfObject> args);
  void OpCurveTo(std::span<PdfObject> args);
  void OpCurveToV(std::span<PdfObject> args);
  void OpCurveToY(std::span<PdfObject> args);
  void OpRectangle(std::span<PdfObject> args);
  void OpClosePath(std::span<PdfObject> args);
  void OpEndPath(std::span<PdfObject> args);
  void OpStroke(std::span<PdfObject> args);
  void OpCloseStroke(std::span<PdfObject> args);
  void OpFill(std::span<PdfObject> args);
  void OpEvenOddFill(std::span<PdfObject> args);
  void OpFillStroke(std::span<PdfObject> args);
  void OpEvenOddFillStroke(std::span<PdfObject> args);
  void OpCloseFillStroke(std::span<PdfObject> args);
  void OpCloseEvenOddFillStroke(std::span<PdfObject> args);
  void OpClip(std::span<PdfObject> args);
  void OpEvenOddClip(std::span<PdfObject> args);
  enum class Paint { kStroke, kFill, kEvenOddFill, kFillStroke, kEvenOddFillStroke };
  void PaintPath(bool closeFirst, Paint paint);
  void PaintFill(bool evenOdd);
  void PaintStroke();
  void EndPath();
  void FillWithPattern(bool evenOdd);
  void StrokeWithPattern();
  void FillTextWithPattern();

  // Pattern fills. The area is the current path (filled with the nonzero
  // or even-odd rule), its stroke outline (stroke), or a clip the caller
  // has set (text); the state comes back as it was.
  void FillWithTilingPattern(const TiledFillPattern& pattern, bool stroke, bool evenOdd, bool text);
  void FillWithShadingPattern(const ShadedFillPattern& pattern, bool stroke, bool evenOdd,
                              bool text);
  // A stencil mask painted with the fill pattern: the unit square filled
  // inside the mask's clip.
  void FillImageMaskWithPattern(const PdfObject* ref, DataStream& stream, std::int32_t width,
                                std::int32_t height, bool invert, bool inlineImage);
  // Counts nested pattern fills; reports one that may not nest.
  class PatternFillScope;
  // Clips to the painted area: the stroke outline, the path by its rule,
  // or nothing for text (already clipped).
  void ClipToPatternArea(bool stroke, bool evenOdd, bool text);

  // Shadings: "sh" and the fills, each painting pieces of one colour into
  // the current clip.
  void OpShadingFill(std::span<PdfObject> args);
  // Fills by type between the target's SetInShadingFill calls.
  void FillShading(const ShadingDef& shading);
  void ClipToShadingBox(const ShadingDef& shading);
  void FillFunctionShading(const FunctionShadingDef& shading);
  void FillFunctionRect(const FunctionShadingDef& shading, double xa, double ya, double xb,
                        double yb, const ColourValue& c0, const ColourValue& c1,
                        const ColourValue& c2, const ColourValue& c3, int depth);
  void FillAxialShading(const AxialShadingDef& shading);
  void FillRadialShading(const RadialShadingDef& shading);
  void FillGouraudShading(const TriangleMeshShadingDef& shading);
  void FillGouraudTriangle(const MeshVertex& v0, const MeshVertex& v1, const MeshVertex& v2,
                           int componentCount, int depth);
  void FillPatchMeshShading(const PatchMeshShadingDef& shading);
  void FillPatch(const MeshPatch& patch, int componentCount, int depth);
  // One piece: its colour installed, its outline added point by point
  // (first opens a subpath), then filled and cleared. EndShadingPiece
  // charges the piece's work; false when the run must stop.
  void BeginShadingPiece(const ColourValue& colour);
  void AddOutlinePoint(double x, double y, bool first);
  void AddOutlineCurve(double x1, double y1, double x2, double y2, double x3, double y3);
  void CloseOutline();
  // Appends the closed rectangle (x0, y0), (x1, y0), (x1, y1), (x0, y1).
  void AddRectangle(double x0, double y0, double x1, double y1);
  bool EndShadingPiece();
  // Charges work done outside the operator loop (flushing and polling the
  // abort check as the operator loop does); false when the run must end:
  // it has done too much (reported once) or the owner aborted it.
  bool ChargeWork(std::int64_t units);

  // Marked and optional content.
  void OpBeginMarkedContent(std::span<PdfObject> args);
  void OpEndMarkedContent(std::span<PdfObject> args);
  void OpMarkPoint(std::span<PdfObject> args);

  // Graphics-state parameters.
  void OpSave(std::span<PdfObject> args);
  void OpRestore(std::span<PdfObject> args);
  void OpConcat(std::span<PdfObject> args);
  void OpSetLineWidth(std::span<PdfObject> args);
  void OpSetLineCap(std::span<PdfObject> args);
  void OpSetLineJoin(std::span<PdfObject> args);
  void OpSetMiterLimit(std::span<PdfObject> args);
  void OpSetFlatness(std::span<PdfObject> args);
  void OpSetDash(std::span<PdfObject> args);
  void IgnoreTwoArgs(std::span<PdfObject> args);
  void OpSetExtGState(std::span<PdfObject> args);
  void ApplyTransferFunctions(const PdfObject& value);
  void ApplySoftMask(const PdfObject& value);
  void DoSoftMask(const PdfObject& groupForm, bool alpha,
                  std::unique_ptr<ColourSpace> blendingSpace, bool isolated, bool knockout,
                  const PdfFunction* transfer, const ColourValue& backdrop);

  // XObjects and forms.
  void OpDrawXObject(std::span<PdfObject> args);
  void DrawFormXObject(const PdfObject& form);
  void DrawImageObject(const PdfObject* ref, DataStream& stream, bool inlineImage);

  // Inline images.
  void OpBeginImage(std::span<PdfObject> args);
  void OpImageData(std::span<PdfObject> args);
  void OpEndImage(std::span<PdfObject> args);
  StreamPtr ReadInlineImage();

  // Text operators and Type 3 glyph metrics.
  void OpBeginText(std::span<PdfObject> args);
  void OpEndText(std::span<PdfObject> args);
  void OpSetCharSpacing(std::span<PdfObject> args);
  void OpSetWordSpacing(std::span<PdfObject> args);
  void OpSetHorizontalScaling(std::span<PdfObject> args);
  void OpSetTextLeading(std::span<PdfObject> args);
  void OpSetFont(std::span<PdfObject> args);
  void OpSetTextRender(std::span<PdfObject> args);
  void OpSetTextRise(std::span<PdfObject> args);
  void OpTextMove(std::span<PdfObject> args);
  void OpTextMoveSet(std::span<PdfObject> args);
  void OpSetTextMatrix(std::span<PdfObject> args);
  void OpTextNextLine(std::span<PdfObject> args);
  void OpShowText(std::span<PdfObject> args);
  void OpMoveShowText(std::span<PdfObject> args);
  void OpMoveSetShowText(std::span<PdfObject> args);
  void OpShowSpaceText(std::span<PdfObject> args);
  void OpSetCharWidth(std::span<PdfObject> args);
  void OpSetCacheDevice(std::span<PdfObject> args);

  // Text showing and Type 3 glyphs.
  // Applies the line-start rule: the current point is the line start
  // through the text matrix.
  void MoveToLineStart();
  // The step shared by the showing operators once a font is known: the font
  // announced when it changed.
  void AnnounceFontChange();
  void ShowString(const EngineString& text);
  void DrawTextString(const EngineString& text);
  void CountHiddenText(const EngineString& text);
  // Runs the glyph procedure of each character of the string in a state of
  // its own and moves the current point past it.
  void DrawType3String(const SimpleFont& font, const EngineString& text, double riseX,
                       double riseY);
  // Fills the box of the string just drawn as a clip with the fill pattern.
  void FillTextBoxWithPattern(double startX, double startY, double riseX, double riseY);

  // Images: a hidden image's data read past, up to bytes or the end.
  void SkipImageData(DataStream& stream, std::int64_t bytes);

  // The engine settings the fonts read their glyph names and maps from:
  // held for as long as the interpreter lives, whatever the owner holds.
  EngineSettingsLease settingsLease_;
  const CrossRefTable* xref_;
  const OptionalContentConfig* optionalContent_;
  DrawingTarget& target_;
  // Before the scopes and states that lend its fonts.
  FontSetCache fontSets_;
  std::unique_ptr<ResourceScope> resources_;
  std::int32_t operatorCount_ = 0;
  std::int64_t hiddenImageReads_ = 0;
  std::unique_ptr<GraphicsState> state_;
  bool fontChanged_ = false;
  // 1 nonzero winding, 2 even-odd, 0 none.
  std::int32_t pendingClip_ = 0;
  std::int32_t compatibilityDepth_ = 0;
  Matrix baseMatrix_;
  std::int32_t formDepth_ = 0;
  bool contentVisible_ = true;
  std::vector<MarkedContentRecord> markedContent_;
  // Marked-content records of the run being executed start here.
  std::size_t markedContentBase_ = 0;
  std::unique_ptr<ObjectParser> parser_;

  // Runs inside one another; 0 outside a run.
  std::int32_t runDepth_ = 0;
  // Work of the top-level run so far, and whether it must end.
  std::int64_t runWork_ = 0;
  bool stopRun_ = false;
  // States alive: the current state and the levels it saved, and the copies
  // of nested runs.
  std::int32_t liveStates_ = 1;
  // "q" (and open sequences) refused at their limit, whose "Q" (and "EMC")
  // are skipped in turn; counted per nested run.
  std::int32_t skippedSaves_ = 0;
  std::int32_t skippedMarkedContent_ = 0;

  // Pattern fills running inside one another.
  std::int32_t patternDepth_ = 0;
  // Type 3 glyph procedures running; whether this page run has reported
  // glyphs too deep to run.
  std::int32_t type3Depth_ = 0;
  bool type3DepthReported_ = false;
};

}  // namespace tv
