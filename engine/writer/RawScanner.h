// Reading existing PDF text without the reader: a window that slides through
// the file through the context's read callback, key searches that stop at the
// end of an object, number readers, bracket matching and object copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
// Loads the window from the parsed file's offset of object `number` (the
// start of the file for 0); false when the number is unknown or nothing was read.
[[nodiscard]] bool pdfw_scan_load_object(PdfWriter* ctx, ScanWindow& window, std::int32_t number);
[[nodiscard]] bool pdfw_scan_load(PdfWriter* ctx, ScanWindow& window, std::int32_t number);

// Where an object's "endobj" stands in its text, found as the text comes
// in, piece by piece: outside the strings and comments of its value (a
// string holding "endobj" is a value like any other, a comment is white
// space), or anywhere after a "stream" keyword, whatever its data holds.
// Case is ignored. An object whose own "endobj" does not come within its
// extent (the bytes up to where the file's next object begins) after one
// passed over inside a string or comment ends at that one: its string or
// comment runs on into what follows it, and the text is taken as far as
// readers that stop at the first "endobj" take it.
class ObjectEndSearch {
 public:
  // `extent`: how many bytes of the text the object may take; npos when
  // that is not known.
  explicit ObjectEndSearch(std::size_t extent = std::string_view::npos) : extent_(extent) {}

  // Searches on through `text`, which holds what the calls before searched
  // and what came in since; `whole` when no more comes. The index of the
  // object's "endobj", or npos when it has not come (yet, or ever when
  // whole).
  std::size_t Find(std::string_view text, bool whole);

 private:
  enum class Mode { kTokens, kLiteral, kHex, kComment, kData };
  std::size_t extent_;
  Mode mode_ = Mode::kTokens;
  int depth_ = 0;         // of a literal string's parentheses
  bool escaped_ = false;  // the byte before was a literal string's backslash
  std::size_t pos_ = 0;
  std::size_t hidden_ = std::string_view::npos;  // the first "endobj" passed over
};

// Text operations over one object's text; positions are indexes.
int pdfw_scan_until(std::string_view text, std::size_t& pos, std::string_view word,
                    std::string_view stopWord);
int pdfw_text_find(std::string_view text, std::size_t& pos, std::string_view word);
// PDF white space; pos stays when it is past the end.
void pdfw_text_skip_space(std::string_view text, std::size_t& pos);
// The bytes of a name, number or keyword: up to white space or a delimiter.
void pdfw_text_to_delimiter(std::string_view text, std::size_t& pos);
// The first digit run from pos on (up to a NUL, which ends the text), and
// the digits and points glued after it.
std::int64_t pdfw_text_number(std::string_view text, std::size_t& pos);
// 1 when the bracket opened at the start closes; end := just past it.
int pdfw_match_brackets(std::string_view text, std::string_view open, std::string_view close,
                        std::size_t& end);
// Where the value at pos ends: a dictionary or array past its closing
// bracket, a string past its close, a reference past its "R", anything else
// at the end of its token (at least one byte). npos at the end of the text
// and for a dictionary or array that does not close.
std::size_t pdfw_text_value_end(std::string_view text, std::size_t pos);
// What a walk over a value's text tells: each string (its span, delimiters
// included; literal or hex) and each reference "n g R" (its span). Either
// may be left empty.
struct PdfTextTokens {
  std::function<void(std::size_t at, std::size_t end, bool literal)> string;
  std::function<void(std::size_t at, std::size_t end)> reference;
};
// Walks the tokens of a text in order, names, numbers, white space and
// comments stepped over, telling its strings and references; a string that
// never closes ends the walk.
void pdfw_walk_text_tokens(std::string_view text, const PdfTextTokens& tokens);
// The object numbers the references "n g R" of a text name, in order
// (pdfw_walk_text_tokens). Numbers too long to read are left out.
std::vector<std::int64_t> pdfw_text_reference_numbers(std::string_view text);
// Whether the value at pos of an object text (read through its "endobj")
// closes before that "endobj": a dictionary, array or string that does not
// runs on into whatever follows the object, and so does one whose brackets
// of the two kinds do not pair (readers pair them).
bool pdfw_value_closes_in_object(std::string_view object, std::size_t pos);
// The text from pos through its object's "endobj" (ObjectEndSearch, the
// object taking at most `extent` bytes); to the end when there is none.
std::string pdfw_copy_object_text(std::string_view text, std::size_t pos,
                                  std::size_t extent = std::string_view::npos);
// The same, looking for "endobj" only within `length` bytes; length := copied length.
std::string pdfw_copy_object_text_bounded(std::string_view text, std::size_t pos,
                                          std::size_t& length);
// The entry of `key` ("/Name") among the entries of the text's first
// dictionary, found key by key as the reader reads them (PdfTextDictionary):
// a name that is a value, one inside a value, or a key of another case is
// not it. Nothing when the dictionary has no such key.
std::optional<PdfTextEntry> pdfw_find_entry(std::string_view text, std::string_view key);
// The value of a key of an object text's dictionary (pdfw_find_entry): a
// direct dictionary or array, or the whole text of the object a reference
// names (read through the road).
int pdfw_scan_key_value(PdfWriter* ctx, std::string_view text, std::string& out,
                        std::string_view key);
// The same for the value at pos.
int pdfw_scan_value_text(PdfWriter* ctx, std::string_view text, std::size_t pos, std::string& out);
// "(" + one letter a..j per decimal digit + ")" into out (24 bytes or more); 0 below 1.
int pdfw_letter_digits(std::int64_t value, char* out);

}  // namespace tv
