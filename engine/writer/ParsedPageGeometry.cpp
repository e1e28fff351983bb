#include "engine/writer/ParsedPageGeometry.h"

#include "engine/reader/PdfDict.h"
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
  const InheritedPageValues& held = ctx_->parsedState->inheritance.Of(ctx_, table_, page_);
  // From the reader's values when the nodes give no text for the box the
  // reader found.
  if (held.mediaBoxText.empty() || held.mediaBox != inherited_.media_box) {
    AppendBox(ctx_, inherited_.media_box, text);
  } else {
    text += held.mediaBoxText;
  }
}

}  // namespace tv
