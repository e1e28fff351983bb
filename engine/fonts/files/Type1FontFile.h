// A Type 1 font program, in its text form (PFA) or its segmented form (PFB,
// joined into the text form's bytes first), read for the two things the
// reader's simple fonts take from it: the font's name and its built-in
// encoding (and, on the way, its FontMatrix). Only the clear-text header is
// read, line by line, within fixed limits; the eexec part is never
// decrypted and glyph programs are never read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/fonts/files/FontFileBuffer.h"

namespace tv {

inline constexpr std::int32_t kType1FontFileStringCount = 22;

// The unit's texts: ten pieces of an encoding written back as PostScript,
// which nothing reads, then the twelve the header scan reads.
inline constexpr std::array<std::string_view, kType1FontFileStringCount> Type1FontFileStrings = {
    "/Encoding", "/Encoding 256 array\n", "0 1 255 {1 index exch /.notdef put} for\n",
    "dup %d /%s put\n", "readonly def\n", "/Encoding StandardEncoding def", "def", "/Encoding",
    "/Encoding StandardEncoding def", "def",
    // read by the header scan
    "/FontName", " \t\n\r", "/Encoding StandardEncoding def", "/Encoding 256 array", "dup", "put",
    "dup", " \t", " \t\n\r", "def", "/FontMatrix", " \t\n\r"};

class Type1FontFile final : public FontFileBuffer {
 public:
  // Header lines examined at most, and lines of an explicit encoding block.
  static constexpr std::int32_t kMaxHeaderPasses = 100;
  static constexpr std::int32_t kMaxEncodingLines = 300;
  // Bytes of a line (or of a keyword's text) that the scan looks at.
  static constexpr std::int32_t kMaxLineBytes = 255;

  // A parser over the caller's bytes; a PFB program is joined at once into
  // a block of the parser's own. A PFA program is read in place: its bytes
  // must stay valid until the first accessor call. Never null; a program
  // that is no Type 1 font gives null from the accessors.
  static std::unique_ptr<Type1FontFile> Load(const std::uint8_t* bytes, std::int32_t length);
  ~Type1FontFile() override = default;

  // The accessors scan the header on the first call of any of them.
  // The FontName, or null.
  const char* GetName();
  // 256 glyph names (or nulls) by code: Type1StandardEncoding itself, an
  // array of the parser's own, or null when the header has no encoding.
  const char* const* GetEncoding();
  // The FontMatrix; [0.001 0 0 0.001 0 0] unless the header gives one.
  const std::array<double, 6>& GetFontMatrix();

 private:
  Type1FontFile(const std::uint8_t* bytes, std::int32_t length);

  void UnwrapPfb();
  // The start of the line after the one at position, or -1.
  std::int64_t NextLine(std::int64_t position) const;
  bool LineStartsWith(std::int64_t line, std::string_view keyword) const;
  // Up to kMaxLineBytes bytes from position, ended early by a zero byte.
  std::string_view TextAt(std::int64_t position, std::int64_t limit) const;
  void ScanHeader();
  void ReadFontName(std::int64_t line);
  void ReadFontMatrix(std::int64_t line);
  // Reads the lines after "/Encoding 256 array"; gives the line the scan
  // goes on from.
  std::int64_t ReadEncodingBlock(std::int64_t line);
  void ReadEncodingEntries(std::string_view text);

  std::unique_ptr<char[]> name_;
  const char* const* encoding_ = nullptr;
  std::array<std::unique_ptr<char[]>, 256> ownedNames_;
  std::array<const char*, 256> ownedTable_ = {};
  std::array<double, 6> fontMatrix_ = {0.001, 0, 0, 0.001, 0, 0};
  bool parsed_ = false;
};

}  // namespace tv
