// Whole documents with fonts from the resource file's files, written by the
// pass of raw updates: DejaVu Sans as FontFile2, Nimbus Sans OpenType as
// FontFile3 (its CFF table) and Nimbus Sans from its AFM with the Type 1
// program as FontFile; plain and encrypted. Read back by our reader, qpdf
// and mutool, and drawn as FreeType draws the original files.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/writer/OutputSyntax.h"
#include "engine/writer/TextFontAccess.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceFile.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/WriterEncoding.h"
#include "tests/engine/writer/ContentTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FreeTypeYardstick.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFontConfig.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::WriterFixture;

// The raw update's font pass writes the file fonts, which the close of a new
// document does not: the page, its tree and the catalog are written here by
// hand around that pass.
void WriteOnePageDocument(PdfWriter* ctx, const std::string& mediaBox, std::int32_t stream,
                          const std::function<void()>& resources) {
  const std::int32_t pages = pdfw_alloc_object(ctx);
  const std::int32_t page = pdfw_alloc_object(ctx);
  pdfw_begin_object(ctx, pages);
  pdfw_printf(ctx, " <</Type /Pages /Count 1 /Kids[%ld 0 R ]>> endobj ", page);
  pdfw_begin_object(ctx, page);
  pdfw_printf(ctx, " <</Type /Page /Parent %ld 0 R /MediaBox %s /Contents %ld 0 R /Resources << ",
              pages, mediaBox.c_str(), stream);
  resources();
  pdfw_puts(ctx, ">> >> endobj ");
  testing::BeginCatalogObject(ctx);
  pdfw_printf(ctx, " <</Type /Catalog /Pages %ld 0 R >> endobj ", pages);
}

void FinishDocument(PdfWriter* ctx) {
  pdfw_write_new_document_xref_trailer(ctx);
  pdfw_flush(ctx);
  pdfw_end_document(ctx);
  pdfw_set_scope(ctx, kScopeObject);
}

constexpr int kWidth = 460;
constexpr int kHeight = 160;
constexpr int kDpi = 144;
constexpr double kSize = 30;

struct Line {
  std::int32_t handle;
  double y;
};

struct Crypt {
  const char* name;
  std::int32_t kind;
  const char* password;  // null: not encrypted
};

class FileFontDocumentTest : public WriterFixture, public ::testing::WithParamInterface<Crypt> {
 protected:
  // Lines of the same text, each in its font, on one page; the fonts are
  // written by the pass of raw updates.
  void WritePage(const std::vector<Line>& lines, const std::string& codes) {
    std::string content;
    for (const Line& line : lines) {
      pdfw_font_slot_mark_used(ctx, line.handle);
      content += "BT /F" + std::string(pdfw_resource_prefix(ctx)) + std::to_string(line.handle) +
                 " " + std::to_string(kSize) + " Tf 10 " + std::to_string(line.y) + " Td <" +
                 Hex(codes) + "> Tj ET\n";
    }
    pdfw_begin_stream(ctx);
    pdfw_puts(ctx, content);
    pdfw_end_stream(ctx);
    const std::string box = "[0 0 " + std::to_string(kWidth) + " " + std::to_string(kHeight) + "]";
    WriteOnePageDocument(ctx, box, pdfw_content_streams(ctx).back(),
                         [&] { EXPECT_EQ(pdfw_write_font_resources(ctx), 1); });
    pdfw_write_fonts_from_files(ctx);
    testing::BeginInfoObject(ctx);
    pdfw_puts(ctx, " <<>> endobj \r");
    if (GetParam().password != nullptr) pdfw_write_encrypt_dict(ctx);
    FinishDocument(ctx);
  }

  static std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : bytes) {
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    return hex;
  }

  std::vector<int> AdvancesOf(std::int32_t handle, const std::string& codes) {
    std::vector<int> advances;
    for (const unsigned char code : codes) {
      advances.push_back(pdfw_font_slot_widths(ctx, handle)[code]);
    }
    return advances;
  }
};

// The glyphs of winansi codes in a face: by character, or by glyph name for
// a Type 1 program.
std::vector<unsigned> GlyphsOf(const testing::FreeTypeFace& face, const std::string& codes,
                               bool byName) {
  const WriterEncoding& winansi = *BuiltinWriterEncoding(0);
  std::vector<unsigned> glyphs;
  for (const unsigned char code : codes) {
    glyphs.push_back(byName ? FT_Get_Name_Index(face.Face(), winansi.glyphs[code].c_str())
                            : face.GlyphOf(winansi.unicode[code]));
  }
  return glyphs;
}

