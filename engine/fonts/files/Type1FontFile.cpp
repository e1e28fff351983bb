/*
 * Finds a Type 1 program's name, built-in encoding and FontMatrix by scanning clear-text header
 * lines on the first accessor call; a PFB program is first reduced to its joined segment bodies.
 * NextLine finds each line and TextAt reads it, taking at most 255 bytes and stopping at a zero
 * byte. Tokens splits that text much as strtok does. An explicit encoding is read from "dup code
 * /name put" entries into a table of owned names; the standard one is borrowed from the shared
 * tables.
 */
#include "engine/fonts/files/Type1FontFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/fonts/files/FontFileTables.h"
#include "engine/fonts/files/FontNumbers.h"

namespace tv {
namespace {

// The texts the header scan reads, by their place in the unit's text set.
constexpr std::string_view kFontNameKey = Type1FontFileStrings[10];
constexpr std::string_view kTokenSeparators = Type1FontFileStrings[11];
constexpr std::string_view kStandardEncodingLine = Type1FontFileStrings[12];
constexpr std::string_view kEncodingArrayLine = Type1FontFileStrings[13];
constexpr std::string_view kDup = Type1FontFileStrings[14];
constexpr std::string_view kPut = Type1FontFileStrings[15];
constexpr std::string_view kBlanks = Type1FontFileStrings[17];
constexpr std::string_view kLineSeparators = Type1FontFileStrings[18];
constexpr std::string_view kDef = Type1FontFileStrings[19];
constexpr std::string_view kFontMatrixKey = Type1FontFileStrings[20];
constexpr std::string_view kMatrixSeparators = Type1FontFileStrings[21];

// A PFB segment header is the marker byte, a type byte and a 4-byte little-endian body length, 6
// bytes in all.
constexpr std::uint8_t kPfbMarker = 0x80;
constexpr std::int32_t kPfbHeaderSize = 6;
constexpr std::int32_t kPfbAscii = 1;
constexpr std::int32_t kPfbBinary = 2;

// Splits tokens off a text the way C's strtok does: leading separators are
// skipped, a token runs to the next separator.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : rest_(text) {}
  std::string_view Next(std::string_view separators) {
    const std::size_t start = rest_.find_first_not_of(separators);
    if (start == std::string_view::npos) {
      rest_ = {};
      return {};
    }
    rest_.remove_prefix(start);
    // With no separator left, the token runs to the end. The rest then skips the one separator
    // after the token, so "a  b" split on blanks gives "a", then "b".
    const std::size_t end = std::min(rest_.find_first_of(separators), rest_.size());
    const std::string_view token = rest_.substr(0, end);
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
    return token;
  }

 private:
  std::string_view rest_;
};

std::string_view SkipBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kBlanks);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::unique_ptr<char[]> CopyName(std::string_view name) {
  auto copy = std::make_unique<char[]>(name.size() + 1);
  std::memcpy(copy.get(), name.data(), name.size());
  copy[name.size()] = '\0';
  return copy;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits of the radix at the start of the text, taken off it; a value past
// what an int holds stays at the largest one (it is no code then anyway).
std::int64_t TakeNumber(std::string_view& text, std::int32_t radix) {
  std::int64_t value = 0;
  // Each step is clamped to the int32 maximum, so value * radix + digit stays well inside 64 bits.
  // Radix 8 stops at '8' or '9', and "101" in radix 8 gives 65.
  while (!text.empty() && IsDigit(text.front()) && text.front() - '0' < radix) {
    value = std::min<std::int64_t>(value * radix + (text.front() - '0'),
                                   std::numeric_limits<std::int32_t>::max());
    text.remove_prefix(1);
  }
  return value;
}

}  // namespace

std::unique_ptr<Type1FontFile> Type1FontFile::Load(const std::uint8_t* bytes, std::int32_t length) {
  return std::unique_ptr<Type1FontFile>(new Type1FontFile(bytes, length));
}

Type1FontFile::Type1FontFile(const std::uint8_t* bytes, std::int32_t length)
    : FontFileBuffer(bytes, length) {
  UnwrapPfb();
}

