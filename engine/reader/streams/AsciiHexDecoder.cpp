#include "engine/reader/streams/AsciiHexDecoder.h"

#include <algorithm>

#include "engine/reader/CharClasses.h"

namespace tv {
namespace {

// The blanks this filter skips are C's white space (vertical tab included,
// NUL not), not PDF's.
bool IsHexBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A byte that is no hexadecimal digit counts as 0.
int HexValue(int c) { return std::max(HexDigitValue(c), 0); }

}  // namespace

StreamPtr CreateAsciiHexDecoder(StreamPtr source, const PdfObject& /*params*/) {
  return MakeStream<AsciiHexDecoder>(std::move(source));
}

void AsciiHexDecoder::Reset() {
  Source().Reset();
  buffered_ = -1;
  at_end_ = false;
}

int AsciiHexDecoder::NextNonBlank() {
  int c = Source().GetChar();
  while (IsHexBlank(c)) c = Source().GetChar();
  return c;
}

int AsciiHexDecoder::PeekChar() {
  if (buffered_ >= 0) return buffered_;
  if (at_end_) return -1;
  const int first = NextNonBlank();
  if (first == '>' || first < 0) {
    // Data that ends without ">" ends there, without a final byte.
    at_end_ = true;
    return -1;
  }
  int second = NextNonBlank();
  if (second == '>') {
    at_end_ = true;
    second = '0';
  } else if (second < 0) {
    at_end_ = true;
  }
  buffered_ = second < 0 ? 0 : HexValue(first) * 16 + HexValue(second);
  return buffered_;
}

int AsciiHexDecoder::GetChar() {
  const int byte = PeekChar();
  buffered_ = -1;
  return byte;
}

std::optional<EngineString> AsciiHexDecoder::GetPostScriptFilter(int level,
                                                                 std::string_view indent) {
  if (level < 2) return std::nullopt;
  return AppendPostScript(level, indent, "/ASCIIHexDecode filter\n");
}

}  // namespace tv
