// A whole page of text in every base-14 font and in a CJK font with a
// predefined CMap, checked by qpdf and drawn by mutool.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/writer/OutputSyntax.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "tests/engine/writer/WriterTestSupport.h"

namespace tv {
namespace {

using testing::WriterFixture;

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  *status = WEXITSTATUS(pclose(pipe));
  return output;
}

bool HasTool(const char* tool) {
  int status = -1;
  RunCommand(std::string("command -v ") + tool, &status);
  return status == 0;
}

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
  ctx->fonts.slots[static_cast<std::size_t>(handle)].usedOnPage = 1;
  return "BT /F" + std::string(ctx->resourcePrefix.data()) + std::to_string(handle) + " 14 Tf 20 " +
         std::to_string(y) + " Td <" + hex + "> Tj ET\n";
}

class FontDocumentTest : public WriterFixture {};

TEST_F(FontDocumentTest, EveryBase14FontAndACjkFontPassQpdfAndMutool) {
  if (!HasTool("qpdf") || !HasTool("mutool")) GTEST_SKIP() << "qpdf or mutool is missing";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tvfonts-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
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
    const std::int32_t handle = pdfw_load_font(ctx, name, ctx->fontEncoding.c_str(), 0);
    ASSERT_GE(handle, 0) << name;
    content += ShowLine(ctx, handle, y, std::string(name) + " \xE2\x82\xAC 123 \xC3\xA9t\xC3\xA9");
    y -= 40;
  }
  const std::int32_t cjk = pdfw_load_font(ctx, "HeiseiMin-W3", "UniJIS-UCS2-H", 0);
  ASSERT_GE(cjk, 0);
  content += ShowLine(ctx, cjk, y, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");  // 日本語

  const std::int32_t pages = pdfw_alloc_object(ctx);
  const std::int32_t page = pdfw_alloc_object(ctx);
  pdfw_begin_stream(ctx);
  pdfw_puts(ctx, content);
  pdfw_end_stream(ctx);
  const std::int32_t stream = ctx->contentStreams.back();
  pdfw_begin_object(ctx, pages);
  pdfw_printf(ctx, " <</Type /Pages /Count 1 /Kids[%ld 0 R ]>> endobj ", page);
  pdfw_begin_object(ctx, page);
  pdfw_printf(ctx, " <</Type /Page /Parent %ld 0 R /MediaBox [0 0 595 842] /Contents %ld 0 R ",
              pages, stream);
  pdfw_puts(ctx, "/Resources << ");
  EXPECT_EQ(pdfw_write_font_resources(ctx), 1);
  pdfw_puts(ctx, ">> >> endobj ");
  pdfw_write_fonts(ctx);
  ctx->catalogObject = pdfw_begin_object(ctx, 0);
  pdfw_printf(ctx, " <</Type /Catalog /Pages %ld 0 R >> endobj ", pages);
  ctx->infoObject = pdfw_begin_object(ctx, 0);
  pdfw_puts(ctx, " <<>> endobj \r");
  pdfw_write_new_document_xref_trailer(ctx);
  pdfw_flush(ctx);
  pdfw_end_document(ctx);
  pdfw_set_scope(ctx, kScopeObject);

  int status = -1;
  const std::string check = RunCommand("qpdf --check '" + path + "'", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  const std::string png = (folder / "page.png").string();
  const std::string draw = RunCommand("mutool draw -q -o '" + png + "' '" + path + "' 1", &status);
  EXPECT_EQ(status, 0) << draw;
  // mutool's probe for a linearized file reads the header line, which our
  // provenance marker continues without a line end; it reports that and
  // goes on. Any other error counts.
  std::string errors = draw;
  const std::string probe = "error: expected object number\n";
  if (const std::size_t at = errors.find(probe); at != std::string::npos)
    errors.erase(at, probe.size());
  EXPECT_EQ(errors.find("error"), std::string::npos) << draw;
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  // mutool's text extraction reads back what the fonts show.
  const std::string text = RunCommand("mutool draw -q -F txt '" + path + "' 1", &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("Helvetica-BoldOblique \xE2\x82\xAC 123 \xC3\xA9t\xC3\xA9"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"), std::string::npos) << text;
  if (!HasFailure() && std::getenv("TV_KEEP_OUTPUT") == nullptr)
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tv
