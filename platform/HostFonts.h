// Installed faces by name, and their TrueType tables: fontconfig finds the
// face a name means, FreeType opens it (from its file, or from bytes in
// memory) and hands out its tables and its whole program. What a Windows
// program gets from CreateFontIndirect, GetTextCharset and GetFontData.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FT_FaceRec_;

namespace tv::platform {

// The 32-bit tag of an sfnt table, as its four letters read big-endian.
constexpr std::uint32_t SfntTag(const char (&letters)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(letters[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(letters[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(letters[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(letters[3]));
}

inline constexpr std::uint32_t kSfntVersionTrueType = 0x00010000;
inline constexpr std::uint32_t kSfntVersionCff = SfntTag("OTTO");
inline constexpr std::uint32_t kSfntCollectionTag = SfntTag("ttcf");

// Windows character sets a face can report.
inline constexpr std::uint8_t kCharsetAnsi = 0;
inline constexpr std::uint8_t kCharsetSymbol = 2;
inline constexpr std::uint8_t kCharsetShiftJis = 128;
inline constexpr std::uint8_t kCharsetHangul = 129;
inline constexpr std::uint8_t kCharsetGb2312 = 134;
inline constexpr std::uint8_t kCharsetChineseBig5 = 136;

// Where a face lives: a font file, or font bytes held in memory; `index` is
// the face's place in a collection (0 for a single font).
struct HostFaceSource {
  std::string file;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::int32_t index = 0;
  // What fontconfig knows beside the tables: the language of the name the
  // face was found by ("" when none), and the CJK languages it says the face
  // covers ("ja", "ko", "zh-cn", "zh-tw").
  std::string nameLanguage;
  std::vector<std::string> languages;
  // The face's family as the installed fonts are listed by (its first).
  std::string family;
  // Set when the face stands in for a name that no face has: the name the
  // face itself goes by, one that leads back to it.
  std::string standInName;
};

// The installed TrueType or OpenType face a name means, or nothing. The name
// is a family ("DejaVu Sans": its regular, roman face), a full name ("DejaVu
// Sans Bold") or a PostScript name, compared without regard to case, or a
// family that a fontconfig alias leads to the face of; fontconfig's fallback
// for any name ("sans-serif" and its kind) never counts. Looked up once per
// name and process.
std::optional<HostFaceSource> FindHostFace(std::string_view name);

// The face a name means, else the face fontconfig matches best to it, as a
// font mapper gives a face for any name it is asked for; `standInName` then
// names the face taken. Nothing for an empty name, and when no face matches
// at all.
std::optional<HostFaceSource> MatchHostFace(std::string_view name);

// One row of a face's table directory; offsets count from the start of the
// file (of the collection, for a face of one).
struct SfntTableRecord {
  std::uint32_t tag = 0;
  std::uint32_t checksum = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// An opened face. One thread uses it at a time; faces may be opened and
// closed on several threads.
class HostFace {
 public:
  // Nothing when FreeType cannot open the face, or it is no sfnt face.
  static std::unique_ptr<HostFace> Open(HostFaceSource source);
  static std::unique_ptr<HostFace> OpenBytes(std::vector<std::uint8_t> bytes,
                                             std::int32_t index = 0);
  ~HostFace();
  HostFace(const HostFace&) = delete;
  HostFace& operator=(const HostFace&) = delete;

  const HostFaceSource& Source() const { return source_; }
  // Bytes in the font file (the whole collection, for a face of one).
  std::size_t FileSize() const { return fileSize_; }
  bool InCollection() const { return inCollection_; }
  // The sfnt version of the face: 00 01 00 00, "OTTO", or what else it says.
  std::uint32_t Signature() const { return signature_; }
  const std::vector<SfntTableRecord>& Directory() const { return directory_; }

  // The length of a table, nothing when the face has none.
  std::optional<std::uint32_t> TableLength(std::uint32_t tag) const;
  // A table's bytes, at most `limit` of them from its start; nothing when the
  // face has no such table or it cannot be read. Never reads past the table.
  std::optional<std::vector<std::uint8_t>> Table(std::uint32_t tag,
                                                 std::size_t limit = SIZE_MAX) const {
    return TablePart(tag, 0, limit);
  }
  // At most `limit` bytes of a table from `offset`: fewer at its end, none
  // from an offset past it.
  std::optional<std::vector<std::uint8_t>> TablePart(std::uint32_t tag, std::size_t offset,
                                                     std::size_t limit) const;
  // The whole program: the file, or for a face of a collection a standalone
  // sfnt made of its tables. Nothing when it cannot be read.
  std::optional<std::vector<std::uint8_t>> Program() const;
  // The Windows character set of the face (see CharsetOfFace).
  std::uint8_t Charset() const;

 private:
  HostFace() = default;
  std::optional<std::vector<std::uint8_t>> ReadFileBytes(std::size_t offset,
                                                         std::size_t count) const;
  bool ReadDirectory();

  HostFaceSource source_;
  std::shared_ptr<void> library_;  // keeps FreeType alive while the face lives
  FT_FaceRec_* face_ = nullptr;
  std::size_t fileSize_ = 0;
  bool inCollection_ = false;
  std::uint32_t signature_ = 0;
  std::vector<SfntTableRecord> directory_;
};

// The character set rule: with code-page bits (OS/2 version 1 and later),
// bit 31 gives the symbol set, bits 17, 19, 18 and 20 the Japanese, Korean,
// simplified and traditional Chinese sets; without them (OS/2 version 0)
// fontconfig's languages decide. Of several CJK sets, the one of the name's
// language wins, else the one of the locale's language, else the first in
// the order 128, 129, 134, 136. No set found: 0.
std::uint8_t CharsetOfFace(std::optional<std::uint32_t> codePageRange1,
                           const std::vector<std::string>& languages, std::string_view nameLanguage,
                           std::string_view localeLanguage);
// The CJK character set of a language ("ja", "zh-TW", "ko_KR"), or 0.
std::uint8_t CharsetOfLanguage(std::string_view language);
// The language of the process locale (LC_ALL, LC_CTYPE, then LANG), e.g. "ja-jp".
std::string LocaleLanguage();

// A standalone sfnt of the given tables (sorted by tag, padded, with their
// checksums and the head checksum adjustment computed).
std::vector<std::uint8_t> BuildSfntProgram(
    std::uint32_t version,
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& tables);

}  // namespace tv::platform
