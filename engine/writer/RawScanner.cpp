#include "engine/writer/RawScanner.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/reader/CharClasses.h"
#include "engine/reader/PdfTextCursor.h"
#include "engine/writer/WriterContext.h"

namespace tv {

namespace {

constexpr std::string_view kEndObj = "endobj";

bool IsDigit(int byte) { return byte >= '0' && byte <= '9'; }

bool IsScanSpace(char byte) { return IsPdfWhiteSpace(static_cast<unsigned char>(byte)); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
  if (word.empty() || pos + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[pos + i]) != Lower(word[i])) return false;
  }
  return true;
}

// Ensures a byte is under the cursor; false at the end of the file.
bool Ensure(PdfWriter* ctx, ScanWindow& window) {
  if (window.pos < window.count) return true;
  pdfw_scan_refill(ctx, window);
  return window.pos < window.count;
}

std::int64_t ReadDigits(PdfWriter* ctx, ScanWindow& window, std::string* run) {
  std::int64_t value = 0;
  int digits = 0;
  while (Ensure(ctx, window) && IsDigit(window.block[window.pos])) {
    if (digits++ < kScanMaxDigits) value = value * 10 + (window.block[window.pos] - '0');
    if (run) *run += window.block[window.pos];
    ++window.pos;
  }
  return value;
}

// The end of the text at its first NUL, as the object texts are NUL-terminated.
std::string_view UpToNul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace

void pdfw_scan_refill(PdfWriter* ctx, ScanWindow& window) {
  // Keep a few consumed bytes in front, so a reader can step back over them.
  const std::size_t keep = std::min(kScanKeepBehind, window.count);
  std::memmove(window.block.data(), window.block.data() + window.count - keep, keep);
  std::size_t got = 0;
  if (ctx->read != nullptr) got = ctx->read(ctx, window.block.data() + keep, window.size);
  got = std::min(got, window.size);
  if (got == 0) {
    // End of the file: keep the old bytes where they were, so the cursor stays valid.
    std::memmove(window.block.data() + window.count - keep, window.block.data(), keep);
    window.pos = window.count;
    return;
  }
  window.count = keep + got;
  window.block[window.count] = '\0';
  window.pos = keep;
}

std::int64_t pdfw_scan_int(PdfWriter* ctx, ScanWindow& window) {
  while (Ensure(ctx, window) && !IsDigit(window.block[window.pos])) ++window.pos;
  const std::int64_t value = ReadDigits(ctx, window, nullptr);
  while (Ensure(ctx, window) &&
         (IsDigit(window.block[window.pos]) || window.block[window.pos] == '.')) {
    ++window.pos;
  }
  return value;
}

std::int64_t pdfw_scan_count(PdfWriter* ctx, ScanWindow& window) {
  while (Ensure(ctx, window) && !IsDigit(window.block[window.pos])) ++window.pos;
  std::string run;
  std::int64_t value = ReadDigits(ctx, window, &run);
  constexpr std::size_t kRowOffsetDigits = 10;
  if (run.size() > kRowOffsetDigits && window.pos >= kRowOffsetDigits) {
    // A count glued to the first row's ten-digit offset.
    value = 0;
    const std::size_t lead = std::min<std::size_t>(run.size() - kRowOffsetDigits, kScanMaxDigits);
    std::from_chars(run.data(), run.data() + lead, value);
    window.pos -= kRowOffsetDigits;
  }
  return value;
}

int pdfw_scan_skip_space(PdfWriter* ctx, ScanWindow& window) {
  while (Ensure(ctx, window)) {
    if (!IsScanSpace(window.block[window.pos]))
      return static_cast<unsigned char>(window.block[window.pos]);
    ++window.pos;
  }
  return -1;
}

int pdfw_scan_to_delimiter(PdfWriter* ctx, ScanWindow& window) {
  while (Ensure(ctx, window)) {
    const char byte = window.block[window.pos];
    if (byte == 0 || pdfw_is_space(byte) || pdfw_is_delimiter(byte))
      return static_cast<unsigned char>(byte);
    ++window.pos;
  }
  return -1;
}

