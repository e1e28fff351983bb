/*
 * Writes a file-read font as PDF objects. The font dictionary carries its 256 widths, its encoding
 * and its base name. Object numbers for the descriptor, the encoding and the program are allocated
 * while the dictionary is written, and those objects are written one by one after its endobj. A
 * CFF font becomes /Type1 with the bare CFF table as a Type1C program; any other font becomes
 * /TrueType with the whole data and a /Length1.
 */
#include "engine/writer/fonts/FileFontWriter.h"

#include <algorithm>
#include <span>

#include "engine/reader/EngineError.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterDataSource.h"
#include "engine/writer/fonts/SharedFontObjects.h"

namespace tv {

namespace {

// Output mode bit: flush after every font or image resource object.
constexpr std::uint32_t kFlushEachResource = 0x2;

long long Reference(const PdfWriter* ctx, std::int32_t number) {
  // Slot and allocated numbers are offsets from the writer's object base, so the written reference
  // is their sum.
  return static_cast<long long>(ctx->objectBase) + number;
}

// The program bytes the stream carries: the whole font for TrueType, the
// CFF table alone for CFF outlines (its range was checked when the font was
// read; one outside the data gives an empty stream, reported).
std::span<const std::uint8_t> ProgramBytes(PdfWriter* ctx, const WriterFontSlot& slot) {
  std::span<const std::uint8_t> bytes(slot.fontData);
  if (slot.kind != kFontKindOpenTypeCff) return bytes;
  // A negative offset or length counts as 0.
  const auto offset = static_cast<std::size_t>(std::max(slot.cffOffset, 0));
  const auto count = static_cast<std::size_t>(std::max(slot.cffLength, 0));
  // The remaining bytes are compared with the count, not offset plus count, so a large count
  // cannot overflow the check.
  if (offset > bytes.size() || count > bytes.size() - offset) {
    pdfw_report(ctx, kWriterErrIO, "font '{0:s}': its CFF table lies outside the program",
                slot.name);
    return {};
  }
  return bytes.subspan(offset, count);
}

void WriteProgram(PdfWriter* ctx, const WriterFontSlot& slot, std::int32_t program) {
  const bool cff = slot.kind == kFontKindOpenTypeCff;
  // Compression needs a nonzero level and program bytes in the slot.
  const bool compress = ctx->compressLevel != 0 && !slot.fontData.empty();
  pdfw_begin_object(ctx, program);
  pdfw_puts(ctx, " <<");
  // The stream's length is unknown until written, so it goes into an indirect object that is
  // filled in afterwards.
  const std::int32_t length = pdfw_alloc_object(ctx);
  pdfw_printf(ctx, "/Length %ld 0 R ", Reference(ctx, length));
  std::int32_t length1 = 0;
  if (cff) {
    pdfw_puts(ctx, "/Subtype/Type1C ");
  } else {
    length1 = pdfw_alloc_object(ctx);
    pdfw_printf(ctx, "/Length1 %ld 0 R ", Reference(ctx, length1));
  }
  if (compress) pdfw_puts(ctx, "/Filter /FlateDecode ");
  pdfw_puts(ctx, ">> ");
  WriterDataSource source = pdfw_make_memory_source(ProgramBytes(ctx, slot));
  const std::int64_t streamLength = pdfw_write_stream_object(
      ctx, program, length, &source, compress ? StreamData::kCompressed : StreamData::kEncrypted);
  if (!cff) {
    const auto size = static_cast<std::int64_t>(slot.fontData.size());
    // /Length1 is the program's byte count. With no data in the slot, the written stream length is
    // used instead.
    pdfw_write_length_object(ctx, length1, size != 0 ? size : streamLength);
  }
}

}  // namespace

void pdfw_write_file_font(PdfWriter* ctx, std::int32_t index) {
  const WriterFontSlot* found = pdfw_font_slot(ctx, index);
  if (found == nullptr) return;
  const WriterFontSlot& slot = *found;
  const bool cff = slot.kind == kFontKindOpenTypeCff;
  pdfw_begin_object(ctx, slot.objectNumber);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /Font ");
  pdfw_puts(ctx, cff ? "/Subtype /Type1 " : "/Subtype /TrueType ");
  pdfw_puts(ctx, "/FirstChar 0 ");
  pdfw_puts(ctx, "/LastChar 255 ");
  pdfw_puts(ctx, "/Widths[ ");
  // The 256 widths are written in 16 groups of 16; code = row × 16 + column, so row 2, column 1 is
  // code 33.
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      pdfw_printf(ctx, " %d", slot.widths[static_cast<std::size_t>(row * 16 + column)]);
    }
    pdfw_putc(ctx, ' ');
  }
  pdfw_puts(ctx, "] ");
  std::int32_t encodingObject = 0;
  const WriterEncoding* encoding =
      slot.encoding != kFontEncodingBuiltin ? pdfw_encoding_at(ctx, slot.encoding) : nullptr;
  if (encoding != nullptr) {
    if (encoding->pdfName != nullptr) {
      pdfw_printf(ctx, "/Encoding/%s ", encoding->pdfName);
    } else {
      // An unnamed encoding gets its own object, written after the font object.
      encodingObject = pdfw_alloc_object(ctx);
      pdfw_printf(ctx, "/Encoding %ld 0 R ", Reference(ctx, encodingObject));
    }
  }
  pdfw_puts(ctx, "/BaseFont/");
  pdfw_put_name(ctx, reinterpret_cast<const std::uint8_t*>(slot.baseFont.data()),
                slot.baseFont.size());
  pdfw_putc(ctx, ' ');
  const std::int32_t descriptor = pdfw_alloc_object(ctx);
  pdfw_printf(ctx, "/FontDescriptor %ld 0 R ", Reference(ctx, descriptor));
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
  // -1 tells the descriptor writer that there is no program to reference.
  const std::int32_t program = slot.embed == 1 ? pdfw_alloc_object(ctx) : -1;
  pdfw_write_font_descriptor(ctx, slot, descriptor, program);
  if (encodingObject != 0) pdfw_write_encoding(ctx, *encoding, encodingObject);
  if (program >= 0) WriteProgram(ctx, slot, program);
  if (ctx->outputMode & kFlushEachResource) pdfw_flush(ctx);
}

}  // namespace tv
