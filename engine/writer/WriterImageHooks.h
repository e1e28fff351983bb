// The per-document image hooks the writer context calls; the image module in
// engine/writer/images fills them. The context holds the image table through
// a forward declaration: only the image module knows what a table holds.
#pragma once

#include <memory>

namespace tv {

struct PdfWriter;
struct WriterImageTable;  // engine/writer/images/ImageSlots.h

struct WriterImageTableDeleter {
  void operator()(WriterImageTable* table) const;
};
using WriterImageTablePtr = std::unique_ptr<WriterImageTable, WriterImageTableDeleter>;

// Per-document lifecycle of the image slots and the XObjects.
void pdfw_images_init(PdfWriter* ctx);
void pdfw_xobjects_reset(PdfWriter* ctx);
void pdfw_images_free(PdfWriter* ctx);
void pdfw_xobjects_free(PdfWriter* ctx);

}  // namespace tv
