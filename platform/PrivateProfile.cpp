/*
 * Reads and edits Windows-style INI files, keeping each line's text and line end as found. Parse
 * strips a byte-order mark, turning UTF-16 into UTF-8 text, splits lines at LF and classifies each
 * one with ParseLine. IndexSections then records where every section starts and ends. Reads and
 * edits go through that index, so it must be rebuilt after any change in the number of lines.
 * Serialize joins the lines back and re-encodes them as the file was, and the free functions load,
 * act and save a file on each call.
 */
#include "platform/PrivateProfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <unordered_set>

#include "platform/Files.h"

namespace tv::platform {
namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// Returns the text between the first and last non-blank, or empty when all is blank: "\t ab \r"
// gives "ab".
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Folds ASCII only, so other letters and the bytes of UTF-8 sequences compare as they are.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view name) {
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(), FoldCase);
  return folded;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

// A value may hold a CR (the reader splits lines at LF only, and a CR at
// its end is kept by quoting); names hold neither.
bool HasLineFeedOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos;
}

// A name must be non-empty, have no outer blanks, and hold no CR, LF or NUL, so that it parses
// back to the same name.
bool IsWritableName(std::string_view name) {
  return !name.empty() && Trim(name) == name &&
         name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// One pair of matching outer quotes goes, as the Windows reader does it.
std::string_view Unquoted(std::string_view value) {
  // Needs two characters, so a lone '"' stays. 'a' gives a, while "a' is kept whole.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// A value whose outer blanks or quotes a read would take away is written
// inside quotes, which the read removes again.
std::string WrittenValue(std::string_view value) {
  // The value " x" is written as " x" inside double quotes. A read finds nothing to trim outside
  // the quotes, then drops them and gets " x" again. a"b needs no quotes.
  const bool needsQuotes =
      !value.empty() && (Trim(value).size() != value.size() || value.front() == '"' ||
                         value.front() == '\'' || value.back() == '"' || value.back() == '\'');
  return needsQuotes ? "\"" + std::string(value) + "\"" : std::string(value);
}

std::string CutToCharacters(std::string text, std::size_t maxChars) {
  if (maxChars == kWholeValue) return text;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) belong to the character before them.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Counts lead bytes. With maxChars 1, "aé" counts 'a', then stops at the lead byte of é and
    // cuts to one byte, so a cut never splits a sequence.
    if (characters == maxChars) {
      text.resize(i);
      break;
    }
    ++characters;
  }
  return text;
}

// Encodes one code point in one to four bytes. Surrogate codes get the three-byte form, which
// Utf16ToText relies on for unpaired ones.
void AppendUtf8(std::string& text, std::uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | code >> 6);
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | code >> 12);
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | code >> 18);
    text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The code point of the UTF-8 sequence at `at` (surrogates in their
// three-byte form too), advancing `at` past it. Only text this file made
// is decoded so: a byte that starts no sequence reads as U+FFFD.
std::uint32_t NextCodePoint(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  std::size_t length = 0;
  std::uint32_t code = lead;
  if (lead >= 0xC0 && lead < 0xE0) {
    length = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 2;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    length = 3;
    code = lead & 0x07;
  } else if (lead >= 0x80) {
    return kReplacementCharacter;
  }
  for (; length > 0; --length) {
    // A sequence cut short by the end or by a non-continuation byte also gives U+FFFD; `at` stays
    // on that byte, so it is read next.
    if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      return kReplacementCharacter;
    }
    code = code << 6 | (static_cast<unsigned char>(text[at++]) & 0x3F);
  }
  return code;
}

bool IsSurrogate(std::uint32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

// UTF-16 units (an even number of bytes) as UTF-8; an unpaired surrogate
// keeps its own code, so that the text converts back to the same units.
std::string Utf16ToText(std::string_view bytes, bool bigEndian) {
  const auto unitAt = [&](std::size_t i) -> std::uint32_t {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  std::string text;
  text.reserve(bytes.size());
  // The loop stops before a final odd byte, which Parse keeps aside.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::uint32_t code = unitAt(i);
    // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. Any other unit is kept as it is.
    if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size()) {
      const std::uint32_t low = unitAt(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(text, code);
  }
  return text;
}

std::string TextToUtf16(std::string_view text, bool bigEndian) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  const auto appendUnit = [&](std::uint32_t unit) {
    const auto high = static_cast<char>(unit >> 8 & 0xFF);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::uint32_t code = NextCodePoint(text, at);
    // Code points from U+10000 up split back into a surrogate pair, the reverse of Utf16ToText;
    // lower codes, lone surrogates included, become one unit.
    if (code >= 0x10000) {
      appendUnit(0xD800 + ((code - 0x10000) >> 10));
      appendUnit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      appendUnit(code);
    }
  }
  return bytes;
}

// A value read from a UTF-16 file: its unpaired surrogates, which no UTF-8
// text may hold, read as U+FFFD.
std::string WithoutSurrogates(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::uint32_t code = NextCodePoint(text, at);
    AppendUtf8(clean, IsSurrogate(code) ? kReplacementCharacter : code);
  }
  return clean;
}

}  // namespace

