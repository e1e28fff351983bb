// Whole documents with installed fonts, read back by our reader, checked by
// qpdf, drawn by mutool; embedded programs drawn as FreeType draws them.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/writer/DocumentEnd.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/TextFontAccess.h"
#include "engine/writer/WriterQueries.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/WriterEncoding.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/engine/writer/fonts/HostFontTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FreeTypeYardstick.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFontConfig.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::WriterFixture;

struct Line {
  std::int32_t handle;
  double size;
  double x;
  double y;
  std::string text;  // UTF-8
};

// Each test opens the output with pdfw_open_file first, because WritePage begins and ends the one
// page and then closes the document, and TextOf reads the closed file back through mutool.
class HostFontDocumentTest : public WriterFixture {
 protected:
  // A one-page document of the lines, each shown in its font.
  void WritePage(const std::vector<Line>& lines, int width, int height) {
    std::string content;
    for (const Line& line : lines) {
      // The optional is empty when the text cannot be given in the font's codes; the assertion
      // then leaves WritePage before any page is begun.
      const std::optional<std::string> codes = pdfw_text_to_font_codes(ctx, line.handle, line.text);
      ASSERT_TRUE(codes.has_value()) << line.text;
      // Each line's slot is marked as used before the page that refers to it is written.
      pdfw_font_slot_mark_used(ctx, line.handle);
      // The font is named /F, then the context's resource prefix, then the handle. The codes go
      // out as a hex string, so bytes above 0x7F pass unchanged. std::to_string prints six
      // decimals, so size 14 becomes "14.000000 Tf".
      content += "BT /F" + std::string(pdfw_resource_prefix(ctx)) + std::to_string(line.handle) +
                 " " + std::to_string(line.size) + " Tf " + std::to_string(line.x) + " " +
                 std::to_string(line.y) + " Td <" + Hex(*codes) + "> Tj ET\n";
    }
    // The page is begun only after every line has converted, so a failed line leaves no page half
    // written.
    pdfw_begin_page(ctx, static_cast<float>(width), static_cast<float>(height), 0);
    pdfw_puts(ctx, content);
    pdfw_end_page(ctx);
    // A return of 1 counts as a successful close; only then does the file on disk hold the whole
    // document for the checks.
    ASSERT_EQ(pdfw_close(ctx), 1);
  }

  // Upper-case, two digits per byte with the high nibble first: byte 0xE9 becomes "E9" and a space
  // becomes "20".
  static std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : bytes) {
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    return hex;
  }

  // What mutool reads back as text.
  static std::string TextOf(const std::string& path) {
    int status = -1;
    // Page 1 is extracted as text. A nonzero status fails the test, but the output is still
    // returned so the searches show what was read.
    const std::string text = RunCommand("mutool draw -q -F txt '" + path + "' 1", &status);
    EXPECT_EQ(status, 0) << text;
    return text;
  }
};

