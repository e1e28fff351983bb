// Graphics-state operators: "q", "Q", "cm", the line parameters ("w", "J",
// "j", "M", "d", "i"), "ri", and "gs" with its ExtGState entries (line
// parameters, blending, alpha, overprint, stroke adjustment, transfer
// functions, soft masks).
#include <algorithm>
#include <cstdio>

#include "engine/content/BlendModes.h"
#include "engine/content/ContentInterpreter.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {
namespace {

// An alpha entry: below 0 (or not a number) 0, above 1 1.
double ClampAlpha(double value) { return value >= 0 ? std::min(value, 1.0) : 0.0; }

}  // namespace

void ContentInterpreter::OpSave(std::span<PdfObject> /*args*/) {
  // A refused "q" pushes nothing and only counts itself. With the limit reached, "q q Q Q" skips
  // two saves, and the two restores then only count back down.
  if (liveStates_ >= kMaxSaveDepth) {
    Report(kErrSyntaxError, "Graphics states nested too deeply");
    ++skippedSaves_;
    return;
  }
  PushState();
}

void ContentInterpreter::OpRestore(std::span<PdfObject> /*args*/) {
  // The "Q" of a refused "q" is dropped with it.
  if (skippedSaves_ > 0) {
    --skippedSaves_;
    return;
  }
  PopState();
}

void ContentInterpreter::OpConcat(std::span<PdfObject> args) {
  const double a = args[0].GetNum();
  const double b = args[1].GetNum();
  const double c = args[2].GetNum();
  const double d = args[3].GetNum();
  const double e = args[4].GetNum();
  const double f = args[5].GetNum();
  state_->ConcatCtm(a, b, c, d, e, f);
  // The target gets the operand matrix, not the new CTM. fontChanged_ is set after every CTM
  // change.
  target_.UpdateCtm(*state_, a, b, c, d, e, f);
  fontChanged_ = true;
}

void ContentInterpreter::OpSetLineWidth(std::span<PdfObject> args) {
  state_->lineWidth = args[0].GetNum();
  target_.UpdateLineWidth(*state_);
}

void ContentInterpreter::OpSetLineCap(std::span<PdfObject> args) {
  state_->lineCap = args[0].GetInt();
  target_.UpdateLineCap(*state_);
}

void ContentInterpreter::OpSetLineJoin(std::span<PdfObject> args) {
  state_->lineJoin = args[0].GetInt();
  target_.UpdateLineJoin(*state_);
}

void ContentInterpreter::OpSetMiterLimit(std::span<PdfObject> args) {
  state_->miterLimit = args[0].GetNum();
  target_.UpdateMiterLimit(*state_);
}

void ContentInterpreter::OpSetFlatness(std::span<PdfObject> args) {
  // The number is truncated to an integer, so 1.7 becomes 1.
  state_->flatness = TruncateToInt32(args[0].GetNum());
  target_.UpdateFlatness(*state_);
}

void ContentInterpreter::OpSetDash(std::span<PdfObject> args) {
  const PdfArray& array = *args[0].GetArray();
  std::vector<double> lengths;
  lengths.reserve(static_cast<std::size_t>(array.Count()));
  for (std::int32_t i = 0; i < array.Count(); ++i) {
    // An element that is not a number reads 0.
    const PdfObject element = array.Get(i);
    lengths.push_back(element.IsNum() ? element.GetNum() : 0.0);
  }
  // An empty array leaves the dash array null in the state.
  state_->SetLineDash(std::move(lengths), args[1].GetNum());
  target_.UpdateLineDash(*state_);
}

// "ri": the rendering intent is not kept.
void ContentInterpreter::IgnoreTwoArgs(std::span<PdfObject> /*args*/) {}

