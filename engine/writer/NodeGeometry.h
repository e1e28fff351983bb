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

struct NodeGeometry {
  // The /MediaBox and /CropBox that read as boxes (four numbers, each
  // resolved); none where no node holds one.
  std::optional<HeldBox> mediaBox;
  std::optional<HeldBox> cropBox;
  // The /Rotate that does not read as null: a number resolved, anything
  // else as the node holds it; null where no node holds one.
  PdfObject rotate = PdfObject::MakeNull();

  // What the node holds itself.
  static NodeGeometry Own(const PdfDict& node);
  // The node's own values over those of the nodes above it (`above`).
  NodeGeometry Over(const NodeGeometry& above) const;
  // Whether a page that inherits `rotate` is written with it: a page holds
  // a rotation of 0 without one.
  bool TurnWritten() const;
};

// The entry `key` of the dictionary as a box: four numbers, each resolved;
// none when the reader would not read it as one.
std::optional<HeldBox> pdfw_held_box(const PdfDict& dict, const char* key);

}  // namespace tv
