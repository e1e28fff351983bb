/*
 * Reads page boxes from page-tree nodes and combines them node over node, and decides whether an
 * inherited /Rotate is written.
 */
#include "engine/writer/NodeGeometry.h"

#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"

namespace tv {

std::optional<HeldBox> pdfw_held_box(const PdfDict& dict, const char* key) {
  const PdfObject array = dict.Lookup(key);
  // Only exactly four elements count; any element that is not a number drops the whole box.
  if (!array.IsArray() || array.GetArray()->Count() != 4) return std::nullopt;
  HeldBox box;
  for (std::int32_t i = 0; i < 4; ++i) {
    box[static_cast<std::size_t>(i)] = array.GetArray()->Get(i);
    if (!box[static_cast<std::size_t>(i)].IsNum()) return std::nullopt;
  }
  return box;
}

NodeGeometry NodeGeometry::Own(const PdfDict& node) {
  return {pdfw_held_box(node, "MediaBox"), pdfw_held_box(node, "CropBox")};
}

NodeGeometry NodeGeometry::Over(const NodeGeometry& above) const {
  // Each box is taken independently, so a node with only a CropBox takes its MediaBox from above.
  return {mediaBox ? mediaBox : above.mediaBox, cropBox ? cropBox : above.cropBox};
}

bool pdfw_inherited_turn_written(const PdfObject& rotate) {
  // A null or an integer 0 is not written; 90, or a real 0.0, is.
  return !rotate.IsNull() && !(rotate.IsInt() && rotate.GetInt64() == 0);
}

}  // namespace tv
