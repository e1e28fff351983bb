/*
 * Decodes ASCII85 text lazily. PeekChar and GetChar hand out bytes from a four-byte buffer, and
 * DecodeGroup refills it from the next five non-blank source characters. A short last group gives
 * one to three bytes and sets at_end_, so later reads return -1.
 */
#include "engine/reader/streams/Ascii85Decoder.h"

#include "engine/reader/CharClasses.h"

namespace tv {

void Ascii85Decoder::Reset() {
  Source().Reset();
  index_ = count_ = 0;
  at_end_ = false;
}

int Ascii85Decoder::NextNonBlank() {
  int c = Source().GetChar();
  while (IsPdfWhiteSpace(c)) c = Source().GetChar();
  return c;
}

bool Ascii85Decoder::DecodeGroup() {
  index_ = count_ = 0;
  if (at_end_) return false;
  int digits[5];
  digits[0] = NextNonBlank();
  if (digits[0] == '~' || digits[0] < 0) {
    at_end_ = true;
    return false;
  }
  // 'z' is taken only as the first character of a group; anywhere else it enters the sum like any
  // other character.
  if (digits[0] == 'z') {
    bytes_ = {0, 0, 0, 0};
    count_ = 4;
    return true;
  }
  std::int32_t read = 5;
  for (std::int32_t k = 1; k < 5; ++k) {
    digits[k] = NextNonBlank();
    if (digits[k] == '~' || digits[k] < 0) {
      read = k;
      break;
    }
  }
  // A short last group is padded with 'u', the highest digit, and of k digits read only k - 1
  // bytes are kept. For example, two digits give one byte, while a lone digit gives none and the
  // method returns false.
  if (read < 5) {
    for (std::int32_t k = read; k < 5; ++k) digits[k] = 'u';
    at_end_ = true;
  }
  count_ = read - 1;
  // Digits outside "!".."u" are not checked: they enter the sum as they are.
  std::uint32_t t = 0;
  for (const int digit : digits) t = t * 85u + static_cast<std::uint32_t>(digit - 33);
  bytes_ = {static_cast<std::uint8_t>(t >> 24), static_cast<std::uint8_t>(t >> 16),
            static_cast<std::uint8_t>(t >> 8), static_cast<std::uint8_t>(t)};
  return count_ > 0;
}

int Ascii85Decoder::PeekChar() {
  // A failed refill leaves index_ and count_ at 0, so this test fails again on every later call
  // and each returns -1.
  if (index_ >= count_ && !DecodeGroup()) return -1;
  return bytes_[static_cast<std::size_t>(index_)];
}

int Ascii85Decoder::GetChar() {
  const int byte = PeekChar();
  if (byte >= 0) ++index_;
  return byte;
}

std::optional<EngineString> Ascii85Decoder::GetPostScriptFilter(int level,
                                                                std::string_view indent) {
  if (level < 2) return std::nullopt;
  return AppendPostScript(level, indent, "/ASCII85Decode filter\n");
}

StreamPtr CreateAscii85Decoder(StreamPtr source, const PdfObject& /*params*/) {
  return MakeStream<Ascii85Decoder>(std::move(source));
}

}  // namespace tv
