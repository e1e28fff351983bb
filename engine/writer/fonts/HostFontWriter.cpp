/*
 * Writes the PDF objects of an installed-font slot once its widths and metrics are known.
 * pdfw_write_host_font chooses a writer by two tests, whether the slot embeds and whether its
 * charset is CJK. Non-embedded slots become a simple TrueType or Type1 font, or a Type0 font over
 * a predefined CJK CMap. An embedded CJK slot goes to the subset writer, and any other embedded
 * slot gets its whole program, or only its CFF table, as a stream. Each writer ends with
 * FinishHostFont, so the slot's installed-font record is gone afterwards.
 */
#include "engine/writer/fonts/HostFontWriter.h"

#include <algorithm>
#include <array>
#include <span>

#include "engine/reader/EngineError.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterDataSource.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/fonts/CjkCMaps.h"
#include "engine/writer/fonts/HostFontCodePage.h"
#include "engine/writer/fonts/HostFontData.h"
#include "engine/writer/fonts/HostFontSubset.h"
#include "engine/writer/fonts/SharedFontObjects.h"
#include "platform/HostFonts.h"

namespace tv {

namespace {

// Output mode bit: flush after every font or image resource object.
constexpr std::uint32_t kFlushEachResource = 0x2;

long long Reference(const PdfWriter* ctx, std::int32_t number) {
  return static_cast<long long>(ctx->objectBase) + number;
}

void PutName(PdfWriter* ctx, const std::string& name) {
  pdfw_put_name(ctx, reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
}

// After the last object of every writer.
void FinishHostFont(PdfWriter* ctx, WriterFontSlot& slot) {
  // Flushing depends on the output mode; freeing always happens, so a slot is written only once.
  if (ctx->outputMode & kFlushEachResource) pdfw_flush(ctx);
  pdfw_free_host_font_data(ctx, slot);
}

// The font dictionary of a simple font (steps shared by the simple and the
// embedded writer). Returns the encoding object still to be written (0: none)
// and the descriptor's number.
struct SimpleFontObjects {
  std::int32_t encoding = 0;
  std::int32_t descriptor = 0;
};

SimpleFontObjects WriteSimpleFontDictionary(PdfWriter* ctx, std::int32_t index,
                                            const char* afterName) {
  const WriterFontSlot& slot = ctx->fonts->slots[static_cast<std::size_t>(index)];
  SimpleFontObjects objects;
  pdfw_begin_object(ctx, slot.objectNumber);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /Font ");
  // The OpenType CFF kind is labelled Type1 here, because its program is later embedded as Type1C.
  pdfw_puts(ctx, slot.kind == kFontKindOpenTypeCff ? "/Subtype /Type1 " : "/Subtype /TrueType ");
  pdfw_printf(ctx, "/Name /F%d ", index);
  pdfw_puts(ctx, "/BaseFont /");
  PutName(ctx, slot.name);
  // The caller's separator goes between the name and /FirstChar.
  pdfw_puts(ctx, afterName);
  pdfw_puts(ctx, "/FirstChar 0 ");
  pdfw_puts(ctx, "/LastChar 255 ");
  pdfw_puts(ctx, "/Widths [ ");
  // All 256 widths, codes 0 to 255, are written as 16 lines of 16 so the text stays readable.
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      pdfw_printf(ctx, " %d", slot.widths[static_cast<std::size_t>(row * 16 + column)]);
    }
    pdfw_putc(ctx, ' ');
  }
  pdfw_puts(ctx, "] ");
  // If an encoding object is needed, only its reference is written here. The caller must later
  // write it with pdfw_write_pending_encoding, after the descriptor.
  objects.encoding = pdfw_write_encoding_entry(ctx, slot);
  objects.descriptor = pdfw_alloc_object(ctx);
  pdfw_printf(ctx, "/FontDescriptor %ld 0 R ", Reference(ctx, objects.descriptor));
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
  return objects;
}

// The CMap of the slot's character set; one of the four for every CJK set.
const CjkCMap& CMapOfCharset(std::uint8_t charset) {
  const CjkCMap* cmap = FindCjkCMap(charset);
  // A charset FindCjkCMap does not know falls back to the last entry of kCjkCMaps, so a reference
  // is always returned.
  return cmap != nullptr ? *cmap : kCjkCMaps[kCjkCMapCount - 1];
}

// A text string of the CIDSystemInfo: literal, or encrypted hex in an
// encrypted document.
void PutSystemInfoText(PdfWriter* ctx, const char* key, std::int32_t object, const char* text) {
  pdfw_puts(ctx, key);
  if (pdfw_encrypts_strings(ctx)) {
    pdfw_putc(ctx, '<');
    pdfw_put_hex_text(ctx, object, 0, text);
    pdfw_puts(ctx, "> ");
  } else {
    pdfw_printf(ctx, "(%s) ", text);
  }
}

}  // namespace

