// Conversion of text between code pages, through iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tv::platform {

enum class CodePage {
  kUtf8,
  kUtf16BigEndian,
  kUtf16LittleEndian,
  kWindows1252,  // the Windows ANSI code page of Western fonts
  kShiftJis,     // Windows 932, Japanese (character set 128)
  kKorean,       // Windows 949, Korean (character set 129)
  kGbk,          // Windows 936, simplified Chinese (character set 134)
  kBig5,         // Windows 950, traditional Chinese (character set 136)
};

// The text converted, or nothing when it holds a byte sequence that is not
// valid in `from` or a character that `to` cannot represent. No byte-order
// mark is read or written.
[[nodiscard]] std::optional<std::string> ConvertCodePage(std::string_view text, CodePage from,
                                                         CodePage to);

// The text converted from UTF-8 or UTF-16 (either order), every character
// that `to` cannot represent, and every byte sequence that is not valid in
// `from`, written as `replacement`. No byte-order mark is read or written.
std::string ConvertUnicodeReplacing(std::string_view text, CodePage from, CodePage to,
                                    char replacement);

}  // namespace tv::platform
