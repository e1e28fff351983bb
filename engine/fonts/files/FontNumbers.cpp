#include "engine/fonts/files/FontNumbers.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace tv {

double ParseDecimalPrefix(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Only digits, a point, an exponent and a sign form a number here; "inf"
  // and "nan" are names, not numbers, in font programs.
  if (text.empty()) return 0;
  const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
  if (!(first >= '0' && first <= '9') && first != '.') return 0;
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value alone: tell overflow from underflow by the
    // exponent's sign.
    const std::string_view number(text.data(), static_cast<std::size_t>(end - text.data()));
    const std::size_t e = number.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    if (tiny) return 0;
    const double huge = std::numeric_limits<double>::infinity();
    return text.front() == '-' ? -huge : huge;
  }
  return error == std::errc() ? value : 0;
}

}  // namespace tv