void pdfw_write_host_font(PdfWriter* ctx, std::int32_t index) {
  const WriterFontSlot* slot = pdfw_font_slot(ctx, index);
  // An index that pdfw_font_slot does not resolve writes nothing and frees nothing.
  if (slot == nullptr) return;
  const bool cjk = pdfw_is_cjk_charset(slot->charset);
  if (slot->embed == 0) {
    if (cjk) {
      pdfw_write_host_font_cmap(ctx, index);
    } else {
      pdfw_write_host_font_simple(ctx, index);
    }
    return;
  }
  if (cjk) {
    pdfw_write_host_font_subset(ctx, index);
    return;
  }
  pdfw_write_host_font_embedded(ctx, index);
}

void pdfw_write_host_font_simple(PdfWriter* ctx, std::int32_t index) {
  WriterFontSlot& slot = ctx->fonts->slots[static_cast<std::size_t>(index)];
  const SimpleFontObjects objects = WriteSimpleFontDictionary(ctx, index, "  ");
  // -1 is passed where the embedded writer passes its program object.
  pdfw_write_font_descriptor(ctx, slot, objects.descriptor, -1);
  pdfw_write_pending_encoding(ctx, slot, objects.encoding);
  FinishHostFont(ctx, slot);
}

void pdfw_write_host_font_cmap(PdfWriter* ctx, std::int32_t index) {
  WriterFontSlot& slot = ctx->fonts->slots[static_cast<std::size_t>(index)];
  const CjkCMap& cmap = CMapOfCharset(slot.charset);
  const std::int32_t descriptor = pdfw_alloc_object(ctx);
  const std::int32_t descendant = pdfw_alloc_object(ctx);

  pdfw_begin_object(ctx, slot.objectNumber);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /Font ");
  pdfw_puts(ctx, "/Subtype /Type0 ");
  pdfw_puts(ctx, "/BaseFont /");
  PutName(ctx, slot.name);
  pdfw_puts(ctx, " ");
  pdfw_printf(ctx, "/DescendantFonts [%ld 0 R] ", Reference(ctx, descendant));
  // The predefined CMap turns the content's multi-byte codes into CIDs of the ordering written
  // below.
  pdfw_printf(ctx, "/Encoding /%s ", cmap.name);
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");

  // The widths of the codes shown, by CID: without them a viewer would
  // advance every glyph by the default width.
  pdfw_begin_object(ctx, descendant);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /Font ");
  pdfw_puts(ctx, "/Subtype /CIDFontType2 ");
  pdfw_puts(ctx, "/BaseFont /");
  PutName(ctx, slot.name);
  pdfw_puts(ctx, " ");
  pdfw_printf(ctx, "/WinCharSet 134/FontDescriptor %ld 0 R ", Reference(ctx, descriptor));
  pdfw_puts(ctx, "/CIDSystemInfo ");
  pdfw_puts(ctx, "<< ");
  PutSystemInfoText(ctx, "/Registry", descendant, "Adobe");
  PutSystemInfoText(ctx, "/Ordering", descendant, cmap.ordering);
  pdfw_puts(ctx, "/Supplement 2 ");
  pdfw_puts(ctx, ">> ");
  // The widths come from the slot's code page; the subset writer uses its glyph list instead.
  pdfw_write_code_page_widths(ctx, slot);
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");

  pdfw_begin_object(ctx, descriptor);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /FontDescriptor ");
  pdfw_puts(ctx, "/FontName /");
  PutName(ctx, slot.name);
  pdfw_puts(ctx, " ");
  pdfw_printf(ctx, "/Flags %ld ", static_cast<long long>(slot.flags));
  pdfw_printf(ctx, "/FontBBox [%d %d %d %d] ", static_cast<int>(slot.bbox[0]),
              static_cast<int>(slot.bbox[1]), static_cast<int>(slot.bbox[2]),
              static_cast<int>(slot.bbox[3]));
  pdfw_puts(ctx, "/MissingWidth 500 ");
  pdfw_printf(ctx, "/ItalicAngle %d ", static_cast<int>(slot.italicAngle));
  pdfw_printf(ctx, "/StemV %d ", slot.stemV);
  if (slot.stemH > 0) pdfw_printf(ctx, "/StemH %d ", slot.stemH);
  if (slot.stemV > 0) pdfw_printf(ctx, "/StdVW %d ", slot.stemV);
  if (slot.xHeight > 0) pdfw_printf(ctx, "/XHeight %d ", slot.xHeight);
  pdfw_printf(ctx, "/CapHeight %d ", slot.capHeight);
  pdfw_printf(ctx, "/Ascent %d ", slot.ascender);
  pdfw_printf(ctx, "/Descent %d ", slot.descender);
  pdfw_puts(ctx, "/Leading 141 ");
  pdfw_puts(ctx, "/MaxWidth 1000 ");
  pdfw_puts(ctx, "/AvgWidth 500 ");
  pdfw_puts(ctx, "/Style ");
  // In an encrypted document the Panose bytes are written as an encrypted hex string keyed to the
  // descriptor's number; otherwise twelve zero bytes are written literally.
  if (pdfw_encrypts_strings(ctx)) {
    static constexpr std::array<std::uint8_t, 12> kPanose{};
    pdfw_puts(ctx, "<< /Panose <");
    pdfw_put_hex_bytes(ctx, descriptor, 0, kPanose);
    pdfw_puts(ctx, "> >> ");
  } else {
    pdfw_puts(ctx, "<< /Panose <000000000000000000000000> >> ");
  }
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
  FinishHostFont(ctx, slot);
}

