/*
 * Out-of-line helpers that write parsed values as update text: boxes, text strings, and arrays.
 * Each value goes through AppendValue, so strings are encrypted for whichever object the current
 * ObjectKey names.
 */
#include "engine/writer/ParsedObjectText.h"

#include <algorithm>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfPage.h"

namespace tv {

void AppendBox(PdfWriter* ctx, const PdfBox& box, std::string& text) {
  text += "[ ";
  // Corners are written in the order the box holds them, each as a real.
  for (double value : {box.x1, box.y1, box.x2, box.y2}) {
    AppendValue(ctx, PdfObject::MakeReal(value), text);
  }
  text += "] ";
}

void AppendTextString(PdfWriter* ctx, std::string_view bytes, std::string& text) {
  AppendValue(ctx, PdfObject::MakeString(EngineString(bytes)), text);
}

bool AppendArrayElements(PdfWriter* ctx, const PdfObject& raw, const CrossRefTable& table,
                         std::string& text) {
  // A reference is resolved through the table first. Anything that is not an array returns false
  // and appends nothing.
  const PdfObject value = raw.IsRef() ? raw.Resolve(&table, 0) : raw;
  if (!value.IsArray()) return false;
  const PdfArray& array = *value.GetArray();
  for (std::int32_t i = 0; i < array.Count(); ++i) AppendValue(ctx, array.ItemAt(i), text);
  return true;
}

void AppendArray(std::string_view elements, std::string& text) {
  text += "[ ";
  text += elements;
  text += "] ";
}

}  // namespace tv
