#include "platform/CodePages.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace tv::platform {

namespace {

const char* IconvName(CodePage page) {
  switch (page) {
    case CodePage::kUtf8:
      return "UTF-8";
    case CodePage::kUtf16BigEndian:
      return "UTF-16BE";
    case CodePage::kUtf16LittleEndian:
      return "UTF-16LE";
    case CodePage::kWindows1252:
      return "CP1252";
    case CodePage::kShiftJis:
      return "CP932";
    case CodePage::kKorean:
      return "CP949";
    case CodePage::kGbk:
      return "CP936";
    case CodePage::kBig5:
      return "CP950";
  }
  return "UTF-8";
}

class Converter {
 public:
  Converter(CodePage from, CodePage to) : handle_(iconv_open(IconvName(to), IconvName(from))) {}
  ~Converter() {
    if (Valid()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Handle() const { return handle_; }

 private:
  iconv_t handle_;
};

// The bytes of the character at the start of `text` (at least 1): the
// sequence an unconvertible character occupies, skipped as a whole.
std::size_t CharacterBytes(std::string_view text, CodePage from) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (from == CodePage::kUtf16LittleEndian || from == CodePage::kUtf16BigEndian) {
    if (text.size() < 2) return text.size();
    const unsigned high = from == CodePage::kUtf16LittleEndian ? byte(1) : byte(0);
    // A high surrogate followed by a low one is one character of four bytes.
    if (high >= 0xD8 && high <= 0xDB && text.size() >= 4) {
      const unsigned next = from == CodePage::kUtf16LittleEndian ? byte(3) : byte(2);
      if (next >= 0xDC && next <= 0xDF) return 4;
    }
    return 2;
  }
  if (from != CodePage::kUtf8 || text.empty()) return 1;
  const unsigned lead = byte(0);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  length = std::min(length, text.size());
  // Only continuation bytes belong to the sequence.
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return i;
  }
  return length;
}

// The conversion both public forms make: a character the target lacks, or a
// broken sequence or one cut off at the end, becomes one replacement byte,
// or fails the whole conversion when there is none.
std::optional<std::string> Convert(Converter& converter, std::string_view text, CodePage from,
                                   std::optional<char> replacement) {
  std::string output;
  char chunk[1024];
  char* input = const_cast<char*>(text.data());  // iconv does not write its input
  std::size_t inputLeft = text.size();
  while (inputLeft > 0) {
    char* out = chunk;
    std::size_t outLeft = sizeof chunk;
    const std::size_t result = iconv(converter.Handle(), &input, &inputLeft, &out, &outLeft);
    output.append(chunk, static_cast<std::size_t>(out - chunk));
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    if (!replacement) return std::nullopt;
    const std::size_t skip = CharacterBytes(std::string_view(input, inputLeft), from);
    output += *replacement;
    input += skip;
    inputLeft -= skip;
    iconv(converter.Handle(), nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state of the target.
  char* out = chunk;
  std::size_t outLeft = sizeof chunk;
  if (iconv(converter.Handle(), nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1) &&
      !replacement) {
    return std::nullopt;
  }
  output.append(chunk, static_cast<std::size_t>(out - chunk));
  return output;
}

}  // namespace

std::string ConvertUnicodeReplacing(std::string_view text, CodePage from, CodePage to,
                                    char replacement) {
  Converter converter(from, to);
  if (!converter.Valid()) return std::string(text.size(), replacement);
  return *Convert(converter, text, from, replacement);
}

std::optional<std::string> ConvertCodePage(std::string_view text, CodePage from, CodePage to) {
  Converter converter(from, to);
  if (!converter.Valid()) return std::nullopt;
  return Convert(converter, text, from, std::nullopt);
}

}  // namespace tv::platform
