#include "engine/writer/ParsedPageInheritance.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/writer/RealText.h"

namespace tv {

namespace {

// How far up the page tree a walk goes; a longer chain is cut there.
constexpr int kMaxInheritanceDepth = 256;

struct NodeBox {
  PdfBox box;
  std::string text;
};

// The node's own media box with its numbers as written, when it has one of
// four plain numbers in order (lower left first); a box the reader put in
// order comes with no text and is written from its values.
std::optional<NodeBox> OwnMediaBox(const PdfDict& node) {
  NodeBox found;
  if (!PageAttributes::ReadBox(node, "MediaBox", found.box)) return std::nullopt;
  const PdfObject array = node.Lookup("MediaBox");
  const PdfBox& box = found.box;
  const double ordered[4] = {box.x1, box.y1, box.x2, box.y2};
  found.text = "[ ";
  for (std::int32_t i = 0; i < 4; ++i) {
    const PdfObject& value = array.GetArray()->ItemAt(i);
    if ((!value.IsInt() && !value.IsReal()) || value.GetNum() != ordered[i]) {
      found.text.clear();
      return found;
    }
    pdfw_append_number(found.text, value);
    found.text += ' ';
  }
  found.text += "] ";
  return found;
}

// The node's own resources when they are (or name) a dictionary.
PdfObject OwnResources(const CrossRefTable& table, const PdfDict& node) {
  PdfObject resources = node.LookupRaw("Resources");
  if (resources.IsNull() || !resources.Resolve(&table, 0).IsDict()) return PdfObject::MakeNull();
  return resources;
}

// A node met on the way up, with what it holds itself.
struct WalkedNode {
  std::int32_t number = 0;
  std::optional<NodeBox> mediaBox;
  PdfObject resources = PdfObject::MakeNull();
  NodeGeometry geometry;
};

}  // namespace

const InheritedPageValues& PageTreeInheritance::Of(const CrossRefTable& table,
                                                   const PdfDict& page) {
  static const InheritedPageValues kNothing;
  PdfObject parent = page.LookupRaw("Parent");
  if (!parent.IsRef()) return kNothing;
  if (const auto kept = byNode_.find(parent.GetRefNum()); kept != byNode_.end()) {
    return kept->second;
  }
  // The chain is walked to its top (or to a node already known), so that
  // every node on it learns all it inherits.
  std::vector<WalkedNode> walked;
  InheritedPageValues values;  // what the nodes above the walked ones give
  bool cut = false;            // a loop or the bound ended the walk
  for (int depth = 0; parent.IsRef(); ++depth) {
    const std::int32_t number = parent.GetRefNum();
    if (const auto kept = byNode_.find(number); kept != byNode_.end()) {
      values = kept->second;
      break;
    }
    if (depth == kMaxInheritanceDepth ||
        std::any_of(walked.begin(), walked.end(),
                    [number](const WalkedNode& node) { return node.number == number; })) {
      cut = true;
      break;
    }
    WalkedNode& node = walked.emplace_back();
    node.number = number;
    const PdfObject dict = table.Fetch(number, parent.GetRefGen(), 0);
    if (!dict.IsDict()) break;
    node.mediaBox = OwnMediaBox(*dict.GetDict());
    node.resources = OwnResources(table, *dict.GetDict());
    node.geometry = NodeGeometry::Own(*dict.GetDict());
    parent = dict.GetDict()->LookupRaw("Parent");
  }
  // From the top down, each node's own values cover what is above it. A
  // node inside a loop or past the bound would inherit otherwise from a
  // walk starting at it: only the first node is kept then.
  for (auto node = walked.rbegin(); node != walked.rend(); ++node) {
    if (node->mediaBox) {
      values.mediaBox = node->mediaBox->box;
      values.mediaBoxText = std::move(node->mediaBox->text);
    }
    if (!node->resources.IsNull()) values.resources = node->resources;
    values.geometry = node->geometry.Over(values.geometry);
    if (!cut && node != std::prev(walked.rend())) byNode_.insert_or_assign(node->number, values);
  }
  return byNode_.insert_or_assign(walked.front().number, std::move(values)).first->second;
}

}  // namespace tv
