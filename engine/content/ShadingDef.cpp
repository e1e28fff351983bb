/*
 * Reads function-based, axial and radial shading dictionaries into ShadingDef objects and gives
 * the colour at a point or at a parameter t. Each Parse reads its type's geometry first, then the
 * Function entry into ShadingFunctions, then the entries all types share through
 * ReadCommonEntries. A failure in the functions or the colour space drops the whole shading, while
 * a bad Background or BBox is only reported. GetColour fills the function inputs and lets
 * ShadingFunctions map the outputs onto colour components.
 */
#include "engine/content/ShadingDef.h"

#include <optional>

#include "engine/content/FunctionParseContext.h"
#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"

namespace tv {
namespace {

// The numbers of an array of exactly count elements, all numbers; none for
// anything else.
template <std::size_t count>
std::optional<std::array<double, count>> ReadNumbers(const PdfObject& object) {
  // A wrong length and a non-number element both give none, so each caller either keeps its
  // defaults or fails.
  if (!object.IsArray() || object.GetArray()->Count() != static_cast<std::int32_t>(count)) {
    return std::nullopt;
  }
  std::array<double, count> numbers{};
  for (std::size_t i = 0; i < count; ++i) {
    const PdfObject element = object.GetArray()->Get(static_cast<std::int32_t>(i));
    if (!element.IsNum()) return std::nullopt;
    numbers[i] = element.GetNum();
  }
  return numbers;
}

// Extend: two elements, each true only when it is the boolean true.
void ReadExtend(const PdfDict& dict, bool& extend0, bool& extend1) {
  const PdfObject extend = dict.Lookup("Extend");
  // A missing Extend, or one without exactly two elements, leaves both flags as they were.
  if (!extend.IsArray() || extend.GetArray()->Count() != 2) return;
  const PdfObject first = extend.GetArray()->Get(0);
  const PdfObject second = extend.GetArray()->Get(1);
  extend0 = first.IsBool() && first.GetBool();
  extend1 = second.IsBool() && second.GetBool();
}

}  // namespace

ShadingFunctions::ShadingFunctions(const ShadingFunctions& other) {
  functions_.reserve(other.functions_.size());
  // Each function is copied through its own Copy, so a copy shares no function object with the
  // original.
  for (const auto& function : other.functions_) functions_.push_back(function->Copy());
}

bool ShadingFunctions::Read(const PdfDict& dict, bool optional, std::int64_t& work) {
  const PdfObject entry = dict.Lookup("Function");
  // An optional Function that is absent leaves the set empty and succeeds.
  if (optional && entry.IsNull()) return true;
  // One budget for all the functions of the shading: 32 functions of the
  // largest sample table each would otherwise hold a gigabyte.
  FunctionParseContext context;
  bool ok = true;
  if (entry.IsArray()) {
    const PdfArray& array = *entry.GetArray();
    // The array length is checked before any function is parsed, so on this path no work is added.
    if (array.Count() > kMaxShadingFunctions) {
      ReportSyntaxError("Invalid Function array in shading dictionary");
      return false;
    }
    for (std::int32_t i = 0; i < array.Count() && ok; ++i) {
      std::unique_ptr<PdfFunction> function = ParseFunction(array.Get(i), 0, context);
      ok = function != nullptr;
      if (ok) functions_.push_back(std::move(function));
    }
  } else {
    std::unique_ptr<PdfFunction> function = ParseFunction(entry, 0, context);
    ok = function != nullptr;
    if (ok) functions_.push_back(std::move(function));
  }
  // Work is added after a failure too, for the samples already parsed. Integer division drops the
  // remainder: a shading that parsed 2.5 times kSamplesPerParseWork samples adds 2.
  work += context.samples / kSamplesPerParseWork;
  return ok;
}

void ShadingFunctions::Evaluate(const FunctionValues& inputs, ColourValue& colour) const {
  FunctionValues outputs{};
  for (std::size_t i = 0; i < functions_.size(); ++i) {
    FunctionValues out{};
    functions_[i]->Evaluate(inputs, out);
    // Function i's k-th output goes to slot i + k. One function of three outputs fills slots 0..2,
    // and three one-output functions fill slots 0, 1 and 2. A negative output count counts as
    // none.
    const auto count = static_cast<std::size_t>(std::max(functions_[i]->outputCount, 0));
    for (std::size_t k = 0; k < count && i + k < outputs.size(); ++k) outputs[i + k] = out[k];
  }
  // Every colour slot is converted to 16.16, so a slot no function filled becomes 0.
  for (std::size_t i = 0; i < colour.size(); ++i) colour[i] = ToFixed(outputs[i]);
}

// Only the shared entries are copied here, with the colour space duplicated; a null colour space
// stays null.
ShadingDef::ShadingDef(const ShadingDef& other)
    : type(other.type),
      colourSpace(other.colourSpace ? other.colourSpace->Copy() : nullptr),
      background(other.background),
      hasBackground(other.hasBackground),
      bbox(other.bbox),
      hasBBox(other.hasBBox) {}

bool ShadingDef::ReadCommonEntries(const PdfDict& dict) {
  colourSpace = ColourSpace::Parse(dict.Lookup("ColorSpace"));
  if (colourSpace == nullptr) {
    ReportSyntaxError("Bad color space in shading dictionary");
    return false;
  }

  background.fill(0);
  hasBackground = false;
  if (const PdfObject value = dict.Lookup("Background"); value.IsArray()) {
    const PdfArray& array = *value.GetArray();
    // The Background must have exactly one number per colour-space component. Otherwise it is
    // cleared and reported, and the shading is still kept.
    bool ok = array.Count() == colourSpace->GetComponentCount();
    for (std::int32_t i = 0; i < array.Count() && ok; ++i) {
      const PdfObject element = array.Get(i);
      ok = element.IsNum();
      if (ok) background[static_cast<std::size_t>(i)] = ToFixed(element.GetNum());
    }
    if (ok) {
      hasBackground = true;
    } else {
      background.fill(0);
      ReportSyntaxError("Bad Background in shading dictionary");
    }
  }

  bbox.fill(0);
  hasBBox = false;
  // A BBox that is not four numbers is reported and ignored; a BBox that is not an array is
  // ignored without a report.
  if (const PdfObject value = dict.Lookup("BBox"); value.IsArray()) {
    if (const auto box = ReadNumbers<4>(value)) {
      bbox = *box;
      hasBBox = true;
    } else {
      ReportSyntaxError("Bad BBox in shading dictionary");
    }
  }
  return true;
}

std::unique_ptr<ShadingDef> FunctionShadingDef::Parse(const PdfDict& dict, std::int64_t& work) {
  auto shading = std::make_unique<FunctionShadingDef>();
  if (const auto domain = ReadNumbers<4>(dict.Lookup("Domain"))) {
    shading->x0 = (*domain)[0];
    shading->x1 = (*domain)[1];
    shading->y0 = (*domain)[2];
    shading->y1 = (*domain)[3];
  }
  // A Matrix that is not six numbers falls back to the identity without a report, and a bad Domain
  // keeps the default bounds.
  shading->matrix = ReadNumbers<6>(dict.Lookup("Matrix")).value_or(kIdentityMatrix);
  // Functions are read before the colour space, so their work is counted even when the colour
  // space then fails.
  if (!shading->functions.Read(dict, false, work)) return nullptr;
  if (!shading->ReadCommonEntries(dict)) return nullptr;
  return shading;
}

std::unique_ptr<ShadingDef> FunctionShadingDef::Copy() const {
  return std::unique_ptr<ShadingDef>(new FunctionShadingDef(*this));
}

void FunctionShadingDef::GetColour(double x, double y, ColourValue& colour) const {
  FunctionValues inputs{};
  inputs[0] = x;
  inputs[1] = y;
  functions.Evaluate(inputs, colour);
}

std::unique_ptr<ShadingDef> AxialShadingDef::Parse(const PdfDict& dict, std::int64_t& work) {
  const auto coords = ReadNumbers<4>(dict.Lookup("Coords"));
  // Coords are required, unlike Domain and Extend.
  if (!coords) {
    ReportSyntaxError("Missing or invalid Coords in shading dictionary");
    return nullptr;
  }
  auto shading = std::make_unique<AxialShadingDef>();
  shading->x0 = (*coords)[0];
  shading->y0 = (*coords)[1];
  shading->x1 = (*coords)[2];
  shading->y1 = (*coords)[3];
  if (const auto domain = ReadNumbers<2>(dict.Lookup("Domain"))) {
    shading->t0 = (*domain)[0];
    shading->t1 = (*domain)[1];
  }
  if (!shading->functions.Read(dict, false, work)) return nullptr;
  ReadExtend(dict, shading->extend0, shading->extend1);
  if (!shading->ReadCommonEntries(dict)) return nullptr;
  return shading;
}

std::unique_ptr<ShadingDef> AxialShadingDef::Copy() const {
  return std::unique_ptr<ShadingDef>(new AxialShadingDef(*this));
}

void AxialShadingDef::GetColour(double t, ColourValue& colour) const {
  FunctionValues inputs{};
  inputs[0] = t;
  functions.Evaluate(inputs, colour);
}

std::unique_ptr<ShadingDef> RadialShadingDef::Parse(const PdfDict& dict, std::int64_t& work) {
  const auto coords = ReadNumbers<6>(dict.Lookup("Coords"));
  if (!coords) {
    ReportSyntaxError("Missing or invalid Coords in shading dictionary");
    return nullptr;
  }
  auto shading = std::make_unique<RadialShadingDef>();
  shading->x0 = (*coords)[0];
  shading->y0 = (*coords)[1];
  shading->r0 = (*coords)[2];
  shading->x1 = (*coords)[3];
  shading->y1 = (*coords)[4];
  shading->r1 = (*coords)[5];
  if (const auto domain = ReadNumbers<2>(dict.Lookup("Domain"))) {
    shading->t0 = (*domain)[0];
    shading->t1 = (*domain)[1];
  }
  if (!shading->functions.Read(dict, false, work)) return nullptr;
  ReadExtend(dict, shading->extend0, shading->extend1);
  if (!shading->ReadCommonEntries(dict)) return nullptr;
  return shading;
}

std::unique_ptr<ShadingDef> RadialShadingDef::Copy() const {
  return std::unique_ptr<ShadingDef>(new RadialShadingDef(*this));
}

// Only t reaches the functions; the circles themselves are left to the caller.
void RadialShadingDef::GetColour(double t, ColourValue& colour) const {
  FunctionValues inputs{};
  inputs[0] = t;
  functions.Evaluate(inputs, colour);
}

}  // namespace tv
