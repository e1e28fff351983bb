#include "engine/writer/NodeGeometry.h"

#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"

namespace tv {

std::optional<HeldBox> pdfw_held_box(const PdfDict& dict, const char* key) {
  const PdfObject array = dict.Lookup(key);
  if (!array.IsArray() || array.GetArray()->Count() != 4) return std::nullopt;
  HeldBox box;
  for (std::int32_t i = 0; i < 4; ++i) {
    box[static_cast<std::size_t>(i)] = array.GetArray()->Get(i);
    if (!box[static_cast<std::size_t>(i)].IsNum()) return std::nullopt;
  }
  return box;
}

NodeGeometry NodeGeometry::Own(const PdfDict& node) {
  NodeGeometry own;
  own.mediaBox = pdfw_held_box(node, "MediaBox");
  own.cropBox = pdfw_held_box(node, "CropBox");
  // A reference to a number is taken as the number, which every road
  // writes in its own form; a null one (or one to nothing) reads as absent.
  own.rotate = node.Lookup("Rotate");
  if (!own.rotate.IsNull() && !own.rotate.IsNum()) own.rotate = node.LookupRaw("Rotate");
  return own;
}

NodeGeometry NodeGeometry::Over(const NodeGeometry& above) const {
  NodeGeometry both = above;
  if (mediaBox) both.mediaBox = mediaBox;
  if (cropBox) both.cropBox = cropBox;
  if (!rotate.IsNull()) both.rotate = rotate;
  return both;
}

bool NodeGeometry::TurnWritten() const {
  return !rotate.IsNull() && !(rotate.IsInt() && rotate.GetInt64() == 0);
}

}  // namespace tv
