#include "platform/CodePages.h"

#include <iconv.h>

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

}  // namespace

std::optional<std::string> ConvertCodePage(std::string_view text, CodePage from, CodePage to) {
  Converter converter(from, to);
  if (!converter.Valid()) return std::nullopt;
  std::string output;
  char chunk[1024];
  char* input = const_cast<char*>(text.data());  // iconv does not write its input
  std::size_t inputLeft = text.size();
  while (inputLeft > 0) {
    char* out = chunk;
    std::size_t outLeft = sizeof chunk;
    const std::size_t result = iconv(converter.Handle(), &input, &inputLeft, &out, &outLeft);
    output.append(chunk, static_cast<std::size_t>(out - chunk));
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) return std::nullopt;
  }
  // Flush any shift state of the target.
  char* out = chunk;
  std::size_t outLeft = sizeof chunk;
  if (iconv(converter.Handle(), nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
    return std::nullopt;
  }
  output.append(chunk, static_cast<std::size_t>(out - chunk));
  return output;
}

}  // namespace tv::platform
