/*
 * Expands the backslash codes of a stamp text for one page. ExpandStampText scans the source,
 * copies plain runs whole, and switches on the letter after each backslash. It asks the
 * StampPageValues for the page number, page count, local time, document information and file path.
 * Every byte goes out through AppendCapped or AppendRepeatedCapped, which share the one cap
 * kMaxExpandedStampTextBytes, so the output never passes it and the scan stops once it is reached.
 * Page arithmetic and bracket fields read their operands with ReadDecimal and print through
 * AppendPaddedNumber; both report how far they consumed, so the scan resumes after them.
 */
#include "engine/job/StampTextCodes.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace tv {

namespace {

constexpr char kPathSeparator = '/';

// Appends no further than kMaxExpandedStampTextBytes.
void AppendCapped(std::string& output, std::string_view bytes) {
  // room is 0 once the output is at or over the cap, so nothing is appended; with 3 bytes of room,
  // "abcde" adds only "abc".
  const std::size_t room =
      kMaxExpandedStampTextBytes - std::min(output.size(), kMaxExpandedStampTextBytes);
  output.append(bytes.substr(0, room));
}

void AppendRepeatedCapped(std::string& output, std::size_t count, char byte) {
  // The same cap for a run of one byte, so a pad width from a bracket field of many digits is cut
  // to the room left.
  const std::size_t room =
      kMaxExpandedStampTextBytes - std::min(output.size(), kMaxExpandedStampTextBytes);
  output.append(std::min(count, room), byte);
}

// The value in decimal, padded to at least width bytes as printf pads "%0*d"
// (zeros after the sign) or "%*d" (blanks before it).
void AppendPaddedNumber(std::string& output, std::int64_t value, std::size_t width, char pad) {
  char digits[24];
  // Negating in unsigned arithmetic gives the magnitude of any value, including the most negative
  // int64, which has no positive int64 counterpart.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  // length counts the sign, so the width covers it: -7 at width 3 gives "-07" with '0' and " -7"
  // with ' '.
  const std::size_t length = static_cast<std::size_t>(end - digits) + (value < 0 ? 1 : 0);
  const std::size_t fill = width > length ? width - length : 0;
  if (pad != '0') AppendRepeatedCapped(output, fill, pad);
  if (value < 0) AppendCapped(output, "-");
  if (pad == '0') AppendRepeatedCapped(output, fill, '0');
  AppendCapped(output, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void AppendNumber(std::string& output, std::int64_t value) {
  AppendPaddedNumber(output, value, 0, ' ');
}

bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }

bool IsCSpace(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
         byte == '\r';
}

// A decimal integer as the C library reads one: leading white space and one
// sign accepted, stopping at the first non-digit, 0 when there is none. Held
// at the ends of the 32-bit range instead of overflowing.
std::int32_t ReadDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  // Only one sign is read; "--5" stops at the second sign and gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Clamping at 2^31 on each step keeps value from overflowing; a negative result may use all of
    // it (-2147483648), while a positive one is cut one lower, so "99999999999" reads 2147483647.
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min(value, kLimit - 1));
}

// Skips digits only, not the spaces or sign that ReadDecimal accepts; callers use it to find where
// a number's digits end.
std::size_t DigitRunEnd(std::string_view text, std::size_t from) {
  while (from < text.size() && IsDigit(text[from])) ++from;
  return from;
}

std::string_view From(std::string_view text, std::size_t position) {
  // A position past the end gives an empty view, which ReadDecimal reads as 0, so a code at the
  // very end of the text still expands.
  return position < text.size() ? text.substr(position) : std::string_view();
}

// Expands "\P..." at source[index] and returns the index after what it took.
std::size_t ExpandPageArithmetic(std::string_view source, std::size_t index, std::int32_t page,
                                 std::string& output) {
  // after is the byte after "\P". The three forms are tried in order; with page 5, "\P+3" gives 8,
  // "\P-7" gives -2, "\P3+1" gives 6 padded to "006", "\P2" gives 7 and a bare "\P" gives 5.
  const std::size_t after = index + 2;
  auto sign_at = [&](std::size_t position) {
    return position < source.size() && (source[position] == '+' || source[position] == '-');
  };
  auto apply = [&](std::size_t sign, std::int32_t amount) {
    // Widened to 64 bits so that the page plus or minus any 32-bit amount cannot overflow.
    return source[sign] == '+' ? std::int64_t{page} + amount : std::int64_t{page} - amount;
  };
  if (sign_at(after)) {  // \P+n, \P-n
    AppendNumber(output, apply(after, ReadDecimal(From(source, after + 1))));
    return DigitRunEnd(source, after + 1);
  }
  // A digit from 1 to 9 counts as a width only when a sign follows it, so "\P12" is read as the
  // page plus 12.
  if (after < source.size() && source[after] >= '1' && source[after] <= '9' &&
      sign_at(after + 1)) {  // \Pw+n, \Pw-n
    const std::size_t width = static_cast<std::size_t>(source[after] - '0');
    AppendPaddedNumber(output, apply(after + 1, ReadDecimal(From(source, after + 2))), width, '0');
    return DigitRunEnd(source, after + 2);
  }
  AppendNumber(output, std::int64_t{page} + ReadDecimal(From(source, after)));
  return DigitRunEnd(source, after);
}

bool EndsNumberField(char byte) {
  // These bytes end the scan for a field's closing bracket; FormatNumberField accepts only ']', so
  // meeting any other one of them rejects the field.
  switch (byte) {
    case '\0':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
    case '/':
    case ']':
    case '[':
    case '>':
    case '<':
      return true;
    default:
      return false;
  }
}

