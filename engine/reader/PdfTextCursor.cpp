#include "engine/reader/PdfTextCursor.h"

#include "engine/reader/CharClasses.h"

namespace tv {

void PdfTextCursor::SkipWhiteSpace() {
  while (IsPdfWhiteSpace(Peek())) ++pos_;
}

void PdfTextCursor::SkipBlanks() {
  for (;;) {
    SkipWhiteSpace();
    if (Peek() != '%') return;
    SkipComment();
  }
}

void PdfTextCursor::SkipComment() {
  while (!AtEnd() && Peek() != '\r' && Peek() != '\n') ++pos_;
}

void PdfTextCursor::SkipRegular() {
  while (IsPdfRegular(Peek())) ++pos_;
}

bool PdfTextCursor::SkipLiteralString() {
  StringProgress progress;
  return ContinueLiteralString(progress);
}

bool PdfTextCursor::ContinueLiteralString(StringProgress& progress) {
  if (progress.escaped && !AtEnd()) {
    ++pos_;  // the byte escaped by the last piece's backslash
    progress.escaped = false;
  }
  for (; pos_ < text_.size(); ++pos_) {
    const char c = text_[pos_];
    if (c == '\\') {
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

bool PdfTextCursor::SkipHexString() {
  Advance();  // the "<"
  return ContinueHexString();
}

bool PdfTextCursor::ContinueHexString() {
  const std::size_t close = text_.find('>', pos_);
  if (close == std::string_view::npos) {
    pos_ = text_.size();
    return false;
  }
  pos_ = close + 1;
  return true;
}

bool PdfTextCursor::SkipBracketed() {
  const bool dictionary = LooksAt("<<");
  const std::string_view open = dictionary ? "<<" : "[";
  const std::string_view close = dictionary ? ">>" : "]";
  int depth = 0;
  while (!AtEnd()) {
    if (LooksAt(open)) {
      ++depth;
      pos_ += open.size();
    } else if (LooksAt(close)) {
      pos_ += close.size();
      if (--depth <= 0) return true;
    } else if (Peek() == '(') {
      if (!SkipLiteralString()) return false;
    } else if (Peek() == '%') {
      SkipComment();
    } else if (Peek() == '<' && Peek(1) != '<') {
      if (!SkipHexString()) return false;
    } else if (LooksAt("<<")) {
      pos_ += 2;  // a dictionary inside an array: its brackets are not counted
    } else {
      ++pos_;
    }
  }
  return false;
}

std::string_view PdfTextCursor::NameText() {
  const std::size_t start = pos_ + 1;
  MoveTo(start);
  SkipRegular();
  return text_.substr(start, pos_ - start);
}

std::string PdfTextCursor::Name() {
  const std::string_view text = NameText();
  std::string name;
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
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

bool PdfTextCursor::SkipReference() {
  PdfTextCursor probe(text_, pos_);
  const auto digits = [&probe] {
    const std::size_t start = probe.pos_;
    while (IsAsciiDigit(probe.Peek())) ++probe.pos_;
    return probe.pos_ > start;
  };
  const auto white = [&probe] {
    const std::size_t start = probe.pos_;
    probe.SkipWhiteSpace();
    return probe.pos_ > start;
  };
  if (Peek() == '0' || !digits() || !white() || !digits() || !white() || probe.Peek() != 'R') {
    return false;
  }
  pos_ = probe.pos_ + 1;
  return true;
}

bool PdfTextCursor::SkipValue(int maxDepth) { return SkipValueAt(0, maxDepth); }

bool PdfTextCursor::SkipValueAt(int depth, int maxDepth) {
  if (depth > maxDepth) return false;
  SkipBlanks();
  if (AtEnd()) return false;
  const bool dictionary = LooksAt("<<");
  if (dictionary || Peek() == '[') {
    const std::string_view close = dictionary ? ">>" : "]";
    pos_ += dictionary ? 2 : 1;
    for (;;) {
      SkipBlanks();
      if (LooksAt(close)) {
        pos_ += close.size();
        return true;
      }
      if (!SkipValueAt(depth + 1, maxDepth)) return false;
    }
  }
  switch (Peek()) {
    case '(':
      return SkipLiteralString();
    case '<':
      return SkipHexString();
    case '/':
      NameText();
      return true;
    case ')':
    case '>':
    case ']':
    case '{':
    case '}':
      return false;
    default:
      SkipRegular();
      return true;
  }
}

std::size_t PdfTextCursor::ValueEnd() const {
  if (AtEnd()) return std::string_view::npos;
  PdfTextCursor end(text_, pos_);
  bool closed = true;
  if (LooksAt("<<") || Peek() == '[') {
    closed = end.SkipBracketed();
  } else if (Peek() == '(') {
    closed = end.SkipLiteralString();
  } else if (Peek() == '<') {
    closed = end.SkipHexString();
  } else if (!end.SkipReference()) {
    end.Advance();
    end.SkipRegular();
  }
  return closed ? end.Pos() : std::string_view::npos;
}

PdfTextDictionary::PdfTextDictionary(std::string_view text, std::size_t open, int maxDepth)
    : cursor_(text, open), maxDepth_(maxDepth) {
  if (cursor_.LooksAt("<<")) {
    cursor_.Advance(2);
  } else {
    stopped_ = true;
  }
}

void PdfTextDictionary::SkipStrayToken() {
  const int c = cursor_.Peek();
  if (c == '(') {
    cursor_.SkipLiteralString();
  } else if (cursor_.LooksAt("<<")) {
    cursor_.Advance(2);
  } else if (c == '<') {
    cursor_.SkipHexString();
  } else if (IsPdfRegular(c)) {
    cursor_.SkipRegular();
  } else {
    cursor_.Advance();  // a delimiter of its own
  }
}

std::optional<PdfTextEntry> PdfTextDictionary::Next(std::string* name) {
  std::string_view written;
  std::optional<PdfTextEntry> entry = NextWritten(written);
  if (entry && name != nullptr) *name = PdfTextCursor(cursor_.Text(), entry->key).Name();
  return entry;
}

std::optional<PdfTextEntry> PdfTextDictionary::NextWritten(std::string_view& written) {
  while (!stopped_) {
    cursor_.SkipBlanks();
    if (cursor_.AtEnd()) break;
    if (cursor_.LooksAt(">>")) {
      cursor_.Advance(2);
      closed_ = true;
      break;
    }
    if (cursor_.Peek() != '/') {
      SkipStrayToken();
      continue;
    }
    PdfTextEntry entry;
    entry.key = cursor_.Pos();
    written = cursor_.NameText();
    cursor_.SkipBlanks();
    entry.value = cursor_.Pos();
    if (cursor_.LooksAt(">>")) {
      entry.end = entry.value;  // a key without a value: the dictionary ends
      return entry;
    }
    if (cursor_.SkipReference() || cursor_.SkipValue(maxDepth_)) {
      entry.end = cursor_.Pos();
    } else {
      entry.end = std::string_view::npos;
      stopped_ = true;
    }
    return entry;
  }
  stopped_ = true;
  return std::nullopt;
}

bool PdfTextDictionary::ReadToEnd() {
  std::string_view written;
  while (NextWritten(written)) {
  }
  return closed_;
}

std::optional<PdfTextEntry> PdfTextDictionary::Find(std::string_view key) {
  std::string_view written;
  while (const std::optional<PdfTextEntry> entry = NextWritten(written)) {
    // Most keys are written without escapes: only those are resolved.
    const bool escaped = written.find('#') != std::string_view::npos;
    if (escaped ? PdfTextCursor(cursor_.Text(), entry->key).Name() == key : written == key) {
      return entry;
    }
  }
  return std::nullopt;
}

}  // namespace tv
