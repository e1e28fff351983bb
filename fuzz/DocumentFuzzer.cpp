// The input as a whole file opened as a document: header, table (rebuilt
// when needed), the security handler with no password, the page tree, the
// outline and the optional content; then every page's attributes and every
// outline item and group are read back.
#include <cstdio>
#include <memory>

#include "engine/reader/DocumentOutline.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/OptionalContentConfig.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"
#include "platform/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // A read-only stdio handle over the input bytes.
  tv::platform::OwnedFile handle(fmemopen(const_cast<std::uint8_t*>(data), size, "rb"));
  if (handle == nullptr) return 0;
  auto file = std::make_shared<tv::SharedFile>(std::move(handle));
  tv::PdfDocument doc(file, tv::EngineString(), nullptr, nullptr);
  if (!doc.Ok()) return 0;
  double sum = 0;
  for (std::int32_t n = 1; n <= doc.PageCount(); ++n) {
    const tv::PdfPage& page = *doc.Catalog()->PageAt(n);
    sum += page.Attributes().crop_box.x2 + page.Attributes().rotation;
    sum += doc.IsPageObject(doc.Catalog()->PageRefAt(n).number) ? 1 : 0;
  }
  if (const tv::OutlineItemList* items = doc.Outline()->Items()) {
    for (const auto& item : *items) sum += static_cast<double>(item->Title().size());
  }
  const tv::OptionalContentConfig& oc = *doc.OptionalContent();
  for (std::int32_t i = 0; i < oc.GroupCount(); ++i) {
    bool visible = false;
    oc.IsVisible(tv::PdfObject::MakeRef(oc.GroupAt(i).number, oc.GroupAt(i).generation), visible);
    sum += visible ? 1 : 0;
  }
  return sum < 0 ? 1 : 0;
}
