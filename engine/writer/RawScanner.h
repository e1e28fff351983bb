// The raw update's scan of a file's cross-reference sections and trailers,
// which are no objects: a window that slides through the file through the
// context's read callback, with number, name, string and value readers.
// The objects themselves are read as the reader reads them
// (pdfw_raw_load_object, RawUpdate.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/PdfTextCursor.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

inline constexpr std::size_t kScanWindowSize = 0x50000;
// Bytes kept before the cursor at a refill, so that a reader may step back
// over a number it has just read (the glued cross-reference count).
inline constexpr std::size_t kScanKeepBehind = 32;
// Longest digit run a number reader converts; longer runs are still skipped.
inline constexpr int kScanMaxDigits = 18;

struct ScanWindow {
  explicit ScanWindow(std::size_t size = kScanWindowSize)
      : block(kScanKeepBehind + size + 1, '\0'), size(size) {}
  std::vector<char> block;  // [0, count) loaded, block[count] is a NUL
  std::size_t size;
  std::size_t count = 0;
  std::size_t pos = 0;
  // The loaded bytes as a NUL-terminated text view.
  std::string_view Loaded() const { return {block.data(), count}; }
};

// Window operations; each refills the window when the cursor has passed the
// last loaded byte, and stops at the end of the file. Tokens follow the rules
// of PdfTextCursor, which reads the loaded bytes; a token that runs past them
// is continued after the refill.
void pdfw_scan_refill(PdfWriter* ctx, ScanWindow& window);
int pdfw_scan_peek(PdfWriter* ctx, ScanWindow& window);  // byte at the cursor, -1 at the end
// The byte after the one at the cursor, -1 at the end; the cursor stays.
int pdfw_scan_peek_next(PdfWriter* ctx, ScanWindow& window);
std::int64_t pdfw_scan_int(PdfWriter* ctx, ScanWindow& window);
std::int64_t pdfw_scan_count(PdfWriter* ctx, ScanWindow& window);
int pdfw_scan_skip_space(PdfWriter* ctx, ScanWindow& window);  // byte at the cursor, -1 at the end
int pdfw_scan_skip_blanks(PdfWriter* ctx, ScanWindow& window);   // likewise, comments skipped too
int pdfw_scan_to_delimiter(PdfWriter* ctx, ScanWindow& window);  // likewise
bool pdfw_scan_to_byte(PdfWriter* ctx, ScanWindow& window, char byte);
int pdfw_scan_to_either(PdfWriter* ctx, ScanWindow& window, char first, char second);
bool pdfw_scan_advance(PdfWriter* ctx, ScanWindow& window);
// At "/": the name's bytes as written (the first `maxBytes` of them), the
// cursor past its last.
std::string pdfw_scan_name(PdfWriter* ctx, ScanWindow& window, std::size_t maxBytes);
// At a string's opening "(" or "<": the bytes between its delimiters as the
// file holds them, the cursor past its close. Nothing when the file ends
// first; `kept` is false when the string is longer than `maxBytes` (it is
// read over all the same, and its first `maxBytes` bytes are given).
std::optional<std::string> pdfw_scan_string_text(PdfWriter* ctx, ScanWindow& window,
                                                 std::size_t maxBytes, bool& kept);
// What pdfw_scan_skip_value makes of a stray delimiter: ")", ">", "]", "{"
// or "}" where a value should start, a closing bracket of the other kind
// inside a dictionary or array included.
enum class StrayDelimiter {
  kRefused,   // the value is not read, as PdfTextCursor::SkipValue has it
  kReadOver,  // the byte is read over as a value of its own
};
// One value of any kind after blanks, as PdfTextCursor::SkipValue reads it;
// false at the end of the file, at a stray delimiter (unless read over) or
// too deep a nesting.
bool pdfw_scan_skip_value(PdfWriter* ctx, ScanWindow& window,
                          StrayDelimiter stray = StrayDelimiter::kRefused);
// "(" + one letter a..j per decimal digit + ")" into out (24 bytes or more); 0 below 1.
int pdfw_letter_digits(std::int64_t value, char* out);

}  // namespace tv
