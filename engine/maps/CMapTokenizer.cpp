/*
 * Splits CMap text into tokens over a byte callback, with one byte of lookahead. NextToken skips
 * whitespace and % comments. It then reads one of four things: a parenthesised string through its
 * unescaped closing bracket, a hex string with whitespace removed, a lone square bracket, or a run
 * of regular characters. Bytes beyond a buffer's room are consumed but dropped.
 */
#include "engine/maps/CMapTokenizer.h"

#include <array>

#include "engine/reader/CharClasses.h"

namespace tv {

namespace {

// Stores characters while there is room; the rest of a long token is dropped.
class TokenBuilder {
 public:
  // One byte is kept for the terminating NUL, so a 256-byte buffer holds 255 characters.
  TokenBuilder(char* buffer, std::int32_t size) : buffer_(buffer), capacity_(size - 1) {}
  void Add(int c) {
    if (length_ < capacity_) buffer_[length_++] = static_cast<char>(c);
  }
  std::int32_t Finish() {
    buffer_[length_] = '\0';
    return length_;
  }

 private:
  char* buffer_;
  std::int32_t capacity_;
  std::int32_t length_ = 0;
};

}  // namespace

int ReadFileByte(std::FILE* file) {
  const int c = std::fgetc(file);
  return c == EOF ? -1 : c;
}

int CMapTokenizer::Fetch() {
  const int c = getChar_ ? getChar_() : -1;
  // Values outside 0..255 from the callback are folded into -1, so callers see only bytes or the
  // end.
  return (c < 0 || c > 255) ? -1 : c;
}

int CMapTokenizer::PeekChar() {
  // A fetched byte is held until ReadChar takes it, so peeking twice returns the same byte.
  if (lookAhead_ < 0) lookAhead_ = Fetch();
  return lookAhead_;
}

int CMapTokenizer::ReadChar() {
  if (lookAhead_ >= 0) {
    const int c = lookAhead_;
    lookAhead_ = -1;
    return c;
  }
  return Fetch();
}

bool CMapTokenizer::NextToken(char* buffer, std::int32_t size, std::int32_t& length) {
  int c;
  bool inComment = false;
  for (;;) {
    c = ReadChar();
    if (c < 0) {
      buffer[0] = '\0';
      length = 0;
      return false;
    }
    if (inComment) {
      if (c == '\n' || c == '\r') inComment = false;
    } else if (c == '%') {
      inComment = true;
    } else if (!IsPdfWhiteSpace(c)) {
      break;
    }
  }
  TokenBuilder token(buffer, size);
  token.Add(c);
  if (c == '(') {
    bool escaped = false;
    for (int next = PeekChar(); next >= 0; next = PeekChar()) {
      token.Add(next);
      ReadChar();
      if (next == ')' && !escaped) break;
      escaped = next == '\\';  // a ")" right after any backslash stays in
    }
  } else if (c == '<') {
    for (int next = PeekChar(); next >= 0; next = PeekChar()) {
      ReadChar();
      if (!IsPdfWhiteSpace(next)) token.Add(next);
      if (next == '>') break;
    }
  } else if (c != '[' && c != ']') {
    // Stops at the first non-regular byte. That byte stays in lookahead and starts the next token.
    for (int next = PeekChar(); next >= 0 && IsPdfRegular(next); next = PeekChar()) {
      token.Add(next);
      ReadChar();
    }
  }
  length = token.Finish();
  return true;
}

}  // namespace tv