bool pdfw_scan_to_byte(PdfWriter* ctx, ScanWindow& window, char byte) {
  while (Ensure(ctx, window)) {
    if (window.block[window.pos] == byte) return true;
    ++window.pos;
  }
  return false;
}

int pdfw_scan_to_either(PdfWriter* ctx, ScanWindow& window, char first, char second) {
  while (Ensure(ctx, window)) {
    if (window.block[window.pos] == first) return 0;
    if (window.block[window.pos] == second) return 1;
    ++window.pos;
  }
  return -1;
}

bool pdfw_scan_advance(PdfWriter* ctx, ScanWindow& window) {
  if (!Ensure(ctx, window)) return false;
  ++window.pos;
  return true;
}

bool pdfw_scan_load(PdfWriter* ctx, ScanWindow& window, std::int32_t number) {
  window.count = 0;
  window.pos = 0;
  window.block[0] = '\0';
  if (ctx->seek == nullptr || ctx->read == nullptr || number < 0) return false;
  std::int64_t offset = 0;
  if (number > 0) {
    if (static_cast<std::size_t>(number) >= ctx->target.parsedOffsets.size()) return false;
    offset = ctx->target.parsedOffsets[static_cast<std::size_t>(number)];
    if (offset < 0) return false;
  }
  if (ctx->seek(ctx, offset, 0) == 0) return false;
  const std::size_t got = std::min(ctx->read(ctx, window.block.data(), window.size), window.size);
  window.count = got;
  window.block[got] = '\0';
  return got > 0;
}

bool pdfw_scan_load_object(PdfWriter* ctx, ScanWindow& window, std::int32_t number) {
  return number > 0 && pdfw_scan_load(ctx, window, number);
}

// ---- text operations ------------------------------------------------------------------

int pdfw_scan_until(std::string_view text, std::size_t& pos, std::string_view word,
                    std::string_view stopWord) {
  for (; pos < text.size(); ++pos) {
    if (StartsWithNoCase(text, pos, stopWord)) return -2;
    if (StartsWithNoCase(text, pos, word)) return 0;
  }
  return -1;
}

int pdfw_scan_find(std::string_view text, std::size_t& pos, std::string_view word) {
  text = UpToNul(text);
  for (; pos < text.size(); ++pos) {
    if (StartsWithNoCase(text, pos, kEndObj)) return 0;
    if (StartsWithNoCase(text, pos, word)) return 1;
  }
  return 0;
}

int pdfw_text_find(std::string_view text, std::size_t& pos, std::string_view word) {
  text = UpToNul(text);
  for (; pos < text.size(); ++pos) {
    if (StartsWithNoCase(text, pos, word)) return 1;
  }
  return 0;
}

// PDF white space but NUL, which ends a text.
int pdfw_is_space(char byte) {
  return byte != 0 && IsPdfWhiteSpace(static_cast<unsigned char>(byte)) ? 1 : 0;
}

// The scanner's own, narrower set: a name or number it reads ends at one of
// these (or at white space).
int pdfw_is_delimiter(char byte) {
  return byte == '/' || byte == '<' || byte == '>' || byte == '[' || byte == ']' ? 1 : 0;
}

void pdfw_text_skip_space(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && pdfw_is_space(text[pos])) ++pos;
}

void pdfw_text_to_delimiter(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && text[pos] != 0 && !pdfw_is_space(text[pos]) &&
         !pdfw_is_delimiter(text[pos])) {
    ++pos;
  }
}

void pdfw_text_advance(std::string_view text, std::size_t& pos) {
  if (pos < text.size() && text[pos] != 0) ++pos;
}

std::int64_t pdfw_text_number(std::string_view text, std::size_t& pos) {
  text = UpToNul(text);
  while (pos < text.size() && !IsDigit(text[pos])) ++pos;
  std::int64_t value = 0;
  int digits = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    if (digits++ < kScanMaxDigits) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  while (pos < text.size() && (IsDigit(text[pos]) || text[pos] == '.')) ++pos;
  return value;
}

