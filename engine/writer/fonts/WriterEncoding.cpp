#include "engine/writer/fonts/WriterEncoding.h"

#include "engine/tables/BuiltinEncodingTables.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

namespace {

// Mac OS Roman characters outside the standard Latin character set: the
// MacRomanEncoding of PDF leaves these codes without a glyph.
constexpr int kMacOsRomanOnly[] = {127, 173, 176, 178, 179, 182, 183, 184,
                                   185, 186, 189, 195, 197, 198, 215, 240};

WriterEncoding MakeEncoding(const char* keyword, const char* pdfName,
                            const char* const (&names)[256]) {
  WriterEncoding encoding;
  encoding.keyword = keyword;
  encoding.pdfName = pdfName;
  for (int code = 0; code < 256; ++code) {
    if (names[code] != nullptr) encoding.glyphs[code] = names[code];
  }
  return encoding;
}

struct BuiltinEncodings {
  WriterEncoding winansi = MakeEncoding("winansi", "WinAnsiEncoding", WinAnsiEncodingTable);
  WriterEncoding macroman = [] {
    WriterEncoding encoding = MakeEncoding("macroman", "MacRomanEncoding", MacRomanEncodingTable);
    for (int code : kMacOsRomanOnly) encoding.glyphs[code].clear();
    return encoding;
  }();
};

const BuiltinEncodings& Builtins() {
  static const BuiltinEncodings builtins;
  return builtins;
}

}  // namespace

const WriterEncoding* BuiltinWriterEncoding(std::int32_t index) {
  switch (index) {
    case 0:
      return &Builtins().winansi;
    case 1:
      return &Builtins().macroman;
    default:
      return nullptr;  // "ebcdic" is not available yet
  }
}

void FillWriterEncodingTables() { Builtins(); }

const WriterEncoding* pdfw_encoding_at(const PdfWriter* ctx, std::int32_t index) {
  if (index < 0 || index >= kWriterEncodingSlots) return nullptr;
  return ctx->fonts.encodings[static_cast<std::size_t>(index)];
}

void pdfw_write_encoding(PdfWriter* ctx, const WriterEncoding& encoding,
                         std::int32_t objectNumber) {
  pdfw_begin_object(ctx, objectNumber);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /Encoding ");
  pdfw_puts(ctx, "/Differences[0 ");
  for (const std::string& glyph : encoding.glyphs) {
    pdfw_printf(ctx, "/%s ", glyph.empty() ? ".notdef" : glyph.c_str());
  }
  pdfw_puts(ctx, "] ");
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
}

}  // namespace tv
