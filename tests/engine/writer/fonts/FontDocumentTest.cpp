// A whole page of text in every base-14 font and in a CJK font with a
// predefined CMap, an embedded Type 1 program and an update that merges a
// font into an indirect font dictionary; each file passes the checks of
// every written PDF and mutool reads back the text it shows.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/reader/FilePaths.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/TextFontAccess.h"
#include "engine/writer/WriterQueries.h"
#include "engine/writer/WriterStamping.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/engine/writer/fonts/FontTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::InputUpdate;
using testing::WriterFixture;

// Shows `text` (UTF-8) at a baseline in the font of `handle`.
std::string ShowLine(PdfWriter* ctx, std::int32_t handle, int y, const std::string& text) {
  const std::optional<std::string> codes = pdfw_text_to_font_codes(ctx, handle, text);
  EXPECT_TRUE(codes.has_value()) << text;
  std::string hex;
  static const char kDigits[] = "0123456789ABCDEF";
  for (unsigned char byte : codes.value_or("")) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  pdfw_font_slot_mark_used(ctx, handle);
  return "BT /F" + std::string(pdfw_resource_prefix(ctx)) + std::to_string(handle) + " 14 Tf 20 " +
         std::to_string(y) + " Td <" + hex + "> Tj ET\n";
}

class FontDocumentTest : public WriterFixture {};

TEST_F(FontDocumentTest, EveryBase14FontAndACjkFontPassQpdfAndMutool) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "fonts.pdf").string();
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);

  // The thirteen fonts a text stamp offers, as the stamp job loads them.
  const char* const names[] = {
      "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
      "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
      "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
      "Symbol"};
  std::string content;
  int y = 760;
  for (const char* name : names) {
    const std::int32_t handle = pdfw_load_font(ctx, name, pdfw_stamp_font_encoding(ctx).c_str(), 0);
    ASSERT_GE(handle, 0) << name;
    content += ShowLine(ctx, handle, y, std::string(name) + " \xE2\x82\xAC 123 \xC3\xA9t\xC3\xA9");
    y -= 40;
  }
  const std::int32_t cjk = pdfw_load_font(ctx, "HeiseiMin-W3", "UniJIS-UCS2-H", 0);
  ASSERT_GE(cjk, 0);
  content += ShowLine(ctx, cjk, y, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");  // 日本語

  pdfw_begin_page(ctx, 595, 842, 0);
  pdfw_puts(ctx, content);
  pdfw_end_page(ctx);
  ASSERT_EQ(pdfw_close(ctx), 1);

  ASSERT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
  // mutool's text extraction reads back what the fonts show.
  int status = -1;
  const std::string text = RunCommand("mutool draw -q -F txt '" + path + "' 1", &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("Helvetica-BoldOblique \xE2\x82\xAC 123 \xC3\xA9t\xC3\xA9"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"), std::string::npos) << text;
}

// An embedded Type 1 program: its stream keyword ends with CR LF, as every
// stream's must (after a lone CR qpdf warns and readers may drop a byte).
TEST_F(FontDocumentTest, AnEmbeddedType1ProgramPassesQpdf) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "embedded.pdf").string();
  auto segment = [](int type, const std::string& body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    return std::string("\x80", 1) + static_cast<char>(type) + static_cast<char>(n & 0xFF) +
           static_cast<char>((n >> 8) & 0xFF) + static_cast<char>((n >> 16) & 0xFF) +
           static_cast<char>(n >> 24) + body;
  };
  const std::string fontPath =
      folder.Write("made.pfb", segment(1, "%!FontType1 Made\n") + segment(2, "\x01\x02") +
                                   segment(1, "cleartomark\n") + std::string("\x80\x03", 2));
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  const std::int32_t handle = pdfw_load_font(ctx, "Courier", pdfw_stamp_font_encoding(ctx).c_str(), 0);
  ASSERT_GE(handle, 0);
  WriterFontSlot& slot = testing::FontSlotRow(ctx, handle);
  slot.name = "Made";
  slot.embed = 1;
  slot.fontFile = fontPath.c_str();
  slot.usedOnPage = 1;

  pdfw_begin_page(ctx, 100, 100, 0);
  // Nothing is shown in the made-up program: mutool would try to load it.
  pdfw_puts(ctx, "10 10 m 90 90 l S\n");
  pdfw_end_page(ctx);
  ASSERT_EQ(pdfw_close(ctx), 1);

  // A warning (a lone CR after the keyword) fails the check.
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

// An update that stamps text in a new font on a page whose fonts live in an
// indirect dictionary: the dictionary is written again with the new font,
// and qpdf and mutool read both texts.
TEST_F(FontDocumentTest, UpdateMergesIntoAnIndirectFontDictionary) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string content = "BT /F1 12 Tf 20 150 Td (Original text) Tj ET";
  InputUpdate input(
      (folder / "update.pdf").string(),
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 6 0 R "
       "/Resources << /Font 4 0 R /ProcSet [/PDF /Text] >> >>",
       "<< /F1 5 0 R >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
  const std::string& path = input.Path();
  input.Begin(ctx);

  const std::int32_t font = pdfw_load_font(ctx, "Times-Bold", "host", 0);
  ASSERT_GE(font, 0);
  pdfw_begin_stream(ctx);
  pdfw_puts(ctx, ShowLine(ctx, font, 100, "Stamped \xC3\xA9t\xC3\xA9"));
  pdfw_end_stream(ctx);
  const std::int32_t stamp = pdfw_object_base(ctx) + pdfw_content_streams(ctx).back();

  std::string resources = "<< /Font 4 0 R /ProcSet [/PDF /Text] >>";
  ASSERT_EQ(pdfw_merge_font_resources(ctx, resources), 1);
  pdfw_write_font_merges(ctx);
  input.Rewrite(ctx, 3);
  pdfw_printf(ctx, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] ");
  pdfw_printf(ctx, "/Contents [6 0 R %ld 0 R] ", stamp);
  pdfw_puts(ctx, "/Resources " + resources + " >> endobj ");
  pdfw_write_fonts(ctx);
  input.Finish(ctx);

  ASSERT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
  int status = -1;
  const std::string fonts = RunCommand("qpdf --show-object=4 '" + path + "'", &status);
  EXPECT_NE(fonts.find("/F1 5 0 R"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("7 0 R"), std::string::npos) << fonts;
  const std::string text = RunCommand("mutool draw -q -F txt '" + path + "' 1", &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("Original text"), std::string::npos) << text;
  EXPECT_NE(text.find("Stamped \xC3\xA9t\xC3\xA9"), std::string::npos) << text;
}

}  // namespace
}  // namespace tv
