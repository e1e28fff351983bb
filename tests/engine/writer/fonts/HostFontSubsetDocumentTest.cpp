// Documents with installed CJK fonts embedded as subsets: checked by our
// reader, qpdf and mutool, read back as text through the ToUnicode map,
// drawn as FreeType draws the original font, and decrypted by qpdf.
#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/writer/DocumentEnd.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/WriterQueries.h"
#include "engine/writer/WriterParameters.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/HostFontSubset.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/engine/writer/fonts/FontTestSupport.h"
#include "tests/engine/writer/fonts/SubsetTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FreeTypeYardstick.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFontConfig.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::FreeTypeFace;
using testing::WriterFixture;

constexpr const char* kPageText = "Page 1 of 10";
constexpr double kSize = 36;
constexpr double kX = 20;
constexpr double kY = 40;
constexpr int kWidth = 300;
constexpr int kHeight = 100;
constexpr int kDpi = 144;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// The number after `key` in the text (e.g. the object of "/FontFile2 ").
int NumberAfter(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::stoi(text.substr(at + key.size()));
}

// The value of a direct number object ("N 0 obj V endobj").
long ValueOfObject(const std::string& text, int number) {
  return NumberAfter(text, " " + std::to_string(number) + " 0 obj ");
}

// The numbers of the first "/W [0 [...]]" array.
std::vector<int> Widths(const std::string& text) {
  const std::size_t at = text.find("/W [0 [");
  std::vector<int> widths;
  if (at == std::string::npos) return widths;
  std::istringstream in(text.substr(at + 7, text.find(']', at) - at - 7));
  for (int width; in >> width;) widths.push_back(width);
  return widths;
}

class HostFontSubsetDocumentTest : public WriterFixture {
 protected:
  WriterFontSlot& Slot(std::int32_t handle) { return testing::FontSlotRow(ctx, handle); }

  // The characters of the last document's font, by row (the slots go with
  // the document).
  std::vector<std::uint16_t> rows;

  // A one-page document showing the text in an installed face loaded for
  // embedding, encrypted when `crypt` says so. Returns the font's handle.
  std::int32_t WriteDocument(const std::string& path, const char* face, const std::string& text,
                             int compressLevel, std::int32_t crypt = kWriterCryptNone,
                             double size = kSize) {
    EXPECT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
    pdfw_set_encryption(ctx, crypt, 0, 16, "owner", "user");
    pdfw_set_value(ctx, "compress", static_cast<float>(compressLevel));
    const std::int32_t handle = pdfw_load_host_font(ctx, face, 1);
    EXPECT_GE(handle, 0);
    if (handle < 0) return handle;
    EXPECT_TRUE(pdfw_is_subset_font(Slot(handle)));
    const std::optional<std::string> codes = pdfw_text_to_font_codes(ctx, handle, text);
    EXPECT_TRUE(codes.has_value());
    rows = Slot(handle).usedList;
    Slot(handle).usedOnPage = 1;
    pdfw_begin_page(ctx, kWidth, kHeight, 0);
    pdfw_printf(ctx, "BT /F%s%d %f Tf %f %f Td <", pdfw_resource_prefix(ctx).data(), handle, size,
                kX, kY);
    pdfw_puts(ctx, Hex(codes.value_or("")));
    pdfw_puts(ctx, "> Tj ET\n");
    pdfw_end_page(ctx);
    EXPECT_EQ(pdfw_close(ctx), 1);
    return handle;
  }

  // What mutool reads back as text.
  static std::string TextOf(const std::string& path, const char* password = nullptr) {
    int status = -1;
    std::string command = "mutool draw -q -F txt ";
    if (password != nullptr) command += "-p " + std::string(password) + " ";
    const std::string text = RunCommand(command + "'" + path + "' 1", &status);
    EXPECT_EQ(status, 0) << text;
    return text;
  }
};

