// The Type 1 parser against FreeType on the URW Type 1 fonts, in their text
// form (PFA), their segmented form (PFB) and a PFA made from the PFB.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_TYPE1_TABLES_H

#include <cmath>
#include <string>
#include <vector>

#include "engine/fonts/files/FontFileTables.h"
#include "engine/fonts/files/Type1FontFile.h"
#include "tests/engine/fonts/FontTestFiles.h"

namespace tv {
namespace {

struct Type1Case {
  std::string label;
  std::vector<std::uint8_t> bytes;
};

std::vector<Type1Case> Type1Programs() {
  std::vector<Type1Case> cases;
  for (const char* name : {"NimbusSans-Regular", "NimbusRoman-Italic", "StandardSymbolsPS",
                           "D050000L", "NimbusMonoPS-Bold"}) {
    cases.push_back(
        {std::string(name) + ".t1", test::InstalledFontBytes(std::string(name) + ".t1")});
  }
  for (const char* name : {"NimbusSans-Bold", "StandardSymbolsPS"}) {
    std::vector<std::uint8_t> pfb = test::InstalledFontBytes(std::string(name) + ".pfb");
    cases.push_back({std::string(name) + ".pfb as PFA", test::PfbToPfa(pfb)});
    cases.push_back({std::string(name) + ".pfb", std::move(pfb)});
  }
  return cases;
}

TEST(Type1FreeTypeTest, NameEncodingAndFontMatrixAgree) {
  test::FreeTypeLibrary freetype;
  for (const Type1Case& c : Type1Programs()) {
    SCOPED_TRACE(c.label);
    ASSERT_GT(c.bytes.size(), 1000u);
    const test::FacePtr face = test::OpenFace(freetype.library, c.bytes);
    ASSERT_NE(face, nullptr);
    const auto font =
        Type1FontFile::Load(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    ASSERT_NE(font, nullptr);

    ASSERT_NE(font->GetName(), nullptr);
    EXPECT_STREQ(font->GetName(), FT_Get_Postscript_Name(face.get()));

    T1_EncodingType type = T1_ENCODING_TYPE_NONE;
    ASSERT_GT(FT_Get_PS_Font_Value(face.get(), PS_DICT_ENCODING_TYPE, 0, &type, sizeof type), 0);
    const char* const* encoding = font->GetEncoding();
    ASSERT_NE(encoding, nullptr);
    if (type == T1_ENCODING_TYPE_STANDARD) {
      EXPECT_EQ(encoding, Type1StandardEncoding);
    } else {
      ASSERT_EQ(type, T1_ENCODING_TYPE_ARRAY);
      EXPECT_NE(encoding, Type1StandardEncoding);
      for (FT_UInt code = 0; code < 256; ++code) {
        char name[256] = {};
        FT_Get_PS_Font_Value(face.get(), PS_DICT_ENCODING_ENTRY, code, name, sizeof name);
        // FreeType fills the codes the program leaves out with .notdef.
        EXPECT_EQ(encoding[code] ? encoding[code] : ".notdef", std::string(name)) << code;
      }
    }

    // FreeType keeps the matrix's linear part scaled by the units per em,
    // which it takes from the matrix.
    const std::array<double, 6>& matrix = font->GetFontMatrix();
    EXPECT_EQ(face->units_per_EM, std::lround(1 / matrix[3]));
    for (FT_UInt i = 0; i < 4; ++i) {
      FT_Fixed value = 0;
      ASSERT_GT(FT_Get_PS_Font_Value(face.get(), PS_DICT_FONT_MATRIX, i, &value, sizeof value), 0);
      EXPECT_NEAR(matrix[i] * face->units_per_EM, value / 65536.0, 1.0 / 65536) << "matrix " << i;
    }
  }
}

}  // namespace
}  // namespace tv
