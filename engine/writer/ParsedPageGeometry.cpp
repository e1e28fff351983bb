#include "engine/writer/ParsedPageGeometry.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/writer/ParsedObjectText.h"
#include "engine/writer/ParsedUpdate.h"

namespace tv {

namespace {

// How far up the page tree a page's inherited media box is looked for.
constexpr int kMaxInheritedBoxDepth = 64;

// The node's own media box with its numbers as written, when it has one of
// four plain numbers in order (lower left first).
std::optional<ParsedUpdateState::NodeBox> OwnMediaBox(PdfWriter* ctx, const PdfDict& node) {
  ParsedUpdateState::NodeBox found;
  if (!PageAttributes::ReadBox(node, "MediaBox", found.box)) return std::nullopt;
  const PdfObject array = node.Lookup("MediaBox");
  const PdfBox& box = found.box;
  const double ordered[4] = {box.x1, box.y1, box.x2, box.y2};
  found.text = "[ ";
  for (std::int32_t i = 0; i < 4; ++i) {
    const PdfObject& value = array.GetArray()->ItemAt(i);
    if ((!value.IsInt() && !value.IsReal()) || value.GetNum() != ordered[i]) {
      found.text.clear();  // a box the reader put in order: written from its values
      return found;
    }
    AppendValue(ctx, value, found.text);
  }
  found.text += "] ";
  return found;
}

// The text of the media box the page inherits, as the node that holds it
// writes its numbers; empty when it is not at hand (the box is then
// written from the page's attributes).
std::string_view InheritedMediaBoxText(PdfWriter* ctx, const CrossRefTable& table,
                                       const PdfDict& page, const PdfBox& inherited) {
  auto& known = ctx->parsedState->nodeMediaBoxes;
  PdfObject parent = page.LookupRaw("Parent");
  // The pages under a node met before find its box at once.
  if (parent.IsRef()) {
    if (const auto kept = known.find(parent.GetRefNum()); kept != known.end()) {
      return kept->second.box == inherited ? std::string_view(kept->second.text)
                                           : std::string_view();
    }
  }
  std::vector<std::int32_t> walked;
  ParsedUpdateState::NodeBox found;
  for (int depth = 0; depth < kMaxInheritedBoxDepth && parent.IsRef(); ++depth) {
    const std::int32_t number = parent.GetRefNum();
    if (const auto kept = known.find(number); kept != known.end()) {
      found = kept->second;
      break;
    }
    if (std::find(walked.begin(), walked.end(), number) != walked.end()) break;
    walked.push_back(number);
    const PdfObject node = table.Fetch(number, parent.GetRefGen(), 0);
    if (!node.IsDict()) break;
    if (std::optional<ParsedUpdateState::NodeBox> own = OwnMediaBox(ctx, *node.GetDict())) {
      found = std::move(*own);
      break;
    }
    parent = node.GetDict()->LookupRaw("Parent");
  }
  if (walked.empty()) return {};
  for (const std::int32_t number : walked) known[number] = found;
  const ParsedUpdateState::NodeBox& kept = known[walked.front()];
  return kept.box == inherited ? std::string_view(kept.text) : std::string_view();
}

}  // namespace

void PageGeometry::AppendEntry(const std::string& key, const PdfObject& value, std::string& text) {
  PdfBox box;
  if (key == "MediaBox") {
    mediaBox_ = true;
    if (!PageAttributes::ReadBox(page_, "MediaBox", box)) {
      AppendInheritedMediaBox(text);  // not a box: the reader used the inherited one
      return;
    }
  } else if (key == "Rotate") {
    rotate_ = true;
    if (!page_.Lookup("Rotate").IsInt()) {
      AppendValue(ctx_, PdfObject::MakeInt(inherited_.rotation), text);
      return;
    }
  }
  cropBox_ = cropBox_ || key == "CropBox";
  AppendValue(ctx_, value, text);
}

void PageGeometry::AppendMissing(std::string& text) const {
  if (!mediaBox_) {
    text += "/MediaBox ";
    AppendInheritedMediaBox(text);
  }
  if (!cropBox_ && inherited_.has_crop_box != 0) {
    text += "/CropBox ";
    AppendBox(ctx_, inherited_.crop_box, text);
  }
  if (!rotate_ && inherited_.rotation != 0) {
    text += "/Rotate ";
    AppendValue(ctx_, PdfObject::MakeInt(inherited_.rotation), text);
  }
}

// The inherited media box, with the numbers of the node that holds it.
void PageGeometry::AppendInheritedMediaBox(std::string& text) const {
  const std::string_view written = InheritedMediaBoxText(ctx_, table_, page_, inherited_.media_box);
  if (written.empty()) {
    AppendBox(ctx_, inherited_.media_box, text);
  } else {
    text += written;
  }
}

}  // namespace tv