void pdfw_write_host_font_embedded(PdfWriter* ctx, std::int32_t index) {
  WriterFontSlot& slot = ctx->fonts->slots[static_cast<std::size_t>(index)];
  const SimpleFontObjects objects = WriteSimpleFontDictionary(ctx, index, " ");
  const std::int32_t program = pdfw_alloc_object(ctx);
  // As in the subset writer, the derived flags are overwritten with the symbolic flag before the
  // descriptor is written.
  slot.flags = kDescriptorSymbolic;
  pdfw_write_font_descriptor(ctx, slot, objects.descriptor, program);
  pdfw_write_pending_encoding(ctx, slot, objects.encoding);

  const bool cff = slot.kind == kFontKindOpenTypeCff;
  std::span<const std::uint8_t> bytes(slot.fontData);
  if (cff) {
    // Negative offsets or lengths are clamped to 0. The check compares count with size - offset,
    // so an offset + count that would overflow is still rejected. For example, 10000 bytes with
    // offset 300 and length 9800 fails the check and embeds an empty stream.
    const auto offset = static_cast<std::size_t>(std::max(slot.cffOffset, 0));
    const auto count = static_cast<std::size_t>(std::max(slot.cffLength, 0));
    if (offset <= bytes.size() && count <= bytes.size() - offset) {
      bytes = bytes.subspan(offset, count);
    } else {
      pdfw_report(ctx, kWriterErrIO, "font '{0:s}': its CFF table lies outside the program",
                  slot.name);
      bytes = {};
    }
  }
  // This tests the whole program, not the CFF slice, so an empty slice from a bad range can still
  // be flagged as compressed.
  const bool compress = ctx->compressLevel != 0 && !slot.fontData.empty();
  pdfw_begin_object(ctx, program);
  pdfw_puts(ctx, " <<");
  const std::int32_t length = pdfw_alloc_object(ctx);
  pdfw_printf(ctx, "/Length %ld 0 R ", Reference(ctx, length));
  std::int32_t length1 = 0;
  // A CFF stream carries /Subtype /Type1C and no Length1; only the TrueType program needs its raw
  // length.
  if (cff) {
    pdfw_puts(ctx, "/Subtype /Type1C ");
  } else {
    length1 = pdfw_alloc_object(ctx);
    pdfw_printf(ctx, "/Length1 %ld 0 R ", Reference(ctx, length1));
  }
  if (compress) pdfw_puts(ctx, "/Filter /FlateDecode ");
  pdfw_puts(ctx, ">> ");
  WriterDataSource source = pdfw_make_memory_source(bytes);
  pdfw_write_stream_object(ctx, program, length, &source,
                           compress ? StreamData::kCompressed : StreamData::kEncrypted);
  // Length1 is the full program size, written after the stream because it is its own object.
  if (!cff) pdfw_write_length_object(ctx, length1, static_cast<std::int64_t>(slot.fontData.size()));
  FinishHostFont(ctx, slot);
}

}  // namespace tv
