/*
 * Builds the writer's single-byte encodings and writes their /Encoding objects. Three built-in
 * encodings are made once per process from generated tables. Encoding files are read into the
 * first free entry of a context's table, which owns what it loads. The logical-line reader used
 * for those files joins backslash continuations and cuts comments. pdfw_write_encoding spells out
 * all 256 glyph names, so the object is complete for encodings that have no standard PDF name.
 */
#include "engine/writer/fonts/WriterEncoding.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/reader/EngineError.h"
#include "engine/reader/FilePaths.h"
#include "engine/tables/BuiltinEncodingTables.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/fonts/WriterGlyphList.h"

namespace tv {

namespace {

// Mac OS Roman characters outside the standard Latin character set: the
// MacRomanEncoding of PDF leaves these codes without a glyph.
constexpr int kMacOsRomanOnly[] = {127, 173, 176, 178, 179, 182, 183, 184,
                                   185, 186, 189, 195, 197, 198, 215, 240};

// A null name in the table leaves that code's glyph empty, and an empty glyph is written as
// .notdef.
WriterEncoding MakeEncoding(const char* keyword, const char* pdfName,
                            const char* const (&names)[256], const std::uint16_t (&unicode)[256]) {
  WriterEncoding encoding;
  encoding.keyword = keyword;
  encoding.pdfName = pdfName;
  encoding.unicode.assign(std::begin(unicode), std::end(unicode));
  for (int code = 0; code < 256; ++code) {
    if (names[code] != nullptr) encoding.glyphs[code] = names[code];
  }
  return encoding;
}

struct BuiltinEncodings {
  WriterEncoding winansi =
      MakeEncoding("winansi", "WinAnsiEncoding", WinAnsiEncodingTable, WinAnsiUnicodeTable);
  // The Mac OS Roman codes listed in kMacOsRomanOnly are cleared, so the macroman record matches
  // PDF's MacRomanEncoding rather than the full Mac character set.
  WriterEncoding macroman = [] {
    WriterEncoding encoding =
        MakeEncoding("macroman", "MacRomanEncoding", MacRomanEncodingTable, MacRomanUnicodeTable);
    for (int code : kMacOsRomanOnly) encoding.glyphs[code].clear();
    return encoding;
  }();
  // ebcdic has no PDF name, so it can only be written through a /Differences object.
  WriterEncoding ebcdic = MakeEncoding("ebcdic", nullptr, EbcdicEncodingTable, EbcdicUnicodeTable);
};

const BuiltinEncodings& Builtins() {
  // A function-local static builds all three records on first use; the language makes that
  // one-time setup thread-safe.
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
    case 2:
      return &Builtins().ebcdic;
    default:
      return nullptr;
  }
}

// Calling Builtins for its side effect builds the records ahead of the first lookup.
void FillWriterEncodingTables() { Builtins(); }

const WriterEncoding* pdfw_encoding_at(const PdfWriter* ctx, std::int32_t index) {
  if (index < 0 || index >= kWriterEncodingSlots) return nullptr;
  return pdfw_encoding_table(ctx).entries[static_cast<std::size_t>(index)];
}

void pdfw_write_encoding(PdfWriter* ctx, const WriterEncoding& encoding,
                         std::int32_t objectNumber) {
  pdfw_begin_object(ctx, objectNumber);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /Encoding ");
  // The array starts at code 0 and lists 256 names, so the name at position i belongs to code i.
  pdfw_puts(ctx, "/Differences[0 ");
  // A name from an encoding file may hold delimiters: written as a name.
  for (const std::string& glyph : encoding.glyphs) {
    const std::string_view name = glyph.empty() ? std::string_view(".notdef") : glyph;
    pdfw_putc(ctx, '/');
    pdfw_put_name(ctx, reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    pdfw_putc(ctx, ' ');
  }
  pdfw_puts(ctx, "] ");
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
}

}  // namespace tv

namespace tv {

bool pdfw_read_physical_line(std::FILE* file, std::string& line) {
  line.clear();
  int c = std::fgetc(file);
  if (c == EOF) return false;
  // Bytes past kEncodingLineMax are still read up to the LF, so the next call starts on a new
  // line.
  while (c != EOF && c != '\n') {
    if (line.size() < kEncodingLineMax) line += static_cast<char>(c);
    c = std::fgetc(file);
  }
  return true;
}

void pdfw_strip_resource_comment(std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // The backslash before an escaped "%" is kept in the line.
    if (line[i] == '%' && (i == 0 || line[i - 1] != '\\')) {
      line.resize(i);
      break;
    }
  }
  while (!line.empty() && std::strchr(" \t\r\n", line.back()) != nullptr) line.pop_back();
}

namespace {

bool ParseNumber(std::string_view text, std::uint32_t& value) {
  int base = 10;
  // Both "0x41" and "65" give 65. A bare "0x", a trailing character or an overflow fails.
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "first second" with one or more blanks between; false for any other shape.
bool SplitFields(std::string_view line, std::string_view& first, std::string_view& second) {
  const std::size_t gap = line.find_first_of(" \t");
  if (gap == std::string_view::npos) return false;
  first = line.substr(0, gap);
  const std::size_t next = line.find_first_not_of(" \t", gap);
  if (next == std::string_view::npos) return false;
  second = line.substr(next);
  // A third field fails the split: "A 65" gives "A" and "65", but "A 65 x" is rejected.
  return second.find_first_of(" \t") == std::string_view::npos;
}

}  // namespace

bool pdfw_read_logical_line(std::FILE* file, std::string& line) {
  std::string physical;
  for (;;) {
    if (!pdfw_read_physical_line(file, physical)) return false;
    pdfw_strip_resource_comment(physical);
    if (!physical.empty()) break;
  }
  line.clear();
  for (;;) {
    // physical is never empty here: the first loop skips empty lines and the second loop breaks on
    // one.
    const bool continued = physical.back() == '\\';
    if (continued) physical.pop_back();
    // Only the room left under kLogicalLineMax is appended; with 65530 bytes already there, 6 more
    // are taken and the rest is dropped.
    line += physical.substr(0, kLogicalLineMax - std::min(line.size(), kLogicalLineMax));
    if (!continued || !pdfw_read_physical_line(file, physical)) break;
    pdfw_strip_resource_comment(physical);
    // An empty line after a trailing backslash ends the logical line instead of being joined.
    if (physical.empty()) break;
  }
  return true;
}

std::int32_t pdfw_load_encoding_file(PdfWriter* ctx, const char* path, const char* keyword) {
  WriterEncodingTable& table = pdfw_encoding_table(ctx);
  std::int32_t index = 0;
  // The built-ins fill entries 0..2, so a loaded encoding lands at 3 or higher.
  while (index < kWriterEncodingSlots &&
         table.entries[static_cast<std::size_t>(index)] != nullptr) {
    ++index;
  }
  if (index == kWriterEncodingSlots) {
    pdfw_report(ctx, kWriterErrInternal, "no room for encoding '{0:s}'", keyword);
    return kEncodingLoadFailed;
  }
  auto encoding = std::make_unique<WriterEncoding>();
  encoding->keyword = keyword;
  FilePtr file = OpenFileUtf8(path, "r");
  if (!file) {
    pdfw_report(ctx, kWriterErrIO, "encoding file '{0:s}' cannot be opened", path);
    return kEncodingLoadFailed;
  }
  std::string line;
  std::int32_t lineNumber = 0;
  bool unicodeForm = false;
  while (pdfw_read_logical_line(file.get(), line)) {
    // A line starting with CR is skipped without counting, so the reported line numbers skip it
    // too.
    if (line[0] == '\r') continue;
    ++lineNumber;
    if (lineNumber == 1) {
      // The first counted line fixes the form for the whole file: "0x20AC 128" lines give Unicode
      // values, and "Euro 128" lines give glyph names; a name-form encoding keeps an empty unicode
      // vector.
      unicodeForm = line.starts_with("0x") || line.starts_with("0X");
      if (unicodeForm) encoding->unicode.assign(256, 0);
    }
    std::string_view first;
    std::string_view second;
    std::uint32_t code = 0;
    std::uint32_t value = 0;
    bool good = SplitFields(line, first, second) && ParseNumber(second, code) && code <= 255;
    if (good && unicodeForm)
      good = first.starts_with("0x") && ParseNumber(first, value) && value <= 0xFFFF;
    if (good && !unicodeForm) good = first.size() <= kEncodingGlyphNameMax;
    if (!good) {
      pdfw_report(ctx, kWriterErrIO, "line {0:d} of encoding file '{1:s}' is malformed", lineNumber,
                  path);
      // On failure the unique_ptr frees the partial encoding and the entry stays free; lines that
      // parsed before are discarded.
      return kEncodingLoadFailed;
    }
    if (unicodeForm) {
      encoding->unicode[code] = static_cast<std::uint16_t>(value);
      encoding->glyphs[code].clear();
      if (value != 0) {
        // Unicode 0 leaves the code without a glyph. A value with no glyph name is reported, the
        // code keeps no glyph, and the load continues.
        if (const char* name = UnicodeToGlyphName(value)) {
          encoding->glyphs[code] = name;
        } else {
          pdfw_report(ctx, kWriterErrRange, "no glyph name for U+{0:x}", value);
        }
      }
    } else {
      // A code given twice keeps the name from its last line.
      encoding->glyphs[code] = first;
    }
  }
  // entries gets the raw pointer for lookups; loaded keeps ownership until pdfw_free_fonts or
  // pdfw_init_fonts resets it.
  table.entries[static_cast<std::size_t>(index)] = encoding.get();
  table.loaded[static_cast<std::size_t>(index)] = std::move(encoding);
  return index;
}

}  // namespace tv