TEST_F(HostFontDocumentTest, APageInInstalledFontsIsReadBack) {
  // The folder is kept when the test fails, so the written PDF stays for inspection.
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "installed.pdf").string();
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  // The last argument 0 loads each face without embedding its program.
  const std::int32_t dejavu = pdfw_load_host_font(ctx, "DejaVu Sans", 0);
  const std::int32_t ipa = pdfw_load_host_font(ctx, "IPAGothic", 0);
  const std::int32_t arial = pdfw_load_host_font(ctx, "Arial", 0);
  const std::int32_t symbol = pdfw_load_host_font(ctx, "Symbol", 0);
  ASSERT_GE(dejavu, 0);
  ASSERT_GE(ipa, 0);
  ASSERT_GE(arial, 0);
  ASSERT_GE(symbol, 0);
  WritePage({{dejavu, 14, 20, 260, "DejaVu Sans caf\xC3\xA9 \xE2\x82\xAC 12"},
             // 日本語のテキスト
             {ipa, 14, 20, 220,
              "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82"
              "\xB9\xE3\x83\x88"},
             {arial, 14, 20, 180, "Arial stands in"},
             {symbol, 14, 20, 140, "abg"}},
            400, 300);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
  const std::string text = TextOf(path);
  EXPECT_NE(text.find("DejaVu Sans caf\xC3\xA9 \xE2\x82\xAC 12"), std::string::npos) << text;
  EXPECT_NE(text.find("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD"
                      "\xE3\x82\xB9\xE3\x83\x88"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Arial stands in"), std::string::npos) << text;
  // The Latin letters "abg" in the Symbol font are read back as Greek alpha, beta and gamma.
  EXPECT_NE(text.find("\xCE\xB1\xCE\xB2\xCE\xB3"), std::string::npos) << text;  // αβγ
}

// The slot's widths, as the font's /Widths gives them, for the codes of a text.
std::vector<int> AdvancesOf(const WriterFontSlot& slot, const std::string& codes) {
  std::vector<int> advances;
  // Each code byte indexes the slot's widths table directly, giving one advance per code.
  for (const unsigned char code : codes) advances.push_back(slot.widths[code]);
  return advances;
}

std::vector<unsigned> GlyphsOf(const testing::FreeTypeFace& face, const std::string& codes) {
  const WriterEncoding& winansi = *BuiltinWriterEncoding(0);
  std::vector<unsigned> glyphs;
  // Each code goes through the unicode table of built-in encoding 0 to a glyph of the FreeType
  // face. This matches the PDF only while the codes were made in that encoding.
  for (const unsigned char code : codes) glyphs.push_back(face.GlyphOf(winansi.unicode[code]));
  return glyphs;
}

// Embedded programs: DejaVu Sans as the file is, and DejaVu Sans Bold as the
// second face of a collection made of both. mutool draws each line as
// FreeType draws it from the original font file.
TEST_F(HostFontDocumentTest, EmbeddedProgramsDrawAsFreeTypeDrawsThem) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "embedded.pdf").string();
  const auto read = [](const char* file) {
    std::ifstream in(file, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  // The regular face sits at index 0 and the bold face at index 1, so loading index 1 shows that
  // the second face of the collection is picked.
  const std::string collection =
      testing::BuildCollection({testing::ReadSfntTables(read(testing::kDejaVuSans)),
                                testing::ReadSfntTables(read(testing::kDejaVuSansBold))});
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  const std::int32_t regular = pdfw_load_host_font(ctx, "DejaVu Sans", 1);
  const std::int32_t bold =
      testing::LoadFaceBytes(ctx, collection, 1, "DejaVu Sans Bold", /*index=*/1);
  ASSERT_GE(regular, 0);
  ASSERT_GE(bold, 0);
  const std::string text = "Hamburgefonts &@ \xC3\xA9\xC3\xA7";  // éç
  // Codes are made once with the regular slot and drawn in both fonts. Advances are still taken
  // per slot, because the bold widths differ.
  const std::string codes = *pdfw_text_to_font_codes(ctx, regular, text);
  const std::vector<int> regularAdvances =
      AdvancesOf(pdfw_font_table(ctx).slots[static_cast<std::size_t>(regular)], codes);
  const std::vector<int> boldAdvances =
      AdvancesOf(pdfw_font_table(ctx).slots[static_cast<std::size_t>(bold)], codes);
  constexpr int kWidth = 420;
  constexpr int kHeight = 120;
  WritePage({{regular, 36, 10, 70, text}, {bold, 36, 10, 20, text}}, kWidth, kHeight);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
  EXPECT_NE(TextOf(path).find(text), std::string::npos);

  const std::string pgm = (folder / "page.pgm").string();
  int status = -1;
  // The page is drawn at 144 dpi in gray, the same resolution given to RenderWithFreeType, so 420
  // by 120 points becomes 840 by 240 pixels in both images.
  const std::string draw =
      RunCommand("mutool draw -q -r 144 -c gray -F pgm -o '" + pgm + "' '" + path + "' 1", &status);
  ASSERT_EQ(status, 0) << draw;
  const testing::InkImage drawn = testing::ReadPgmInk(pgm);
  ASSERT_GT(drawn.width, 0);

  const testing::FreeTypeFace regularFace(testing::kDejaVuSans);
  const testing::FreeTypeFace boldFace(testing::kDejaVuSansBold);
  ASSERT_TRUE(regularFace.Ok());
  ASSERT_TRUE(boldFace.Ok());
  testing::InkImage expected = testing::RenderWithFreeType(
      regularFace, GlyphsOf(regularFace, codes), regularAdvances, 36, 10, 70, kWidth, kHeight, 144);
  const testing::InkImage boldLine = testing::RenderWithFreeType(
      boldFace, GlyphsOf(boldFace, codes), boldAdvances, 36, 10, 20, kWidth, kHeight, 144);
  // The two FreeType lines are joined into one expected page by keeping the darker ink at each
  // pixel.
  for (std::size_t i = 0; i < expected.ink.size(); ++i) {
    expected.ink[i] = std::max(expected.ink[i], boldLine.ink[i]);
  }
  ASSERT_EQ(drawn.width, expected.width);
  ASSERT_EQ(drawn.height, expected.height);
  const std::array<int, 4> drawnBox = drawn.InkBox();
  const std::array<int, 4> expectedBox = expected.InkBox();
  // All four edges of the ink bounding boxes must agree within one pixel before the overall ink
  // difference is compared.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(drawnBox[i], expectedBox[i], 1) << i;
  // Embedded, the difference is about 0.04; drawn in a substitute font, 0.3.
  EXPECT_LT(testing::InkDifference(expected, drawn), 0.15);
}

}  // namespace
}  // namespace tv
