// The CFF parser against FreeType on the same programs: our fixtures (every
// charset and encoding form, CID-keyed fonts) and the CFF tables of the URW
// OpenType fonts.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_CID_H

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/fonts/files/CffFontFile.h"
#include "engine/fonts/files/FontFileTables.h"
#include "tests/engine/fonts/FontTestFiles.h"

namespace tv {
namespace {

using test::FreeTypeGlyphName;

// One program to compare, with a label for SCOPED_TRACE.
struct CffCase {
  const char* label;
  std::vector<std::uint8_t> bytes;
};

// Collects the seven fixture programs and the CFF table pulled out of each of six installed
// OpenType fonts, so both parsers read identical bytes.
std::vector<CffCase> CffPrograms() {
  std::vector<CffCase> cases;
  for (const char* name :
       {"charset0-enc0.cff", "charset1-enc1-supp.cff", "charset2-enc0-supp.cff", "standard.cff",
        "expert.cff", "cid-fdselect0.cff", "cid-fdselect3.cff"}) {
    cases.push_back({name, test::ReadFileBytes(test::FontFixturePath(name))});
  }
  for (const char* name :
       {"NimbusSans-Regular.otf", "NimbusRoman-BoldItalic.otf", "NimbusMonoPS-Regular.otf",
        "StandardSymbolsPS.otf", "D050000L.otf", "C059-Roman.otf"}) {
    cases.push_back({name, test::SfntTable(test::InstalledFontBytes(name), "CFF ")});
  }
  return cases;
}

// The encoding FreeType synthesises for a CFF font keyed by name.
bool SelectAdobeCharmap(FT_Face face) {
  // Tries custom, then expert, then standard, and keeps the first charmap FreeType accepts.
  for (FT_Encoding encoding :
       {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_EXPERT, FT_ENCODING_ADOBE_STANDARD}) {
    if (FT_Select_Charmap(face, encoding) == 0) return true;
  }
  return false;
}

TEST(CffFreeTypeTest, NamesGlyphsEncodingsAndMetricsAgree) {
  test::FreeTypeLibrary freetype;
  // Each program is loaded by both parsers, then compared on name, bounding box, units per em and
  // CID keying. Name-keyed fonts are also compared on every glyph name and all 256 codes.
  for (const CffCase& c : CffPrograms()) {
    SCOPED_TRACE(c.label);
    ASSERT_FALSE(c.bytes.empty());
    const auto font = CffFontFile::Load(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    ASSERT_NE(font, nullptr);
    const test::FacePtr face = test::OpenFace(freetype.library, c.bytes);
    ASSERT_NE(face, nullptr);

    EXPECT_STREQ(font->GetFontName(), FT_Get_Postscript_Name(face.get()));
    const CffTopDict& top = font->TopDict();
    // FreeType keeps the FontBBox in whole font units, rounded outwards.
    EXPECT_EQ(face->bbox.xMin, std::floor(top.fontBBox[0]));
    EXPECT_EQ(face->bbox.yMin, std::floor(top.fontBBox[1]));
    EXPECT_EQ(face->bbox.xMax, std::ceil(top.fontBBox[2]));
    EXPECT_EQ(face->bbox.yMax, std::ceil(top.fontBBox[3]));
    // units_per_EM is the inverse of the matrix's y scale: 0.001 gives 1000.
    EXPECT_EQ(face->units_per_EM, std::lround(1 / top.fontMatrix[3]));

    FT_Bool cidKeyed = 0;
    FT_Get_CID_Is_Internally_CID_Keyed(face.get(), &cidKeyed);
    // This ASSERT guards the branch below, since CID-keyed and name-keyed fonts are compared in
    // different ways.
    ASSERT_EQ(font->IsCidKeyed(), cidKeyed != 0);
    if (font->IsCidKeyed()) {
      const char* registry = nullptr;
      const char* ordering = nullptr;
      FT_Int supplement = -1;
      ASSERT_EQ(
          FT_Get_CID_Registry_Ordering_Supplement(face.get(), &registry, &ordering, &supplement),
          0);
      EXPECT_EQ(font->SidString(top.registrySid), registry);
      EXPECT_EQ(font->SidString(top.orderingSid), ordering);
      EXPECT_EQ(top.supplement, supplement);
      EXPECT_EQ(font->GetEncodingNames(), nullptr);
      // A bare CID-keyed program is indexed by CID in FreeType.
      ASSERT_EQ(font->Charset().size(), static_cast<std::size_t>(font->GlyphCount()));
      std::int32_t maxCid = 0;
      for (const std::uint16_t cid : font->Charset()) maxCid = std::max<std::int32_t>(maxCid, cid);
      // FreeType's glyph count is the largest CID plus one: CIDs up to 5 give 6.
      EXPECT_EQ(face->num_glyphs, maxCid + 1);
      continue;
    }

    ASSERT_EQ(font->GlyphCount(), face->num_glyphs);
    std::set<std::string> glyphNames;
    for (std::int32_t glyph = 0; glyph < font->GlyphCount(); ++glyph) {
      const std::string freetypeName = FreeTypeGlyphName(face.get(), static_cast<FT_UInt>(glyph));
      EXPECT_EQ(font->GlyphName(glyph).value_or("<none>"), freetypeName) << "glyph " << glyph;
      glyphNames.insert(freetypeName);
    }

    const char* const* encoding = font->GetEncodingNames();
    ASSERT_NE(encoding, nullptr);
    ASSERT_TRUE(SelectAdobeCharmap(face.get()));
    for (FT_ULong code = 0; code < 256; ++code) {
      const FT_UInt glyph = FT_Get_Char_Index(face.get(), code);
      if (encoding == Type1ExpertEncoding && code == 175) {
        // FreeType's Expert encoding gives code 175 the glyph of code 172
        // (Dotaccentsmall); the published encoding has Macronsmall there.
        EXPECT_STREQ(encoding[code], "Macronsmall");
        continue;
      }
      // A nonzero glyph means FreeType maps the code, so our encoding must name the same glyph
      // there.
      if (glyph != 0) {
        ASSERT_NE(encoding[code], nullptr) << "code " << code;
        EXPECT_EQ(encoding[code], FreeTypeGlyphName(face.get(), glyph)) << "code " << code;
      } else if (encoding[code] != nullptr) {
        // FreeType maps only codes whose glyph the font has.
        EXPECT_TRUE(glyphNames.count(encoding[code]) == 0 ||
                    std::string(encoding[code]) == ".notdef")
            << "code " << code << " " << encoding[code];
      }
    }
  }
}

}  // namespace
}  // namespace tv
