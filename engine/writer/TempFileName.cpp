/*
 * Makes a five-letter name from the clock's millisecond tick.
 */
#include "engine/writer/TempFileName.h"

#include <algorithm>
#include <cstddef>

namespace tv {

namespace {

constexpr char kTempNameAlphabet[] = "XVUTEQYONMLGIHJZFSDCBARKWP";

}  // namespace

std::string MakeTempFileName(const platform::Clock& clock) {
  const std::string digits = std::to_string(clock.MonotonicMilliseconds() & 0xFFFFFFFFu);
  const std::size_t from = std::max<std::size_t>(digits.size(), 5);
  std::string letters;
  for (std::size_t i = 1; i <= 5; ++i) {
    const std::size_t at = from - i;
    // Takes the last five decimal digits of the tick's low 32 bits, last digit first. When there
    // are fewer than five digits, the missing places use code 0, which picks the alphabet's first
    // letter.
    const unsigned char code = at < digits.size() ? static_cast<unsigned char>(digits[at]) : 0;
    letters += kTempNameAlphabet[code % 26];
  }
  return letters;
}

}  // namespace tv
