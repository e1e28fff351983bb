#include "engine/writer/RawScanner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/reader/CharClasses.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfTextCursor.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterRoad.h"

namespace tv {

namespace {

constexpr std::string_view kEndObj = "endobj";

bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
  return !word.empty() && pos + word.size() <= text.size() &&
         EqualNoCase(text.substr(pos, word.size()), word);
}

// Ensures a byte is under the cursor; false at the end of the file.
bool Ensure(PdfWriter* ctx, ScanWindow& window) {
  if (window.pos < window.count) return true;
  pdfw_scan_refill(ctx, window);
  return window.pos < window.count;
}

// The loaded bytes from the window's cursor on: the window's tokens are
// read by the same rules as any other PDF text.
PdfTextCursor LoadedCursor(const ScanWindow& window) {
  return PdfTextCursor(window.Loaded(), window.pos);
}

// Steps over what `step` skips on each loaded piece until it stops inside
// one; the byte it stopped at, -1 at the end of the file.
template <typename Step>
int ScanPieces(PdfWriter* ctx, ScanWindow& window, Step step) {
  while (Ensure(ctx, window)) {
    PdfTextCursor cursor = LoadedCursor(window);
    step(cursor);
    window.pos = cursor.Pos();
    if (!cursor.AtEnd()) return cursor.Peek();
  }
  return -1;
}

// The bytes of a name, number or keyword from the cursor on, the first
// `maxBytes` of them into `out` when given.
void ScanRegular(PdfWriter* ctx, ScanWindow& window, std::string* out, std::size_t maxBytes) {
  ScanPieces(ctx, window, [&](PdfTextCursor& cursor) {
    const std::size_t start = cursor.Pos();
    cursor.SkipRegular();
    if (out != nullptr && out->size() < maxBytes) {
      out->append(
          cursor.Text().substr(start, std::min(cursor.Pos() - start, maxBytes - out->size())));
    }
  });
}

// A string from its opening byte through its close, the bytes between the
// two into `out` (the first `maxBytes` of them) when given. False when the
// file ends first; `kept` false when bytes were left out.
bool ScanString(PdfWriter* ctx, ScanWindow& window, std::string* out, std::size_t maxBytes,
                bool& kept) {
  const bool literal = pdfw_scan_peek(ctx, window) == '(';
  PdfTextCursor::StringProgress progress;
  bool first = true;
  bool closed = false;
  kept = true;
  while (!closed && Ensure(ctx, window)) {
    PdfTextCursor cursor = LoadedCursor(window);
    if (first && !literal) cursor.Advance();  // the "<"
    const std::size_t start = cursor.Pos() + (first && literal ? 1 : 0);
    closed = literal ? cursor.ContinueLiteralString(progress) : cursor.ContinueHexString();
    const std::size_t end = closed ? cursor.Pos() - 1 : cursor.Pos();
    if (out != nullptr && end > start) {
      const std::size_t room = maxBytes - std::min(out->size(), maxBytes);
      if (end - start > room) kept = false;
      out->append(cursor.Text().substr(start, std::min(end - start, room)));
    }
    window.pos = cursor.Pos();
    first = false;
  }
  return closed;
}

std::int64_t ReadDigits(PdfWriter* ctx, ScanWindow& window, std::string* run) {
  std::int64_t value = 0;
  int digits = 0;
  while (Ensure(ctx, window) && IsAsciiDigit(window.block[window.pos])) {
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
  while (Ensure(ctx, window) && !IsAsciiDigit(window.block[window.pos])) ++window.pos;
  const std::int64_t value = ReadDigits(ctx, window, nullptr);
  while (Ensure(ctx, window) &&
         (IsAsciiDigit(window.block[window.pos]) || window.block[window.pos] == '.')) {
    ++window.pos;
  }
  return value;
}

std::int64_t pdfw_scan_count(PdfWriter* ctx, ScanWindow& window) {
  while (Ensure(ctx, window) && !IsAsciiDigit(window.block[window.pos])) ++window.pos;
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

int pdfw_scan_peek(PdfWriter* ctx, ScanWindow& window) {
  return Ensure(ctx, window) ? static_cast<unsigned char>(window.block[window.pos]) : -1;
}

int pdfw_scan_peek_next(PdfWriter* ctx, ScanWindow& window) {
  if (!Ensure(ctx, window)) return -1;
  if (window.pos + 1 < window.count)
    return static_cast<unsigned char>(window.block[window.pos + 1]);
  // The cursor's byte is the last loaded one: the refill keeps it just
  // behind the new bytes, where the cursor steps back to.
  ++window.pos;
  const int next = pdfw_scan_peek(ctx, window);
  --window.pos;
  return next;
}

int pdfw_scan_skip_space(PdfWriter* ctx, ScanWindow& window) {
  return ScanPieces(ctx, window, [](PdfTextCursor& cursor) { cursor.SkipWhiteSpace(); });
}

int pdfw_scan_skip_blanks(PdfWriter* ctx, ScanWindow& window) {
  // A comment may run on into the next piece.
  bool inComment = false;
  return ScanPieces(ctx, window, [&](PdfTextCursor& cursor) {
    for (;;) {
      if (inComment) {
        cursor.SkipComment();
        if (cursor.AtEnd()) return;
        inComment = false;
      }
      cursor.SkipWhiteSpace();
      if (cursor.Peek() != '%') return;
      inComment = true;
    }
  });
}

int pdfw_scan_to_delimiter(PdfWriter* ctx, ScanWindow& window) {
  return ScanPieces(ctx, window, [](PdfTextCursor& cursor) { cursor.SkipRegular(); });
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

std::string pdfw_scan_name(PdfWriter* ctx, ScanWindow& window, std::size_t maxBytes) {
  std::string name;
  pdfw_scan_advance(ctx, window);  // the "/"
  ScanRegular(ctx, window, &name, maxBytes);
  return name;
}

std::optional<std::string> pdfw_scan_string_text(PdfWriter* ctx, ScanWindow& window,
                                                 std::size_t maxBytes, bool& kept) {
  std::string text;
  if (!ScanString(ctx, window, &text, maxBytes, kept)) return std::nullopt;
  return text;
}

bool pdfw_scan_skip_value(PdfWriter* ctx, ScanWindow& window, StrayDelimiter stray) {
  // The closing bracket of each dictionary (">") and array ("]") open
  // around the cursor, the innermost last.
  std::array<char, PdfTextCursor::kMaxValueDepth + 1> closers{};
  std::size_t open = 0;
  do {
    const int c = pdfw_scan_skip_blanks(ctx, window);
    if (c < 0) return false;
    if (open > 0 && c == closers[open - 1] &&
        (c == ']' || pdfw_scan_peek_next(ctx, window) == '>')) {
      for (int i = c == ']' ? 1 : 2; i > 0; --i) pdfw_scan_advance(ctx, window);
      --open;
      continue;
    }
    if (open > PdfTextCursor::kMaxValueDepth) return false;
    const bool dictionary = c == '<' && pdfw_scan_peek_next(ctx, window) == '<';
    bool kept = false;
    if (dictionary || c == '[') {
      closers[open++] = dictionary ? '>' : ']';
      for (int i = dictionary ? 2 : 1; i > 0; --i) pdfw_scan_advance(ctx, window);
    } else if (c == '(' || c == '<') {
      if (!ScanString(ctx, window, nullptr, 0, kept)) return false;
    } else if (c == '/') {
      pdfw_scan_advance(ctx, window);
      ScanRegular(ctx, window, nullptr, 0);
    } else if (c == ')' || c == '>' || c == ']' || c == '{' || c == '}') {
      // A stray delimiter where a value should start.
      if (stray == StrayDelimiter::kRefused) return false;
      pdfw_scan_advance(ctx, window);
    } else {
      ScanRegular(ctx, window, nullptr, 0);
    }
  } while (open > 0);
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

std::size_t ObjectEndSearch::Find(std::string_view text, bool whole) {
  static constexpr std::string_view kStream = "stream";
  // A position is looked at once the longer word fits after it, so that a
  // word two pieces split is seen whole.
  for (; pos_ + kEndObj.size() <= text.size(); ++pos_) {
    if (hidden_ != std::string_view::npos && extent_ != std::string_view::npos &&
        pos_ + kEndObj.size() > extent_) {
      return hidden_;
    }
    const char c = text[pos_];
    // The words are compared only where their first letter stands.
    const bool endobj = AsciiLower(c) == 'e' && StartsWithNoCase(text, pos_, kEndObj);
    switch (mode_) {
      case Mode::kData:
        if (endobj) return pos_;
        break;
      case Mode::kComment:
        if (c == '\r' || c == '\n') mode_ = Mode::kTokens;
        break;
      case Mode::kHex:
        if (c == '>') mode_ = Mode::kTokens;
        break;
      case Mode::kLiteral:
        if (escaped_) {
          escaped_ = false;
        } else if (c == '\\') {
          escaped_ = true;
        } else if (c == '(') {
          ++depth_;
        } else if (c == ')' && --depth_ == 0) {
          mode_ = Mode::kTokens;
        }
        break;
      case Mode::kTokens:
        if (endobj) return pos_;
        if (c == '(') {
          mode_ = Mode::kLiteral;
          depth_ = 1;
        } else if (c == '%') {
          mode_ = Mode::kComment;
        } else if (c == '<') {
          if (text[pos_ + 1] == '<') {
            ++pos_;  // a dictionary's
          } else {
            mode_ = Mode::kHex;
          }
        } else if (AsciiLower(c) == 's' && StartsWithNoCase(text, pos_, kStream)) {
          mode_ = Mode::kData;
          pos_ += kStream.size() - 1;
        }
        break;
    }
    if (endobj && hidden_ == std::string_view::npos) hidden_ = pos_;
  }
  return whole ? hidden_ : std::string_view::npos;
}

int pdfw_scan_until(std::string_view text, std::size_t& pos, std::string_view word,
                    std::string_view stopWord) {
  for (; pos < text.size(); ++pos) {
    if (StartsWithNoCase(text, pos, stopWord)) return -2;
    if (StartsWithNoCase(text, pos, word)) return 0;
  }
  return -1;
}

int pdfw_text_find(std::string_view text, std::size_t& pos, std::string_view word) {
  text = UpToNul(text);
  for (; pos < text.size(); ++pos) {
    if (StartsWithNoCase(text, pos, word)) return 1;
  }
  return 0;
}

void pdfw_text_skip_space(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return;
  PdfTextCursor cursor(text, pos);
  cursor.SkipWhiteSpace();
  pos = cursor.Pos();
}

void pdfw_text_to_delimiter(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return;
  PdfTextCursor cursor(text, pos);
  cursor.SkipRegular();
  pos = cursor.Pos();
}

std::int64_t pdfw_text_number(std::string_view text, std::size_t& pos) {
  text = UpToNul(text);
  while (pos < text.size() && !IsAsciiDigit(text[pos])) ++pos;
  std::int64_t value = 0;
  int digits = 0;
  while (pos < text.size() && IsAsciiDigit(text[pos])) {
    if (digits++ < kScanMaxDigits) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  while (pos < text.size() && (IsAsciiDigit(text[pos]) || text[pos] == '.')) ++pos;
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
  const std::size_t end = PdfTextCursor(text, pos).ValueEnd();
  if (!string) {
    // The NUL is looked for within the value alone: each value of a long
    // text costs its own length, not the rest of the text.
    const std::size_t reach = end == std::string_view::npos ? text.size() : end;
    const std::size_t nul = text.substr(0, reach).find('\0', pos);
    if (nul == std::string_view::npos) return end;
    if (nul == pos) return pos + 1;
    return PdfTextCursor(text.substr(0, nul), pos).ValueEnd();
  }
  if (end != std::string_view::npos) return end;
  // A string never closed: its bytes up to a delimiter, as a token's.
  PdfTextCursor token(text, pos + 1);
  token.SkipRegular();
  return token.Pos();
}

void pdfw_walk_text_tokens(std::string_view text, const PdfTextTokens& tokens) {
  PdfTextCursor cursor(text);
  for (cursor.SkipBlanks(); !cursor.AtEnd(); cursor.SkipBlanks()) {
    const std::size_t at = cursor.Pos();
    const int c = cursor.Peek();
    if (cursor.LooksAt("<<") || cursor.LooksAt(">>")) {
      cursor.Advance(2);
    } else if (c == '(' || c == '<') {
      const bool literal = c == '(';
      if (!(literal ? cursor.SkipLiteralString() : cursor.SkipHexString())) break;
      if (tokens.string) tokens.string(at, cursor.Pos(), literal);
    } else if (c == '/') {
      cursor.NameText();
    } else if (cursor.SkipReference()) {
      if (tokens.reference) tokens.reference(at, cursor.Pos());
    } else {
      cursor.SkipRegular();
    }
    if (cursor.Pos() == at) cursor.Advance();  // a delimiter
  }
}

std::vector<std::int64_t> pdfw_text_reference_numbers(std::string_view text) {
  std::vector<std::int64_t> numbers;
  const auto note = [&](std::size_t at, std::size_t end) {
    std::int64_t number = 0;
    const auto digits = std::from_chars(text.data() + at, text.data() + end, number);
    if (digits.ec == std::errc{}) numbers.push_back(number);
  };
  pdfw_walk_text_tokens(text, {.string = {}, .reference = note});
  return numbers;
}

namespace {

// Where the dictionary or array at pos ends as readers pair its brackets:
// both kinds counted, each closing the one opened last; npos when one
// closes a bracket of the other kind or the text ends first.
std::size_t PairedBracketsEnd(std::string_view text, std::size_t pos) {
  PdfTextCursor cursor(text, pos);
  std::string open;  // '<' for "<<", '[' for "[", innermost last
  do {
    if (cursor.AtEnd()) return std::string_view::npos;
    const int c = cursor.Peek();
    if (cursor.LooksAt("<<") || c == '[') {
      open.push_back(static_cast<char>(c));
      cursor.Advance(c == '[' ? 1 : 2);
    } else if (cursor.LooksAt(">>") || c == ']') {
      const char opener = c == ']' ? '[' : '<';
      if (open.empty() || open.back() != opener) return std::string_view::npos;
      open.pop_back();
      cursor.Advance(c == ']' ? 1 : 2);
    } else if (c == '(') {
      if (!cursor.SkipLiteralString()) return std::string_view::npos;
    } else if (c == '<') {
      if (!cursor.SkipHexString()) return std::string_view::npos;
    } else if (c == '%') {
      cursor.SkipComment();
    } else {
      cursor.Advance();
    }
  } while (!open.empty());
  return cursor.Pos();
}

}  // namespace

bool pdfw_value_closes_in_object(std::string_view object, std::size_t pos) {
  std::string_view body = object;
  if (body.size() >= kEndObj.size() &&
      StartsWithNoCase(body, body.size() - kEndObj.size(), kEndObj)) {
    body.remove_suffix(kEndObj.size());
  }
  if (pos >= body.size()) return false;
  // What a copy takes (a NUL ends any value but a string), and each string
  // closed: the copy keeps an open one as a token.
  const std::size_t end = pdfw_text_value_end(body, pos);
  if (end == std::string_view::npos ||
      PdfTextCursor(body, pos).ValueEnd() == std::string_view::npos) {
    return false;
  }
  // The copy ends a dictionary or array where brackets of its own kind
  // close; readers pair both kinds, and must end it there too.
  const bool bracketed = body.substr(pos, 2) == "<<" || body[pos] == '[';
  return !bracketed || PairedBracketsEnd(body, pos) == end;
}

std::string pdfw_copy_object_text(std::string_view text, std::size_t pos, std::size_t extent) {
  text = UpToNul(text);
  if (pos > text.size()) return {};
  text.remove_prefix(pos);
  const std::size_t end = ObjectEndSearch(extent).Find(text, true);
  if (end == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, end + kEndObj.size()));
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

std::optional<PdfTextEntry> pdfw_find_entry(std::string_view text, std::string_view key) {
  const std::size_t open = text.find("<<");
  if (open == std::string_view::npos || !key.starts_with('/')) return std::nullopt;
  // Values nest as deep as the reader reads them.
  return PdfTextDictionary(text, open, ObjectParser::kMaxNesting).Find(key.substr(1));
}

int pdfw_scan_key_value(PdfWriter* ctx, std::string_view text, std::string& out,
                        std::string_view key) {
  text = UpToNul(text);
  const std::optional<PdfTextEntry> entry = pdfw_find_entry(text, key);
  return entry ? pdfw_scan_value_text(ctx, text, entry->value, out) : 0;
}

int pdfw_scan_value_text(PdfWriter* ctx, std::string_view text, std::size_t pos, std::string& out) {
  text = UpToNul(text);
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
  std::optional<std::string> object =
      pdfw_road(*ctx).InputObjectText(*ctx, static_cast<std::int32_t>(number));
  if (!object) return 0;
  out = std::move(*object);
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