void Type1FontFile::UnwrapPfb() {
  // Only a program whose first byte is the marker is taken as PFB; any other program is read as it
  // is.
  if (Length() == 0 || Data()[0] != kPfbMarker) return;
  std::vector<std::uint8_t> joined;
  joined.reserve(static_cast<std::size_t>(Length()));
  bool ok = true;
  for (std::int64_t position = 0;;) {
    const std::int32_t type = ReadByte(position + 1, ok);
    const std::int32_t length = ReadLittleEndian32(position + 2, ok);
    // For example, marker, type 1, length 10 and 10 bytes, then marker, type 2, length 4 and 4
    // bytes, then a marker with type 3: the join holds 14 bytes and stops at that type.
    if (!ok || ReadByte(position, ok) != kPfbMarker || (type != kPfbAscii && type != kPfbBinary)) {
      break;
    }
    position += kPfbHeaderSize;
    // A length from 2^31 on is negative here and never fits.
    if (!ContainsSpan(position, length)) break;
    joined.insert(joined.end(), Data() + position, Data() + position + length);
    position += length;
    if (!ContainsSpan(position, 1) || Data()[position] != kPfbMarker) break;
  }
  // The bytes joined before the stop go to ReplaceContents; there are none when the first header
  // is bad.
  ReplaceContents(std::move(joined));
}

std::int64_t Type1FontFile::NextLine(std::int64_t position) const {
  if (position < 0 || position >= Length()) return -1;
  const std::uint8_t* begin = Data() + position;
  const std::uint8_t* end = Data() + Length();
  const std::uint8_t* p =
      std::find_if(begin, end, [](std::uint8_t c) { return c == '\r' || c == '\n'; });
  if (p == end) return -1;
  // CR, LF and CR LF each end a line once, so "ab\r\ncd" gives 4 from 0. A break at the very end
  // leaves no next line and gives -1.
  if (*p == '\r') ++p;
  if (p != end && *p == '\n') ++p;
  return p == end ? -1 : p - Data();
}

bool Type1FontFile::LineStartsWith(std::int64_t line, std::string_view keyword) const {
  return ContainsSpan(line, static_cast<std::int64_t>(keyword.size())) &&
         std::memcmp(Data() + line, keyword.data(), keyword.size()) == 0;
}

std::string_view Type1FontFile::TextAt(std::int64_t position, std::int64_t limit) const {
  if (position < 0 || position >= Length()) return {};
  const auto size =
      static_cast<std::size_t>(std::min<std::int64_t>({limit, kMaxLineBytes, Length() - position}));
  const auto* text = reinterpret_cast<const char*>(Data() + position);
  // The limit and the remaining length bound the read, so a program without a zero byte is not
  // read past its end.
  return std::string_view(text, strnlen(text, size));
}

const char* Type1FontFile::GetName() {
  // parsed_ is set even when nothing was found, so each program is scanned only once.
  if (!parsed_) ScanHeader();
  return name_.get();
}

const char* const* Type1FontFile::GetEncoding() {
  if (!parsed_) ScanHeader();
  return encoding_;
}

const std::array<double, 6>& Type1FontFile::GetFontMatrix() {
  if (!parsed_) ScanHeader();
  return fontMatrix_;
}

void Type1FontFile::ScanHeader() {
  std::int64_t line = 0;
  bool matrixRead = false;
  for (std::int32_t pass = 0; pass < kMaxHeaderPasses; ++pass) {
    // Finding both the name and the encoding ends the scan. The FontMatrix does not count, so a
    // matrix below both keeps its default. Every pass uses one of the 100, even one where the line
    // stays.
    if (line < 0 || (name_ && encoding_)) break;
    if (!name_ && LineStartsWith(line, kFontNameKey)) {
      ReadFontName(line);
      line = NextLine(line);
    } else if (!encoding_ && LineStartsWith(line, kStandardEncodingLine)) {
      // The line stays: the next pass finds nothing more on it and moves on.
      encoding_ = Type1StandardEncoding;
    } else if (!encoding_ && LineStartsWith(line, kEncodingArrayLine)) {
      encoding_ = ownedTable_.data();
      // A block without entries still yields a table, with every entry null.
      line = ReadEncodingBlock(line);
    } else if (!matrixRead && LineStartsWith(line, kFontMatrixKey)) {
      // The line is not advanced here; matrixRead makes the next pass move past it.
      ReadFontMatrix(line);
      matrixRead = true;
    } else {
      line = NextLine(line);
    }
  }
  parsed_ = true;
}