int pdfw_match_brackets(std::string_view text, std::string_view open, std::string_view close,
                        std::size_t& end) {
  text = UpToNul(text);
  if (!text.starts_with(open)) {
    end = text.size();  // nothing opened
    return 1;
  }
  // The cursor knows the two kinds of brackets the callers match.
  if (!(open == "<<" && close == ">>") && !(open == "[" && close == "]")) return 0;
  PdfTextCursor cursor(text);
  if (!cursor.SkipBracketed()) return 0;
  end = cursor.Pos();
  return 1;
}

std::size_t pdfw_text_value_end(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::string_view::npos;
  // A string runs to its close whatever bytes it holds; anything else ends
  // where the object text does, at its first NUL.
  const bool string = text[pos] == '(' || (text[pos] == '<' && text.substr(pos, 2) != "<<");
  const std::string_view scanned = string ? text : text.substr(0, text.find('\0', pos));
  if (pos >= scanned.size()) return pos + 1;
  const std::size_t end = PdfTextCursor(scanned, pos).ValueEnd();
  if (end != std::string_view::npos || !string) return end;
  // A string never closed: its bytes up to a delimiter, as a token's.
  PdfTextCursor token(text, pos + 1);
  token.SkipRegular();
  return token.Pos();
}

std::string pdfw_copy_object_text(std::string_view text, std::size_t pos) {
  text = UpToNul(text);
  if (pos > text.size()) return {};
  std::size_t at = pos;
  if (pdfw_text_find(text, at, kEndObj) == 0) return std::string(text.substr(pos));
  return std::string(text.substr(pos, at - pos + kEndObj.size()));
}

std::string pdfw_copy_object_text_bounded(std::string_view text, std::size_t pos,
                                          std::size_t& length) {
  const std::string_view bounded = text.substr(0, std::min(text.size(), pos + length));
  std::size_t at = pos;
  std::string copy;
  if (pos <= bounded.size() && pdfw_scan_until(bounded, at, kEndObj, {}) == 0) {
    copy = std::string(bounded.substr(pos, at - pos + kEndObj.size()));
  } else if (pos <= bounded.size()) {
    copy = std::string(bounded.substr(pos));
  }
  length = copy.size();
  return copy;
}

int pdfw_scan_key_value(PdfWriter* ctx, std::string_view text, std::string& out,
                        std::string_view key) {
  text = UpToNul(text);
  std::size_t pos = 0;
  if (pdfw_scan_find(text, pos, key) == 0) return 0;
  pos += key.size();
  while (pos < text.size() && IsScanSpace(text[pos])) ++pos;
  if (pos >= text.size()) return 0;
  const std::string_view rest = text.substr(pos);
  std::size_t end = 0;
  if (rest[0] == '<') {
    if (pdfw_match_brackets(rest, "<<", ">>", end) == 0) return 0;
    out.assign(rest.substr(0, end));
    return 1;
  }
  if (rest[0] == '[') {
    if (pdfw_match_brackets(rest, "[", "]", end) == 0) return 0;
    out.assign(rest.substr(0, end));
    return 1;
  }
  std::size_t numberPos = 0;
  const std::int64_t number = pdfw_text_number(rest, numberPos);
  if (number <= 0 || number > INT32_MAX) return 0;
  ScanWindow window;
  if (!pdfw_scan_load_object(ctx, window, static_cast<std::int32_t>(number))) return 0;
  out = pdfw_copy_object_text(window.Loaded(), 0);
  return 1;
}

int pdfw_letter_digits(std::int64_t value, char* out) {
  if (value < 1) return 0;
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  char* cursor = out;
  *cursor++ = '(';
  for (const char* d = digits; d != result.ptr; ++d)
    *cursor++ = static_cast<char>('a' + (*d - '0'));
  *cursor++ = ')';
  *cursor = '\0';
  return 1;
}

}  // namespace tv
