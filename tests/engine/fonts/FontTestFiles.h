// Font programs for the tests: the committed CFF fixtures, fonts installed on
// the machine (found through fontconfig, never committed), tables cut out of
// OpenType files, PFB turned into PFA, and FreeType faces over bytes.
#pragma once

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/InstalledFonts.h"

namespace tv::test {

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

inline std::string FontFixturePath(const std::string& name) {
  return std::string(TV_FIXTURES_DIR) + "/fonts/" + name;
}

// The bytes of an installed font file; the test fails (never skips) when
// fontconfig does not list it.
inline std::vector<std::uint8_t> InstalledFontBytes(const std::string& fileName) {
  const auto path = platform::InstalledFonts().FindFile(fileName);
  if (!path) {
    ADD_FAILURE() << "fontconfig lists no " << fileName
                  << " (scripts/install-deps.sh installs fonts-urw-base35 and fonts-dejavu-core)";
    return {};
  }
  return ReadFileBytes(*path);
}

inline std::uint32_t BigEndian32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// The bytes of one table of an OpenType file, or nothing.
inline std::vector<std::uint8_t> SfntTable(const std::vector<std::uint8_t>& font,
                                           const std::string& tag) {
  if (font.size() < 12) return {};
  const std::size_t tables = (font[4] << 8) | font[5];
  for (std::size_t i = 0; i < tables && 12 + 16 * i + 16 <= font.size(); ++i) {
    const std::size_t record = 12 + 16 * i;
    if (std::string(font.begin() + record, font.begin() + record + 4) != tag) continue;
    const std::size_t offset = BigEndian32(font, record + 8);
    const std::size_t length = BigEndian32(font, record + 12);
    if (offset + length > font.size()) return {};
    return std::vector<std::uint8_t>(font.begin() + offset, font.begin() + offset + length);
  }
  return {};
}

// The text form of a PFB program: ASCII segments as they are, binary ones
// in hexadecimal, 64 digits a line.
inline std::vector<std::uint8_t> PfbToPfa(const std::vector<std::uint8_t>& pfb) {
  std::vector<std::uint8_t> out;
  static const char kHex[] = "0123456789abcdef";
  for (std::size_t at = 0; at + 6 <= pfb.size() && pfb[at] == 0x80 && pfb[at + 1] != 3;) {
    const std::size_t length =
        pfb[at + 2] | (pfb[at + 3] << 8) | (pfb[at + 4] << 16) | (std::size_t{pfb[at + 5]} << 24);
    const std::size_t begin = at + 6;
    if (begin + length > pfb.size()) break;
    if (pfb[at + 1] == 1) {
      out.insert(out.end(), pfb.begin() + begin, pfb.begin() + begin + length);
    } else {
      for (std::size_t i = 0; i < length; ++i) {
        out.push_back(kHex[pfb[begin + i] >> 4]);
        out.push_back(kHex[pfb[begin + i] & 15]);
        if (i % 32 == 31) out.push_back('\n');
      }
      out.push_back('\n');
    }
    at = begin + length;
  }
  return out;
}

struct FreeTypeLibrary {
  FT_Library library = nullptr;
  FreeTypeLibrary() { FT_Init_FreeType(&library); }
  ~FreeTypeLibrary() { FT_Done_FreeType(library); }
};

struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

// A FreeType face over bytes that the caller keeps alive; null when FreeType
// refuses them.
inline FacePtr OpenFace(FT_Library library, const std::vector<std::uint8_t>& bytes) {
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) !=
      0) {
    return nullptr;
  }
  return FacePtr(face);
}

inline std::string FreeTypeGlyphName(FT_Face face, FT_UInt glyph) {
  char name[256] = {};
  if (FT_Get_Glyph_Name(face, glyph, name, sizeof name) != 0) return "<none>";
  return name;
}

}  // namespace tv::test