void AppendTime(std::string& output, const LocalDateTime& now) {
  AppendPaddedNumber(output, now.hour, 2, '0');
  AppendCapped(output, ":");
  AppendPaddedNumber(output, now.minute, 2, '0');
  AppendCapped(output, ":");
  AppendPaddedNumber(output, now.second, 2, '0');
}

void AppendDate(std::string& output, std::int32_t first, std::int32_t second, std::int32_t year) {
  // The caller chooses the order: \d passes the month first and \D the day first; the year is
  // padded with blanks to four bytes.
  AppendPaddedNumber(output, first, 2, '0');
  AppendCapped(output, "-");
  AppendPaddedNumber(output, second, 2, '0');
  AppendCapped(output, "-");
  AppendPaddedNumber(output, year, 4, ' ');
}

// \T, \A, \S: the entry, or the code itself when the document has none.
void AppendDocumentInfo(std::string& output, const StampPageValues& values, DocumentInfoKey key,
                        std::string_view code) {
  const std::optional<std::string_view> entry = values.DocumentInfo(key);
  AppendCapped(output, entry ? *entry : code);
}

}  // namespace

bool FormatNumberField(std::string_view source, std::size_t& index, std::string& output,
                       std::int32_t base) {
  const std::size_t start = index + 3;  // just after the opening bracket
  // With fewer than three bytes after the index there is no field; a start equal to the size falls
  // through to the end check below.
  if (start > source.size()) return false;
  std::size_t end = start;
  while (end < source.size() && !EndsNumberField(source[end])) ++end;
  // If the text ends before a closing bracket, or a space, slash or other bracket comes first, the
  // field is rejected and index is left untouched.
  if (end == source.size() || source[end] != ']') return false;
  const std::string_view field = source.substr(start, end - start);
  // An empty or zero field counts as 1, so the value is never below base. With base 5, "\b[001]"
  // gives "005", "\b[]" gives "5" and "\b[3]" gives "7"; the pad width is the field's byte count.
  const std::int32_t count = std::max(ReadDecimal(field), 1);
  AppendPaddedNumber(output, std::int64_t{base} + count - 1, field.size(), '0');
  index = end + 1;
  return true;
}

std::string ExpandStampText(const StampPageValues& values, std::string_view source) {
  std::string output;
  std::optional<LocalDateTime> now;  // one reading serves every code of the text
  // LocalNow is called at most once, at the first time or date code, so a \t and a \d in one text
  // cannot straddle a clock tick.
  auto local_now = [&]() -> const LocalDateTime& {
    if (!now) now = values.LocalNow();
    return *now;
  };
  std::size_t i = 0;
  // The test on the output ends the scan once the cap is reached, since every later append would
  // add nothing.
  while (i < source.size() && output.size() < kMaxExpandedStampTextBytes) {
    // A backslash as the last byte has no code letter and is copied as plain text.
    if (source[i] != '\\' || i + 1 == source.size()) {
      // The plain bytes up to the next code go in one piece.
      const std::size_t plain_end = std::min(source.find('\\', i + 1), source.size());
      AppendCapped(output, source.substr(i, plain_end - i));
      i = plain_end;
      continue;
    }
    const char code = source[i + 1];
    // A code takes two bytes unless \P or a bracket field moves next further.
    std::size_t next = i + 2;
    switch (code) {
      case 't':
        AppendTime(output, local_now());
        break;
      case 'd':
        // The three calls share the one cached reading.
        AppendDate(output, local_now().month, local_now().day, local_now().year);
        break;
      case 'D':
        AppendDate(output, local_now().day, local_now().month, local_now().year);
        break;
      case 'p':
        AppendNumber(output, values.PageNumber());
        break;
      case 'P':
        next = ExpandPageArithmetic(source, i, values.PageNumber(), output);
        break;
      case 'c':
        AppendNumber(output, values.PageCount());
        break;
      case 'T':
        AppendDocumentInfo(output, values, DocumentInfoKey::kTitle, "\\T");
        break;
      case 'A':
        AppendDocumentInfo(output, values, DocumentInfoKey::kAuthor, "\\A");
        break;
      case 'S':
        AppendDocumentInfo(output, values, DocumentInfoKey::kSubject, "\\S");
        break;
      case 'b':
      case 'B': {
        std::size_t field_index = i;
        // \b counts from the page number and \B from the page count. Without a valid bracket field
        // nothing is appended and next stays after the letter, so a lone "\b" vanishes.
        const std::int32_t base = code == 'b' ? values.PageNumber() : values.PageCount();
        if (FormatNumberField(source, field_index, output, base)) next = field_index;
        break;
      }
      case 'f':
      case 'F': {
        const std::string_view path = StampFilePath(values);
        // Only '/' splits the path. With "dir/a.pdf", \f gives "a.pdf" and \F gives "dir"; for a
        // path without a slash, \f gives the whole path and \F gives nothing.
        const std::size_t separator = path.rfind(kPathSeparator);
        if (code == 'f') {
          AppendCapped(output,
                       separator == std::string_view::npos ? path : path.substr(separator + 1));
        } else if (separator != std::string_view::npos) {
          AppendCapped(output, path.substr(0, separator));
        }
        break;
      }
      case 'h':
        AppendCapped(output, "1");
        break;
      case 'H':
        AppendCapped(output, "XXX");
        break;
      case '\\':
        // "\\" gives one backslash, so a literal "\p" is written as "\\p".
        AppendCapped(output, "\\");
        break;
      case 'n':
        AppendCapped(output, "\n");
        break;
      default:
        // Any other letter is copied together with its backslash, so "\x" stays "\x".
        AppendCapped(output, source.substr(i, 2));
        break;
    }
    i = next;
  }
  return output;
}

}  // namespace tv