void Type1FontFile::ReadFontName(std::int64_t line) {
  // The text may run over the line end: "/FontName" alone on its line takes
  // the name from the next.
  const std::string_view text = TextAt(line, kMaxLineBytes);
  // The search starts after the key so that the key's own slash is skipped. "/FontName
  // /Times-Roman def" gives "Times-Roman"; when no token follows, the name stays null.
  const std::size_t slash = text.find('/', kFontNameKey.size());
  if (slash == std::string_view::npos) return;
  const std::string_view token = Tokens(text.substr(slash + 1)).Next(kTokenSeparators);
  if (!token.empty()) name_ = CopyName(token);
}

void Type1FontFile::ReadFontMatrix(std::int64_t line) {
  const std::string_view text =
      TextAt(line + static_cast<std::int64_t>(kFontMatrixKey.size()), kMaxLineBytes);
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos) return;
  const std::size_t close = text.find(']', open + 1);
  if (close == std::string_view::npos) return;
  Tokens tokens(text.substr(open + 1, close - open - 1));
  // With fewer than six numbers, the remaining entries keep their defaults; a token that is not a
  // number gives 0.
  for (double& entry : fontMatrix_) {
    const std::string_view token = tokens.Next(kMatrixSeparators);
    if (token.empty()) break;
    entry = ParseDecimalPrefix(token);
  }
}

std::int64_t Type1FontFile::ReadEncodingBlock(std::int64_t line) {
  std::int64_t current = NextLine(line);
  for (std::int32_t count = 0; current >= 0;) {
    const std::int64_t next = NextLine(current);
    // The last line, having no line after it, is never read; it becomes the line the scan resumes
    // from.
    if (next < 0) return current;
    const std::string_view text = SkipBlanks(TextAt(current, next - current));
    if (text.substr(0, kDup.size()) == kDup) {
      ReadEncodingEntries(text);
    } else {
      // "readonly def" (any first word, then exactly "def") ends the block.
      Tokens tokens(text);
      tokens.Next(kBlanks);
      // Other lines, such as "0 1 255 {1 index exch /.notdef put} for", are passed over because
      // their second word is not "def".
      if (tokens.Next(kLineSeparators) == kDef) return current;
    }
    current = next;
    if (++count == kMaxEncodingLines) return current;
  }
  return current;
}

void Type1FontFile::ReadEncodingEntries(std::string_view text) {
  // Entries of the form "dup code /name put", several on one line.
  while (text.substr(0, kDup.size()) == kDup) {
    text = SkipBlanks(text.substr(kDup.size()));
    std::int64_t code;
    // An octal code is written as "8#" followed by digits, so "8#101" gives 65.
    if (text.size() >= 2 && text[0] == '8' && text[1] == '#') {
      text.remove_prefix(2);
      code = TakeNumber(text, 8);
    } else if (!text.empty() && IsDigit(text.front())) {
      code = TakeNumber(text, 10);
    } else {
      return;
    }
    text = SkipBlanks(text);
    if (text.empty() || text.front() != '/') return;
    text.remove_prefix(1);
    // The name ends at a blank or tab, and at the line end: a name never
    // holds one.
    const std::size_t end = std::min(text.find_first_of(" \t\r\n"), text.size());
    // A code outside 0 to 255 is skipped while parsing goes on. A repeated code replaces the
    // earlier name and frees it. "dup 65 /A put dup 8#102 /B put" sets code 65 to A and code 66 to
    // B.
    if (code >= 0 && code <= 255) {
      ownedNames_[code] = CopyName(text.substr(0, end));
      ownedTable_[code] = ownedNames_[code].get();
    }
    text = SkipBlanks(text.substr(end));
    // Without "put" after the name, the rest of the line is left unread.
    if (text.substr(0, kPut.size()) != kPut) return;
    text = SkipBlanks(text.substr(kPut.size()));
  }
}

}  // namespace tv
