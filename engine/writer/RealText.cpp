#include "engine/writer/RealText.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "engine/reader/PdfObject.h"

namespace tv {

void pdfw_append_real(std::string& text, double value) {
  // A hostile number long enough to overflow reads as infinity; PDF has no
  // word for it.
  if (!std::isfinite(value)) {
    text += "0.0";
    return;
  }
  char digits[400];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 12);
  std::string_view number(digits, static_cast<std::size_t>(result.ptr - digits));
  if (result.ec != std::errc{}) number = "0.0";
  // Trailing zeros go, but one digit stays after the point.
  while (number.size() > 2 && number.back() == '0' && number[number.size() - 2] != '.') {
    number.remove_suffix(1);
  }
  if (number == "-0.0") number = "0.0";
  text += number;
}

void pdfw_append_number(std::string& text, const PdfObject& number) {
  if (number.IsInt()) {
    text += std::to_string(number.GetInt64());
  } else {
    pdfw_append_real(text, number.GetNum());
  }
}

}  // namespace tv