void ContentInterpreter::OpSetExtGState(std::span<PdfObject> args) {
  const char* name = args[0].GetName();
  PdfObject object;
  // A name missing from the resources returns here without a report.
  if (!resources_->LookupExtGState(name, object)) return;
  if (!object.IsDict()) {
    ReportEngineError(kErrSyntaxError, ErrorPosition(), "ExtGState '{0:s}' is wrong type", name);
    return;
  }
  // printCommands dumps the dictionary to stdout as a debug trace.
  if (printCommands) {
    std::fputs("  gfx state dict: ", stdout);
    object.Dump(stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
  }
  const PdfDict& dict = *object.GetDict();

  // Line parameters go through their operators' handlers.
  if (PdfObject value = dict.Lookup("LW"); value.IsNum()) OpSetLineWidth({&value, 1});
  if (PdfObject value = dict.Lookup("LC"); value.IsInt()) OpSetLineCap({&value, 1});
  if (PdfObject value = dict.Lookup("LJ"); value.IsInt()) OpSetLineJoin({&value, 1});
  if (PdfObject value = dict.Lookup("ML"); value.IsNum()) OpSetMiterLimit({&value, 1});
  // D must hold exactly an array and a number; any other shape is ignored without a report.
  if (const PdfObject value = dict.Lookup("D"); value.IsArray() && value.GetArray()->Count() == 2) {
    std::array<PdfObject, 2> dash = {value.GetArray()->Get(0), value.GetArray()->Get(1)};
    if (dash[0].IsArray() && dash[1].IsNum()) OpSetDash(dash);
  }
  if (PdfObject value = dict.Lookup("FL"); value.IsNum()) OpSetFlatness({&value, 1});

  // A BM that is present but cannot be parsed is reported, and the current blend mode stays.
  if (const PdfObject value = dict.Lookup("BM"); !value.IsNull()) {
    int mode = 0;
    if (ParseBlendMode(value, mode)) {
      state_->blendMode = mode;
      target_.UpdateBlendMode(*state_);
    } else {
      Report(kErrSyntaxError, "Invalid blend mode in ExtGState");
    }
  }
  // Alpha values are clamped: 1.5 gives 1, and -0.2 gives 0.
  if (const PdfObject value = dict.Lookup("ca"); value.IsNum()) {
    state_->fillAlpha = ClampAlpha(value.GetNum());
    target_.UpdateFillOpacity(*state_);
  }
  if (const PdfObject value = dict.Lookup("CA"); value.IsNum()) {
    state_->strokeAlpha = ClampAlpha(value.GetNum());
    target_.UpdateStrokeOpacity(*state_);
  }
  // op is read before OP because OP falls back on it.
  const PdfObject fillOverprint = dict.Lookup("op");
  if (fillOverprint.IsBool()) {
    state_->fillOverprint = fillOverprint.GetBool();
    target_.UpdateFillOverprint(*state_);
  }
  if (const PdfObject value = dict.Lookup("OP"); value.IsBool()) {
    state_->strokeOverprint = value.GetBool();
    target_.UpdateStrokeOverprint(*state_);
    // Without its own entry, filling follows stroking.
    if (!fillOverprint.IsBool()) {
      state_->fillOverprint = value.GetBool();
      target_.UpdateFillOverprint(*state_);
    }
  }
  if (const PdfObject value = dict.Lookup("OPM"); value.IsInt()) {
    state_->overprintMode = value.GetInt();
    target_.UpdateOverprintMode(*state_);
  }
  if (const PdfObject value = dict.Lookup("SA"); value.IsBool()) {
    state_->strokeAdjust = value.GetBool();
    target_.UpdateStrokeAdjust(*state_);
  }

  // TR2 wins over TR; TR is read only when TR2 is absent.
  PdfObject transfer = dict.Lookup("TR2");
  if (transfer.IsNull()) transfer = dict.Lookup("TR");
  // The transfer functions are applied before the soft mask.
  ApplyTransferFunctions(transfer);
  ApplySoftMask(dict.Lookup("SMask"));
}

// On any failure the method returns before SetTransferFunctions, so the state keeps its old
// functions. An array with one bad entry changes nothing.
void ContentInterpreter::ApplyTransferFunctions(const PdfObject& value) {
  if (value.IsNull()) return;
  std::array<std::unique_ptr<PdfFunction>, 4> functions;
  if (value.IsName("Default") || value.IsName("Identity")) {
    // No transfer: four nulls.
  } else if (value.IsName() || value.IsDict() || value.IsStream()) {
    functions[0] = PdfFunction::Parse(value);
    if (functions[0] == nullptr) return;
  } else if (value.IsArray() && value.GetArray()->Count() == 4) {
    // An array is accepted only with four entries; other lengths reach the report below.
    for (std::size_t i = 0; i < functions.size(); ++i) {
      functions[i] = PdfFunction::Parse(value.GetArray()->Get(static_cast<std::int32_t>(i)));
      if (functions[i] == nullptr) return;
    }
  } else {
    Report(kErrSyntaxError, "Invalid transfer function in ExtGState");
    return;
  }
  state_->SetTransferFunctions(std::move(functions));
  target_.UpdateTransfer(*state_);
}

void ContentInterpreter::ApplySoftMask(const PdfObject& value) {
  if (value.IsNull()) return;
  if (value.IsName("None")) {
    target_.ClearSoftMask(*state_);
    return;
  }
  if (!value.IsDict()) {
    Report(kErrSyntaxError, "Invalid soft mask in ExtGState");
    return;
  }
  const PdfDict& mask = *value.GetDict();
  // Any other S value, including a missing one, leaves alpha false.
  const bool alpha = mask.Lookup("S").IsName("Alpha");

  std::unique_ptr<PdfFunction> transfer;
  if (const PdfObject function = mask.Lookup("TR");
      !function.IsNull() && !function.IsName("Default") && !function.IsName("Identity")) {
    transfer = PdfFunction::Parse(function);
    // A transfer that fails to parse, or is not one-in, one-out, is reported and dropped. The mask
    // is still applied, without a transfer.
    if (transfer == nullptr || transfer->inputCount != 1 || transfer->outputCount != 1) {
      Report(kErrSyntaxError, "Invalid transfer function in soft mask in ExtGState");
      transfer.reset();
    }
  }

  ColourValue backdrop{};
  const PdfObject backdropArray = mask.Lookup("BC");
  if (backdropArray.IsArray()) {
    const PdfArray& array = *backdropArray.GetArray();
    // At most kMaxColourComponents entries are read. Entries that are not numbers keep the value
    // from ColourValue{}.
    const std::int32_t count = std::min<std::int32_t>(array.Count(), kMaxColourComponents);
    for (std::int32_t i = 0; i < count; ++i) {
      const PdfObject element = array.Get(i);
      if (element.IsNum()) backdrop[static_cast<std::size_t>(i)] = ToFixed(element.GetNum());
    }
  }

  const PdfObject groupForm = mask.Lookup("G");
  const PdfDict* formDict = groupForm.IsStream() ? groupForm.GetStream()->GetStreamDict() : nullptr;
  const PdfObject group = formDict != nullptr ? formDict->Lookup("Group") : PdfObject::MakeNull();
  // Without a G stream whose dictionary has a Group dictionary, the report is made and the current
  // soft mask is left as it was.
  if (!group.IsDict()) {
    Report(kErrSyntaxError, "Invalid soft mask in ExtGState - missing group");
    return;
  }
  const PdfDict& groupDict = *group.GetDict();
  std::unique_ptr<ColourSpace> blendingSpace;
  if (const PdfObject space = groupDict.Lookup("CS"); !space.IsNull()) {
    blendingSpace = ColourSpace::Parse(space);
  }
  const PdfObject isolated = groupDict.Lookup("I");
  const PdfObject knockout = groupDict.Lookup("K");
  // Without BC, the backdrop is the blending space's default colour. With neither BC nor CS, it
  // stays ColourValue{}.
  if (!backdropArray.IsArray() && blendingSpace != nullptr) {
    blendingSpace->GetDefaultColour(backdrop);
  }
  // The blending space's ownership moves into DoSoftMask. The transfer is only borrowed and lives
  // until this method returns.
  DoSoftMask(groupForm, alpha, std::move(blendingSpace), isolated.IsBool() && isolated.GetBool(),
             knockout.IsBool() && knockout.GetBool(), transfer.get(), backdrop);
}

}  // namespace tv
