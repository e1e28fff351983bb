// Single-byte encodings of the writer's simple fonts: three built in and
// more read from encoding files, and the /Encoding object written for an
// encoding that has no standard PDF name.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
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

// The encodings of a context by index: the built-ins (0 .. 2) shared, the
// loaded ones (3 and up) owned here; a free entry is null.
struct WriterEncodingTable {
  std::array<const WriterEncoding*, kWriterEncodingSlots> entries{};
  std::array<std::unique_ptr<WriterEncoding>, kWriterEncodingSlots> loaded;
};

// The context's encodings, which its font table holds (defined beside it).
WriterEncodingTable& pdfw_encoding_table(PdfWriter* ctx);
const WriterEncodingTable& pdfw_encoding_table(const PdfWriter* ctx);

// The process-wide built-in encodings: 0 "winansi", 1 "macroman", 2 "ebcdic";
// null for any other index.
const WriterEncoding* BuiltinWriterEncoding(std::int32_t index);
// Generated data of the built-in encodings: the "ebcdic" glyph names and the
// Unicode values of the three.
extern const char* const EbcdicEncodingTable[256];
extern const std::uint16_t WinAnsiUnicodeTable[256];
extern const std::uint16_t MacRomanUnicodeTable[256];
extern const std::uint16_t EbcdicUnicodeTable[256];

// Makes sure the built-in records exist (the context creation's text fill).
void FillWriterEncodingTables();

inline constexpr std::int32_t kEncodingLoadFailed = -3;
// Longest physical line of an encoding file; longer lines are cut there.
inline constexpr std::size_t kEncodingLineMax = 1023;
// Longest logical line, continuations included; longer ones are cut there.
inline constexpr std::size_t kLogicalLineMax = 65536;
// Longest glyph name an encoding file may give; a longer one fails the load.
inline constexpr std::size_t kEncodingGlyphNameMax = 127;

// Reads an encoding file into the first free entry of the context's table
// under `keyword`; the entry index (3..127) or kEncodingLoadFailed.
[[nodiscard]] std::int32_t pdfw_load_encoding_file(PdfWriter* ctx, const char* path,
                                                   const char* keyword);
// One physical line without its line end, cut at kEncodingLineMax bytes
// (the rest of a longer line is dropped). False at the end of the file.
[[nodiscard]] bool pdfw_read_physical_line(std::FILE* file, std::string& line);
// Cuts a line's comment (from a "%" not preceded by a backslash, which stays)
// and its trailing blanks, tabs and line ends.
void pdfw_strip_resource_comment(std::string& line);
// The logical lines of a resource or encoding file: comments from an
// unescaped "%" cut, trailing blanks removed, empty lines skipped, a line
// ending in a backslash joined with the next. False at the end of the file.
[[nodiscard]] bool pdfw_read_logical_line(std::FILE* file, std::string& line);
// The encoding object with a full /Differences array, under `objectNumber`.
void pdfw_write_encoding(PdfWriter* ctx, const WriterEncoding& encoding, std::int32_t objectNumber);
// The encoding of a table entry, or null for a free entry or an index out of range.
const WriterEncoding* pdfw_encoding_at(const PdfWriter* ctx, std::int32_t index);

}  // namespace tv
