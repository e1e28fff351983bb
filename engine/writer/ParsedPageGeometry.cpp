#include "engine/writer/ParsedPageGeometry.h"

#include "engine/reader/PdfDict.h"
#include "engine/writer/NodeGeometry.h"
#include "engine/writer/ParsedObjectText.h"
#include "engine/writer/ParsedUpdate.h"

namespace tv {

void PageGeometry::AppendEntry(std::string_view key, const PdfObject& value, std::string& text) {
  PdfBox box;
  if (key == "MediaBox") {
    mediaBox_ = true;
    if (!PageAttributes::ReadBox(page_, "MediaBox", box)) {
      AppendInheritedMediaBox(text);  // not a box: the reader used the inherited one
      return;
    }
  } else if (key == "Rotate") {
    rotate_ = true;
    // Read as absent: the page takes the nodes' rotation. Any other value
    // is written as the page holds it, a real too, which readers other
    // than ours turn the page by.
    if (page_.Lookup("Rotate").IsNull()) {
      const PdfObject& turn = inherited_.rotate_entry;
      AppendValue(ctx_, turn.IsNull() ? PdfObject::MakeInt(0) : turn, text);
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
  if (!rotate_ && pdfw_inherited_turn_written(inherited_.rotate_entry)) {
    text += "/Rotate ";
    AppendValue(ctx_, inherited_.rotate_entry, text);
  }
}

// The inherited media box, with the numbers of the node that holds it.
void PageGeometry::AppendInheritedMediaBox(std::string& text) const {
  const InheritedPageValues& held = ctx_->parsedState->inheritance.Of(table_, page_);
  // From the reader's values when the nodes give no text for the box the
  // reader found.
  if (held.mediaBoxText.empty() || held.mediaBox != inherited_.media_box) {
    AppendBox(ctx_, inherited_.media_box, text);
  } else {
    text += held.mediaBoxText;
  }
}

}  // namespace tv
