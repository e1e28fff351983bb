// A whole one-page document drawn with the content operators (paths,
// colours, text in a standard font, a web link and a local link) on a new
// document's page, document information included; qpdf must find it sound
// and mutool must draw it and read its text back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ContentTestSupport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/WriterParameters.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "tests/engine/writer/ContextTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::AddTestFont;
using testing::WriterFixture;

// What a stamp draws: a framed, filled box, a dashed line, two lines of
// text (the second as outline text) turned a little, and links.
void DrawContent(PdfWriter* ctx, std::int32_t font) {
  pdfw_save(ctx);
  pdfw_setcolor(ctx, "stroke", "rgb", 0.8f, 0.1f, 0.1f, 0);
  pdfw_setcolor(ctx, "fill", "cmyk", 0, 0, 0.2f, 0);
  pdfw_setlinewidth(ctx, 2);
  pdfw_setlinejoin(ctx, 1);
  pdfw_rect(ctx, 40, 40, 320, 120);
  pdfw_fill_stroke(ctx);
  pdfw_setdash(ctx, 6, 3);
  pdfw_setlinecap(ctx, 1);
  pdfw_moveto(ctx, 40, 200);
  pdfw_lineto(ctx, 360, 200);
  pdfw_stroke(ctx);
  pdfw_restore(ctx);

  pdfw_save(ctx);
  pdfw_translate(ctx, 60, 300);
  pdfw_rotate(ctx, 10);
  pdfw_setcolor(ctx, "fill", "rgb", 0, 0, 0.6f, 0);
  pdfw_setfont(ctx, font, 24);
  pdfw_set_text_pos(ctx, 0, 0);
  pdfw_show(ctx, "Stamped (copy)");
  pdfw_continue_text(ctx, "");
  pdfw_set_value(ctx, "textrendering", 1);
  pdfw_show(ctx, "Second line");
  pdfw_set_value(ctx, "textrendering", 0);
  pdfw_restore(ctx);

  pdfw_set_border_style(ctx, "solid", 0);
  pdfw_add_weblink(ctx, 40, 40, 360, 160, "http://example.org/a(b)\\c");
  pdfw_add_locallink(ctx, 40, 280, 360, 340, 1, "fitpage");
}

struct PageCase {
  const char* name;
  std::int32_t crypt;
};

class WrittenPageTest : public WriterFixture, public ::testing::WithParamInterface<PageCase> {};

// Writes the document: one page of 400 by 400 points drawn with the
// content operators, with a transition and the document information.
void WriteDocument(PdfWriter* ctx, std::int32_t crypt) {
  if (crypt != kWriterCryptNone) pdfw_set_encryption(ctx, crypt, 0, 16, "owner", "");
  pdfw_set_info(ctx, kInfoTitle, "Stamp (test) \\ one");
  pdfw_set_info(ctx, kInfoSubject, std::string("\xFE\xFF\x00S\x00\xFC", 6));  // UTF-16 "Sü"
  testing::UseTransition(ctx, kTransitionDissolve);
  const std::int32_t font = AddTestFont(ctx, "Helvetica");
  pdfw_begin_page(ctx, 400, 400, 0);
  DrawContent(ctx, font);
  pdfw_end_page(ctx);
  ASSERT_EQ(pdfw_close(ctx), 1);
}

TEST_P(WrittenPageTest, QpdfChecksItAndMutoolDrawsIt) {
  const PageCase& c = GetParam();
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "page.pdf").string();
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  {
    Reports reports;
    WriteDocument(ctx, c.crypt);
    EXPECT_TRUE(reports.codes.empty());
  }
  auto show = [&](std::int32_t object) {
    return RunCommand("qpdf --show-object=" + std::to_string(object) + " '" + path + "'");
  };

  // Our reader, qpdf and mutool read the file as written.
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
  int status = -1;
  const std::string text = RunCommand("mutool draw -F txt -o - '" + path + "'", &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("Stamped (copy)"), std::string::npos) << text;
  EXPECT_NE(text.find("Second line"), std::string::npos) << text;

  // The links and the information as a reader sees them: the escaped
  // address comes back whole, the local link names the page.
  const auto document = testing::OpenWritten(path);
  ASSERT_TRUE(document->Ok());
  const std::int32_t page = document->Catalog()->PageRefAt(1).number;
  const PdfObject annots = testing::FetchObject(*document, page).GetDict()->Lookup("Annots");
  ASSERT_TRUE(annots.IsArray());
  ASSERT_EQ(annots.GetArray()->Count(), 2);
  const std::int32_t webLink = annots.GetArray()->GetRaw(0).GetRefNum();
  const std::int32_t localLink = annots.GetArray()->GetRaw(1).GetRefNum();
  EXPECT_NE(show(page).find("/Trans << /S /Dissolve >>"), std::string::npos) << show(page);
  const std::string web = show(webLink);
  EXPECT_NE(web.find("/URI (http://example.org/a\\(b\\)\\\\c)"), std::string::npos) << web;
  EXPECT_NE(web.find("/W 0"), std::string::npos) << web;
  const std::string local = show(localLink);
  EXPECT_NE(local.find("/Dest [ " + std::to_string(page) + " 0 R /Fit ]"), std::string::npos)
      << local;
  const std::int32_t infoObject =
      document->Table()->Trailer().GetDict()->LookupRaw("Info").GetRefNum();
  const std::string info = show(infoObject);
  EXPECT_NE(info.find("/Title (Stamp \\(test\\) \\\\ one)"), std::string::npos) << info;
  EXPECT_NE(info.find("/ModDate (D:20261212140000+01'00')"), std::string::npos) << info;
  EXPECT_NE(info.find("/Subject <feff005300fc>"), std::string::npos) << info;
}

INSTANTIATE_TEST_SUITE_P(Documents, WrittenPageTest,
                         ::testing::Values(PageCase{"plain", kWriterCryptNone},
                                           PageCase{"rc4", kWriterCryptRc4},
                                           PageCase{"aes", kWriterCryptAes128}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv
