// Single-byte encodings of the writer's simple fonts: three built in and
// more read from encoding files, and the /Encoding object written for an
// encoding that has no standard PDF name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tv {

struct PdfWriter;

struct WriterEncoding {
  std::string keyword;                  // the name fonts ask for it by ("winansi")
  const char* pdfName = nullptr;        // "WinAnsiEncoding"; null for a loaded encoding
  std::vector<std::uint16_t> unicode;   // 256 values, 0 for none; empty when not built
  std::array<std::string, 256> glyphs;  // empty: no glyph (".notdef")
};

inline constexpr std::int32_t kWriterEncodingSlots = 128;
inline constexpr std::int32_t kBuiltinEncodingCount = 3;

// The process-wide built-in encodings: 0 "winansi", 1 "macroman"; null for
// any other index ("ebcdic" is not built yet).
const WriterEncoding* BuiltinWriterEncoding(std::int32_t index);
// Makes sure the built-in records exist (the context creation's text fill).
void FillWriterEncodingTables();

// The encoding object with a full /Differences array, under `objectNumber`.
void pdfw_write_encoding(PdfWriter* ctx, const WriterEncoding& encoding, std::int32_t objectNumber);
// The encoding of a table entry, or null for a free entry or an index out of range.
const WriterEncoding* pdfw_encoding_at(const PdfWriter* ctx, std::int32_t index);

}  // namespace tv