// A strict check. ASCII passes byte by byte, C0, C1 and F5 or above never lead a sequence, and
// every sequence must be complete.
bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length;
    std::uint32_t code;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  // 0x80..0x9F; the undefined 0x81, 0x8D, 0x8F, 0x90 and 0x9D stay C1 controls.
  static constexpr std::array<std::uint16_t, 32> kHighControls = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes outside 0x80..0x9F map to the code point of the same value, so 0xE9 becomes U+00E9,
    // written C3 A9.
    AppendUtf8(text, byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : byte);
  }
  return text;
}

// Turns one line, without its end, into a section header, a key line or another line. The text is
// kept as given, so Serialize writes it back unchanged.
PrivateProfile::Line PrivateProfile::ParseLine(std::string text, std::string end) {
  Line line;
  line.text = std::move(text);
  line.end = std::move(end);
  const std::string_view content = Trim(line.text);
  // Blank lines and ';' comments keep the default kind and are never matched.
  if (content.empty() || content.front() == ';') return line;
  if (content.front() == '[') {
    // The name runs to the first "]", or to the end of a line without one.
    const std::string_view inside = content.substr(1);
    line.kind = LineKind::kSection;
    line.name = std::string(Trim(inside.substr(0, inside.find(']'))));
    return line;
  }
  // The first '=' splits name from value, so "a=b=c" is key "a" with value "b=c". The value offset
  // points into the untrimmed text, and a line with no '=' is ignored.
  const std::size_t equals = line.text.find('=');
  if (equals == std::string::npos) return line;
  line.kind = LineKind::kKey;
  line.name = std::string(Trim(std::string_view(line.text).substr(0, equals)));
  line.valueStart = equals + 1;
  return line;
}

PrivateProfile PrivateProfile::Parse(std::string_view bytes) {
  PrivateProfile profile;
  std::string decoded;
  // Only a mark decides the encoding. Without one the bytes stay as they are, and Find judges each
  // value as UTF-8 or not.
  if (bytes.starts_with(kUtf8ByteOrderMark)) {
    profile.encoding_ = Encoding::kUtf8WithMark;
    bytes.remove_prefix(kUtf8ByteOrderMark.size());
  } else if (bytes.starts_with(kUtf16LittleEndianMark) || bytes.starts_with(kUtf16BigEndianMark)) {
    const bool bigEndian = bytes.starts_with(kUtf16BigEndianMark);
    profile.encoding_ = bigEndian ? Encoding::kUtf16BigEndian : Encoding::kUtf16LittleEndian;
    bytes.remove_prefix(kUtf16LittleEndianMark.size());
    // An odd byte after the UTF-16 units is kept so that Serialize can write it back.
    if (bytes.size() % 2 != 0) profile.strayByte_ = bytes.back();
    decoded = Utf16ToText(bytes, bigEndian);
    bytes = decoded;
  }
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    // Splits at LF only, and a CR just before it becomes part of the line end: "a\r\nb" gives "a"
    // ending "\r\n" and "b" ending "".
    std::string_view text = bytes.substr(0, newline);
    std::string end;
    if (newline != std::string_view::npos) {
      end = "\n";
      if (text.ends_with('\r')) {
        text.remove_suffix(1);
        end = "\r\n";
      }
      bytes.remove_prefix(newline + 1);
    } else {
      bytes = {};
    }
    profile.lines_.push_back(ParseLine(std::string(text), std::move(end)));
  }
  profile.IndexSections();
  return profile;
}

std::optional<PrivateProfile> PrivateProfile::Load(const std::string& path) {
  // Cleared so that an errno left by an earlier call is not taken for this open's failure.
  errno = 0;
  OwnedFile file = OpenRegularFile(path.c_str(), "rb");
  if (file == nullptr) {
    // A missing file reads as an empty profile, so a write creates it; any other open failure
    // gives nothing.
    if (errno == ENOENT) return PrivateProfile();
    return std::nullopt;
  }
  std::string bytes;
  std::array<char, 65536> block;
  std::size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0) {
    // Gives nothing as soon as the text would pass kMaxProfileBytes, before appending.
    if (bytes.size() + got > kMaxProfileBytes) return std::nullopt;
    bytes.append(block.data(), got);
  }
  if (std::ferror(file.get())) return std::nullopt;
  return Parse(bytes);
}

