/*
 * Steps a position through one piece of in-memory PDF text, skipping tokens without building
 * objects, except names, which it decodes. String scans keep their state in a caller-held
 * StringProgress, so a literal string cut between two pieces resumes in the next. Every scan stops
 * at the end of its piece and leaves pos_ there.
 */
#include "engine/reader/PdfTextCursor.h"

#include "engine/reader/CharClasses.h"

namespace tv {

void PdfTextCursor::SkipWhiteSpace() {
  while (IsPdfWhiteSpace(Peek())) ++pos_;
}

// The CR or LF is not consumed.
void PdfTextCursor::SkipComment() {
  while (!AtEnd() && Peek() != '\r' && Peek() != '\n') ++pos_;
}

void PdfTextCursor::SkipRegular() {
  while (IsPdfRegular(Peek())) ++pos_;
}

bool PdfTextCursor::ContinueLiteralString(StringProgress& progress) {
  if (progress.escaped && !AtEnd()) {
    ++pos_;  // the byte escaped by the last piece's backslash
    progress.escaped = false;
  }
  // Starting at "(" with fresh progress raises depth to 1; the matching ")" returns it to 0. For
  // example, "(a(b)c)" goes 1, 2, 1, 0.
  for (; pos_ < text_.size(); ++pos_) {
    const char c = text_[pos_];
    if (c == '\\') {
      // A backslash that is the piece's last byte cannot skip its escaped byte yet, so the flag
      // makes the next piece skip it.
      if (pos_ + 1 == text_.size()) {
        progress.escaped = true;
        break;
      }
      ++pos_;  // the escaped byte, whatever it is
    } else if (c == '(') {
      ++progress.depth;
    } else if (c == ')' && --progress.depth == 0) {
      ++pos_;
      return true;
    }
  }
  pos_ = text_.size();
  return false;
}

bool PdfTextCursor::ContinueHexString() {
  // A hex string has no nesting or escapes, so the next ">" ends it and no progress needs
  // carrying.
  const std::size_t close = text_.find('>', pos_);
  if (close == std::string_view::npos) {
    pos_ = text_.size();
    return false;
  }
  pos_ = close + 1;
  return true;
}

std::string PdfTextCursor::Name() {
  const std::size_t start = pos_ + 1;
  MoveTo(start);
  SkipRegular();
  const std::string_view text = text_.substr(start, pos_ - start);
  std::string name;
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // For example, "A#20B" gives "A B" (2·16+0 = 32). A "#" with fewer than two bytes after it, or
    // with a non-hex byte, is copied as written.
    const bool escape = text[i] == '#' && i + 2 < text.size();
    const int high = escape ? HexDigitValue(static_cast<unsigned char>(text[i + 1])) : -1;
    const int low = escape ? HexDigitValue(static_cast<unsigned char>(text[i + 2])) : -1;
    if (high >= 0 && low >= 0) {
      name += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      name += text[i];
    }
  }
  return name;
}

}  // namespace tv