// The ink box of a part of a page: left, top, right, bottom.
std::array<int, 4> InkBoxWithin(const testing::InkImage& image, const std::array<int, 4>& window) {
  testing::InkImage part;
  part.width = window[2] - window[0];
  part.height = window[3] - window[1];
  for (int y = window[1]; y < window[3]; ++y) {
    for (int x = window[0]; x < window[2]; ++x) part.ink.push_back(image.At(x, y));
  }
  std::array<int, 4> box = part.InkBox();
  if (box == std::array<int, 4>{}) return box;
  return {box[0] + window[0], box[1] + window[1], box[2] + window[0], box[3] + window[1]};
}

// "Page 1 of 10" in IPAGothic: a program of a few kilobytes, the text read
// back, the widths FreeType gives, and every glyph where FreeType draws it.
TEST_F(HostFontSubsetDocumentTest, APageNumberInIpaGothic) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "ipagothic.pdf").string();
  const std::int32_t handle = WriteDocument(path, "IPAGothic", kPageText, 6);
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
  EXPECT_NE(TextOf(path).find(kPageText), std::string::npos);

  const std::string file = ReadFile(path);
  // Ten glyphs (.notdef and nine characters), the name table, the hinting
  // programs: a quarter of one percent of the font's 6.2 MB.
  const long program = ValueOfObject(file, NumberAfter(file, "/Length1 "));
  EXPECT_GT(program, 0);
  EXPECT_LT(program, 16 * 1024);

  const FreeTypeFace font(testing::kIpaGothic);
  ASSERT_TRUE(font.Ok());
  ASSERT_EQ(rows.size(), 10u);
  std::vector<int> expectedWidths;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const unsigned glyph = row == 0 ? 0 : font.GlyphOf(rows[row]);
    const long advance = font.Advance(glyph);
    expectedWidths.push_back(
        static_cast<int>((advance * 1000 + font.UnitsPerEm() / 2) / font.UnitsPerEm()));
  }
  const std::vector<int> widths = Widths(file);
  EXPECT_EQ(widths, expectedWidths);

  const std::string pgm = (folder / "page.pgm").string();
  int status = -1;
  const std::string draw = RunCommand("mutool draw -q -r " + std::to_string(kDpi) +
                                          " -c gray -F pgm -o '" + pgm + "' '" + path + "' 1",
                                      &status);
  ASSERT_EQ(status, 0) << draw;
  const testing::InkImage drawn = testing::ReadPgmInk(pgm);
  ASSERT_GT(drawn.width, 0);
  double x = kX;
  const std::string text = kPageText;
  for (const char character : text) {
    SCOPED_TRACE(std::string(1, character));
    const unsigned glyph = font.GlyphOf(static_cast<unsigned char>(character));
    const auto row = std::find(rows.begin(), rows.end(), static_cast<unsigned char>(character));
    const int width = expectedWidths[static_cast<std::size_t>(row - rows.begin())];
    const testing::InkImage alone =
        testing::RenderWithFreeType(font, {glyph}, {width}, kSize, x, kY, kWidth, kHeight, kDpi);
    x += width * kSize / 1000;
    const std::array<int, 4> expected = alone.InkBox();
    if (expected == std::array<int, 4>{}) continue;  // the blank
    const std::array<int, 4> window = {expected[0] - 2, expected[1] - 2, expected[2] + 2,
                                       expected[3] + 2};
    const std::array<int, 4> found = InkBoxWithin(drawn, window);
    for (std::size_t side = 0; side < 4; ++side)
      EXPECT_NEAR(found[side], expected[side], 1) << side;
  }
}

