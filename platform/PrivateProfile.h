// Initialization files ("name=value" keys under "[section]" headers) read and
// written with the rules of the Windows private-profile functions that the
// application's settings rely on:
// - section and key names match without regard to (ASCII) case; the first
//   section and the first key of a name win;
// - a value is trimmed of outer blanks, and one pair of matching outer quotes
//   (" or ') is removed; a value written with outer blanks or quotes is
//   quoted, so that it reads back unchanged;
// - integers are signed leading decimals ("12abc" reads 12, "x" reads 0);
// - every line the writer does not change stays as it was (comments, blank
//   lines, unknown sections and keys, line ends);
// - text is UTF-8; a value that is not valid UTF-8 reads as Windows-1252;
// - a file that starts with a byte-order mark keeps it: after a UTF-8 mark
//   the text is UTF-8, after a UTF-16 mark (either byte order) the text is
//   UTF-16 and is written back as UTF-16 in the same order, as the Windows
//   functions read and keep such files.
// Files are read whole up to kMaxProfileBytes and replaced atomically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tv::platform {

// A settings file larger than this is not read (every value takes its
// default) and never rewritten, so that nothing in it is lost.
inline constexpr std::size_t kMaxProfileBytes = 4 * 1024 * 1024;

// For reads whose value is never cut.
inline constexpr std::size_t kWholeValue = SIZE_MAX;

class PrivateProfile {
 public:
  PrivateProfile() = default;

  // Never fails: bytes that are no section, key or comment are kept as
  // lines of their own.
  static PrivateProfile Parse(std::string_view bytes);
  // The file's profile; an empty one when the file does not exist. Nothing
  // when it exists but cannot be read whole: it is no regular file, it
  // cannot be opened, or it is larger than kMaxProfileBytes.
  static std::optional<PrivateProfile> Load(const std::string& path);

  // The value as read (trimmed, unquoted, cut at a NUL byte, in UTF-8), or
  // nothing when the section or the key is absent.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // The value, cut to `maxChars` characters, or `fallback` when absent.
  std::string GetString(std::string_view section, std::string_view key, std::string_view fallback,
                        std::size_t maxChars = kWholeValue) const;
  // The leading signed decimal of the value (saturated to the int range; 0
  // when it has no digits), or `fallback` when the key is absent or empty.
  std::int32_t GetInt(std::string_view section, std::string_view key, std::int32_t fallback) const;

  // Sets the key, adding the section (at the end) or the key (after the
  // section's last key) when missing. False, and nothing changed, when the
  // names or the value cannot be written so as to read back the same: a
  // line feed or a NUL byte anywhere, a CR in a name; an empty or padded
  // name; "]" in a section name; "=" in a key, or a key starting with ";"
  // or "["; in a UTF-16 file, text that is not valid UTF-8.
  bool SetString(std::string_view section, std::string_view key, std::string_view value);
  // Removes every line of the key in the section (so that it reads absent).
  void DeleteKey(std::string_view section, std::string_view key);
  // Removes the section's header and every line up to the next section.
  void DeleteSection(std::string_view section);

  // The section and key names as reads see them: those of the first section
  // of each name, the first key of each name, in file order.
  std::vector<std::pair<std::string, std::string>> KeyNames() const;

  // The file's bytes: unchanged lines as they were read.
  std::string Serialize() const;
  // Writes the bytes to the file atomically (to a new file beside it, then
  // renamed over it; a symbolic link is written through). False when any
  // step fails; the file is then unchanged.
  bool Save(const std::string& path) const;

 private:
  enum class LineKind { kOther, kSection, kKey };
  struct Line {
    std::string text;  // without its line end
    std::string end;   // "\n", "\r\n" or "" for a last line without one
    LineKind kind = LineKind::kOther;
    std::string name;            // section or key name, trimmed
    std::size_t valueStart = 0;  // of a key: where its value starts in text
  };
  struct Section {
    std::string foldedName;
    std::size_t header = 0;  // line index of the header
    std::size_t end = 0;     // one past its last line
  };

  static Line ParseLine(std::string text, std::string end);
  void IndexSections();
  const Section* FindSection(std::string_view section) const;
  std::optional<std::size_t> FindKeyLine(const Section& section, std::string_view key) const;
  std::string LineEnd() const;

  enum class Encoding { kUtf8, kUtf8WithMark, kUtf16LittleEndian, kUtf16BigEndian };
  bool IsUtf16() const;

  Encoding encoding_ = Encoding::kUtf8;
  // The lines of a UTF-16 file hold its text as UTF-8, unpaired surrogates
  // included (in the three-byte form), so that every line converts back to
  // the units it was read from. A last byte that makes no whole unit is kept
  // here and written after the text.
  std::string strayByte_;
  std::vector<Line> lines_;
  std::vector<Section> sections_;  // in file order
  // Folded name to the first section of that name.
  std::unordered_map<std::string, std::size_t> firstSection_;
};

// The same operations on a file, one call each (each reads the file anew;
// read many keys through one PrivateProfile::Load instead). A file that
// cannot be read gives the defaults; writes to it fail.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view fallback, const std::string& path,
                                    std::size_t maxChars = kWholeValue);
std::int32_t GetPrivateProfileInt(std::string_view section, std::string_view key,
                                  std::int32_t fallback, const std::string& path);
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path);
bool DeletePrivateProfileKey(std::string_view section, std::string_view key,
                             const std::string& path);

// Windows-1252 bytes as UTF-8; the five bytes the code page leaves
// undefined become the C1 controls of the same number, as Windows maps them.
std::string Windows1252ToUtf8(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);

}  // namespace tv::platform
