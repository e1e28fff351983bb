// The raw incremental update: a file opened for appending and read without
// the reader. Its trailers and cross-reference tables, catalog, page-tree
// root, document information and encryption dictionary are scanned from the
// file's text (opened through RawUpdateOpen.h); the pages are then listed
// (RawPages.h), rewritten, and closing appends the update's cross-reference
// section and trailer (RawUpdateEnd.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/reader/CrossRefTable.h"
#include "engine/writer/ObjectText.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

// How far before the end of the file "startxref" is looked for.
inline constexpr std::size_t kRawStartxrefTail = 1024;
// An object text is read up to its "endobj", but no further than this: an
// object without one must not make the scan read the whole file into memory.
inline constexpr std::size_t kMaxRawObjectTextBytes = std::size_t{16} << 20;
// Cross-reference sections followed through /Prev; a file with more is not
// updated (each section is a seek and a read). The reader follows as many
// and rebuilds the table of a file with more, which no update may extend.
inline constexpr int kMaxRawXrefSections = CrossRefTable::kMaxSections;
// The highest object number the raw update takes from a cross-reference
// row or a reference: the parsed-object tables grow to the number, and a
// hostile row must not make them take gigabytes (8,388,607 is the PDF
// reader's own limit on objects).
inline constexpr std::int32_t kMaxRawObjectNumber = 8388607;
// The longest /ID string kept; a longer one is not taken.
inline constexpr std::size_t kMaxRawIdStringBytes = 1024;

// Results of the raw open.
enum RawOpenResult : int {
  kRawOpened = 1,
  kRawFailed = -1,      // no context, the file does not open, or the scan failed
  kRawNoContext = -2,   // a context could not be created
  kRawBadVersion = -3,  // the header is not one of the versions the raw update takes
  kRawInUse = -4,       // another update holds the file: it is left alone
};

// kRawOpened when the file begins with a header of a version the raw
// update takes, kRawBadVersion when not, kRawFailed when it cannot be read.
int pdfw_raw_check_header(const char* path);

// The scan of the opened file; 1 or 0.
int pdfw_raw_scan_trailer(PdfWriter* ctx);
int pdfw_raw_read_encrypt(PdfWriter* ctx);
// The document information of the Info object: the standard texts, and
// every other entry as the file writes it (pdfw_set_copied_info). False
// when such an entry's value runs past the object's "endobj" (reported).
bool pdfw_raw_read_info(PdfWriter* ctx);
// One entry ("/Title", ...) of the Info object into the document information.
void pdfw_raw_read_info_entry(PdfWriter* ctx, const EditedText& info, std::string_view key);

// Object `number` of the input, read from the offset the scan recorded as
// the reader reads it: its header "n g obj", its value, and the text on
// through the "endobj" after it (after a stream's data, the first "endobj"
// in it), with the reading of that text. An object whose value does not end
// within the bytes it may take (up to where the next object begins, at
// most kMaxRawObjectTextBytes) is given as far as its first "endobj",
// whatever holds it, its value left open. Nothing when the number has no
// offset, the text there is no header of that number, or no "endobj"
// comes.
std::optional<EditedText> pdfw_raw_load_object(PdfWriter* ctx, std::int32_t number);

// How many bytes of the input the object at `offset` may take: up to where
// the next object its tables place begins, or to the input's end; npos for
// an offset past the input (an object the update wrote) or a context that
// has no raw update's tables.
std::size_t pdfw_raw_object_extent(const PdfWriter* ctx, std::int64_t offset);

// The trailer's strings (the file's identifiers), as the scan reads them.
// The value of the octal digits (at most three are read).
int pdfw_octal_value(std::string_view digits);
// Resolves the escapes of a literal string's bytes in place.
void pdfw_unescape_literal(std::string& bytes);
// The bytes of a hex string whose digits start after its "<" at pos; pos
// moves past the ">". Nothing when the text ends first.
std::optional<std::string> pdfw_text_hex_string(std::string_view text, std::size_t& pos);

}  // namespace tv