// WenQuanYi Micro Hei draws many characters from composite glyphs: the
// subset brings their components, and every outline is the full font's.
TEST_F(HostFontSubsetDocumentTest, CompositeGlyphsOfWenQuanYiMicroHei) {
  const FreeTypeFace font(testing::kWenQuanYi, 0);
  ASSERT_TRUE(font.Ok());
  std::vector<std::uint32_t> characters;
  for (std::uint32_t c = 0x4E00; c < 0x9FA5 && characters.size() < 24; ++c) {
    const unsigned glyph = font.GlyphOf(c);
    if (glyph == 0 ||
        FT_Load_Glyph(font.Face(), glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) != 0) {
      continue;
    }
    if (font.Face()->glyph->format == FT_GLYPH_FORMAT_COMPOSITE) characters.push_back(c);
  }
  ASSERT_EQ(characters.size(), 24u);
  std::string text;
  for (const std::uint32_t c : characters) {
    text += static_cast<char>(0xE0 | c >> 12);
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "wenquanyi.pdf").string();
  // Small enough for the line to fit the page.
  const std::int32_t handle =
      WriteDocument(path, "WenQuanYi Micro Hei", text, 0, kWriterCryptNone, 10);
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
  const std::string readBack = TextOf(path);
  EXPECT_NE(readBack.find(text), std::string::npos) << readBack << "\n" << text;

  const std::string file = ReadFile(path);
  const std::optional<std::string> program =
      testing::StreamBody(file, NumberAfter(file, "/FontFile2 "));
  ASSERT_TRUE(program.has_value());
  const FreeTypeFace subset(testing::Bytes(*program));
  ASSERT_TRUE(subset.Ok());
  // The components come after the rows.
  EXPECT_GT(subset.Face()->num_glyphs, static_cast<long>(characters.size()) + 1);
  for (std::size_t row = 1; row <= characters.size(); ++row) {
    SCOPED_TRACE(row);
    const testing::Outline outline = testing::OutlineOf(subset, static_cast<unsigned>(row));
    EXPECT_TRUE(outline.loaded);
    EXPECT_FALSE(outline.coordinates.empty());
    EXPECT_EQ(outline, testing::OutlineOf(font, font.GlyphOf(characters[row - 1])));
  }
}

// Encrypted with RC4 and AES, deflated or not: qpdf decrypts the program to
// the bytes of the unencrypted document's.
TEST_F(HostFontSubsetDocumentTest, EncryptedProgramsDecryptToThePlainOne) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string plainPath = (folder / "plain.pdf").string();
  ASSERT_GE(WriteDocument(plainPath, "IPAGothic", kPageText, 0), 0);
  EXPECT_TRUE(CheckWrittenPdf(plainPath, {.pages = 1}));
  const std::string plain = ReadFile(plainPath);
  const std::optional<std::string> program =
      testing::StreamBody(plain, NumberAfter(plain, "/FontFile2 "));
  ASSERT_TRUE(program.has_value());

  struct Case {
    const char* name;
    std::int32_t crypt;
    int compressLevel;
  };
  const Case cases[] = {{"rc4", kWriterCryptRc4, 0},
                        {"rc4_deflated", kWriterCryptRc4, 6},
                        {"aes", kWriterCryptAes128, 0},
                        {"aes_deflated", kWriterCryptAes128, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdfw_delete(ctx);
    WriterFixture::SetUp();
    const std::string path = (folder / (std::string(c.name) + ".pdf")).string();
    // Encryption is chosen while compression is on; the level comes after.
    ASSERT_GE(WriteDocument(path, "IPAGothic", kPageText, c.compressLevel, c.crypt), 0);
    EXPECT_TRUE(CheckWrittenPdf(path, {.password = "user", .pages = 1}));
    EXPECT_NE(TextOf(path, "user").find(kPageText), std::string::npos);
    const std::string file = ReadFile(path);
    EXPECT_NE(file.find("/Encrypt"), std::string::npos);
    const int object = NumberAfter(file, "/FontFile2 ");
    int status = -1;
    const std::string decrypted =
        RunCommand("qpdf --password=user --show-object=" + std::to_string(object) +
                       " --filtered-stream-data '" + path + "'",
                   &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(decrypted == *program) << decrypted.size() << " bytes, not " << program->size();
    const std::string decryptedPath = (folder / (std::string(c.name) + "-decrypted.pdf")).string();
    RunCommand("qpdf --password=user --decrypt '" + path + "' '" + decryptedPath + "'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(CheckWrittenPdf(decryptedPath, {.pages = 1}));
  }
}

}  // namespace
}  // namespace tv
