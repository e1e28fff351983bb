/*
 * Turns UTF-8 text into two-byte row codes for a CJK subset slot and writes that slot as four PDF
 * objects. pdfw_subset_text_codes grows slot.usedList (row to character) and slot.usedChars
 * (character to row) as text is shown. pdfw_write_host_font_subset later reads both lists, builds
 * the TrueType program from them, and writes the Type0 font, its CIDFontType2 descendant, the
 * descriptor, the program stream and the ToUnicode map. It then releases the installed-font
 * record, so it must come after all text for the slot has been converted.
 */
#include "engine/writer/fonts/HostFontSubset.h"

#include <algorithm>
#include <span>
#include <vector>

#include "engine/reader/EngineError.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterDataSource.h"
#include "engine/writer/fonts/HostFontData.h"
#include "platform/CodePages.h"

namespace tv {

namespace {

// Output mode bit: flush after every font or image resource object.
constexpr std::uint32_t kFlushEachResource = 0x2;
// The prefix every subset font's name carries.
constexpr const char* kSubsetTag = "ABCDEF+";
// A ToUnicode block holds at most this many ranges.
constexpr std::size_t kRangesPerBlock = 100;

// Object numbers inside the writer are relative; adding objectBase gives the number that appears
// in `N 0 R`.
long long Reference(const PdfWriter* ctx, std::int32_t number) {
  return static_cast<long long>(ctx->objectBase) + number;
}

// The same tagged name is written as BaseFont of both font objects, FontName of the descriptor and
// CMapName of the ToUnicode map, so all of them agree.
void PutTaggedName(PdfWriter* ctx, const std::string& name) {
  pdfw_puts(ctx, kSubsetTag);
  pdfw_puts(ctx, pdfw_name_text(name));
}

// A text string of the CIDSystemInfo: literal, or encrypted hex in an
// encrypted document.
void PutSystemInfoText(PdfWriter* ctx, const char* key, std::int32_t object, const char* text) {
  pdfw_puts(ctx, key);
  // The hex form is written with the number of the object that holds it, because the string cipher
  // depends on that number.
  if (pdfw_encrypts_strings(ctx)) {
    pdfw_putc(ctx, '<');
    pdfw_put_hex_text(ctx, object, 0, text);
    pdfw_puts(ctx, "> ");
  } else {
    pdfw_printf(ctx, "(%s) ", text);
  }
}

// Always four upper-case digits, zero-padded; only the low 16 bits count, so 0x4E2D gives "4E2D"
// and 0x12345 gives "2345".
std::string Hex4(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) hex[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return hex;
}

// The text of the ToUnicode map: CID i (row i) shows the row's character.
// Row 0 is .notdef and maps to nothing.
std::string ToUnicodeText(const std::string& name, std::span<const std::uint16_t> rows) {
  std::string text =
      "/CIDInit /ProcSet findresource begin  12 dict begin begincmap /CIDSystemInfo << "
      "/Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /";
  text += kSubsetTag;
  text += pdfw_name_text(name);
  text += " def /CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange ";
  // Row 0 is skipped, but an empty list still gives 0 here, so the subtraction below never
  // underflows.
  const std::size_t first = std::min<std::size_t>(1, rows.size());
  std::size_t row = first;
  // With 250 rows the blocks are rows 1–100, 101–200 and 201–249. A list of one row or none still
  // writes one block with a count of 0.
  do {
    const std::size_t count = std::min(kRangesPerBlock, rows.size() - row);
    text += std::to_string(count) + " beginbfrange ";
    for (const std::size_t end = row + count; row < end; ++row) {
      const std::string cid = Hex4(static_cast<std::uint32_t>(row));
      // Each range covers a single CID, so the CID is both its start and its end, and the
      // destination is the row's character.
      text += "<" + cid + "> <" + cid + "> <" + Hex4(rows[row]) + ">  ";
    }
    text += "endbfrange ";
  } while (row < rows.size());
  text += "endcmap CMapName currentdict /CMap defineresource pop end end ";
  return text;
}

}  // namespace

bool pdfw_is_subset_font(const WriterFontSlot& slot) {
  // Needs all three conditions: a non-embedded CJK slot goes to the CMap writer instead, and a
  // non-TrueType kind is never subset.
  return slot.embed != 0 && slot.kind == kFontKindTrueType && pdfw_is_cjk_charset(slot.charset);
}

std::optional<std::string> pdfw_subset_text_codes(PdfWriter* ctx, WriterFontSlot& slot,
                                                  std::string_view utf8) {
  const std::optional<std::string> units = platform::ConvertCodePage(
      utf8, platform::CodePage::kUtf8, platform::CodePage::kUtf16BigEndian);
  std::vector<std::uint16_t> characters;
  if (units) {
    // Pairs are read big-endian. A trailing odd byte, if any, is dropped.
    for (std::size_t i = 0; i + 1 < units->size(); i += 2) {
      characters.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>((*units)[i]) << 8 |
                                                      static_cast<unsigned char>((*units)[i + 1])));
    }
  }
  // A subset maps 16-bit characters: surrogates mean a character beyond them.
  const auto isSurrogate = [](std::uint16_t unit) { return (unit & 0xF800) == 0xD800; };
  // A character beyond the Basic Multilingual Plane arrives as a surrogate pair (U+1F600 becomes
  // D83D DE00), and a row holds only 16 bits. The check covers D800–DFFF and runs before any row
  // is added.
  if (!units || std::any_of(characters.begin(), characters.end(), isSurrogate)) {
    pdfw_report(ctx, kWriterErrArgument, "text cannot be shown in font '{0:s}'", slot.name);
    return std::nullopt;
  }
  // Characters new to the slot take the next rows, in the order of the text.
  for (const std::uint16_t character : characters) {
    // The lookup and the .notdef row are created lazily on the first character, so a slot that
    // never shows text keeps both lists empty.
    if (slot.usedChars.empty()) slot.usedChars.assign(std::size_t{1} << 16, 0);
    if (slot.usedList.empty()) slot.usedList.push_back(0);  // row 0: .notdef
    // A character already seen keeps its first row, so repeating a character adds no row.
    if (slot.usedChars[character] != 0) continue;
    // Only rows a caller added itself can fill the list.
    if (slot.usedList.size() >= kSubsetMaxGlyphs) {
      pdfw_report(ctx, kWriterErrInternal, "font '{0:s}' has no row left for a character",
                  slot.name);
      return std::nullopt;
    }
    // The new row is the list's size before the push. With only .notdef present, the first new
    // character, say U+4E2D, gets row 1.
    slot.usedChars[character] = static_cast<std::uint16_t>(slot.usedList.size());
    slot.usedList.push_back(character);
  }
  std::string codes;
  codes.reserve(2 * characters.size());
  for (const std::uint16_t character : characters) {
    const std::uint16_t row = slot.usedChars[character];
    // The row is emitted high byte first, because Identity-H reads two-byte codes big-endian; row
    // 1 becomes 00 01.
    codes += static_cast<char>(row >> 8);
    codes += static_cast<char>(row & 0xFF);
  }
  return codes;
}