// Each section runs from its header to the next header, and the last one to the end of the lines.
// Lines before the first header belong to no section.
void PrivateProfile::IndexSections() {
  sections_.clear();
  firstSection_.clear();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind != LineKind::kSection) continue;
    if (!sections_.empty()) sections_.back().end = i;
    sections_.push_back(Section{Folded(lines_[i].name), i, lines_.size()});
    // try_emplace keeps the first of several headers whose folded names match, so "[A]" followed
    // by "[a]" indexes to the first.
    firstSection_.try_emplace(sections_.back().foldedName, sections_.size() - 1);
  }
}

const PrivateProfile::Section* PrivateProfile::FindSection(std::string_view section) const {
  // This case-insensitive lookup only ever reaches the first section of a name; later duplicates
  // are never read or changed by name.
  const auto found = firstSection_.find(Folded(section));
  return found == firstSection_.end() ? nullptr : &sections_[found->second];
}

std::optional<std::size_t> PrivateProfile::FindKeyLine(const Section& section,
                                                       std::string_view key) const {
  // Scans the section's lines after its header; the first key line with that name wins.
  for (std::size_t i = section.header + 1; i < section.end; ++i) {
    if (lines_[i].kind == LineKind::kKey && SameName(lines_[i].name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> PrivateProfile::Find(std::string_view section,
                                                std::string_view key) const {
  const Section* found = FindSection(section);
  if (found == nullptr) return std::nullopt;
  const std::optional<std::size_t> index = FindKeyLine(*found, key);
  if (!index) return std::nullopt;
  const Line& line = lines_[*index];
  // Trims before unquoting, so the value  " a "  gives " a " with its inner blanks.
  std::string_view value = Unquoted(Trim(std::string_view(line.text).substr(line.valueStart)));
  // The application's readers see C strings: a NUL byte ends the value.
  value = value.substr(0, value.find('\0'));
  if (IsUtf16()) return WithoutSurrogates(value);
  // Bytes that are not valid UTF-8 are read as Windows-1252, so a value in that code page still
  // reads as text.
  return IsValidUtf8(value) ? std::string(value) : Windows1252ToUtf8(value);
}

std::string PrivateProfile::GetString(std::string_view section, std::string_view key,
                                      std::string_view fallback, std::size_t maxChars) const {
  std::optional<std::string> value = Find(section, key);
  return CutToCharacters(value ? std::move(*value) : std::string(fallback), maxChars);
}

std::int32_t PrivateProfile::GetInt(std::string_view section, std::string_view key,
                                    std::int32_t fallback) const {
  const std::optional<std::string> value = Find(section, key);
  // An absent or empty value gives the fallback; a value with no leading digits gives 0.
  if (!value || value->empty()) return fallback;
  std::string_view text = *value;
  // Blanks inside quotes survive Find, so they are skipped again here.
  text.remove_prefix(std::min(text.size(), text.find_first_not_of(kBlanks)));
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Saturates at 2^31 so long digit runs cannot overflow: "-2147483648" gives INT32_MIN, and
    // "99999999999" clamps to INT32_MAX. Parsing stops at the first non-digit, so "12ab" gives 12.
    magnitude = std::min(magnitude * 10 + (c - '0'), kLimit);
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(signedValue, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

// Uses the first line end found in the file, so new lines match it; "\n" when no line has one.
std::string PrivateProfile::LineEnd() const {
  for (const Line& line : lines_) {
    if (!line.end.empty()) return line.end;
  }
  return "\n";
}

bool PrivateProfile::SetString(std::string_view section, std::string_view key,
                               std::string_view value) {
  // These names and values would not parse back as the same section, key and value. A ']' would
  // end the section name, '=' would split the key, a leading ';' or '[' would make a comment or
  // header, and an LF or NUL would break or end the line.
  if (!IsWritableName(section) || section.find(']') != std::string_view::npos ||
      !IsWritableName(key) || key.find('=') != std::string_view::npos || key.front() == ';' ||
      key.front() == '[' || HasLineFeedOrNul(value)) {
    return false;
  }
  // A UTF-16 file is re-encoded from this text, and TextToUtf16 would turn invalid bytes into
  // U+FFFD.
  if (IsUtf16() && !(IsValidUtf8(section) && IsValidUtf8(key) && IsValidUtf8(value))) {
    return false;
  }
  const std::string end = LineEnd();
  const std::string written = WrittenValue(value);
  if (const Section* found = FindSection(section)) {
    if (const std::optional<std::size_t> index = FindKeyLine(*found, key)) {
      // The key keeps its spelling, so "sCheck" stays "sCheck".
      Line& line = lines_[*index];
      // The line count is unchanged, so the section index stays valid without IndexSections.
      line = ParseLine(line.name + "=" + written, line.end);
      return true;
    }
    // The new key goes after the section's last key line, or right after its header when it has
    // none. Trailing comments and blank lines thus stay at the section's end.
    std::size_t at = found->header + 1;
    for (std::size_t i = found->header + 1; i < found->end; ++i) {
      if (lines_[i].kind == LineKind::kKey) at = i + 1;
    }
    // Only a file's last line can lack a line end; a line after it needs one.
    if (lines_[at - 1].end.empty()) lines_[at - 1].end = end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  ParseLine(std::string(key) + "=" + written, end));
    IndexSections();
    return true;
  }
  // A new section goes at the end of the file; its header and key take the file's line end.
  if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = end;
  lines_.push_back(ParseLine("[" + std::string(section) + "]", end));
  lines_.push_back(ParseLine(std::string(key) + "=" + written, end));
  IndexSections();
  return true;
}

void PrivateProfile::DeleteKey(std::string_view section, std::string_view key) {
  const Section* found = FindSection(section);
  if (found == nullptr) return;
  // Every key line of that name is removed, from the first section of that name only; nothing
  // happens when the section is missing.
  const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(found->header + 1);
  const auto last = lines_.begin() + static_cast<std::ptrdiff_t>(found->end);
  lines_.erase(std::remove_if(first, last,
                              [key](const Line& line) {
                                return line.kind == LineKind::kKey && SameName(line.name, key);
                              }),
               last);
  IndexSections();
}

void PrivateProfile::DeleteSection(std::string_view section) {
  const Section* found = FindSection(section);
  if (found == nullptr) return;
  // Removes the header and every line up to the next header, comments included.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(found->header),
               lines_.begin() + static_cast<std::ptrdiff_t>(found->end));
  IndexSections();
}

std::vector<std::pair<std::string, std::string>> PrivateProfile::KeyNames() const {
  std::vector<std::pair<std::string, std::string>> names;
  for (const Section& section : sections_) {
    // FindSection returns the first section of a folded name, so later duplicates are skipped,
    // just as Find skips them.
    if (FindSection(section.foldedName) != &section) continue;  // a later duplicate
    std::unordered_set<std::string> seen;
    for (std::size_t i = section.header + 1; i < section.end; ++i) {
      // Each key is listed once per folded name, with the spelling of its first line and the
      // section's own spelling.
      if (lines_[i].kind == LineKind::kKey && seen.insert(Folded(lines_[i].name)).second) {
        names.emplace_back(lines_[section.header].name, lines_[i].name);
      }
    }
  }
  return names;
}

bool PrivateProfile::IsUtf16() const {
  return encoding_ == Encoding::kUtf16LittleEndian || encoding_ == Encoding::kUtf16BigEndian;
}

std::string PrivateProfile::Serialize() const {
  std::string text;
  for (const Line& line : lines_) {
    text += line.text;
    text += line.end;
  }
  // The encoding Parse found picks the output. A UTF-16 file gets its mark, the units, and the odd
  // byte Parse kept.
  switch (encoding_) {
    case Encoding::kUtf8:
      return text;
    case Encoding::kUtf8WithMark:
      return std::string(kUtf8ByteOrderMark) + text;
    case Encoding::kUtf16LittleEndian:
      return std::string(kUtf16LittleEndianMark) + TextToUtf16(text, false) + strayByte_;
    case Encoding::kUtf16BigEndian:
      return std::string(kUtf16BigEndianMark) + TextToUtf16(text, true) + strayByte_;
  }
  return text;
}

bool PrivateProfile::Save(const std::string& path) const {
  return WriteFileAtomically(path, Serialize());
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view fallback, const std::string& path,
                                    std::size_t maxChars) {
  const std::optional<PrivateProfile> profile = PrivateProfile::Load(path);
  // An unreadable file answers as an empty profile, so the caller still gets the fallback cut to
  // maxChars.
  return profile ? profile->GetString(section, key, fallback, maxChars)
                 : PrivateProfile().GetString(section, key, fallback, maxChars);
}

std::int32_t GetPrivateProfileInt(std::string_view section, std::string_view key,
                                  std::int32_t fallback, const std::string& path) {
  const std::optional<PrivateProfile> profile = PrivateProfile::Load(path);
  return profile ? profile->GetInt(section, key, fallback) : fallback;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path) {
  std::optional<PrivateProfile> profile = PrivateProfile::Load(path);
  // Loads, changes and saves in turn. Gives false when the file cannot be read, when SetString
  // refuses the names or value, or when the save fails.
  return profile && profile->SetString(section, key, value) && profile->Save(path);
}

bool DeletePrivateProfileKey(std::string_view section, std::string_view key,
                             const std::string& path) {
  std::optional<PrivateProfile> profile = PrivateProfile::Load(path);
  if (!profile) return false;
  // The save runs whether or not anything was removed, and its result is the answer.
  profile->DeleteKey(section, key);
  return profile->Save(path);
}

}  // namespace tv::platform