TEST_P(FileFontDocumentTest, EmbeddedFontFilesDrawAsFreeTypeDrawsThem) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "fonts.pdf").string();
  pdfw_resource_lists(ctx).fileName = folder.Write(
      "fonts.upr", std::string("Fonts for the test\n.\nFontOutline\nMyDejaVu==") +
                       testing::kDejaVuSans + "\nMyNimbus==" + testing::kNimbusSansOtf +
                       "\nNimbusSans-Regular==" + testing::kNimbusSansPfb + "\n.\nFontAFM\n" +
                       "NimbusSans-Regular==" + testing::kNimbusSansAfm + "\n.\n");
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  const Crypt crypt = GetParam();
  if (crypt.password != nullptr) pdfw_set_encryption(ctx, crypt.kind, 0, 16, "owner", "user");
  // Read first, so that the AFM comes before the installed face of that name.
  pdfw_read_resource_file(ctx);
  const std::int32_t dejavu = pdfw_load_font(ctx, "MyDejaVu", "host", 1);
  const std::int32_t otf = pdfw_load_font(ctx, "MyNimbus", "host", 1);
  const std::int32_t type1 = pdfw_load_font(ctx, "NimbusSans-Regular", "host", 1);
  ASSERT_GE(dejavu, 0);
  ASSERT_GE(otf, 0);
  ASSERT_GE(type1, 0);
  ASSERT_EQ(pdfw_font_table(ctx).slots[static_cast<std::size_t>(dejavu)].kind, kFontKindTrueType);
  ASSERT_EQ(pdfw_font_table(ctx).slots[static_cast<std::size_t>(otf)].kind, kFontKindOpenTypeCff);
  ASSERT_EQ(pdfw_font_table(ctx).slots[static_cast<std::size_t>(type1)].kind, kFontKindType1);
  const std::string text = "Hamburgefonts &@ \xC3\xA9\xC3\xA7 \xE2\x82\xAC";  // éç €
  const std::string codes = *pdfw_text_to_font_codes(ctx, dejavu, text);
  const std::vector<Line> lines = {{dejavu, 115}, {otf, 65}, {type1, 15}};
  // The slots go with the document: their widths are taken first.
  std::vector<std::vector<int>> advances;
  for (const Line& line : lines) advances.push_back(AdvancesOf(line.handle, codes));
  WritePage(lines, codes);

  EXPECT_TRUE(CheckWrittenPdf(path, {.password = crypt.password, .pages = 1}));
  std::string command = "mutool draw -q -F txt ";
  if (crypt.password != nullptr) command += std::string("-p ") + crypt.password + " ";
  int status = -1;
  const std::string read = RunCommand(command + "'" + path + "' 1", &status);
  ASSERT_EQ(status, 0) << read;
  std::size_t found = 0;
  for (std::size_t at = read.find(text); at != std::string::npos; at = read.find(text, at + 1)) {
    ++found;
  }
  EXPECT_EQ(found, 3u) << read;

  const std::string pgm = (folder / "page.pgm").string();
  command = "mutool draw -q -r " + std::to_string(kDpi) + " -c gray -F pgm -o '" + pgm + "' ";
  if (crypt.password != nullptr) command += std::string("-p ") + crypt.password + " ";
  const std::string draw = RunCommand(command + "'" + path + "' 1", &status);
  ASSERT_EQ(status, 0) << draw;
  const testing::InkImage drawn = testing::ReadPgmInk(pgm);
  ASSERT_EQ(drawn.width, kWidth * kDpi / 72);
  const testing::FreeTypeFace dejavuFace(testing::kDejaVuSans);
  const testing::FreeTypeFace otfFace(testing::kNimbusSansOtf);
  const testing::FreeTypeFace type1Face(testing::kNimbusSansPfb);
  ASSERT_TRUE(dejavuFace.Ok() && otfFace.Ok() && type1Face.Ok());
  const std::array<const testing::FreeTypeFace*, 3> faces = {&dejavuFace, &otfFace, &type1Face};
  testing::InkImage expected;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const testing::InkImage line =
        testing::RenderWithFreeType(*faces[i], GlyphsOf(*faces[i], codes, i == 2), advances[i],
                                    kSize, 10, lines[i].y, kWidth, kHeight, kDpi);
    if (expected.ink.empty()) {
      expected = line;
    } else {
      for (std::size_t k = 0; k < expected.ink.size(); ++k) {
        expected.ink[k] = std::max(expected.ink[k], line.ink[k]);
      }
    }
  }
  ASSERT_EQ(drawn.height, expected.height);
  const std::array<int, 4> drawnBox = drawn.InkBox();
  const std::array<int, 4> expectedBox = expected.InkBox();
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(drawnBox[i], expectedBox[i], 1) << i;
  // Embedded, the difference is about 0.06.
  EXPECT_LT(testing::InkDifference(expected, drawn), 0.15);
}

INSTANTIATE_TEST_SUITE_P(Documents, FileFontDocumentTest,
                         ::testing::Values(Crypt{"Plain", 0, nullptr},
                                           Crypt{"Rc4", kWriterCryptRc4, "user"},
                                           Crypt{"Aes", kWriterCryptAes128, "user"}),
                         [](const ::testing::TestParamInfo<Crypt>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tv
