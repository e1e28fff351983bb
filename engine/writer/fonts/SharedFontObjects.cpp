/*
 * Writes the PDF font parts shared by the font writers: the font descriptor dictionary, and a
 * simple font's /Encoding entry. When that entry needs an encoding object, the object is allocated
 * while the font dictionary is open and written after the dictionary closes, through
 * pdfw_write_pending_encoding. Object numbers are relative and are offset by ctx->objectBase when
 * referenced.
 */
#include "engine/writer/fonts/SharedFontObjects.h"

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/fonts/WriterEncoding.h"

namespace tv {

void pdfw_write_font_descriptor(PdfWriter* ctx, const WriterFontSlot& slot,
                                std::int32_t descriptorObject, std::int32_t fontFileObject) {
  pdfw_begin_object(ctx, descriptorObject);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /FontDescriptor ");
  pdfw_printf(ctx, "/Ascent %d ", slot.ascender);
  pdfw_printf(ctx, "/CapHeight %d ", slot.capHeight);
  pdfw_printf(ctx, "/Descent %d ", slot.descender);
  pdfw_printf(ctx, "/Flags %ld ", static_cast<long long>(slot.flags));
  pdfw_printf(ctx, "/FontBBox[%d %d %d %d] ", static_cast<int>(slot.bbox[0]),
              static_cast<int>(slot.bbox[1]), static_cast<int>(slot.bbox[2]),
              static_cast<int>(slot.bbox[3]));
  pdfw_puts(ctx, "/FontName /");
  pdfw_put_name(ctx, reinterpret_cast<const std::uint8_t*>(slot.name.data()), slot.name.size());
  pdfw_putc(ctx, ' ');
  pdfw_printf(ctx, "/ItalicAngle %d ", static_cast<int>(slot.italicAngle));
  pdfw_printf(ctx, "/StemV %d ", slot.stemV);
  // StemH and XHeight are optional in the descriptor and are written only when positive.
  if (slot.stemH > 0) pdfw_printf(ctx, "/StemH %d ", slot.stemH);
  if (slot.xHeight > 0) pdfw_printf(ctx, "/XHeight %d ", slot.xHeight);
  // A negative font file object means nothing is embedded; otherwise the key is chosen by the
  // program's kind, and a kind with no key is reported.
  if (fontFileObject >= 0) {
    const long long reference = static_cast<long long>(ctx->objectBase) + fontFileObject;
    if (slot.kind == kFontKindType1 || slot.kind == kFontKindMultipleMaster) {
      pdfw_printf(ctx, "/FontFile %ld 0 R ", reference);
    } else if (slot.kind == kFontKindTrueType) {
      pdfw_printf(ctx, "/FontFile2 %ld 0 R ", reference);
    } else if (slot.kind == kFontKindOpenTypeCff) {
      pdfw_printf(ctx, "/FontFile3 %ld 0 R ", reference);
    } else {
      pdfw_report(ctx, kWriterErrInternal, "font kind {0:d} has no font file", slot.kind);
    }
  }
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
}

std::int32_t pdfw_write_encoding_entry(PdfWriter* ctx, const WriterFontSlot& slot) {
  if (slot.encoding == kFontEncodingBuiltin) return 0;
  const WriterEncoding* encoding = pdfw_encoding_at(ctx, slot.encoding);
  if (encoding == nullptr) return 0;
  if (encoding->pdfName != nullptr) {
    pdfw_printf(ctx, "/Encoding /%s ", encoding->pdfName);
    return 0;
  }
  // The number is allocated now so the reference can sit inside the font dictionary, while the
  // encoding's own object has to wait until that dictionary is closed.
  const std::int32_t number = pdfw_alloc_object(ctx);
  pdfw_printf(ctx, "/Encoding %ld 0 R ", static_cast<long long>(ctx->objectBase) + number);
  return number;
}

void pdfw_write_pending_encoding(PdfWriter* ctx, const WriterFontSlot& slot, std::int32_t number) {
  // Zero means no object was allocated. Any other number must come from pdfw_write_encoding_entry
  // for this same slot, whose lookup then succeeded, because the encoding is dereferenced here
  // without a check.
  if (number == 0) return;
  pdfw_write_encoding(ctx, *pdfw_encoding_at(ctx, slot.encoding), number);
}

}  // namespace tv
