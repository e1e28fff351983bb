/*
 * Parses pattern objects into tiling or shading fill patterns and copies them. FillPattern::Parse
 * reads PatternType from the dictionary of a dictionary or stream and hands the object to the
 * parser for that type. A tiling pattern reports bad entries and keeps their defaults, while a
 * shading pattern fails when its shading does not parse. ReadNumbersOver fills the BBox and Matrix
 * arrays.
 */
#include "engine/content/FillPattern.h"

#include "engine/content/ObjectDict.h"
#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {
namespace {

// Replaces the defaults at the places of the number elements of an array of
// exactly values.size() elements; false (nothing replaced) for any other
// value.
template <std::size_t count>
bool ReadNumbersOver(const PdfObject& object, std::array<double, count>& values) {
  // A wrong element count rejects the whole array, so a short Matrix leaves the identity
  // untouched.
  if (!object.IsArray() || object.GetArray()->Count() != static_cast<std::int32_t>(count)) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const PdfObject element = object.GetArray()->Get(static_cast<std::int32_t>(i));
    // A non-number element keeps its default: in Matrix [2 0 x 2 5 5] with x a name, c stays 0.
    if (element.IsNum()) values[i] = element.GetNum();
  }
  return true;
}

}  // namespace

std::unique_ptr<FillPattern> FillPattern::Parse(const PdfObject& object, std::int64_t* work) {
  const PdfDict* dict = DictionaryOf(object);
  if (dict == nullptr) return nullptr;
  const PdfObject type = dict->Lookup("PatternType");
  if (!type.IsInt()) return nullptr;
  switch (type.GetInt()) {
    case kTilingPattern:
      return TiledFillPattern::Parse(object);
    case kShadingPattern:
      return ShadedFillPattern::Parse(object, work);
    default:
      return nullptr;
  }
}

std::unique_ptr<FillPattern> TiledFillPattern::Parse(const PdfObject& object) {
  // Needs a stream with a dictionary; a tiling pattern given as a plain dictionary gives null.
  if (!object.IsStream() || object.GetStream()->GetStreamDict() == nullptr) return nullptr;
  const PdfDict& dict = *object.GetStream()->GetStreamDict();
  auto pattern = std::make_unique<TiledFillPattern>();

  if (const PdfObject paintType = dict.Lookup("PaintType"); paintType.IsInt()) {
    pattern->paintType = paintType.GetInt();
  } else {
    // A bad PaintType or TilingType is reported as a warning and the other entries as syntax
    // errors; in every case parsing goes on with the default.
    ReportEngineError(kErrSyntaxWarning, -1, "Invalid or missing PaintType in pattern");
  }
  if (const PdfObject tilingType = dict.Lookup("TilingType"); tilingType.IsInt()) {
    pattern->tilingType = tilingType.GetInt();
  } else {
    ReportEngineError(kErrSyntaxWarning, -1, "Invalid or missing TilingType in pattern");
  }
  if (!ReadNumbersOver(dict.Lookup("BBox"), pattern->bbox)) {
    ReportSyntaxError("Invalid or missing BBox in pattern");
  }
  if (const PdfObject xStep = dict.Lookup("XStep"); xStep.IsNum()) {
    pattern->xStep = xStep.GetNum();
  } else {
    ReportSyntaxError("Invalid or missing XStep in pattern");
  }
  if (const PdfObject yStep = dict.Lookup("YStep"); yStep.IsNum()) {
    pattern->yStep = yStep.GetNum();
  } else {
    ReportSyntaxError("Invalid or missing YStep in pattern");
  }
  if (PdfObject resources = dict.Lookup("Resources"); resources.IsDict()) {
    pattern->resources = std::move(resources);
  } else {
    ReportSyntaxError("Invalid or missing Resources in pattern");
  }
  // A missing or malformed Matrix is not reported.
  ReadNumbersOver(dict.Lookup("Matrix"), pattern->matrix);
  pattern->contentStream = object;
  return pattern;
}

std::unique_ptr<FillPattern> TiledFillPattern::Copy() const {
  return std::unique_ptr<FillPattern>(new TiledFillPattern(*this));
}

std::unique_ptr<FillPattern> ShadedFillPattern::Parse(const PdfObject& object, std::int64_t* work) {
  // A shading pattern must be a plain dictionary, so a stream gives null here.
  if (!object.IsDict()) return nullptr;
  const PdfDict& dict = *object.GetDict();
  std::unique_ptr<ShadingDef> shading = ShadingDef::Parse(dict.Lookup("Shading"), work);
  if (shading == nullptr) return nullptr;
  auto pattern = std::make_unique<ShadedFillPattern>(std::move(shading));
  ReadNumbersOver(dict.Lookup("Matrix"), pattern->matrix);
  return pattern;
}

std::unique_ptr<FillPattern> ShadedFillPattern::Copy() const {
  // The copy shares the immutable shading; matrix is set separately because the constructor takes
  // only the shading.
  auto copy = std::make_unique<ShadedFillPattern>(shading);
  copy->matrix = matrix;
  return copy;
}

}  // namespace tv
