// The boxes and rotation a page takes from the page-tree nodes above it,
// as the nodes hold them. The reader's reading of them (PageAttributes)
// places the stamp; what a page written again holds where it inherits is
// the nodes' own values, so that every reader shows it as before.
#pragma once

#include <array>
#include <optional>

#include "engine/reader/PdfObject.h"

namespace tv {

class PdfDict;

// A box as a node holds it: its four numbers, in their order.
using HeldBox = std::array<PdfObject, 4>;

// The /MediaBox and /CropBox of the nearest nodes that hold ones that read
// as boxes (four numbers, each resolved); none where no node does.
struct NodeGeometry {
  std::optional<HeldBox> mediaBox;
  std::optional<HeldBox> cropBox;

  // What the node holds itself.
  static NodeGeometry Own(const PdfDict& node);
  // The node's own boxes over those of the nodes above it (`above`).
  NodeGeometry Over(const NodeGeometry& above) const;
};

// The entry `key` of the dictionary as a box: four numbers, each resolved;
// none when the reader would not read it as one.
std::optional<HeldBox> pdfw_held_box(const PdfDict& dict, const char* key);

// Whether a page that inherits the rotation entry `rotate`
// (PageAttributes::rotate_entry) is written with it: a page without one
// has a rotation of 0.
bool pdfw_inherited_turn_written(const PdfObject& rotate);

}  // namespace tv
