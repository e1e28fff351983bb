#include "engine/writer/RawScanner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/reader/CharClasses.h"
#include "engine/reader/PdfTextCursor.h"
#include "engine/writer/WriterContext.h"

namespace tv {

namespace {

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