std::int32_t pdfw_subset_code_width(const WriterFontSlot& slot, std::uint16_t code) {
  if (!slot.hostFont || code >= slot.usedList.size()) return 0;
  // Code 0, or a slot without a Unicode map, uses glyph 0. Otherwise the row's character is looked
  // up in that map.
  const std::uint16_t glyph =
      code == 0 || !slot.hostFont->unicodeCmap
          ? 0
          : HostCmapLookup(*slot.hostFont->unicodeCmap, slot.usedList[code]);
  return SubsetGlyphWidth(*slot.hostFont, glyph);
}

void pdfw_write_host_font_subset(PdfWriter* ctx, std::int32_t index) {
  WriterFontSlot& slot = ctx->fonts->slots[static_cast<std::size_t>(index)];
  // The program first: without it the descriptor names no font file.
  TrueTypeSubset subset;
  if (slot.hostFont) {
    // The subset is built from the usedList order, and its glyphs list lines up by index with the
    // rows, which the /W array below relies on.
    subset = BuildTrueTypeSubset(*slot.hostFont, slot.usedList);
  } else {
    pdfw_report(ctx, kWriterErrIO, "font '{0:s}' has no tables to embed", slot.name);
  }
  const std::int32_t descriptor = pdfw_alloc_object(ctx);
  const std::int32_t descendant = pdfw_alloc_object(ctx);
  // With no program, object 0 stands for absent, and the descriptor then omits /FontFile2.
  const std::int32_t program = subset.program ? pdfw_alloc_object(ctx) : 0;

  pdfw_begin_object(ctx, slot.objectNumber);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /Font ");
  pdfw_puts(ctx, "/Subtype /Type0 ");
  pdfw_printf(ctx, "/Name /F%d ", index);
  pdfw_puts(ctx, "/BaseFont /");
  PutTaggedName(ctx, slot.name);
  pdfw_puts(ctx, " ");
  pdfw_printf(ctx, "/DescendantFonts [%ld 0 R] ", Reference(ctx, descendant));
  pdfw_puts(ctx, "/Encoding /Identity-H ");
  // Allocated only now, after the descendant and the descriptor, and written last, by
  // pdfw_write_tounicode_cmap.
  const std::int32_t toUnicode = pdfw_alloc_object(ctx);
  pdfw_printf(ctx, "/ToUnicode %ld 0 R ", Reference(ctx, toUnicode));
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");

  pdfw_begin_object(ctx, descendant);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /Font ");
  pdfw_puts(ctx, "/Subtype /CIDFontType2 ");
  pdfw_puts(ctx, "/BaseFont /");
  PutTaggedName(ctx, slot.name);
  pdfw_puts(ctx, " ");
  pdfw_printf(ctx, "/FontDescriptor %ld 0 R ", Reference(ctx, descriptor));
  pdfw_puts(ctx, "/CIDSystemInfo ");
  pdfw_puts(ctx, "<< ");
  PutSystemInfoText(ctx, "/Registry ", descendant, "Adobe");
  PutSystemInfoText(ctx, "/Ordering ", descendant, "Identity");
  pdfw_puts(ctx, "/Supplement 0 ");
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "/DW 1000 ");
  // Each row's advance: the default width alone would draw every glyph 1000 wide.
  const std::size_t rows = std::min(slot.usedList.size(), subset.glyphs.size());
  if (rows > 0 && slot.hostFont) {
    pdfw_puts(ctx, "/W [0 [");
    for (std::size_t cid = 0; cid < rows; ++cid) {
      pdfw_printf(ctx, " %d", SubsetGlyphWidth(*slot.hostFont, subset.glyphs[cid]));
    }
    pdfw_puts(ctx, "]] ");
  }
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");

  pdfw_begin_object(ctx, descriptor);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /FontDescriptor ");
  pdfw_puts(ctx, "/FontName /");
  PutTaggedName(ctx, slot.name);
  pdfw_puts(ctx, " ");
  // This overwrites slot.flags; the descriptor always claims a symbolic font, whatever the loader
  // derived.
  slot.flags = kDescriptorSymbolic;
  pdfw_printf(ctx, "/Flags %ld ", static_cast<long long>(slot.flags));
  pdfw_printf(ctx, "/FontBBox [%d %d %d %d] ", static_cast<int>(slot.bbox[0]),
              static_cast<int>(slot.bbox[1]), static_cast<int>(slot.bbox[2]),
              static_cast<int>(slot.bbox[3]));
  pdfw_puts(ctx, "/MissingWidth 500 ");
  pdfw_printf(ctx, "/ItalicAngle %d ", static_cast<int>(slot.italicAngle));
  pdfw_printf(ctx, "/StemV %d ", slot.stemV);
  if (slot.stemH > 0) pdfw_printf(ctx, "/StemH %d ", slot.stemH);
  if (slot.xHeight > 0) pdfw_printf(ctx, "/XHeight %d ", slot.xHeight);
  pdfw_printf(ctx, "/CapHeight %d ", slot.capHeight);
  pdfw_printf(ctx, "/Ascent %d ", slot.ascender);
  pdfw_printf(ctx, "/Descent %d ", slot.descender);
  if (program != 0) pdfw_printf(ctx, "/FontFile2 %ld 0 R ", Reference(ctx, program));
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");

  if (program != 0) {
    const std::vector<std::uint8_t>& bytes = *subset.program;
    const bool compress = ctx->compressLevel != 0;
    pdfw_begin_object(ctx, program);
    pdfw_puts(ctx, " <<");
    const std::int32_t length = pdfw_alloc_object(ctx);
    pdfw_printf(ctx, "/Length %ld 0 R ", Reference(ctx, length));
    // Length1 holds the program's uncompressed size. /Length is written by the stream writer after
    // the body, so both are indirect objects.
    const std::int32_t length1 = pdfw_alloc_object(ctx);
    pdfw_printf(ctx, "/Length1 %ld 0 R ", Reference(ctx, length1));
    if (compress) pdfw_puts(ctx, "/Filter /FlateDecode ");
    pdfw_puts(ctx, ">> ");
    // Uncompressed, the body is still encrypted in an encrypted document.
    WriterDataSource source = pdfw_make_memory_source(bytes);
    pdfw_write_stream_object(ctx, program, length, &source,
                             compress ? StreamData::kCompressed : StreamData::kEncrypted);
    pdfw_write_length_object(ctx, length1, static_cast<std::int64_t>(bytes.size()));
  }
  pdfw_write_tounicode_cmap(ctx, index, toUnicode);

  if (ctx->outputMode & kFlushEachResource) pdfw_flush(ctx);
  // Freed last, because the subset build and the width lookups above still read slot.hostFont.
  pdfw_free_host_font_data(ctx, slot);
}

void pdfw_write_tounicode_cmap(PdfWriter* ctx, std::int32_t index, std::int32_t object) {
  const WriterFontSlot& slot = ctx->fonts->slots[static_cast<std::size_t>(index)];
  // The map is built from the same usedList as the codes, so each content code and its CID map
  // back to the character that produced it.
  const std::string text = ToUnicodeText(slot.name, slot.usedList);
  pdfw_begin_object(ctx, object);
  pdfw_puts(ctx, " <<");
  const std::int32_t length = pdfw_alloc_object(ctx);
  pdfw_printf(ctx, "/Length %ld 0 R ", Reference(ctx, length));
  pdfw_puts(ctx, ">> ");
  WriterDataSource source = pdfw_make_memory_source(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // The map is never compressed, but it is still encrypted in an encrypted document.
  pdfw_write_stream_object(ctx, object, length, &source, StreamData::kEncrypted);
}

}  // namespace tv
