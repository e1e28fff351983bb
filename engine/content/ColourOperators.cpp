// The colour operators: device colours ("g", "rg", "k" and their stroke
// twins), colour spaces ("cs", "CS"), colours ("sc", "SC") and colours or
// patterns ("scn", "SCN").
#include "engine/content/ContentInterpreter.h"
#include "engine/reader/EngineError.h"

namespace tv {
namespace {

// The fields and target calls of one side.
struct ColourSide {
  // The fields are references into the graphics state that SideOf was given, so assigning through
  // them changes that state directly; a ColourSide must not outlive the state it was taken from.
  std::unique_ptr<ColourSpace>& space;
  ColourValue& colour;
  std::unique_ptr<FillPattern>& pattern;
  void (DrawingTarget::*updateSpace)(const GraphicsState&);
  void (DrawingTarget::*updateColour)(const GraphicsState&);
};

// Gives each fill/stroke operator pair one shared body: the stroke flag picks the state fields and
// the matching pair of DrawingTarget update methods.
ColourSide SideOf(GraphicsState& state, bool stroke) {
  if (stroke) {
    return {state.strokeColourSpace, state.strokeColour, state.strokePattern,
            &DrawingTarget::UpdateStrokeColourSpace, &DrawingTarget::UpdateStrokeColour};
  }
  return {state.fillColourSpace, state.fillColour, state.fillPattern,
          &DrawingTarget::UpdateFillColourSpace, &DrawingTarget::UpdateFillColour};
}

// The number operands as components; other operands (names) leave 0.
ColourValue ComponentsOf(std::span<const PdfObject> args) {
  // Takes at most 32 operands (the size of ColourValue), and any component without a number
  // operand stays 0; for example operand 0.5 becomes 32768.
  ColourValue colour{};
  for (std::size_t i = 0; i < args.size() && i < colour.size(); ++i) {
    if (args[i].IsNum()) colour[i] = ToFixed(args[i].GetNum());
  }
  return colour;
}

}  // namespace

void ContentInterpreter::SetDeviceColour(bool stroke, std::unique_ptr<ColourSpace> space,
                                         std::span<const PdfObject> args) {
  // The order matters: the pattern is dropped, the target is told of the new space, and only then
  // is the colour written and announced. For example "0.5 g" installs DeviceGray and then sets
  // colour[0] to 32768.
  ColourSide side = SideOf(*state_, stroke);
  side.pattern.reset();
  side.space = std::move(space);
  (target_.*side.updateSpace)(*state_);
  side.colour = ComponentsOf(args);
  (target_.*side.updateColour)(*state_);
}

void ContentInterpreter::OpSetFillGray(std::span<PdfObject> args) {
  SetDeviceColour(false, std::make_unique<DeviceGraySpace>(), args);
}
void ContentInterpreter::OpSetStrokeGray(std::span<PdfObject> args) {
  SetDeviceColour(true, std::make_unique<DeviceGraySpace>(), args);
}
void ContentInterpreter::OpSetFillRgb(std::span<PdfObject> args) {
  SetDeviceColour(false, std::make_unique<DeviceRgbSpace>(), args);
}
void ContentInterpreter::OpSetStrokeRgb(std::span<PdfObject> args) {
  SetDeviceColour(true, std::make_unique<DeviceRgbSpace>(), args);
}
void ContentInterpreter::OpSetFillCmyk(std::span<PdfObject> args) {
  SetDeviceColour(false, std::make_unique<DeviceCmykSpace>(), args);
}
void ContentInterpreter::OpSetStrokeCmyk(std::span<PdfObject> args) {
  SetDeviceColour(true, std::make_unique<DeviceCmykSpace>(), args);
}

void ContentInterpreter::SetColourSpace(bool stroke, const PdfObject& name) {
  ColourSide side = SideOf(*state_, stroke);
  side.pattern.reset();
  // Device and Pattern names need no resource: without one the operand
  // itself is parsed.
  PdfObject resource;
  resources_->LookupColourSpace(name.GetName(), resource);
  // When the resource lookup finds nothing, the resource stays null and the operand itself is
  // parsed, so a bare /DeviceRGB works without a resource entry.
  std::unique_ptr<ColourSpace> space = ColourSpace::Parse(resource.IsNull() ? name : resource);
  // On failure the previous space and colour stay in place, but the pattern has already been
  // cleared above.
  if (space == nullptr) {
    Report(kErrSyntaxError, stroke ? "Bad color space (stroke)" : "Bad color space (fill)");
    return;
  }
  side.space = std::move(space);
  (target_.*side.updateSpace)(*state_);
  // Selecting a space also installs its default colour, so "cs" never leaves a colour from the old
  // space behind. For example DeviceCMYK gives 0, 0, 0, 65536.
  ColourValue colour{};
  side.space->GetDefaultColour(colour);
  side.colour = colour;
  (target_.*side.updateColour)(*state_);
}

void ContentInterpreter::OpSetFillColourSpace(std::span<PdfObject> args) {
  SetColourSpace(false, args[0]);
}
void ContentInterpreter::OpSetStrokeColourSpace(std::span<PdfObject> args) {
  SetColourSpace(true, args[0]);
}

void ContentInterpreter::SetColour(bool stroke, std::span<const PdfObject> args,
                                   std::string_view message) {
  ColourSide side = SideOf(*state_, stroke);
  // The operand count must equal the component count exactly. For example "0.1 0.2 sc" in
  // DeviceRGB is reported and changes nothing, including the pattern, which is cleared only after
  // the check passes.
  if (static_cast<int>(args.size()) != side.space->GetComponentCount()) {
    Report(kErrSyntaxError, message);
    return;
  }
  side.pattern.reset();
  side.colour = ComponentsOf(args);
  (target_.*side.updateColour)(*state_);
}

void ContentInterpreter::OpSetFillColour(std::span<PdfObject> args) {
  SetColour(false, args, "Incorrect number of arguments in 'sc' command");
}
void ContentInterpreter::OpSetStrokeColour(std::span<PdfObject> args) {
  SetColour(true, args, "Incorrect number of arguments in 'SC' command");
}

void ContentInterpreter::SetColourN(bool stroke, std::span<const PdfObject> args,
                                    std::string_view message) {
  ColourSide side = SideOf(*state_, stroke);
  // Outside a Pattern space, "scn" behaves exactly like "sc".
  if (side.space->GetKind() != kColourSpacePattern) {
    SetColour(stroke, args, message);
    return;
  }
  // A Pattern space: the components of an uncoloured pattern's colour, then
  // the pattern's name.
  if (args.size() > 1) {
    // The kind check above is what lets this cast assume a PatternSpace.
    const ColourSpace* underlying = static_cast<PatternSpace&>(*side.space).underlyingSpace.get();
    // The operands before the pattern name must match the underlying space. For example, with an
    // underlying DeviceRGB, "0.1 0.2 0.3 /P1 scn" has 4 operands and needs 3 components.
    if (underlying == nullptr ||
        underlying->GetComponentCount() != static_cast<int>(args.size()) - 1) {
      Report(kErrSyntaxError, message);
      return;
    }
    // The last operand, taken to be the pattern name, is left out of the components.
    side.colour = ComponentsOf(args.first(args.size() - 1));
    (target_.*side.updateColour)(*state_);
  }
  // A single name operand (a coloured pattern) skips the colour step above. If the lookup fails,
  // the previous pattern stays.
  if (!args.empty() && args.back().IsName()) {
    std::int64_t work = 0;
    // Whatever work the pattern lookup reports is charged to the current run's work budget.
    std::unique_ptr<FillPattern> pattern = resources_->LookupPattern(args.back().GetName(), &work);
    ChargeWork(work);
    if (pattern != nullptr) side.pattern = std::move(pattern);
  }
}

void ContentInterpreter::OpSetFillColourN(std::span<PdfObject> args) {
  SetColourN(false, args, "Incorrect number of arguments in 'scn' command");
}
void ContentInterpreter::OpSetStrokeColourN(std::span<PdfObject> args) {
  SetColourN(true, args, "Incorrect number of arguments in 'SCN' command");
}

}  // namespace tv
