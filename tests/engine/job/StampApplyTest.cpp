// Stamp lists applied to whole files through the stamp job, on the classic
// road (an update appended to the file) and the rebuild road (a classic copy
// made first). Outputs are rendered by mutool and read back by our reader;
// failures must leave the file byte for byte as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "engine/job/HandleStamping.h"
#include "engine/job/StampJob.h"
#include "engine/job/WriterHandles.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/SmallDeflate.h"
#include "engine/writer/WriterStamping.h"
#include "tests/engine/job/JobTestSupport.h"
#include "tests/support/DocumentInfoEntries.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PageInk.h"
#include "tests/support/ReportLog.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPdfBuilder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using test::ExpectInfoKept;
using test::InfoEntries;
using test::ReadAll;
using test::WriteAll;

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) { return std::string(TV_FIXTURES_DIR) + "/" + name; }

// One page object per entry of pageEntries (each a page's own extra
// entries), under a root with a 600 x 800 media box; each page's content is
// `content`, and the catalog names an outline-free /PageLabels to be kept.
std::string PagesPdf(const std::vector<std::string>& pageEntries,
                     const std::string& content = "q Q") {
  TestPdfBuilder pdf;
  std::string kids;
  const auto count = static_cast<std::int32_t>(pageEntries.size());
  for (std::int32_t i = 0; i < count; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /D >>] >> >>");
  pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                    " /MediaBox [0 0 600 800] >>");
  pdf.Object(3, "<< /Title (Stamped title) /Author (Tess) >>");
  for (std::int32_t i = 0; i < count; ++i) {
    pdf.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(11 + 2 * i) +
                               " 0 R " + pageEntries[static_cast<std::size_t>(i)] + " >>");
    pdf.Stream(11 + 2 * i, "", content);
  }
  pdf.EndSection("/Root 1 0 R /Info 3 0 R");
  return pdf.Bytes();
}

std::string PlainPages(std::int32_t count) {
  return PagesPdf(std::vector<std::string>(static_cast<std::size_t>(count)));
}

// The same file with a cross-reference stream and object streams.
std::string WithXrefStream(const TempFolder& folder, const std::string& classic) {
  const std::string in = (folder / "classic-in.pdf").string();
  const std::string out = (folder / "stream-in.pdf").string();
  WriteAll(in, classic);
  int status = -1;
  RunCommand("qpdf --object-streams=generate '" + in + "' '" + out + "'", &status);
  EXPECT_EQ(status, 0);
  return ReadAll(out);
}

// Stamps "Stamped p" and the page number at the bottom of every page of the
// file at path; fails unless the job applies the list and closes.
::testing::AssertionResult StampPageNumbers(const std::string& path) {
  StampList list;
  if (!list.AddText(Text("Stamped p\\p", kPosBottomCentre))) {
    return ::testing::AssertionFailure() << "the stamp is refused";
  }
  const StampRun run = Stamp(path, list);
  if (run.applied != 1 || !run.closed) {
    return ::testing::AssertionFailure() << "applied " << run.applied << ", closed " << run.closed;
  }
  return ::testing::AssertionSuccess();
}

LineStamp Line(std::int32_t code, std::int32_t layer = kLayerOverlay) {
  LineStamp line;
  line.x = line.y = code;
  line.percent_width = 10;
  line.line_width = 10;
  line.color = 0;
  line.layer = layer;
  return line;
}

// What mutool's text device reads from the file, pages one after another
// (exiting with expectedStatus: 1 where a page content has an error).
std::string MutoolText(const std::string& path, const char* password = nullptr,
                       int expectedStatus = 0) {
  int status = -1;
  std::string command = "mutool draw -q -F txt -o - ";
  if (password != nullptr) command += std::string("-p '") + password + "' ";
  const std::string text = RunCommand(command + "'" + path + "' 2>&1", &status);
  EXPECT_EQ(status, expectedStatus) << text;
  return text;
}

// What Ghostscript's text device reads from one page of the file; nothing
// when it fails.
std::string GhostscriptPageText(const std::string& path, std::int32_t page) {
  const std::string number = std::to_string(page);
  int status = -1;
  const std::string text =
      RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -dFirstPage=" + number +
                     " -dLastPage=" + number + " -sOutputFile=- '" + path + "'",
                 &status);
  return status == 0 ? text : std::string();
}

// What mutool's text device reads from one page.
std::string PageTextOf(const std::string& path, std::int32_t page, const char* password = nullptr) {
  int status = -1;
  std::string command = "mutool draw -q -F txt -o - ";
  if (password != nullptr) command += std::string("-p '") + password + "' ";
  const std::string text =
      RunCommand(command + "'" + path + "' " + std::to_string(page) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << text;
  return text;
}

class StampApplyTest : public ::testing::Test {
 protected:
  TempFolder folder{TempFolder::Keep::kOnFailure};
  std::string Path(const std::string& name) const { return (folder / name).string(); }
};

// Every named position lands where a viewer sees it, on pages turned by 0,
// 90, 180 and 270 degrees and on a page whose crop box is offset.
TEST_F(StampApplyTest, NamedPositionsFollowTheViewedPage) {
  const std::vector<std::string> pages = {"", "/Rotate 90", "/Rotate 180", "/Rotate 270",
                                          "/CropBox [100 150 400 550]"};
  // Expected third of the viewed page, column and row, by code.
  struct Where {
    std::int32_t code;
    int column;
    int row;
  };
  const Where places[] = {{-1, 0, 0}, {-2, 1, 0}, {-3, 2, 0}, {-4, 2, 1}, {-5, 2, 2},
                          {-6, 1, 2}, {-7, 0, 2}, {-8, 0, 1}, {-9, 1, 1}};
  for (const Where& place : places) {
    const std::string path = Path("place" + std::to_string(-place.code) + ".pdf");
    WriteAll(path, PagesPdf(pages));
    StampList list;
    EXPECT_TRUE(list.AddLine(Line(place.code)));
    const StampRun run = Stamp(path, list);
    ASSERT_EQ(run.applied, 1);
    ASSERT_TRUE(run.closed);
    for (int page = 1; page <= static_cast<int>(pages.size()); ++page) {
      const InkBox ink = PageInk(folder, path, page);
      ASSERT_FALSE(ink.Empty()) << place.code << " page " << page;
      EXPECT_EQ(static_cast<int>(ink.CentreX() * 3), place.column)
          << "code " << place.code << " page " << page;
      EXPECT_EQ(static_cast<int>(ink.CentreY() * 3), place.row)
          << "code " << place.code << " page " << page;
      // A line along the viewed width: wider than high.
      EXPECT_GT(ink.right - ink.left, ink.bottom - ink.top) << place.code << " page " << page;
    }
  }
  EXPECT_TRUE(CheckWrittenPdf(Path("place5.pdf"), {.pages = 5}));
}

// A line is as long as its share of the page's height, else of its width,
// else the whole width, each as a viewer sees the page: on a page turned by
// 90 degrees the stored height is the viewed width.
TEST_F(StampApplyTest, LineLengthsAreSharesOfTheViewedSides) {
  struct Case {
    std::int32_t percentWidth;
    std::int32_t percentHeight;
    int upright;  // viewed length on the 600 x 800 page
    int turned;   // and on the same page turned by 90 degrees
  };
  const Case cases[] = {{0, 0, 600, 800}, {0, 50, 400, 300}, {50, 0, 300, 400}, {50, 25, 200, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.percentWidth) + "% of the width, " +
                 std::to_string(c.percentHeight) + "% of the height");
    const std::string path = Path("lengths.pdf");
    WriteAll(path, PagesPdf({"", "/Rotate 90"}));
    LineStamp line = Line(kPosCentre);
    line.percent_width = c.percentWidth;
    line.percent_height = c.percentHeight;
    StampList list;
    EXPECT_TRUE(list.AddLine(line));
    ASSERT_EQ(Stamp(path, list).applied, 1);
    for (const auto& [page, length] : {std::pair{1, c.upright}, std::pair{2, c.turned}}) {
      const InkBox ink = PageInk(folder, path, page);
      ASSERT_FALSE(ink.Empty()) << "page " << page;
      EXPECT_NEAR(ink.right - ink.left + 1, length, 1) << "page " << page;
      EXPECT_NEAR(ink.bottom - ink.top + 1, line.line_width, 1) << "page " << page;
    }
  }
  EXPECT_TRUE(CheckWrittenPdf(Path("lengths.pdf"), {.pages = 2}));
}

// Turned stamps and pictures: the item's own rotation adds to the page's.
TEST_F(StampApplyTest, TurnedLinesAndPictures) {
  const std::string path = Path("turned.pdf");
  WriteAll(path, PagesPdf({"", "/Rotate 90"}));
  StampList list;
  LineStamp line = Line(kPosCentre);
  line.rotation = 90;
  EXPECT_TRUE(list.AddLine(line));
  const StampRun run = Stamp(path, list);
  ASSERT_EQ(run.applied, 1);
  ASSERT_TRUE(run.closed);
  const InkBox upright = PageInk(folder, path, 1);
  EXPECT_LT(upright.right - upright.left, upright.bottom - upright.top);  // vertical now
  EXPECT_NEAR(upright.CentreX(), 0.5, 0.02);
  EXPECT_NEAR(upright.CentreY(), 0.5, 0.02);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 2}));

  const std::string picture = Path("picture.pdf");
  fs::remove(path);
  WriteAll(picture, PagesPdf({"/Rotate 90"}));
  StampList pictures;
  const std::string black = Path("black.jpg");
  int status = -1;
  RunCommand("convert -size 61x45 xc:black '" + black + "'", &status);
  ASSERT_EQ(status, 0);
  ImageStamp image = Picture(black, kPosTopLeft);
  image.width = 200;  // scaled to 200 x 45, turned with the page
  EXPECT_TRUE(pictures.AddImage(image));
  ASSERT_EQ(Stamp(picture, pictures).applied, 1);
  const InkBox ink = PageInk(folder, picture, 1);
  ASSERT_FALSE(ink.Empty());
  EXPECT_LE(ink.left, 3);
  EXPECT_LE(ink.top, 3);
  EXPECT_NEAR(ink.right - ink.left, 200, 3);
  EXPECT_NEAR(ink.bottom - ink.top, 45, 3);
  EXPECT_TRUE(CheckWrittenPdf(picture, {.pages = 1}));
}

// An underlay goes below the page's own content and an overlay above it.
TEST_F(StampApplyTest, LayersBelowAndAboveThePage) {
  const std::string opaque = "1 1 1 rg 0 0 600 800 re f";
  for (const std::int32_t layer : {kLayerUnderlay, kLayerOverlay}) {
    const std::string path = Path("layer" + std::to_string(layer) + ".pdf");
    WriteAll(path, PagesPdf({""}, opaque));
    StampList list;
    EXPECT_TRUE(list.AddLine(Line(kPosCentre, layer)));
    ASSERT_EQ(Stamp(path, list).applied, 1);
    EXPECT_EQ(PageInk(folder, path, 1).Empty(), layer == kLayerUnderlay) << layer;
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
  }
}

// Codes are expanded per page; text is read back as mutool sees it.
TEST_F(StampApplyTest, TextCodesPerPage) {
  const std::string path = Path("My File.pdf");
  WriteAll(path, PlainPages(3));
  StampList list;
  EXPECT_TRUE(list.AddText(
      Text("Page \\p of \\c|\\P+10|\\P3-1|\\b[001]|\\B[00]|\\T|\\A|\\S|\\f", kPosTopLeft)));
  EXPECT_TRUE(list.AddText(Text("\\t \\d \\D \\h \\H a\\\\n", kPosBottomLeft)));
  TextStamp folderCode = Text("in \\F", kPosCentreLeft);
  folderCode.font_size = 4;  // the whole folder on one line
  EXPECT_TRUE(list.AddText(folderCode));
  EXPECT_TRUE(list.AddText(Text("first\\nsecond caf\xC3\xA9 \xE4\xB8\x80", kPosCentre)));
  const StampRun run = Stamp(path, list);
  ASSERT_EQ(run.applied, 1);
  ASSERT_TRUE(run.closed);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
  const std::string text = MutoolText(path);
  for (int page = 1; page <= 3; ++page) {
    const std::string p = std::to_string(page);
    const std::string expected = "Page " + p + " of 3|" + std::to_string(page + 10) + "|00" +
                                 std::to_string(page - 1) + "|00" + p +
                                 "|03|Stamped title|Tess|\\S|My File.pdf";
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_TRUE(std::regex_search(
      text, std::regex(R"(\d\d:\d\d:\d\d \d\d-\d\d-\d{4} \d\d-\d\d-\d{4} 1 XXX a\\n)")))
      << text;
  EXPECT_NE(text.find("first\nsecond caf\xC3\xA9 ?"), std::string::npos) << text;
  EXPECT_NE(text.find("in " + folder.Path()), std::string::npos) << text;
}

// Outline text strokes its glyphs and ends the mode before the state ends;
// links of every kind are added to the page.
TEST_F(StampApplyTest, OutlineTextAndLinks) {
  const std::string path = Path("links.pdf");
  WriteAll(path, PlainPages(2));
  StampList list;
  TextStamp outlined = Text("Outlined", kPosTopCentre);
  outlined.outline = 1;
  outlined.link_action = kLinkWeb;
  outlined.link_text = "https://example.com/stamp";
  EXPECT_TRUE(list.AddText(outlined));
  TextStamp toPage = Text("to page 2", kPosBottomCentre);
  toPage.link_action = kLinkLocalPage;
  toPage.link_page = 9;  // lowered to the page count
  EXPECT_TRUE(list.AddText(toPage));
  ImageStamp filePage = Picture(Logo(), kPosCentre);
  filePage.link_action = kLinkFilePage;
  filePage.link_text = "other.pdf";
  filePage.link_page = 3;
  EXPECT_TRUE(list.AddImage(filePage));
  ASSERT_EQ(Stamp(path, list).applied, 1);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 2}));

  const std::string qdf = Path("links-qdf.pdf");
  int status = -1;
  RunCommand("qpdf --qdf --object-streams=disable '" + path + "' '" + qdf + "'", &status);
  ASSERT_EQ(status, 0);
  const std::string bytes = ReadAll(qdf);
  EXPECT_NE(bytes.find("1 Tr"), std::string::npos);
  EXPECT_NE(bytes.find("0 Tr"), std::string::npos);
  EXPECT_NE(bytes.find("/URI (https://example.com/stamp)"), std::string::npos);
  EXPECT_NE(bytes.find("/GoToR"), std::string::npos);
  EXPECT_NE(bytes.find("(other.pdf)"), std::string::npos);
  EXPECT_NE(MutoolText(path).find("Outlined"), std::string::npos);
  EXPECT_NE(bytes.find("/Dest ["), std::string::npos);
}

// Progress: 21, then one step per page below 59 pages, or one every
// second page for 118; the rebuild road counts its own steps.
TEST_F(StampApplyTest, ProgressValues) {
  StampList list;
  EXPECT_TRUE(list.AddLine(Line(kPosTopLeft)));
  struct Case {
    std::int32_t pages;
    bool xrefStream;
    std::int32_t afterApply;
  };
  for (const Case& c : {Case{10, false, 31}, Case{118, false, 80}, Case{10, true, 63}}) {
    const std::string path = Path("progress" + std::to_string(c.pages) + ".pdf");
    const std::string classic = PlainPages(c.pages);
    WriteAll(path, c.xrefStream ? WithXrefStream(folder, classic) : classic);
    const StampRun run = Stamp(path, list);
    EXPECT_EQ(run.applied, 1);
    EXPECT_EQ(run.progressAfterApply, c.afterApply) << c.pages << " " << c.xrefStream;
    EXPECT_EQ(run.progressAfterClose, 99);
  }
}

// One fixture stamped on the road the job takes for it.
struct FixtureRow {
  const char* file;
  const char* password;
  bool rebuilt;
  // What mutool shows of the input page besides the stamp; null: not
  // looked at.
  const char* pageText = nullptr;
  // mutool's own error on the input, which the output keeps: a content
  // that holds a misspelled keyword (as qpdf and mutool read it), or an
  // encryption dictionary it refuses (the update keeps it).
  const char* mutoolError = nullptr;
  bool mutoolReads = true;
};

const FixtureRow kFixtureRows[] = {
    {"pdf/three-pages.pdf", nullptr, false},
    {"pdf/incremental.pdf", nullptr, false},
    {"pdf/classic-over-stream.pdf", nullptr, true},
    {"pdf/xref-stream.pdf", nullptr, true},
    {"pdf/stream-over-classic.pdf", nullptr, false},
    {"pdf/hybrid-update.pdf", nullptr, false},
    {"pdf/hybrid-length-object.pdf", nullptr, false},
    {"pdf/hybrid-stream-row-elsewhere.pdf", nullptr, false},
    {"pdf/hybrid-content-row-elsewhere.pdf", nullptr, true},
    {"pdf/leading-garbage.pdf", nullptr, true},
    {"pdf/shifted-offsets.pdf", nullptr, true},
    {"pdf/page-tree-levels.pdf", nullptr, false},
    {"pdf/objstm-3000-pages.pdf", nullptr, true},
    {"encrypted/rc4-40.pdf", "user", false},
    {"encrypted/rc4-128.pdf", "user", false},
    {"encrypted/rc4-128-v4-plain-metadata.pdf", "user", false},
    {"encrypted/rc4-128-long-user.pdf", "owner", false},
    {"encrypted/aes-128-plain-metadata.pdf", "user", false},
    {"encrypted/aes-256-r5-empty-user.pdf", "", false},
    {"encrypted/aes-128.pdf", "owner", false},
    {"encrypted/aes-128-empty-user.pdf", "", false},
    {"encrypted/aes-128-objstm.pdf", "user", true},
    {"encrypted/aes-256-r5.pdf", "user", false},
    {"encrypted/aes-256-r5-objstm.pdf", "user", true},
    // Files the reader once refused or misread.
    {"pdf/xref-stream-5-byte-offsets.pdf", nullptr, true, "xref-stream-5-byte-offsets"},
    {"pdf/xref-stream-8-byte-offsets.pdf", nullptr, true, "xref-stream-8-byte-offsets"},
    {"pdf/endstream-same-line.pdf", nullptr, true, "keyword on the data"},
    {"pdf/stream-keyword-edges.pdf", nullptr, true, "data right away",
     "unknown keyword: 'endstrem'"},
    // 300 levels of /Pages nodes, more than mutool follows: the update
    // keeps them.
    {"pdf/deep-page-tree.pdf", nullptr, false, "deep-page-tree",
     "too much recursion in tree (parents)", false},
    // A content stream after the last trailer whose data run to the end of
    // the file: an update appended to it would become its data.
    {"pdf/stream-past-end.pdf", nullptr, true, "past the end"},
    // Content with "endstream" after its data but a /Length that reaches
    // past the end of the file, placed last, before another object, and
    // before a later update: readers that take the data by /Length would
    // read an update appended to it as part of the page's content.
    {"pdf/long-length-last.pdf", nullptr, true, "long-length-last"},
    {"pdf/long-length-not-last.pdf", nullptr, true, "long-length-not-last"},
    {"pdf/long-length-updated.pdf", nullptr, true, "long-length-updated"},
    // A /Length past 32 bits, whose low 32 bits read as a negative number.
    {"pdf/long-length-3000000000.pdf", nullptr, true, "long-length-3000000000"},
    {"pdf/same-passwords.pdf", "same", false, "same-passwords"},
    {"pdf/password-32-bytes.pdf", "0123456789abcdefghijABCDEFGHIJ01", false, "password-32-bytes"},
    {"pdf/aesv2-without-length.pdf", "user", false, nullptr, "cannot authenticate password",
     false},
    {"pdf/rc4-length-60.pdf", "owner", false, nullptr, "invalid encryption key length", false},
    {"pdf/short-entries-r2.pdf", "user", false, nullptr,
     "encryption dictionary missing owner password", false},
};

// Shown as its file in the test's name and failures.
void PrintTo(const FixtureRow& row, std::ostream* out) { *out << row.file; }

// The fixture's path as a test name: "pdf/three-pages.pdf" is
// "pdf_three_pages".
std::string FixtureTestName(const ::testing::TestParamInfo<FixtureRow>& info) {
  std::string name = info.param.file;
  name.erase(name.rfind('.'));
  for (char& c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  }
  return name;
}

class StampFixtureTest : public StampApplyTest,
                         public ::testing::WithParamInterface<FixtureRow> {};

// Both roads on the fixtures: the output passes every check, opens with the
// same password, keeps the input as a prefix on the classic road, and keeps
// the catalog entries and Info on the rebuild road. The file codes show the
// work file, never the copy's name.
TEST_P(StampFixtureTest, OnTheRoadItTakes) {
  const FixtureRow& row = GetParam();
  StampList list;
  EXPECT_TRUE(list.AddText(Text("\\f p\\p", kPosBottomCentre)));
  EXPECT_TRUE(list.AddImage(Picture(Logo(), kPosTopRight)));
  EXPECT_TRUE(list.AddLine(Line(kPosCentreLeft, kLayerUnderlay)));
  const std::string input = ReadAll(Fixture(row.file));
  const std::string path = Path("work.pdf");
  WriteAll(path, input);
  std::int32_t pages = 0;
  {
    const EngineString password(row.password != nullptr ? row.password : "");
    PdfDocument before(EngineString(path.c_str()), row.password ? &password : nullptr,
                       row.password ? &password : nullptr);
    ASSERT_TRUE(before.Ok());
    pages = before.PageCount();
  }
  const StampRun run = Stamp(path, list, row.password);
  ASSERT_EQ(run.applied, 1);
  ASSERT_TRUE(run.closed);
  EXPECT_TRUE(CheckWrittenPdf(
      path, {.password = row.password, .pages = pages, .mutoolError = row.mutoolError}));
  const std::string output = ReadAll(path);
  EXPECT_EQ(output.compare(0, input.size(), input) == 0, !row.rebuilt);
  {
    const EngineString password(row.password != nullptr ? row.password : "");
    PdfDocument after(EngineString(path.c_str()), row.password ? &password : nullptr,
                      row.password ? &password : nullptr);
    ASSERT_TRUE(after.Ok());
    EXPECT_FALSE(after.Table()->WasReconstructed());
    if (row.rebuilt) {
      EXPECT_FALSE(after.Table()->LastSectionWasStream());
    }
  }
  if (pages <= 6 && row.mutoolReads) {
    const std::string text = MutoolText(path, row.password, row.mutoolError == nullptr ? 0 : 1);
    for (std::int32_t page = 1; page <= pages; ++page) {
      EXPECT_NE(text.find("work.pdf p" + std::to_string(page)), std::string::npos) << text;
    }
    if (row.pageText != nullptr) {
      EXPECT_NE(text.find(row.pageText), std::string::npos) << text;
    }
  }
  // Nothing is left beside the work file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StampFixtureTest, ::testing::ValuesIn(kFixtureRows),
                         FixtureTestName);

// A work file named through a symbolic link, on both roads: the file the
// link leads to is stamped (the rebuilt copy is made beside it and renamed
// over it), the link stays as it was, and the file codes show the name the
// job was given. The links lead to another folder, to a file beside them,
// and through a second link.
TEST_F(StampApplyTest, AFileBehindASymbolicLinkIsStampedAndTheLinkStays) {
  const std::string classic = PlainPages(2);
  const std::string stream = WithXrefStream(folder, classic);
  fs::remove(Path("classic-in.pdf"));
  fs::remove(Path("stream-in.pdf"));
  fs::create_directories(Path("links"));
  fs::create_directories(Path("files"));
  struct Row {
    const char* link;
    const char* leadsTo;  // as the link says it
    const char* middle;   // a second link on the way to the file, or null
    const char* file;
  };
  const Row rows[] = {
      {"links/elsewhere.pdf", "../files/a.pdf", nullptr, "files/a.pdf"},
      {"files/beside.pdf", "b.pdf", nullptr, "files/b.pdf"},
      {"links/chain.pdf", "middle.pdf", "links/middle.pdf", "files/c.pdf"},
  };
  StampList list;
  EXPECT_TRUE(list.AddText(Text("\\f p\\p", kPosBottomCentre)));
  for (const bool rebuilt : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.link) + (rebuilt ? ", rebuild road" : ", classic road"));
      const std::string& input = rebuilt ? stream : classic;
      const std::string file = Path(row.file);
      const std::string link = Path(row.link);
      WriteAll(file, input);
      fs::create_symlink(row.leadsTo, link);
      if (row.middle != nullptr) fs::create_symlink(file, Path(row.middle));
      const StampRun run = Stamp(link, list);
      EXPECT_EQ(run.applied, 1);
      EXPECT_TRUE(run.closed);
      ASSERT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(fs::read_symlink(link), row.leadsTo);
      EXPECT_TRUE(CheckWrittenPdf(file, {.pages = 2}));
      EXPECT_EQ(ReadAll(file).compare(0, input.size(), input) == 0, !rebuilt);
      const std::string text = MutoolText(file);
      const std::string shown = fs::path(row.link).filename().string();
      for (const char* page : {" p1", " p2"}) {
        EXPECT_NE(text.find(shown + page), std::string::npos) << text;
      }
      // Nothing else is left in either folder.
      std::vector<std::string> names;
      for (const char* sub : {"links", "files"}) {
        for (const auto& entry : fs::directory_iterator(Path(sub))) {
          names.push_back(std::string(sub) + "/" + entry.path().filename().string());
        }
      }
      std::sort(names.begin(), names.end());
      std::vector<std::string> expected{row.link, row.file};
      if (row.middle != nullptr) expected.push_back(row.middle);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names, expected);
      for (const std::string& name : names) fs::remove(Path(name));
    }
  }
}

// A page 300 levels down a chain of /Pages nodes is stamped on both roads,
// and keeps the media box and resources it inherits from the root. The
// update leaves the page at the end of its chain, which Ghostscript follows
// and mutool does not, in the input as in the output; the copy writes it
// under a new, flat tree, which both follow.
TEST_F(StampApplyTest, APageDeepDownThePageTreeOnBothRoads) {
  constexpr const char* kTooDeep = "too much recursion in tree (parents)";
  const std::string classic = ReadAll(Fixture("pdf/deep-page-tree.pdf"));
  for (const bool rebuilt : {false, true}) {
    SCOPED_TRACE(rebuilt ? "rebuild road" : "classic road");
    const std::string path = Path("deep.pdf");
    WriteAll(path, rebuilt ? WithXrefStream(folder, classic) : classic);
    ASSERT_TRUE(StampPageNumbers(path));
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1, .mutoolError = rebuilt ? nullptr : kTooDeep}));
    PdfDocument after(EngineString(path.c_str()), nullptr, nullptr);
    ASSERT_TRUE(after.Ok());
    ASSERT_EQ(after.PageCount(), 1);
    EXPECT_EQ(after.Catalog()->PageAt(1)->Attributes().media_box, (PdfBox{0, 0, 300, 200}));
    const std::string text = rebuilt ? MutoolText(path) : GhostscriptPageText(path, 1);
    EXPECT_NE(text.find("deep-page-tree"), std::string::npos) << text;
    EXPECT_NE(text.find("Stamped p1"), std::string::npos) << text;
  }
}

// A file whose last trailer never closes is rewritten whole: an update
// appended to it would be read as part of that trailer.
TEST_F(StampApplyTest, AFileWhoseLastTrailerNeverClosesIsRebuilt) {
  std::string input = ReadAll(Fixture("pdf/three-pages.pdf"));
  const std::size_t close = input.rfind(" >>\nstartxref");
  ASSERT_NE(close, std::string::npos);
  input.replace(close, 3, " >H");
  const std::string path = Path("open-trailer.pdf");
  WriteAll(path, input);
  ASSERT_TRUE(StampPageNumbers(path));
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
  EXPECT_NE(ReadAll(path).compare(0, input.size(), input), 0);
  PdfDocument after(EngineString(path.c_str()), nullptr, nullptr);
  ASSERT_TRUE(after.Ok());
  EXPECT_FALSE(after.Table()->WasReconstructed());
  EXPECT_FALSE(after.Table()->NewestTrailerUnclosed());
  const std::string text = MutoolText(path);
  for (const char* stamp : {"Stamped p1", "Stamped p2", "Stamped p3"}) {
    EXPECT_NE(text.find(stamp), std::string::npos) << text;
  }
}

// Page 2's content, followed by page 1's, has "endstream" after its data
// but a /Length that reaches past the end of the file. Stamping page 1
// alone does not rewrite page 2, but an update appended in place would
// still become page 2's content to readers that take the data by /Length:
// the file is rebuilt, and both pages draw as they did.
TEST_F(StampApplyTest, AnUnstampedPageWhoseContentReachesPastTheEndIsRebuilt) {
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 200]"
                " /Resources << /Font << /F1 7 0 R >> >> >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
  pdf.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  pdf.Object(5, "<< /Length 9999 >>\nstream\nBT /F1 12 Tf 20 100 Td (old page 2) Tj ET\nendstream");
  pdf.Stream(6, "", "BT /F1 12 Tf 20 100 Td (old page 1) Tj ET");
  pdf.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.EndSection("/Root 1 0 R");
  const std::string path = Path("second-page.pdf");
  WriteAll(path, pdf.Bytes());
  StampList list;
  EXPECT_TRUE(list.AddText(Text("Stamped p\\p", kPosBottomCentre)));
  const StampRun run = Stamp(path, list, nullptr, {1, 0});
  ASSERT_EQ(run.applied, 1);
  ASSERT_TRUE(run.closed);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 2}));
  EXPECT_NE(ReadAll(path).compare(0, pdf.Bytes().size(), pdf.Bytes()), 0) << "not copied";
  const std::string text = MutoolText(path);
  for (const char* shown : {"Stamped p1", "old page 1", "old page 2"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  }
  EXPECT_EQ(text.find("Stamped p2"), std::string::npos) << text;
}

// A damaged header's version number (a rebuilt copy takes the version of
// the file it copies) beyond any integer, or no number at all: the copy is
// written with a 1.4 header, as for any version the writer has no header
// for, and stamped.
TEST_F(StampApplyTest, AHeaderVersionBeyondAnyLevelIsCopiedAsOneFour) {
  const std::string input = ReadAll(Fixture("pdf/xref-stream.pdf"));
  ASSERT_EQ(input.compare(0, 8, "%PDF-1.5"), 0);
  for (const char* version : {"1e9", "nan", "inf", "-1e9"}) {
    SCOPED_TRACE(version);
    const std::string path = Path("version.pdf");
    WriteAll(path, "%PDF-" + std::string(version) + input.substr(8));
    ASSERT_TRUE(StampPageNumbers(path));
    EXPECT_EQ(ReadAll(path).compare(0, 9, "%PDF-1.4\n"), 0);
    EXPECT_TRUE(CheckWrittenPdf(path));
  }
}

// An object that runs into the end of the file (here a string that never
// closes) among what rewriting a page reads: its content array, its
// /Annots array, its font or picture dictionary. Each is read before the
// job writes, so the file is copied whole and every stamp kept; read only
// while the pages were appended in place, the update would have become
// part of it.
TEST_F(StampApplyTest, WhatPagesReadIsReadBeforeTheFirstWrite) {
  struct Case {
    const char* name;
    const char* secondPage;  // page 2's entries
    const char* broken;      // object 9
  };
  const Case cases[] = {
      {"a content array", "/Contents 9 0 R /Resources << /Font << /F1 7 0 R >> >>",
       "[6 0 R (never closed"},
      {"an /Annots array", "/Contents 6 0 R /Annots 9 0 R", "[(never closed"},
      {"a font dictionary", "/Contents 6 0 R /Resources << /Font 9 0 R >>",
       "<< /F1 7 0 R /Note (never closed >>"},
      {"a picture dictionary",
       "/Contents 6 0 R /Resources << /Font << /F1 7 0 R >> /XObject 9 0 R >>",
       "<< /Note (never closed >>"},
  };
  StampList list;
  EXPECT_TRUE(list.AddText(Text("Stamped \\p", kPosBottomLeft)));
  EXPECT_TRUE(list.AddImage(Picture(Logo(), kPosTopRight)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 200] >>");
    pdf.Object(3,
               "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 7 0 R "
               ">> >> >>");
    pdf.Object(4, std::string("<< /Type /Page /Parent 2 0 R ") + c.secondPage + " >>");
    pdf.Stream(5, "", "BT /F1 18 Tf 20 100 Td (old page 1) Tj ET");
    pdf.Object(9, c.broken);
    pdf.Stream(6, "", "BT /F1 18 Tf 20 100 Td (old page 2) Tj ET");
    pdf.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.EndSection("/Root 1 0 R");
    const std::string path = Path("runs-into-the-end.pdf");
    WriteAll(path, pdf.Bytes());
    const StampRun run = Stamp(path, list);
    ASSERT_EQ(run.applied, 1);
    ASSERT_TRUE(run.closed);
    EXPECT_NE(ReadAll(path).compare(0, pdf.Bytes().size(), pdf.Bytes()), 0) << "not copied";
    EXPECT_TRUE(CheckWrittenPdf(
        path, {.pages = 2, .qpdfWarningsAllowed = true, .readerReportsAllowed = true}));
    const std::string text = MutoolText(path);
    for (const char* shown : {"Stamped 1", "Stamped 2", "old page 1"}) {
      EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    }
  }
}

TEST_F(StampApplyTest, RebuiltFileKeepsCatalogEntriesAndInfo) {
  const std::string path = Path("kept.pdf");
  WriteAll(path, WithXrefStream(folder, PlainPages(2)));
  fs::remove(Path("classic-in.pdf"));
  fs::remove(Path("stream-in.pdf"));
  StampList list;
  EXPECT_TRUE(list.AddText(Text("\\T", kPosTopLeft)));
  ASSERT_EQ(Stamp(path, list, nullptr, {0, 1}).applied, 1);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 2}));
  PdfDocument document(EngineString(path.c_str()), nullptr, nullptr);
  ASSERT_TRUE(document.Ok());
  EXPECT_FALSE(document.Table()->LastSectionWasStream());
  const PdfObject& trailer = document.Table()->Trailer();
  const PdfObject info = trailer.GetDict()->Lookup("Info");
  ASSERT_TRUE(info.IsDict());
  const PdfObject title = info.GetDict()->Lookup("Title");
  ASSERT_TRUE(title.IsString());
  EXPECT_EQ(title.GetString()->View(), "Stamped title");
  const PdfObject root = trailer.GetDict()->Lookup("Root");
  ASSERT_TRUE(root.IsDict());
  EXPECT_TRUE(root.GetDict()->Lookup("PageLabels").IsDict());
  const std::string text = MutoolText(path);
  EXPECT_EQ(text.find("Stamped title"), text.rfind("Stamped title"));  // page 2 only
  EXPECT_NE(text.find("Stamped title"), std::string::npos);
}

// The rebuilt copy keeps every entry of the input's Info as the input
// holds it (strings, a name, numbers, a boolean, an array, a dictionary, a
// reference to an object that names the Info again), plain and encrypted,
// and dates the change, as the update in place does; mutool reads the
// entries kept.
TEST_F(StampApplyTest, TheRebuiltCopyKeepsEveryInfoEntry) {
  for (const char* password : {static_cast<const char*>(nullptr), "user"}) {
    const std::string name =
        password ? "info-keys-rc4-xref-stream.pdf" : "info-keys-xref-stream.pdf";
    SCOPED_TRACE(name);
    const std::string input = ReadAll(Fixture("pdf/" + name));
    const std::string path = Path(name);
    WriteAll(path, input);
    std::map<std::string, std::string> before = InfoEntries(path, password);
    ASSERT_EQ(before.size(), 13u);
    StampList list;
    EXPECT_TRUE(list.AddText(Text("Stamped p\\p", kPosBottomCentre)));
    const StampRun run = Stamp(path, list, password);
    ASSERT_EQ(run.applied, 1);
    ASSERT_TRUE(run.closed);
    EXPECT_TRUE(CheckWrittenPdf(path, {.password = password, .pages = 1}));
    EXPECT_NE(ReadAll(path).compare(0, input.size(), input), 0) << "not copied";
    std::map<std::string, std::string> after = InfoEntries(path, password);
    EXPECT_TRUE(after["ModDate"].starts_with("(D:")) << after["ModDate"];
    EXPECT_NE(after["ModDate"], before["ModDate"]);
    before.erase("ModDate");
    after.erase("ModDate");
    EXPECT_EQ(after, before);
    const std::string show = std::string("mutool show -p '") + (password ? password : "") +
                             "' '" + path + "' ";
    EXPECT_NE(RunCommand(show + "trailer/Info/Department").find("Sales \\(north\\)"),
              std::string::npos);
    EXPECT_NE(RunCommand(show + "trailer/Info/Annex/Text").find("Annex text"), std::string::npos);
    EXPECT_NE(MutoolText(path, password).find("Stamped p1"), std::string::npos);
  }
}

// Hostile Info dictionaries on the rebuild road (a header after other
// bytes takes it): references that loop, values of a megabyte and of
// twenty thousand elements, standard keys whose values are no text (kept
// as they are, in place of the writer's own producer and creation date),
// and an /Info that is no dictionary. The copy is written, passes every
// check and keeps what the input's Info holds, each key once.
TEST_F(StampApplyTest, TheRebuiltCopyTakesHostileInfoAsItIs) {
  struct Row {
    const char* name;
    std::string info;             // object 3
    std::string other = "null";  // object 4
    std::string another = "null";  // object 5
  };
  std::string numbers;
  for (int i = 0; i < 20000; ++i) numbers += std::to_string(i) + " ";
  const Row rows[] = {
      {"loops", "<< /Producer (p) /CreationDate (D:2024) /Self 3 0 R /Loop 4 0 R >>",
       "<< /Next 5 0 R /Info 3 0 R >>", "<< /Next 4 0 R >>"},
      {"large values",
       "<< /Producer (p) /CreationDate (D:2024) /Text (" + std::string(1 << 20, 'x') +
           ") /Numbers [" + numbers + "] >>"},
      {"standard keys holding no text",
       "<< /Producer 42 /CreationDate /Now /Title () /Author [(Ann) (Bob)] >>"},
      {"no dictionary", "(an Info that is a string)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestPdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [6 0 R] /Count 1 /MediaBox [0 0 300 200] >>");
    pdf.Object(3, row.info);
    pdf.Object(4, row.other);
    pdf.Object(5, row.another);
    pdf.Object(6, "<< /Type /Page /Parent 2 0 R >>");
    pdf.EndSection("/Root 1 0 R /Info 3 0 R");
    const std::string input = "garbage\n" + pdf.Bytes();
    const std::string path = Path("hostile.pdf");
    WriteAll(path, input);
    std::map<std::string, std::string> before = InfoEntries(path, nullptr);
    ASSERT_TRUE(StampPageNumbers(path));
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
    EXPECT_NE(ReadAll(path).compare(0, input.size(), input), 0) << "not copied";
    ExpectInfoKept(before, InfoEntries(path, nullptr));
  }
}

// A number may carry a "+" sign: the stamped pages keep the values their
// entries had, on the classic road (the page written again entry by entry)
// and on the rebuild road (the page copied), and a value the writer writes
// again is a plain number.
TEST_F(StampApplyTest, SignedNumbersKeepTheirValuesOnBothRoads) {
  for (const char* name : {"signed-numbers.pdf", "signed-numbers-xref-stream.pdf"}) {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    WriteAll(path, ReadAll(Fixture(std::string("pdf/") + name)));
    ASSERT_TRUE(StampPageNumbers(path));
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
    PdfDocument after(EngineString(path.c_str()), nullptr, nullptr);
    ASSERT_TRUE(after.Ok());
    ASSERT_EQ(after.PageCount(), 1);
    const PdfPage& page = *after.Catalog()->PageAt(1);
    EXPECT_EQ(page.Attributes().rotation, 90);
    EXPECT_EQ(page.Attributes().media_box, (PdfBox{0, 0, 300, 200}));
    const PdfObject dict = after.Catalog()->PageDictAt(1);
    ASSERT_TRUE(dict.IsDict());
    const PdfObject unit = dict.GetDict()->Lookup("UserUnit");
    ASSERT_TRUE(unit.IsNum());
    EXPECT_EQ(unit.GetNum(), 1.0);
    const PdfObject image =
        page.Attributes().resources.GetDict()->Lookup("XObject").GetDict()->Lookup("Im1");
    ASSERT_TRUE(image.IsStream());
    const PdfDict& imageDict = *image.GetStream()->GetStreamDict();
    for (const char* key : {"Width", "Height", "BitsPerComponent"}) {
      EXPECT_TRUE(imageDict.Lookup(key).IsInt()) << key;
    }
    EXPECT_EQ(imageDict.Lookup("Height").GetInt(), 1);
    const std::string text = MutoolText(path);
    EXPECT_NE(text.find("signed numbers"), std::string::npos) << text;
    EXPECT_NE(text.find("Stamped p1"), std::string::npos) << text;
  }
}

// Page entries whose numbers carry a sign, read as the lexer reads them: a
// sign alone is 0. The stamped page writes each as a plain number.
TEST_F(StampApplyTest, SignedPageEntriesAreWrittenAsPlainNumbers) {
  struct Case {
    const char* entries;
    std::int32_t rotation;
    double userUnit;  // 0: none
    const char* written;
  };
  const Case cases[] = {
      {"/Rotate +90", 90, 0, "/Rotate 90 "},
      {"/Rotate +270 /UserUnit +1.0", 270, 1.0, "/UserUnit 1"},
      {"/Rotate -0", 0, 0, "/Rotate 0 "},
      {"/UserUnit +.5", 0, 0.5, "/UserUnit 0.5 "},
      {"/Rotate + /UserUnit +2.", 0, 2.0, "/Rotate 0 "},
  };
  std::vector<std::string> entries;
  for (const Case& c : cases) entries.push_back(c.entries);
  const std::string path = Path("signed.pdf");
  const std::string input = PagesPdf(entries);
  WriteAll(path, input);
  StampList list;
  EXPECT_TRUE(list.AddLine(Line(kPosCentre)));
  const StampRun run = Stamp(path, list);
  ASSERT_EQ(run.applied, 1);
  ASSERT_TRUE(run.closed);
  const auto pages = static_cast<std::int32_t>(std::size(cases));
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = pages}));
  const std::string update = ReadAll(path).substr(input.size());
  EXPECT_EQ(update.find("null"), std::string::npos) << update;
  EXPECT_EQ(update.find(" +"), std::string::npos) << update;
  PdfDocument after(EngineString(path.c_str()), nullptr, nullptr);
  ASSERT_TRUE(after.Ok());
  ASSERT_EQ(after.PageCount(), pages);
  for (std::int32_t i = 0; i < pages; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.entries);
    EXPECT_EQ(after.Catalog()->PageAt(i + 1)->Attributes().rotation, c.rotation);
    const PdfObject unit = after.Catalog()->PageDictAt(i + 1).GetDict()->Lookup("UserUnit");
    if (c.userUnit == 0) {
      EXPECT_TRUE(unit.IsNull());
    } else {
      ASSERT_TRUE(unit.IsNum());
      EXPECT_EQ(unit.GetNum(), c.userUnit);
    }
    EXPECT_NE(update.find(c.written), std::string::npos) << update;
  }
}

// A catalog entry that names an object the input lacks, or one in another
// generation, is left out of the rebuilt copy: written as a reference to a
// null object it would keep Ghostscript from opening the file, where it
// opened the input.
TEST_F(StampApplyTest, RebuiltCopyLeavesOutCatalogEntriesThatNameNothing) {
  ASSERT_TRUE(ToolInstalled("gs"));
  const auto ghostscriptOpens = [](const std::string& file) {
    int status = -1;
    const std::string log =
        RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage '" + file + "'", &status);
    return status == 0 && log.empty() ? ::testing::AssertionSuccess()
                                      : ::testing::AssertionFailure() << log;
  };
  const std::string input = Fixture("pdf/catalog-names-nothing.pdf");
  ASSERT_TRUE(ghostscriptOpens(input));
  const std::string path = Path("names-nothing.pdf");
  WriteAll(path, ReadAll(input));
  ASSERT_TRUE(StampPageNumbers(path));
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
  EXPECT_TRUE(ghostscriptOpens(path));
  PdfDocument after(EngineString(path.c_str()), nullptr, nullptr);
  ASSERT_TRUE(after.Ok());
  EXPECT_FALSE(after.Table()->LastSectionWasStream());
  const PdfObject root = after.Table()->Trailer().GetDict()->Lookup("Root");
  ASSERT_TRUE(root.IsDict());
  const PdfDict& catalog = *root.GetDict();
  EXPECT_EQ(catalog.Find("PageLabels"), nullptr);
  EXPECT_EQ(catalog.Find("Outlines"), nullptr);
  EXPECT_TRUE(catalog.Lookup("PageMode").IsName("UseNone"));
  EXPECT_NE(MutoolText(path).find("Stamped p1"), std::string::npos);
}

// A copy made on the rebuild road hangs its pages under a new page tree:
// each page carries what it inherited, its media box from the tree's root
// beside a crop box of its own, and its rotation.
TEST_F(StampApplyTest, RebuiltPagesKeepWhatTheyInherit) {
  const std::string path = Path("inherits.pdf");
  const std::vector<std::string> pages = {"/CropBox [100 150 400 550]", "/Rotate 90", ""};
  WriteAll(path, WithXrefStream(folder, PagesPdf(pages)));
  fs::remove(Path("classic-in.pdf"));
  fs::remove(Path("stream-in.pdf"));
  StampList list;
  EXPECT_TRUE(list.AddLine(Line(kPosCentre)));
  const StampRun run = Stamp(path, list);
  ASSERT_EQ(run.applied, 1);
  ASSERT_TRUE(run.closed);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
  PdfDocument document(EngineString(path.c_str()), nullptr, nullptr);
  ASSERT_TRUE(document.Ok());
  ASSERT_FALSE(document.Table()->LastSectionWasStream());
  const PdfBox media{0, 0, 600, 800};
  const PdfBox crops[] = {{100, 150, 400, 550}, media, media};
  const std::int32_t rotations[] = {0, 90, 0};
  for (std::int32_t page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const PageAttributes& attributes = document.Catalog()->PageAt(page)->Attributes();
    EXPECT_EQ(attributes.media_box, media);
    EXPECT_EQ(attributes.crop_box, crops[page - 1]);
    EXPECT_EQ(attributes.rotation, rotations[page - 1]);
    // The stamp lies where the viewer shows the page's middle.
    const InkBox ink = PageInk(folder, path, page);
    ASSERT_FALSE(ink.Empty());
    EXPECT_NEAR(ink.CentreX(), 0.5, 0.02);
    EXPECT_NEAR(ink.CentreY(), 0.5, 0.02);
  }
}

// What a reader walking the page tree from its root down finds for a page:
// its boxes and its rotation, and the objects its resources name.
std::string PageGeometryView(const PdfPage& page) {
  const PageAttributes& attributes = page.Attributes();
  std::ostringstream view;
  for (const PdfBox& box : {attributes.media_box, attributes.crop_box}) {
    view << '[' << box.x1 << ' ' << box.y1 << ' ' << box.x2 << ' ' << box.y2 << "] ";
  }
  view << "rotate " << attributes.rotation;
  return view.str();
}

std::set<std::string> PageResourceNames(const PdfPage& page) {
  std::set<std::string> names;
  const PdfObject& resources = page.Attributes().resources;
  if (!resources.IsDict()) return names;
  for (const char* kind : {"Font", "XObject"}) {
    const PdfObject named = resources.GetDict()->Lookup(kind);
    if (!named.IsDict()) continue;
    for (std::int32_t i = 0; i < named.GetDict()->Count(); ++i) {
      const PdfObject& value = named.GetDict()->ValueAt(i);
      names.insert(std::string(kind) + '/' + std::string(named.GetDict()->GetKey(i)) + ' ' +
                   std::to_string(value.IsRef() ? value.GetRefNum() : -1));
    }
  }
  return names;
}

// The pixels a command rendered into `out` (a PGM or PNG file it wrote);
// empty, with a failure, when it failed.
std::string Rendered(const std::string& command, const std::string& out) {
  fs::remove(out);
  int status = -1;
  const std::string said = RunCommand(command, &status);
  EXPECT_EQ(status, 0) << command << "\n" << said;
  return fs::exists(out) ? ReadAll(out) : std::string();
}

// Page `page` of the file as Ghostscript and mutool draw it, and as mutool
// draws what qpdf extracts of it: Ghostscript and qpdf take what a page
// inherits from the tree's root down, mutool from its /Parent up.
std::vector<std::string> PageAsReadersDrawIt(const TempFolder& folder, const std::string& path,
                                             std::int32_t page) {
  const std::string number = std::to_string(page);
  const std::string out = (folder / "drawn.pgm").string();
  const std::string extracted = (folder / "extracted.pdf").string();
  std::vector<std::string> drawn;
  drawn.push_back(Rendered("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r36 -dFirstPage=" +
                               number + " -dLastPage=" + number + " -sOutputFile='" + out +
                               "' '" + path + "'",
                           out));
  drawn.push_back(
      Rendered("mutool draw -q -r 36 -c gray -o '" + out + "' '" + path + "' " + number, out));
  int status = -1;
  const std::string said = RunCommand(
      "qpdf --empty --pages '" + path + "' " + number + " -- '" + extracted + "'", &status);
  EXPECT_EQ(status, 0) << said;
  drawn.push_back(
      Rendered("mutool draw -q -r 36 -c gray -o '" + out + "' '" + extracted + "' 1", out));
  return drawn;
}

// Stamping some pages leaves the others as every reader finds them. The
// pages of the fixture hold nothing but their content: two page-tree nodes
// give them resources, boxes and rotation. Whatever the selection, each page
// keeps what it inherits, read from the tree's root down (our reader,
// Ghostscript, qpdf's extraction) as through /Parent (mutool), and a page
// not stamped draws exactly as it did.
TEST_F(StampApplyTest, PagesNotStampedKeepWhatTheyInherit) {
  ASSERT_TRUE(ToolInstalled("gs"));
  ASSERT_TRUE(ToolInstalled("qpdf"));
  ASSERT_TRUE(ToolInstalled("mutool"));
  const std::string input = Fixture("pdf/inherits-two-levels.pdf");
  constexpr std::int32_t kPages = 5;
  PdfDocument before(EngineString(input.c_str()), nullptr, nullptr);
  ASSERT_TRUE(before.Ok());
  ASSERT_EQ(before.Catalog()->PageCount(), kPages);
  std::vector<std::vector<std::string>> drawnBefore;
  for (std::int32_t page = 1; page <= kPages; ++page) {
    drawnBefore.push_back(PageAsReadersDrawIt(folder, input, page));
  }
  const std::vector<std::uint8_t> selections[] = {
      {1, 0, 0, 0, 0},  // the first page
      {0, 1, 0, 1, 0},  // the even pages
      {0, 1, 1, 0, 1},  // a custom range
      {0, 0, 0, 0, 1},  // the last page
  };
  StampList list;
  ASSERT_TRUE(list.AddText(Text("Stamped p\\p", kPosBottomCentre)));
  for (const std::vector<std::uint8_t>& mask : selections) {
    const std::string path = Path("selection.pdf");
    fs::copy_file(input, path, fs::copy_options::overwrite_existing);
    const StampRun run = Stamp(path, list, nullptr, mask);
    ASSERT_EQ(run.applied, 1);
    ASSERT_TRUE(run.closed);
    ASSERT_TRUE(CheckWrittenPdf(path, {.pages = kPages}));
    PdfDocument after(EngineString(path.c_str()), nullptr, nullptr);
    ASSERT_TRUE(after.Ok());
    ASSERT_EQ(after.Catalog()->PageCount(), kPages);
    for (std::int32_t page = 1; page <= kPages; ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      const PdfPage& was = *before.Catalog()->PageAt(page);
      const PdfPage& is = *after.Catalog()->PageAt(page);
      // A page keeps its object, generation 1 included.
      EXPECT_EQ(after.Catalog()->PageRefAt(page).number, before.Catalog()->PageRefAt(page).number);
      EXPECT_EQ(after.Catalog()->PageRefAt(page).generation,
                before.Catalog()->PageRefAt(page).generation);
      EXPECT_EQ(PageGeometryView(is), PageGeometryView(was));
      const std::set<std::string> resources = PageResourceNames(is);
      ASSERT_FALSE(PageResourceNames(was).empty());
      if (mask[static_cast<std::size_t>(page - 1)] != 0) {
        // A stamped page holds what it inherited itself, the stamp's font
        // beside the page's own.
        EXPECT_TRUE(std::ranges::includes(resources, PageResourceNames(was)));
        continue;
      }
      EXPECT_EQ(resources, PageResourceNames(was));
      const std::vector<std::string> drawn = PageAsReadersDrawIt(folder, path, page);
      const char* readers[] = {"Ghostscript", "mutool", "qpdf's extraction"};
      for (std::size_t reader = 0; reader < drawn.size(); ++reader) {
        EXPECT_FALSE(drawn[reader].empty()) << readers[reader];
        EXPECT_TRUE(drawn[reader] == drawnBefore[static_cast<std::size_t>(page - 1)][reader])
            << readers[reader] << " draws the page otherwise";
      }
    }
  }
}

// What cannot be drawn or written fails the file, which stays byte for
// byte as it was, with no copy left beside it.
TEST_F(StampApplyTest, FailuresLeaveTheFileAsItWas) {
  // Every name gets a face, the best match for one no face has: only an
  // empty name gives none.
  TextStamp unknownFont = Text("x", kPosCentre);
  unknownFont.font_name = "";
  ImageStamp pixels;
  pixels.source_kind = 1;
  pixels.width = pixels.height = 1;
  pixels.bytes_per_pixel = 3;
  pixels.pixels = {0, 0, 0};
  // Two rows of 14,400 pixels at 72 dpi: as wide as a picture may not be.
  // It lies outside the folder, which must hold only the work file.
  const std::string huge =
      (fs::path(folder.Path()).parent_path() / ("tv-huge-" + std::to_string(::getpid()) + ".jpg"))
          .string();
  int status = -1;
  RunCommand("convert -size 14400x2 -density 72 -units PixelsPerInch xc:black '" + huge + "'",
             &status);
  ASSERT_EQ(status, 0);
  struct Case {
    const char* name;
    bool xrefStream;
    StampList list;
  };
  std::vector<Case> cases;
  for (const bool stream : {false, true}) {
    Case missing{"missing picture", stream, {}};
    EXPECT_TRUE(missing.list.AddLine(Line(kPosTopLeft)));
    EXPECT_TRUE(missing.list.AddImage(Picture(Path("missing.jpg"), kPosCentre)));
    cases.push_back(std::move(missing));
    Case notPicture{"not a picture", stream, {}};
    EXPECT_TRUE(notPicture.list.AddImage(Picture(Fixture("pdf/minimal.pdf"), kPosCentre)));
    cases.push_back(std::move(notPicture));
    Case font{"unknown font", stream, {}};
    EXPECT_TRUE(font.list.AddText(unknownFont));
    cases.push_back(std::move(font));
    for (const std::int32_t size : {0, -12}) {
      Case sized{size == 0 ? "text of size 0" : "text of a negative size", stream, {}};
      TextStamp text = Text("cannot show", kPosCentre);
      text.font_size = size;
      EXPECT_TRUE(sized.list.AddLine(Line(kPosTopLeft)));
      EXPECT_TRUE(sized.list.AddText(text));
      cases.push_back(std::move(sized));
    }
    Case tooWide{"picture of kMaxStampImageSide points", stream, {}};
    EXPECT_TRUE(tooWide.list.AddImage(Picture(huge, kPosCentre)));
    cases.push_back(std::move(tooWide));
    Case pixel{"pixel picture", stream, {}};
    EXPECT_TRUE(pixel.list.AddImage(pixels));
    cases.push_back(std::move(pixel));
  }
  const std::string classic = PlainPages(3);
  const std::string stream = WithXrefStream(folder, classic);
  fs::remove(Path("classic-in.pdf"));
  fs::remove(Path("stream-in.pdf"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.xrefStream ? " (rebuild)" : ""));
    const std::string path = Path("fails.pdf");
    const std::string& input = c.xrefStream ? stream : classic;
    WriteAll(path, input);
    std::vector<int> reports;
    StampRun run;
    {
      ScopedEngineErrorObserver observer(
          [&](const EngineErrorRecord& record) { reports.push_back(record.category); });
      run = Stamp(path, c.list);
    }
    EXPECT_FALSE(reports.empty());
    EXPECT_EQ(run.applied, kStampJobFailed);
    EXPECT_FALSE(run.closed);
    EXPECT_EQ(ReadAll(path), input);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
  }

  fs::remove(huge);

  // The copy cannot be made: the folder takes no new file.
  if (::geteuid() != 0) {
    const fs::path locked = folder / "locked";
    fs::create_directory(locked);
    const std::string path = (locked / "work.pdf").string();
    WriteAll(path, stream);
    StampJob job;
    ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
    const std::vector<std::uint8_t> mask(3, 1);
    job.SetOption(kOptPageMask, 0, 0, mask, nullptr);
    ::chmod(locked.c_str(), 0555);
    StampList list;
    EXPECT_TRUE(list.AddLine(Line(kPosTopLeft)));
    EXPECT_EQ(job.ApplyStamps(&list, 1, 0), kStampJobFailed);
    EXPECT_FALSE(job.Close());
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(ReadAll(path), stream);
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
  }
}

// A write failing mid-run (the file may not grow beyond a limit): on either
// road the file stays as it was and no copy is left. The stamping runs in a
// child process, whose file-size limit the test process does not share.
TEST_F(StampApplyTest, WriteFailingMidRunLeavesTheFileAsItWas) {
  const std::string classic = PlainPages(40);
  const std::string stream = WithXrefStream(folder, classic);
  fs::remove(Path("classic-in.pdf"));
  fs::remove(Path("stream-in.pdf"));
  StampList list;
  EXPECT_TRUE(list.AddText(Text("Page \\p of \\c", kPosBottomCentre)));
  EXPECT_TRUE(list.AddImage(Picture(Logo(), kPosTopRight)));
  for (const std::string* input : {&classic, &stream}) {
    SCOPED_TRACE(input == &classic ? "classic" : "rebuild");
    const std::string path = Path("limited.pdf");
    WriteAll(path, *input);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlim_t limit = static_cast<rlim_t>(input->size() + 6000);
      const rlimit size{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &size);
      StampJob job;
      if (job.Open(path.c_str(), nullptr, nullptr) != kStampJobOpened) ::_exit(2);
      const std::vector<std::uint8_t> mask(static_cast<std::size_t>(job.GetPageCount()), 1);
      job.SetOption(kOptPageMask, 0, 0, mask, nullptr);
      const int applied = job.ApplyStamps(&list, 1, 0);
      const bool closed = job.Close();
      ::_exit(!closed && applied != 1 ? 0 : closed ? 3 : 4);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(path), *input);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
  }
}

// A new document: each call adds a blank page of the list's size with the
// stamps drawn on it, or copies the page a page-copy request names.
TEST_F(StampApplyTest, NewDocumentPages) {
  const std::string source = Path("source.pdf");
  WriteAll(source, PagesPdf({"/Rotate 90", ""}));
  StampJob from;
  ASSERT_EQ(from.Open(source.c_str(), nullptr, nullptr), kStampJobOpened);
  EXPECT_EQ(from.PreparePageCopy(0), nullptr);
  EXPECT_EQ(from.PreparePageCopy(3), nullptr);

  const std::string path = Path("new.pdf");
  StampJob job;
  ASSERT_EQ(job.CreateNew(path.c_str(), 14), kStampJobOpened);
  PageSetup setup;
  setup.paper_code = 0;
  setup.width = 300;
  setup.height = 200;
  StampList list(setup);
  EXPECT_TRUE(list.AddText(Text("new page \\p of \\c", kPosTopLeft)));
  EXPECT_TRUE(list.AddLine(Line(kPosBottomCentre)));
  EXPECT_EQ(job.ApplyStamps(&list, 2, 0), 1);
  const StampList* request = from.PreparePageCopy(1);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->GetPageSetup().width, 800);  // turned by its /Rotate
  EXPECT_EQ(request->GetPageSetup().height, 600);
  EXPECT_EQ(job.ApplyStamps(request, 2, 0), 1);
  EXPECT_EQ(job.ApplyStamps(&list, 2, 0), 1);
  EXPECT_EQ(job.CopyDocumentInfo(&from), 1);
  EXPECT_EQ(job.CopyDocumentInfo(nullptr), 0);
  ASSERT_TRUE(job.Close());
  ASSERT_TRUE(from.Close());
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
  const std::string text = MutoolText(path);
  EXPECT_NE(text.find("new page 1 of 1"), std::string::npos) << text;
  EXPECT_NE(text.find("new page 3 of 3"), std::string::npos) << text;
  PdfDocument written(EngineString(path.c_str()), nullptr, nullptr);
  ASSERT_TRUE(written.Ok());
  const PdfObject info = written.Table()->Trailer().GetDict()->Lookup("Info");
  ASSERT_TRUE(info.IsDict());
  EXPECT_EQ(info.GetDict()->Lookup("Title").GetString()->View(), "Stamped title");
}

// Without a mask, ApplyStamps stamps the one page it is given, on either
// road (a file that needs a copy is not written itself).
TEST_F(StampApplyTest, SinglePageWithoutMask) {
  const std::string classic = PlainPages(3);
  const std::string stream = WithXrefStream(folder, classic);
  fs::remove(Path("classic-in.pdf"));
  fs::remove(Path("stream-in.pdf"));
  for (const std::string* input : {&classic, &stream}) {
    SCOPED_TRACE(input == &classic ? "classic" : "rebuild");
    const std::string path = Path("single.pdf");
    WriteAll(path, *input);
    StampList list;
    EXPECT_TRUE(list.AddText(Text("only here", kPosCentre)));
    StampJob job;
    ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
    EXPECT_EQ(job.ApplyStamps(&list, 1, 0), 0);
    EXPECT_EQ(job.ApplyStamps(&list, 1, 4), 0);
    EXPECT_EQ(job.ApplyStamps(&list, 1, 2), 1);
    ASSERT_TRUE(job.Close());
    const std::string text = MutoolText(path);
    EXPECT_EQ(text.find("only here"), text.rfind("only here"));
    EXPECT_NE(PageTextOf(path, 2).find("only here"), std::string::npos);
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
    EXPECT_EQ(ReadAll(path).compare(0, input->size(), *input) == 0, input == &classic);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
  }
}

// ---- inputs that are stamped no worse than they were --------------------------------------

// The two roads a test input takes: as it is (an update appended), and
// behind a line of other bytes, which sends it to the rebuild road.
struct Road {
  const char* name;
  const char* prefix;
};
constexpr Road kBothRoads[] = {{"classic road", ""}, {"rebuild road", "% another tool's line\n"}};

// The page count qpdf gives (after any warnings it prints), -1 for none.
std::int32_t QpdfPageCount(const std::string& path) {
  int status = -1;
  std::istringstream said(RunCommand("qpdf --show-npages '" + path + "' 2>&1", &status));
  for (std::string line; std::getline(said, line);) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
      return std::stoi(line);
    }
  }
  return -1;
}

std::string QpdfCheck(const std::string& path) {
  int status = -1;
  return RunCommand("qpdf --check '" + path + "' 2>&1", &status);
}

// What mutool says while it draws every page (warnings and errors).
std::string MutoolDrawMessages(const std::string& path) {
  int status = -1;
  const std::string said =
      RunCommand("mutool draw -q -o /dev/null -F pnm '" + path + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << said;
  return said;
}

// A '#' in a name that two hexadecimal digits do not follow stays in the
// name, and the name ends at the next white space or delimiter, as qpdf and
// mutool read it: the stamped page keeps its resources under their names,
// and its picture and text still draw.
TEST_F(StampApplyTest, NamesWithALoneHashKeepTheirResources) {
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] >>");
  pdf.Object(3,
             "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /Im#1 7 0 R "
             ">> /Font << /F#2 5 0 R /F#4G 5 0 R /F# 5 0 R>> >> >>");
  pdf.Stream(4, "",
             "q 100 0 0 50 150 20 cm /Im#1 Do Q BT /F#2 18 Tf 20 150 Td (hash one) Tj "
             "/F#4G 18 Tf 0 -30 Td (hash two) Tj /F# 18 Tf 0 -30 Td (hash three) Tj ET");
  pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.Stream(7,
             "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
             "/BitsPerComponent 8",
             "\x40\xC0");
  pdf.EndSection("/Root 1 0 R");
  StampList list;
  EXPECT_TRUE(list.AddText(Text("Stamped", kPosBottomLeft)));
  for (const Road& road : kBothRoads) {
    SCOPED_TRACE(road.name);
    const std::string path = Path("hash.pdf");
    WriteAll(path, road.prefix + pdf.Bytes());
    const StampRun run = Stamp(path, list);
    ASSERT_EQ(run.applied, 1);
    ASSERT_TRUE(run.closed);
    // qpdf warns of the stray '#' in the page's content, as it does on the
    // input.
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1, .qpdfWarningsAllowed = true}));
    EXPECT_EQ(MutoolDrawMessages(path).find("cannot find"), std::string::npos);
    const std::string text = MutoolText(path);
    for (const char* shown : {"hash one", "hash two", "hash three", "Stamped"}) {
      EXPECT_NE(text.find(shown), std::string::npos) << text;
    }
    PdfDocument document(EngineString(path.c_str()), nullptr, nullptr);
    ASSERT_TRUE(document.Ok());
    const PdfObject& resources = document.Catalog()->PageAt(1)->Attributes().resources;
    ASSERT_TRUE(resources.IsDict());
    const PdfObject images = resources.GetDict()->Lookup("XObject");
    ASSERT_TRUE(images.IsDict());
    EXPECT_TRUE(images.GetDict()->Lookup("Im#1").IsStream());
    const PdfObject fonts = resources.GetDict()->Lookup("Font");
    ASSERT_TRUE(fonts.IsDict());
    for (const char* name : {"F#2", "F#4G", "F#"}) {
      EXPECT_TRUE(fonts.GetDict()->Lookup(name).IsDict()) << name;
    }
  }
}

// A page's /Contents entry that draws nothing (an object a later update
// freed, one the file lacks, one that is no stream) is left out of the
// rewritten array, where readers would call it an error even when the page
// alone was none. The page's own streams keep their places.
TEST_F(StampApplyTest, ContentEntriesThatDrawNothingAreLeftOut) {
  struct Case {
    const char* name;
    const char* contents;  // page 3's /Contents
  };
  const Case cases[] = {
      {"freed, alone", "6 0 R"},
      {"freed, in an array", "[4 0 R 6 0 R]"},
      {"freed, in an array object", "9 0 R"},
      {"missing", "[4 0 R 12 0 R]"},
      {"a number object", "[8 0 R 4 0 R 7]"},
      {"a number object, alone", "8 0 R"},
      {"null", "[null 4 0 R]"},
  };
  StampList list;
  EXPECT_TRUE(list.AddText(Text("Stamped", kPosBottomLeft)));
  for (const Case& c : cases) {
    TestPdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] >>");
    pdf.Object(3, std::string("<< /Type /Page /Parent 2 0 R /Contents ") + c.contents +
                      " /Resources << /Font << /F1 5 0 R >> >> >>");
    pdf.Stream(4, "", "BT /F1 18 Tf 20 100 Td (kept) Tj ET");
    pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.Stream(6, "", "BT /F1 18 Tf 20 50 Td (freed) Tj ET");
    pdf.Object(8, "12");
    pdf.Object(9, "[4 0 R 6 0 R]");
    pdf.EndSection("/Root 1 0 R");
    pdf.Free(6);
    pdf.EndSection("/Root 1 0 R");
    for (const Road& road : kBothRoads) {
      SCOPED_TRACE(std::string(c.name) + ", " + road.name);
      const std::string path = Path("contents.pdf");
      WriteAll(path, road.prefix + pdf.Bytes());
      const bool inputWarns = QpdfCheck(path).find("WARNING") != std::string::npos;
      const StampRun run = Stamp(path, list);
      ASSERT_EQ(run.applied, 1);
      ASSERT_TRUE(run.closed);
      EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1, .qpdfWarningsAllowed = inputWarns}));
      EXPECT_EQ(QpdfCheck(path).find("non-stream"), std::string::npos);
      EXPECT_EQ(MutoolDrawMessages(path).find("not a stream"), std::string::npos);
      const std::string text = MutoolText(path);
      EXPECT_NE(text.find("Stamped"), std::string::npos) << text;
      EXPECT_EQ(text.find("freed"), std::string::npos) << text;
      const bool drawsKept = std::string(c.contents).find('[') != std::string::npos ||
                             std::string(c.contents) == "9 0 R";
      EXPECT_EQ(text.find("kept") != std::string::npos, drawsKept) << text;
    }
  }
}

// Thirty pages under three nodes of ten (objects 0 to 66 in one run of
// rows: pages 7, 9, ... 65, each followed by its content), damaged by
// `damage` in its cross-reference data.
std::string ThirtyPages(const std::function<std::string(std::string)>& damage) {
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2,
             "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 30 /MediaBox [0 0 300 200] "
             "/Resources << /Font << /F1 6 0 R >> >> >>");
  pdf.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::int32_t node = 0; node < 3; ++node) {
    std::string kids;
    for (std::int32_t i = 0; i < 10; ++i) kids += std::to_string(7 + 2 * (node * 10 + i)) + " 0 R ";
    pdf.Object(3 + node, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count 10 >>");
    for (std::int32_t i = 0; i < 10; ++i) {
      const std::int32_t page = 7 + 2 * (node * 10 + i);
      pdf.Object(page, "<< /Type /Page /Parent " + std::to_string(3 + node) + " 0 R /Contents " +
                           std::to_string(page + 1) + " 0 R >>");
      pdf.Stream(
          page + 1, "",
          "BT /F1 18 Tf 20 100 Td (old page " + std::to_string(node * 10 + i + 1) + ") Tj ET");
    }
  }
  pdf.EndSection("/Root 1 0 R");
  return damage(pdf.Bytes());
}

// Where the row of object `number` starts in a file whose only table is
// one run of 20-byte rows from 0.
std::size_t RowAt(const std::string& bytes, std::int32_t number) {
  const std::size_t rows = bytes.find('\n', bytes.rfind("\nxref\n") + 6) + 1;
  return rows + static_cast<std::size_t>(number) * 20;
}

// The row of object `number` moved by `by` bytes.
std::string MoveRow(std::string bytes, std::int32_t number, std::int64_t by) {
  const std::size_t row = RowAt(bytes, number);
  const std::int64_t offset = std::stoll(bytes.substr(row, 10)) + by;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010lld", static_cast<long long>(offset));
  bytes.replace(row, 10, digits);
  return bytes;
}

// Files whose cross-reference data other readers rebuild go on the rebuild
// road: the stamped file is a whole new one that every reader reads alike,
// with every page the input's readers find, each stamped; its /Size lies
// above every object number in it.
TEST_F(StampApplyTest, DamagedTablesAreRebuilt) {
  struct Case {
    const char* name;
    std::function<std::string(std::string)> damage;
  };
  const Case cases[] = {
      {"a page-tree node's row off by 7 bytes",
       [](std::string bytes) { return MoveRow(std::move(bytes), 4, 7); }},
      {"a page-tree node's row naming the catalog's offset",
       [](std::string bytes) {
         const auto catalog = static_cast<std::int64_t>(bytes.find("1 0 obj"));
         const auto node = static_cast<std::int64_t>(bytes.find("\n4 0 obj") + 1);
         return MoveRow(std::move(bytes), 4, catalog - node);
       }},
      {"the font's row off by 3 bytes",
       [](std::string bytes) { return MoveRow(std::move(bytes), 6, 3); }},
      {"a content stream's row off by 3 bytes",
       [](std::string bytes) { return MoveRow(std::move(bytes), 30, 3); }},
      {"/Size below the rows in use",
       [](std::string bytes) { return bytes.replace(bytes.find("/Size 67"), 8, "/Size 32"); }},
      {"/Size and the rows stopping short of the objects in use",
       [](std::string bytes) {
         // Rows for 0 to 31 only: pages 33 and above are in the file, unlisted.
         const std::size_t header = bytes.rfind("\nxref\n") + 6;
         bytes.erase(RowAt(bytes, 32), bytes.find("trailer", header) - RowAt(bytes, 32));
         bytes.replace(header, bytes.find('\n', header) - header, "0 32");
         return bytes.replace(bytes.find("/Size 67"), 8, "/Size 32");
       }},
  };
  StampList list;
  EXPECT_TRUE(list.AddText(Text("Stamped \\p", kPosBottomLeft)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("damaged.pdf");
    const std::string input = ThirtyPages(c.damage);
    WriteAll(path, input);
    EXPECT_EQ(QpdfPageCount(path), 30);
    const StampRun run = Stamp(path, list);
    ASSERT_EQ(run.applied, 1);
    ASSERT_TRUE(run.closed);
    EXPECT_NE(ReadAll(path).compare(0, input.size(), input), 0) << "not rebuilt";
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 30}));
    EXPECT_EQ(QpdfPageCount(path), 30);
    const std::string text = MutoolText(path);
    for (std::int32_t page = 1; page <= 30; ++page) {
      EXPECT_NE(text.find("Stamped " + std::to_string(page) + "\n"), std::string::npos) << page;
      EXPECT_NE(text.find("old page " + std::to_string(page) + "\n"), std::string::npos) << page;
    }
    PdfDocument after(EngineString(path.c_str()), nullptr, nullptr);
    ASSERT_TRUE(after.Ok());
    EXPECT_TRUE(after.Table()->RowsMatchFile());
    EXPECT_FALSE(after.Table()->WasReconstructed());
  }
  // Undamaged, the same file takes the classic road.
  const std::string path = Path("sound.pdf");
  const std::string input = ThirtyPages([](std::string bytes) { return bytes; });
  WriteAll(path, input);
  ASSERT_EQ(Stamp(path, list).applied, 1);
  EXPECT_EQ(ReadAll(path).compare(0, input.size(), input), 0);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 30}));
}

// A /Length that names a stream (the stream itself, or another page's
// content) is no length object: the rebuild road's copy writes the length
// as a number and keeps the named stream a stream, so every page's
// compressed content still inflates in the stamped file. (The classic road
// keeps the input's streams as they are.)
TEST_F(StampApplyTest, LengthsNamingStreamsKeepThoseStreams) {
  const auto flated = [](const std::string& text) {
    std::vector<std::uint8_t> data;
    SmallDeflate(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 9,
                 data);
    return std::string(data.begin(), data.end());
  };
  const auto stream = [&](const std::string& length, const std::string& text,
                          const char* end) {
    return "<< /Length " + length + " /Filter /FlateDecode >>\nstream\n" +
           flated("BT /F1 18 Tf 20 100 Td (" + text + ") Tj ET") + end + "endstream";
  };
  struct Case {
    const char* name;
    const char* kids;
    const char* first;   // the first page's /Contents
    const char* second;  // the second page's, when there is one
    const char* end = "\n";  // what stands between the data and "endstream"
  };
  const Case cases[] = {
      {"a content naming the next page's, which names itself", "[3 0 R 5 0 R] /Count 2", "6 0 R",
       "4 0 R"},
      {"two contents of a page, the second naming the first", "[3 0 R] /Count 1", "[4 0 R 6 0 R]",
       nullptr},
      {"a content naming itself", "[3 0 R] /Count 1", "4 0 R", nullptr},
      {"a content naming itself, its end on the data's line", "[3 0 R] /Count 1", "4 0 R",
       nullptr, " "},
      {"a content naming itself, its end right after the data", "[3 0 R] /Count 1", "4 0 R",
       nullptr, ""},
  };
  StampList list;
  EXPECT_TRUE(list.AddText(Text("Stamped", kPosBottomLeft)));
  for (const Case& c : cases) {
    TestPdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, std::string("<< /Type /Pages /Kids ") + c.kids +
                      " /MediaBox [0 0 300 200] /Resources << /Font << /F1 7 0 R >> >> >>");
    pdf.Object(3, std::string("<< /Type /Page /Parent 2 0 R /Contents ") + c.first + " >>");
    pdf.Object(4, stream("4 0 R", "named by lengths", c.end));
    if (c.second != nullptr) {
      pdf.Object(5, std::string("<< /Type /Page /Parent 2 0 R /Contents ") + c.second + " >>");
    }
    pdf.Object(6, stream("4 0 R", "its length named", c.end));
    pdf.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.EndSection("/Root 1 0 R");
    for (const Road& road : kBothRoads) {
      SCOPED_TRACE(std::string(c.name) + ", " + road.name);
      const std::string path = Path("lengths.pdf");
      WriteAll(path, road.prefix + pdf.Bytes());
      const std::string before = MutoolText(path);
      const StampRun run = Stamp(path, list);
      ASSERT_EQ(run.applied, 1);
      ASSERT_TRUE(run.closed);
      // The input's lengths stay what they were where it is updated.
      EXPECT_TRUE(CheckWrittenPdf(path, {.pages = c.second != nullptr ? 2 : 1,
                                         .qpdfWarningsAllowed = true,
                                         .readerReportsAllowed = true}));
      if (*road.prefix != '\0') {
        const std::string check = QpdfCheck(path);
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
      }
      const std::string text = MutoolText(path);
      for (const char* shown : {"named by lengths", "its length named"}) {
        EXPECT_EQ(text.find(shown) != std::string::npos, before.find(shown) != std::string::npos)
            << shown << "\n"
            << text;
      }
      EXPECT_NE(text.find("Stamped"), std::string::npos) << text;
    }
  }
}

// ---- pages added to an opened document ----------------------------------------------------

// n pages saying "old page N" in a font their root hands down: page 1 under
// the root (600 x 800), the others under a node that turns them by 90
// degrees and crops them to 500 x 700.
std::string InheritingPages(std::int32_t n) {
  TestPdfBuilder pdf;
  std::string nodeKids;
  for (std::int32_t i = 2; i <= n; ++i) nodeKids += std::to_string(10 + 2 * i) + " 0 R ";
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [12 0 R 3 0 R] /Count " + std::to_string(n) +
                    " /MediaBox [0 0 600 800] /Resources 4 0 R >>");
  pdf.Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [" + nodeKids + "] /Count " +
                    std::to_string(n - 1) + " /Rotate 90 /CropBox [0 0 500 700] >>");
  pdf.Object(4, "<< /Font << /F1 5 0 R >> >>");
  pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::int32_t i = 1; i <= n; ++i) {
    pdf.Object(10 + 2 * i, "<< /Type /Page /Parent " + std::string(i == 1 ? "2" : "3") +
                               " 0 R /Contents " + std::to_string(11 + 2 * i) + " 0 R >>");
    pdf.Stream(11 + 2 * i, "", "BT /F1 20 Tf 50 400 Td (old page " + std::to_string(i) + ") Tj ET");
  }
  pdf.EndSection("/Root 1 0 R");
  return pdf.Bytes();
}

// Every page's /Parent names a node whose /Kids hold the page, and every
// node's /Count is the number of pages below it, as our reader reads them.
::testing::AssertionResult ParentsMatchTree(const std::string& path,
                                            const char* password = nullptr) {
  const EngineString given(password != nullptr ? password : "");
  PdfDocument document(EngineString(path.c_str()), password ? &given : nullptr,
                       password ? &given : nullptr);
  if (!document.Ok()) return ::testing::AssertionFailure() << "cannot open " << path;
  const CrossRefTable* table = document.Table();
  for (std::int32_t i = 1; i <= document.PageCount(); ++i) {
    const PageRef ref = document.Catalog()->PageRefAt(i);
    const PdfObject page = table->Fetch(ref.number, ref.generation, 0);
    const PdfObject node = page.GetDict()->Lookup("Parent");
    if (!node.IsDict()) return ::testing::AssertionFailure() << "page " << i << " has no parent";
    const PdfObject kids = node.GetDict()->Lookup("Kids");
    bool listed = false;
    for (std::int32_t k = 0; kids.IsArray() && k < kids.GetArray()->Count(); ++k) {
      const PdfObject& kid = kids.GetArray()->ItemAt(k);
      listed = listed || (kid.IsRef() && kid.GetRefNum() == ref.number);
    }
    if (!listed) {
      return ::testing::AssertionFailure() << "page " << i << " is not among its parent's kids";
    }
  }
  return ::testing::AssertionSuccess();
}

class AddPageTest : public StampApplyTest {
 protected:
  // Writes the input of a road to the work file, and leaves nothing else
  // in the folder.
  std::string WriteInput(const std::string& classic, bool xrefStream) {
    const std::string input = xrefStream ? WithXrefStream(folder, classic) : classic;
    fs::remove(Path("classic-in.pdf"));
    fs::remove(Path("stream-in.pdf"));
    WriteAll(Path("work.pdf"), input);
    return input;
  }
  std::int32_t FilesInFolder() const {
    return static_cast<std::int32_t>(
        std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()));
  }
};

StampList NewPageList(const std::string& text) {
  PageSetup setup;
  setup.paper_code = 0;
  setup.width = 300;
  setup.height = 200;
  StampList list(setup);
  EXPECT_TRUE(list.AddText(Text(text, kPosTopLeft)));
  EXPECT_TRUE(list.AddLine(Line(kPosBottomRight)));
  return list;
}

// A page appended, inserted first, inserted in the middle and placed
// beyond the last page, on both roads: it has the list's size and its
// stamps where they belong; the old pages keep their order, content, and
// what they inherited.
TEST_F(AddPageTest, AddsAPageOnBothRoads) {
  for (const bool xrefStream : {false, true}) {
    // 0 appends, and so does a position beyond the pages.
    for (const std::int32_t value : {0, 1, 2, 9}) {
      SCOPED_TRACE(std::string(xrefStream ? "rebuild" : "classic") + " at " +
                   std::to_string(value));
      const std::string input = WriteInput(InheritingPages(3), xrefStream);
      const std::string path = Path("work.pdf");
      const StampList list = NewPageList("added \\p of \\c");
      {
        StampJob job;
        ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
        ASSERT_EQ(job.ApplyStamps(&list, 2, value), 1);
        ASSERT_TRUE(job.Close());
      }
      EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 4}));
      EXPECT_TRUE(ParentsMatchTree(path));
      EXPECT_EQ(ReadAll(path).compare(0, input.size(), input) == 0, !xrefStream);
      EXPECT_EQ(FilesInFolder(), 1);

      const std::int32_t added = value == 0 || value > 3 ? 4 : value;
      const std::string own = "added " + std::to_string(added) + " of 4";
      EXPECT_NE(PageTextOf(path, added).find(own), std::string::npos) << PageTextOf(path, added);
      const InkBox ink = PageInk(folder, path, added);
      fs::remove(Path("ink.pgm"));
      EXPECT_EQ(ink.width, 300);
      EXPECT_EQ(ink.height, 200);
      EXPECT_LT(ink.left, ink.width / 3);  // the text, top left
      EXPECT_LT(ink.top, ink.height / 3);
      EXPECT_GT(ink.right, ink.width * 2 / 3);  // the line, bottom right
      EXPECT_GT(ink.bottom, ink.height * 2 / 3);

      PdfDocument document(EngineString(path.c_str()), nullptr, nullptr);
      ASSERT_TRUE(document.Ok());
      EXPECT_FALSE(document.Table()->LastSectionWasStream());
      std::int32_t old = 0;
      for (std::int32_t page = 1; page <= 4; ++page) {
        if (page == added) continue;
        ++old;
        EXPECT_NE(PageTextOf(path, page).find("old page " + std::to_string(old)), std::string::npos)
            << "page " << page;
        // What a viewer shows: the inherited crop box (or media box) and turn.
        const PageAttributes& attributes = document.Catalog()->PageAt(page)->Attributes();
        EXPECT_EQ(attributes.crop_box,
                  old == 1 ? (PdfBox{0, 0, 600, 800}) : (PdfBox{0, 0, 500, 700}))
            << "page " << page;
        EXPECT_EQ(attributes.rotation, old == 1 ? 0 : 90) << "page " << page;
        const PdfObject& resources = attributes.resources;
        EXPECT_TRUE(resources.IsDict() && resources.GetDict()->Lookup("Font").IsDict())
            << "page " << page;
      }
      EXPECT_EQ(document.Catalog()->PageAt(added)->Attributes().media_box,
                (PdfBox{0, 0, 300, 200}));
    }
  }
}

// Stamping and adding in any order on both roads: stamps made before a page
// was inserted stay on their pages, pages numbered after an insertion count
// it, and every page ends under the right leaf of the new tree.
TEST_F(AddPageTest, StampsAndAddedPagesInAnyOrder) {
  for (const bool xrefStream : {false, true}) {
    SCOPED_TRACE(xrefStream ? "rebuild" : "classic");
    const std::string input = WriteInput(InheritingPages(12), xrefStream);
    const std::string path = Path("work.pdf");
    StampList before;
    EXPECT_TRUE(before.AddText(Text("S\\p", kPosTopLeft)));
    StampList after;
    EXPECT_TRUE(after.AddText(Text("T\\p/\\c", kPosTopLeft)));
    {
      StampJob job;
      ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
      std::vector<std::uint8_t> mask(12, 0);
      mask[7] = mask[8] = mask[9] = 1;  // pages 8 to 10: page 10 moves to the next leaf
      job.SetOption(kOptPageMask, 0, 0, mask, nullptr);
      ASSERT_EQ(job.ApplyStamps(&before, 1, 0), 1);
      const StampList first = NewPageList("N\\p of \\c");
      ASSERT_EQ(job.ApplyStamps(&first, 2, 1), 1);
      mask.assign(12, 0);
      mask[10] = mask[11] = 1;
      job.SetOption(kOptPageMask, 0, 0, mask, nullptr);
      ASSERT_EQ(job.ApplyStamps(&after, 1, 0), 1);
      const StampList last = NewPageList("E\\p of \\c");
      ASSERT_EQ(job.ApplyStamps(&last, 2, 0), 1);
      ASSERT_TRUE(job.Close());
    }
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 14}));
    EXPECT_TRUE(ParentsMatchTree(path));
    EXPECT_EQ(ReadAll(path).compare(0, input.size(), input) == 0, !xrefStream);
    EXPECT_EQ(FilesInFolder(), 1);
    EXPECT_NE(PageTextOf(path, 1).find("N1 of 13"), std::string::npos);
    for (std::int32_t old = 1; old <= 12; ++old) {
      const std::string text = PageTextOf(path, old + 1);
      EXPECT_NE(text.find("old page " + std::to_string(old)), std::string::npos) << text;
      if (old >= 8 && old <= 10) {
        EXPECT_NE(text.find("S" + std::to_string(old)), std::string::npos) << text;
      }
      if (old >= 11) {
        EXPECT_NE(text.find("T" + std::to_string(old + 1) + "/13"), std::string::npos) << text;
      }
    }
    EXPECT_NE(PageTextOf(path, 14).find("E14 of 14"), std::string::npos);
  }
}

// Protected inputs on both roads: the added page is encrypted with the
// rest and the file opens with the same password.
TEST_F(AddPageTest, EncryptedInputs) {
  for (const char* file :
       {"encrypted/rc4-128.pdf", "encrypted/aes-256-r5.pdf", "encrypted/aes-128-objstm.pdf"}) {
    SCOPED_TRACE(file);
    const std::string input = ReadAll(Fixture(file));
    const std::string path = Path("work.pdf");
    WriteAll(path, input);
    const StampList list = NewPageList("protected addition");
    std::int32_t pages = 0;
    {
      StampJob job;
      ASSERT_EQ(job.Open(path.c_str(), "user", "user"), kStampJobOpened);
      pages = job.GetPageCount();
      ASSERT_EQ(job.ApplyStamps(&list, 2, 1), 1);
      ASSERT_TRUE(job.Close());
    }
    EXPECT_TRUE(CheckWrittenPdf(path, {.password = "user", .pages = pages + 1}));
    EXPECT_TRUE(ParentsMatchTree(path, "user"));
    EXPECT_NE(PageTextOf(path, 1, "user").find("protected addition"), std::string::npos);
    EXPECT_EQ(FilesInFolder(), 1);
  }
}

// A page that cannot be drawn, after one that could: the work file stays
// as it was and no copy is left.
TEST_F(AddPageTest, FailingPageLeavesTheFileAsItWas) {
  for (const bool xrefStream : {false, true}) {
    SCOPED_TRACE(xrefStream ? "rebuild" : "classic");
    const std::string input = WriteInput(InheritingPages(3), xrefStream);
    const std::string path = Path("work.pdf");
    StampList broken = NewPageList("broken");
    EXPECT_TRUE(broken.AddImage(Picture(Path("missing.jpg"), kPosCentre)));
    std::vector<int> reports;
    {
      ScopedEngineErrorObserver observer(
          [&](const EngineErrorRecord& record) { reports.push_back(record.category); });
      StampJob job;
      ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
      const StampList fine = NewPageList("fine");
      ASSERT_EQ(job.ApplyStamps(&fine, 2, 0), 1);
      EXPECT_EQ(job.ApplyStamps(&broken, 2, 1), kStampJobFailed);
      EXPECT_FALSE(job.Close());
    }
    EXPECT_FALSE(reports.empty());
    EXPECT_EQ(ReadAll(path), input);
    EXPECT_EQ(FilesInFolder(), 1);
  }
}

// A job keeps one road, chosen before its first write, for all its calls.
// Page 2's content in this input is an array that never closes: its parse
// runs into the end of the file, which an update appended in place would
// become part of, so the file needs a whole copy, and the reader learns it
// only when it reads that content. The job reads every page's content
// before anything is written: whichever call comes first, the file is
// copied and the page inserted goes into the copy too, every stamp kept.
// Where such an object is read only after the job appended in place (the
// same array named by no page, read by the test itself), or where a page
// is to be rewritten in place in a file stamped as a copy, the job fails
// and the file stays as it was.
TEST_F(AddPageTest, OneJobTakesOneRoad) {
  using Call = std::function<int(StampJob&)>;
  StampList stamps;
  EXPECT_TRUE(stamps.AddText(Text("Stamped \\p", kPosBottomLeft)));
  const StampList added = NewPageList("added");
  const Call stampEveryPage = [&](StampJob& job) {
    job.SetOption(kOptPageMask, 0, 0, std::vector<std::uint8_t>(3, 1), nullptr);
    return job.ApplyStamps(&stamps, 1, 0);
  };
  const Call stampPageOne = [&](StampJob& job) { return job.ApplyStamps(&stamps, 1, 1); };
  const Call insertSecond = [&](StampJob& job) { return job.ApplyStamps(&added, 2, 2); };
  const auto inPlace = [&](std::int32_t page) -> Call {
    return [&stamps, page](StampJob& job) {
      const bool drawn = job.StampPage(page, [&](PdfWriter&) { return job.DrawStamps(stamps); });
      return drawn ? 1 : kStampJobFailed;
    };
  };
  const Call readTheArray = [](StampJob& job) {
    return job.Document()->Table()->Fetch(8, 0, 0).IsArray() ? 1 : 0;
  };
  struct Case {
    const char* name;
    std::vector<Call> calls;
    std::vector<int> results;
    bool stamped;
    // What the stamped file shows: the old pages stamped with the numbers
    // they have when they are stamped, the page added, the old texts.
    std::vector<const char*> shown = {};
    // Page 2 draws page 1's content instead (the same number of bytes):
    // no page names the array.
    bool unnamed = false;
  };
  const Case cases[] = {
      {"every page stamped, then a page inserted",
       {stampEveryPage, insertSecond},
       {1, 1},
       true,
       {"Stamped 1", "Stamped 2", "Stamped 3", "added", "page 1", "page 3"}},
      {"a page inserted, then every page stamped",
       {insertSecond, stampEveryPage},
       {1, 1},
       true,
       {"Stamped 1", "Stamped 3", "Stamped 4", "added", "page 1", "page 3"}},
      {"page 1 stamped, then an array no page names read before the close",
       {stampPageOne, readTheArray},
       {1, 1},
       false,
       {},
       true},
      {"every page stamped on the copy, then page 1 rewritten in place",
       {stampEveryPage, inPlace(1)},
       {1, kStampJobFailed},
       false},
      {"page 2 rewritten in place, then every page stamped",
       {inPlace(2), stampEveryPage},
       {kStampJobFailed, 0},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = ReadAll(Fixture("pdf/content-array-never-closes.pdf"));
    if (c.unnamed) bytes.replace(bytes.find("/Contents 8 0 R"), 15, "/Contents 7 0 R");
    const std::string input = WriteInput(bytes, false);
    const std::string path = Path("work.pdf");
    {
      StampJob job;
      ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
      for (std::size_t i = 0; i < c.calls.size(); ++i) {
        EXPECT_EQ(c.calls[i](job), c.results[i]) << "call " << i + 1;
      }
      EXPECT_EQ(job.Close(), c.stamped);
    }
    EXPECT_EQ(FilesInFolder(), 1);
    if (!c.stamped) {
      EXPECT_TRUE(ReadAll(path) == input) << "the file changed";
      continue;
    }
    EXPECT_NE(ReadAll(path).compare(0, input.size(), input), 0) << "not copied";
    EXPECT_TRUE(CheckWrittenPdf(
        path, {.pages = 4, .qpdfWarningsAllowed = true, .readerReportsAllowed = true}));
    const std::string text = MutoolText(path);
    for (const char* shown : c.shown) {
      EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    }
  }
}

// The object numbers the last cross-reference section of a classic file
// lists, one entry per row (a number listed twice appears twice).
std::vector<std::int32_t> LastSectionNumbers(const std::string& bytes) {
  std::vector<std::int32_t> numbers;
  const std::size_t end = bytes.rfind("startxref");
  const std::size_t at = end == std::string::npos ? end : bytes.rfind("xref", end - 1);
  if (at == std::string::npos) return numbers;
  std::istringstream in(bytes.substr(at + 4));
  std::string first;
  while (in >> first && first != "trailer") {
    std::int32_t count = 0;
    in >> count;
    const std::int32_t start = std::stoi(first);
    for (std::int32_t i = 0; i < count; ++i) {
      std::string offset, generation, kind;
      in >> offset >> generation >> kind;
      numbers.push_back(start + i);
    }
  }
  return numbers;
}

// Two stamp lists applied one after the other with masks that overlap: the
// pages in both masks carry both lists, the second write of a page starting
// from the first; the update lists each page object once, at its last
// write. Also with a page added between the two runs.
TEST_F(AddPageTest, OverlappingRunsKeepEveryStamp) {
  for (const bool addBetween : {false, true}) {
    SCOPED_TRACE(addBetween ? "page added between" : "two runs");
    const std::string input = PlainPages(4);
    const std::string path = Path("twice.pdf");
    WriteAll(path, input);
    StampList first;
    EXPECT_TRUE(first.AddText(Text("first run", kPosTopLeft)));
    EXPECT_TRUE(first.AddLine(Line(kPosBottomLeft, kLayerUnderlay)));
    StampList second;
    EXPECT_TRUE(second.AddText(Text("second run", kPosBottomRight)));
    {
      StampJob job;
      ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
      job.SetOption(kOptPageMask, 0, 0, std::vector<std::uint8_t>{1, 1, 1, 0}, nullptr);
      ASSERT_EQ(job.ApplyStamps(&first, 1, 0), 1);
      if (addBetween) {
        const StampList added = NewPageList("added page");
        ASSERT_EQ(job.ApplyStamps(&added, 2, 1), 1);
      }
      job.SetOption(kOptPageMask, 0, 0, std::vector<std::uint8_t>{0, 1, 1, 1}, nullptr);
      ASSERT_EQ(job.ApplyStamps(&second, 1, 0), 1);
      ASSERT_TRUE(job.Close());
    }
    const std::int32_t shift = addBetween ? 1 : 0;
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 4 + shift}));
    const std::string bytes = ReadAll(path);
    EXPECT_EQ(bytes.compare(0, input.size(), input), 0);
    for (std::int32_t old = 1; old <= 4; ++old) {
      const std::string text = PageTextOf(path, old + shift);
      EXPECT_EQ(text.find("first run") != std::string::npos, old <= 3) << old << ": " << text;
      EXPECT_EQ(text.find("second run") != std::string::npos, old >= 2) << old << ": " << text;
    }
    if (addBetween) {
      EXPECT_NE(PageTextOf(path, 1).find("added page"), std::string::npos);
    }

    std::vector<std::int32_t> listed = LastSectionNumbers(bytes);
    ASSERT_FALSE(listed.empty());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
    for (const std::int32_t page : {10, 12, 14, 16}) {
      EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), page)) << page;
    }
    // Each page's /Contents: a page of both runs holds the first run's
    // array (with the page's own content once) inside the second's.
    PdfDocument written(EngineString(path.c_str()), nullptr, nullptr);
    ASSERT_TRUE(written.Ok());
    std::vector<std::int32_t> counts;
    for (std::int32_t old = 1; old <= 4; ++old) {
      const PageRef ref = written.Catalog()->PageRefAt(old + shift);
      const PdfObject page = written.Table()->Fetch(ref.number, ref.generation, 0);
      ASSERT_TRUE(page.IsDict());
      const PdfObject contents = page.GetDict()->Lookup("Contents");
      ASSERT_TRUE(contents.IsArray());
      std::int32_t own = 0;
      for (std::int32_t k = 0; k < contents.GetArray()->Count(); ++k) {
        const PdfObject& item = contents.GetArray()->ItemAt(k);
        own += item.IsRef() && item.GetRefNum() == 9 + 2 * old ? 1 : 0;
      }
      EXPECT_EQ(own, 1) << old;
      counts.push_back(contents.GetArray()->Count());
    }
    EXPECT_EQ(counts[1], counts[0] + counts[3] - 1);
    EXPECT_EQ(counts[2], counts[1]);
  }
}

// ---- page trees with slots the reader cannot read ------------------------------------------

// The pages mutool lists, -1 when it lists none.
std::int32_t MutoolPageCount(const std::string& path) {
  int status = -1;
  const std::string said = RunCommand("mutool pages '" + path + "' 2>/dev/null", &status);
  std::int32_t pages = 0;
  for (std::size_t at = 0; (at = said.find("<page pagenum=", at)) != std::string::npos; ++at) {
    ++pages;
  }
  return pages > 0 ? pages : -1;
}

// What qpdf and mutool show of a file's pages: those mutool draws, of the
// pages it lists, and the objects qpdf lists as pages (empty when it
// refuses the tree).
struct ShownPages {
  std::int32_t drawn = 0;
  std::vector<std::string> listed;
};

ShownPages PagesShown(const std::string& path) {
  ShownPages shown;
  const std::int32_t pages = MutoolPageCount(path);
  for (std::int32_t page = 1; page <= pages; ++page) {
    int status = -1;
    const std::string number = std::to_string(page);
    RunCommand("mutool draw -q -o /dev/null -F pnm '" + path + "' " + number + " 2>&1", &status);
    shown.drawn += status == 0 ? 1 : 0;
  }
  int status = -1;
  std::istringstream said(RunCommand("qpdf --show-pages '" + path + "' 2>/dev/null", &status));
  for (std::string line; std::getline(said, line);) {
    if (line.starts_with("page ")) shown.listed.push_back(line.substr(line.find(':') + 2));
  }
  return shown;
}

// The fixture's bytes as the way given takes them.
std::string InputFor(Way way, const char* fixture) {
  return (way == Way::kRebuiltCopy ? "% another tool's line\n" : "") + ReadAll(Fixture(fixture));
}

// Stamps every page of the file at path with the text stamp (its text,
// position and link), the way given.
::testing::AssertionResult StampTheWay(const std::string& path, Way way, const TextStamp& stamp) {
  if (way != Way::kRawUpdate) {
    StampList list;
    if (!list.AddText(stamp)) return ::testing::AssertionFailure() << "the stamp is refused";
    const StampRun run = Stamp(path, list);
    if (run.applied != 1 || !run.closed) {
      return ::testing::AssertionFailure() << "applied " << run.applied << ", closed " << run.closed;
    }
    return ::testing::AssertionSuccess();
  }
  const std::int32_t handle = pdfw_open_for_stamping(path.c_str());
  if (handle <= 0) return ::testing::AssertionFailure() << "no handle: " << handle;
  if (pdfw_add_text_stamp(handle, stamp.x, stamp.y, 0, 0, stamp.text.c_str(), 0, 0, 0, 0, 0, 0, 0,
                          300, "", 12, stamp.link_action, nullptr, stamp.link_page) != 1) {
    return ::testing::AssertionFailure() << "the record is refused";
  }
  if (!pdfw_stamp_and_close(handle)) return ::testing::AssertionFailure() << "not written";
  return ::testing::AssertionSuccess();
}

// A slot of the page tree that other readers show as a page but that holds
// no page our reader reads (a kid naming an object the file lacks) stays
// in the stamped file, on every road; a kid leading back to a node on its
// own path (a loop) is no page, to them or to us. The stamps number the
// pages as qpdf and mutool show them, so a page after a slot is numbered
// past it, and \c counts the pages shown. In place (the parsed update and
// the raw update) the tree stays as the input has it, and new objects pass
// over the numbers its kids name, so a kept slot still names nothing; the
// rebuilt copy keeps each slot that counts as a kid naming nothing, in its
// place, and leaves the loops out. No page can be added to such a tree: the
// job fails and the file stays as it was.
TEST_F(AddPageTest, PagesAreNumberedAsOtherReadersShowThemBesideUnreadSlots) {
  struct Case {
    const char* file;
    std::int32_t pagesRead;
    std::vector<std::int32_t> shownAt;  // where qpdf and mutool show the pages read
    std::int32_t shown;                 // the pages they show
    bool qpdfLists;                     // whether qpdf lists the input's pages
    bool inPlace;                       // a classic table: stamped in place, raw road too
    const char* qpdfError;              // what qpdf reports on the input, kept in place
    const char* mutoolError;            // the same for mutool
  };
  const Case cases[] = {
      // Kid 9 0 R of three, past /Size 7: qpdf and mutool show three pages, the second blank.
      {"pdf/page-tree-missing-kid.pdf", 2, {1, 3}, 3, true, true, nullptr, nullptr},
      {"pdf/page-tree-missing-kid-xref-stream.pdf", 2, {1, 3}, 3, true, false, nullptr, nullptr},
      // The third kid names 11, past /Size 7: three pages, the third blank.
      {"pdf/page-tree-last-kid-above-size.pdf", 2, {1, 2}, 3, true, true, nullptr, nullptr},
      // Node 4's second kid is the root again: mutool draws two pages and
      // fails on the third that the root's /Count claims; qpdf refuses the loop.
      {"pdf/page-tree-loop.pdf", 2, {1, 2}, 2, false, true, "Loop detected in /Pages structure",
       "cycle in page tree"},
      // The root lists itself after its page (/Count 1): mutool draws one page.
      {"pdf/page-tree-lists-itself.pdf", 1, {1}, 1, false, true,
       "Loop detected in /Pages structure", nullptr},
  };
  const TextStamp numbered = Text("Page \\p of \\c", kPosBottomLeft);
  for (const Case& c : cases) {
    for (const StampWay& road : kThreeWays) {
      SCOPED_TRACE(std::string(c.file) + ", " + road.name);
      const std::string input = InputFor(road.way, c.file);
      const std::string path = Path("work.pdf");
      WriteAll(path, input);
      const ShownPages before = PagesShown(path);
      ASSERT_EQ(before.drawn, c.shown);
      ASSERT_EQ(static_cast<std::int32_t>(before.listed.size()), c.qpdfLists ? c.shown : 0);

      if (road.way == Way::kRawUpdate && !c.inPlace) {
        // The raw update reads classic tables only.
        EXPECT_LE(pdfw_open_for_stamping(path.c_str()), 0);
        EXPECT_EQ(ReadAll(path), input);
        continue;
      }
      ASSERT_TRUE(StampTheWay(path, road.way, numbered));
      const bool inPlace = c.inPlace && road.way != Way::kRebuiltCopy;
      EXPECT_EQ(ReadAll(path).compare(0, input.size(), input) == 0, inPlace);
      // In place the tree stays as it is, loops included.
      const bool slots = c.shown > c.pagesRead;
      const bool treeKept = inPlace;

      // Each page read carries its number as a viewer shows it.
      for (std::size_t i = 0; i < c.shownAt.size(); ++i) {
        const std::string own =
            "Page " + std::to_string(c.shownAt[i]) + " of " + std::to_string(c.shown);
        const std::string text = PageTextOf(path, c.shownAt[i]);
        EXPECT_NE(text.find(own), std::string::npos) << own << " on\n" << text;
      }
      // qpdf and mutool show the pages they showed; a tree written anew
      // holds no loop, and qpdf lists its pages.
      const ShownPages after = PagesShown(path);
      EXPECT_EQ(after.drawn, c.shown);
      if (treeKept) {
        EXPECT_EQ(after.listed, before.listed);
      } else {
        EXPECT_EQ(static_cast<std::int32_t>(after.listed.size()), c.shown);
      }
      PdfDocument stamped(EngineString(path.c_str()), nullptr, nullptr);
      ASSERT_TRUE(stamped.Ok());
      const CrossRefTable& table = *stamped.Table();
      EXPECT_EQ(stamped.PageCount(), c.pagesRead);
      EXPECT_EQ(stamped.Catalog()->PageSlotCount(), c.shown);
      EXPECT_FALSE(table.WasReconstructed());
      if (treeKept) {
        // The catalog and the tree's root are the input's objects.
        for (const std::int32_t number : {1, 2}) {
          EXPECT_LT(table.Entry(number).offset, static_cast<std::int64_t>(input.size()))
              << "object " << number << " written again";
        }
      }
      // A kid of the root is a page or a node, or names nothing: a slot
      // kept names no object the update wrote.
      const PdfObject catalog = table.Fetch(table.RootNumber(), table.RootGeneration(), 0);
      const PdfObject kids =
          catalog.GetDict()->Lookup("Pages").Resolve(&table, 0).GetDict()->Lookup("Kids");
      ASSERT_TRUE(kids.IsArray());
      for (std::int32_t k = 0; k < kids.GetArray()->Count(); ++k) {
        const PdfObject kid = kids.GetArray()->Get(k);
        EXPECT_TRUE(kid.IsDict() || kid.IsNull()) << "kid " << k << " is a " << kid.TypeName();
      }
      const bool loopKept = treeKept && c.qpdfError != nullptr;
      EXPECT_TRUE(CheckWrittenPdf(path, {.pages = c.pagesRead,
                                         .qpdfWarningsAllowed = slots,
                                         .readerReportsAllowed = slots || loopKept,
                                         .mutoolError = loopKept ? c.mutoolError : nullptr,
                                         .qpdfError = loopKept ? c.qpdfError : nullptr}));

      // A page is added where no slot would be dropped.
      if (road.way == Way::kRawUpdate) continue;
      WriteAll(path, input);
      {
        StampJob job;
        ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
        const StampList added = NewPageList("added");
        EXPECT_EQ(job.ApplyStamps(&added, 2, 0), slots ? kStampJobFailed : 1);
        EXPECT_EQ(job.Close(), !slots);
      }
      EXPECT_EQ(ReadAll(path) == input, slots);
      EXPECT_EQ(FilesInFolder(), 1);
    }
  }
}

// Links, like the page selection, name the pages read: beside a slot that
// holds no page read, a link to a page past the last one read (the last
// page a viewer shows, when a slot comes before it) names the last page
// read, on every road, and never a page that is not there.
TEST_F(AddPageTest, LinksNameThePagesReadBesideUnreadSlots) {
  TextStamp linked = Text("linked", kPosBottomLeft);
  linked.link_action = kLinkLocalPage;
  linked.link_page = 3;
  for (const StampWay& road : kThreeWays) {
    SCOPED_TRACE(road.name);
    const std::string path = Path("work.pdf");
    WriteAll(path, InputFor(road.way, "pdf/page-tree-missing-kid.pdf"));
    ASSERT_TRUE(StampTheWay(path, road.way, linked));
    PdfDocument stamped(EngineString(path.c_str()), nullptr, nullptr);
    ASSERT_TRUE(stamped.Ok());
    ASSERT_EQ(stamped.PageCount(), 2);
    const PageRef last = stamped.Catalog()->PageRefAt(2);
    for (std::int32_t page = 1; page <= 2; ++page) {
      const PdfObject annots =
          stamped.Catalog()->PageAt(page)->Annots().Resolve(stamped.Table(), 0);
      ASSERT_TRUE(annots.IsArray()) << page;
      const PdfObject link = annots.GetArray()->Get(annots.GetArray()->Count() - 1);
      ASSERT_TRUE(link.IsDict()) << page;
      const PdfObject dest = link.GetDict()->LookupRaw("Dest");
      if (!dest.IsArray()) {
        ADD_FAILURE() << "page " << page << ": a link that leads nowhere";
        continue;
      }
      const PdfObject target = dest.GetArray()->ItemAt(0);
      ASSERT_TRUE(target.IsRef()) << page;
      EXPECT_EQ((PageRef{target.GetRefNum(), target.GetRefGen()}), last) << page;
    }
  }
}

// ---- new object numbers --------------------------------------------------------------------

// The first pages of the file each show `stamp` followed by their number,
// as mutool and Ghostscript read their text.
::testing::AssertionResult StampShownOnPages(const std::string& path, std::int32_t pages,
                                             const std::string& stamp) {
  for (const char* tool : {"mutool", "gs"}) {
    if (::testing::AssertionResult installed = ToolInstalled(tool); !installed) return installed;
  }
  for (std::int32_t page = 1; page <= pages; ++page) {
    const std::string shown = stamp + " " + std::to_string(page);
    const std::string number = std::to_string(page);
    const std::string mutool = RunCommand("mutool draw -q -F txt -o - '" + path + "' " + number);
    if (mutool.find(shown) == std::string::npos) {
      return ::testing::AssertionFailure()
             << "mutool shows no \"" << shown << "\" on page " << page << ":\n"
             << mutool;
    }
    const std::string ghostscript = GhostscriptPageText(path, page);
    if (ghostscript.find(shown) == std::string::npos) {
      return ::testing::AssertionFailure()
             << "Ghostscript shows no \"" << shown << "\" on page " << page << ":\n"
             << ghostscript;
    }
  }
  return ::testing::AssertionSuccess();
}

// The parsed and the raw update, which append to the file.
constexpr StampWay kUpdateWays[] = {{"parsed update", Way::kParsedUpdate},
                                    {"raw update", Way::kRawUpdate}};

// An update numbers its new objects from the end of the file's table on,
// passing over each number beyond it that the file's kept text names: a
// kid naming no object, however far off, and a page's dangling reference.
// Such a number goes on naming nothing, every page read shows its stamp,
// and the update's table grows only by the objects it writes and the
// numbers it passes over.
TEST_F(AddPageTest, NewObjectsPassOverTheNumbersTheFileNames) {
  struct Case {
    const char* file;
    std::int32_t pagesRead;
    std::int32_t named;  // the number beyond the table's end the file names
  };
  const Case cases[] = {
      {"pdf/page-tree-kid-4000000.pdf", 1, 4000000},
      {"pdf/page-tree-kid-8388607.pdf", 1, 8388607},
      {"pdf/page-tree-last-kid-above-size.pdf", 2, 11},
      // The page's own /MediaBox 12 0 R, at /Size 12.
      {"pdf/page-box-names-size.pdf", 1, 12},
  };
  const TextStamp stamp = Text("Stamped \\p", kPosBottomLeft);
  for (const Case& c : cases) {
    for (const StampWay& road : kUpdateWays) {
      SCOPED_TRACE(std::string(c.file) + ", " + road.name);
      const std::string input = ReadAll(Fixture(c.file));
      const std::string path = Path("work.pdf");
      WriteAll(path, input);
      ASSERT_TRUE(StampTheWay(path, road.way, stamp));
      EXPECT_EQ(ReadAll(path).compare(0, input.size(), input), 0) << "not updated in place";

      PdfDocument stamped(EngineString(path.c_str()), nullptr, nullptr);
      ASSERT_TRUE(stamped.Ok());
      EXPECT_EQ(stamped.PageCount(), c.pagesRead);
      EXPECT_TRUE(stamped.Table()->Fetch(c.named, 0, 0).IsNull()) << "object " << c.named;
      // Each input's table ends below 12; the update writes a few dozen
      // objects at most.
      const PdfObject size = stamped.Table()->Trailer().GetDict()->Lookup("Size");
      ASSERT_TRUE(size.IsInt());
      EXPECT_LT(size.GetInt(), 64);
      EXPECT_TRUE(StampShownOnPages(path, c.pagesRead, "Stamped"));
      EXPECT_TRUE(CheckWrittenPdf(
          path, {.pages = c.pagesRead, .qpdfWarningsAllowed = true, .readerReportsAllowed = true}));
    }
  }
}

// No object is numbered above 8,388,607, the highest number readers take.
// A file whose table ends so near it that an update's objects may not fit
// below is stamped as a whole copy, which numbers its objects anew, on the
// parsed road, and refused untouched by the raw road, which has no copy to
// make; so is a file whose trailer's /Size lies past it, from which the raw
// road would number. (The parsed road numbers from the table's rows.)
TEST_F(AddPageTest, NoObjectIsNumberedAboveTheHighestNumberReadersTake) {
  struct Case {
    const char* file;
    bool copied;  // the parsed road stamps a copy
  };
  const Case cases[] = {
      {"pdf/size-8388608.pdf", false},
      {"pdf/last-object-near-limit.pdf", true},
  };
  const TextStamp stamp = Text("Stamped \\p", kPosBottomLeft);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string input = ReadAll(Fixture(c.file));
    const std::string path = Path("work.pdf");
    WriteAll(path, input);
    ASSERT_TRUE(StampTheWay(path, Way::kParsedUpdate, stamp));
    EXPECT_EQ(ReadAll(path).compare(0, input.size(), input) == 0, !c.copied);
    {
      PdfDocument stamped(EngineString(path.c_str()), nullptr, nullptr);
      ASSERT_TRUE(stamped.Ok());
      EXPECT_FALSE(stamped.Table()->WasReconstructed());
      EXPECT_LE(stamped.Table()->Last(), CrossRefTable::kMaxEntries);
    }
    EXPECT_TRUE(StampShownOnPages(path, 1, "Stamped"));
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1, .qpdfWarningsAllowed = !c.copied}));
    EXPECT_EQ(FilesInFolder(), 1);

    WriteAll(path, input);
    ReportLog log;
    EXPECT_EQ(pdfw_open_for_stamping(path.c_str()), -1);
    EXPECT_EQ(ReadAll(path), input);
    EXPECT_EQ(log.Count("the file's object numbers leave too few below the highest readers take"),
              1);
  }
}

// The numbers an update needs below the highest one readers take are
// counted for the pages it stamps and what it draws on them, not for every
// page of the file. The file has 300 pages and its last object leaves room
// for the document's share and 100 more: stamping one page is appended in
// place on both roads; stamping all of them needs more, so the parsed road
// stamps a whole copy, which numbers its objects anew, and the raw road,
// which has none to make, fails once its numbers run out (six stamps a
// page use more than the document's share) and leaves the file as it was.
TEST_F(AddPageTest, TheNumbersAnUpdateNeedsAreCountedForThePagesItStamps) {
  constexpr std::int32_t kPages = 300;
  constexpr std::int32_t kLastObject = kMaxObjectNumber - kNewObjectsPerUpdate - 100;
  TestPdfBuilder pdf;
  std::string kids;
  for (std::int32_t i = 0; i < kPages; ++i) kids += std::to_string(10 + i) + " 0 R ";
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) +
                    " /MediaBox [0 0 300 200] >>");
  pdf.Stream(4, "", "0 0 m 100 100 l S");
  for (std::int32_t i = 0; i < kPages; ++i) {
    pdf.Object(10 + i, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  }
  pdf.Object(kLastObject, "<< /Note (numbered near the limit) >>");
  pdf.EndSection("/Root 1 0 R");
  const std::string input = pdf.Bytes();
  const std::string path = Path("work.pdf");
  StampList list;
  ASSERT_TRUE(list.AddText(Text("Stamped \\p", kPosBottomLeft)));

  for (const bool allPages : {false, true}) {
    SCOPED_TRACE(allPages ? "all pages" : "page 1");
    WriteAll(path, input);
    std::vector<std::uint8_t> mask(kPages, allPages ? 1 : 0);
    mask[0] = 1;
    const StampRun run = Stamp(path, list, nullptr, mask);
    ASSERT_EQ(run.applied, 1);
    ASSERT_TRUE(run.closed);
    EXPECT_EQ(ReadAll(path).compare(0, input.size(), input) == 0, !allPages);
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = kPages}));
    // (Ghostscript reads no file numbered this high: not the input either.)
    EXPECT_NE(PageTextOf(path, 1).find("Stamped 1"), std::string::npos);
    PdfDocument stamped(EngineString(path.c_str()), nullptr, nullptr);
    ASSERT_TRUE(stamped.Ok());
    EXPECT_LE(stamped.Table()->Last(), kMaxObjectNumber);
    EXPECT_EQ(FilesInFolder(), 1);
  }

  WriteAll(path, input);
  std::int32_t handle = pdfw_open_for_stamping(path.c_str());
  ASSERT_GT(handle, 0);
  pdfw_set_stamp_pages(pdfw_handle_lookup(handle), {1, 1});
  ASSERT_EQ(pdfw_add_text_stamp(handle, kPosBottomLeft, kPosBottomLeft, 0, 0, "Stamped \\p", 0, 0,
                                0, 0, 0, 0, 0, 300, "", 12, 0, nullptr, 0),
            1);
  ASSERT_TRUE(pdfw_stamp_and_close(handle));
  EXPECT_EQ(ReadAll(path).compare(0, input.size(), input), 0);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = kPages}));
  EXPECT_NE(PageTextOf(path, 1).find("Stamped 1"), std::string::npos);

  WriteAll(path, input);
  {
    ReportLog log;
    handle = pdfw_open_for_stamping(path.c_str());
    ASSERT_GT(handle, 0);
    for (std::int32_t stamp = 0; stamp < 6; ++stamp) {
      ASSERT_EQ(pdfw_add_text_stamp(handle, kPosBottomLeft, kPosBottomLeft, 0, 0, "Stamped", 0, 0,
                                    0, 0, 0, 0, 0, 300, "", 12, 0, nullptr, 0),
                1);
    }
    EXPECT_FALSE(pdfw_stamp_and_close(handle));
    EXPECT_GE(log.Count("no object number is left for a new object"), 1);
  }
  EXPECT_TRUE(ReadAll(path) == input) << "the file was not left as it was";
}

// A page with no box of its own and none inherited is the default page to
// every reader: each road places the stamp on that page, where mutool and
// Ghostscript show it, and the page written again holds the box it was
// read with.
TEST_F(AddPageTest, APageWithoutABoxIsStampedOnTheDefaultPage) {
  for (const StampWay& road : kThreeWays) {
    SCOPED_TRACE(road.name);
    const std::string path = Path("work.pdf");
    WriteAll(path, InputFor(road.way, "pdf/page-without-box.pdf"));
    ASSERT_TRUE(StampTheWay(path, road.way, Text("Stamped \\p", kPosTopRight)));
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
    EXPECT_TRUE(StampShownOnPages(path, 1, "Stamped"));
    // The input's own text lies at the bottom left of the 612 x 792 page;
    // the stamp stands in its top right corner.
    const InkBox ink = PageInk(folder, path, 1, {306, 0, 612, 100});
    ASSERT_FALSE(ink.Empty());
    EXPECT_EQ(ink.width, 612);
    EXPECT_EQ(ink.height, 792);
    EXPECT_GE(ink.right, 580);
    EXPECT_LE(ink.top, 30);

    PdfDocument stamped(EngineString(path.c_str()), nullptr, nullptr);
    ASSERT_TRUE(stamped.Ok());
    const PageRef ref = stamped.Catalog()->PageRefAt(1);
    const PdfObject page = stamped.Table()->Fetch(ref.number, ref.generation, 0);
    ASSERT_TRUE(page.IsDict());
    PdfBox own;
    ASSERT_TRUE(PageAttributes::ReadBox(*page.GetDict(), "MediaBox", own));
    EXPECT_EQ(own, (PdfBox{0, 0, 612, 792}));
  }
}

// The raw road copies the values a page inherits (boxes, rotation,
// resources) into the text of each page it rewrites. A value that does not
// close before its node's "endobj" would carry what follows the node along:
// the raw update fuzzer's find, a root whose resources end in a string that
// never closes, took every later object into the pages stamped. Such a file
// is refused, with a message, and left as it was.
TEST_F(AddPageTest, TheRawRoadRefusesAnInheritedValueRunningPastItsNode) {
  const std::string input = ReadAll(Fixture("pdf/raw-reopen-fewer-pages.pdf"));
  const std::string path = Path("work.pdf");
  WriteAll(path, input);
  ReportLog log;
  EXPECT_EQ(pdfw_open_for_stamping(path.c_str()), -1);
  EXPECT_EQ(ReadAll(path), input);
  EXPECT_EQ(log.Count("the {0:s} of a page-tree node runs past its object"), 1);
}

// One page, object 3 with the dictionary given, whose content 4 shows "Own
// text" in font F1, object 5, at the bottom left of its 300 x 200 box.
std::string OnePageOf(const std::string& page) {
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, page);
  pdf.Stream(4, "", "BT /F1 12 Tf 20 20 Td (Own text) Tj ET");
  pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.EndSection("/Root 1 0 R");
  return pdf.Bytes();
}

// A page whose dictionary or resources hold the name of an entry the stamp
// adds to as a value ahead of the entry, the same key in another case, an
// entry that names no object, or "endobj" in a string or comment: every
// road finds each entry by its key alone, as readers read the dictionary,
// and the page shows the stamp and a picture where it is asked for, and
// its own text, to our reader, qpdf, MuPDF and Ghostscript.
TEST_F(StampApplyTest, EveryRoadFindsAPageEntryByItsKeyAlone) {
  const std::string font = "/Font << /F1 5 0 R >>";
  const auto page = [](const std::string& own, const std::string& resources) {
    return "<< /Type /Page " + own + " /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << " +
           resources + " >> /Contents 4 0 R >>";
  };
  struct Case {
    const char* what;
    std::string page;
    bool dangles = false;  // mutool warns of the input's reference to no object
  };
  const Case cases[] = {
      {"a name /XObject among the resources' values", page("", "/Note /XObject " + font)},
      {"the resources' /Type /XObject", page("", "/Type /XObject " + font)},
      {"a key /xobject", page("", "/xobject << >> " + font)},
      {"an /XObject that names no object", page("", "/XObject 99 0 R " + font), true},
      {"a name /ProcSet ahead of the key", page("", "/Note /ProcSet /ProcSet [/PDF] " + font)},
      {"a name /Font ahead of the key", page("", "/Note /Font " + font)},
      {"a name /Contents in the page", page("/Note /Contents", font)},
      {"a name /Resources in the page", page("/Note /Resources", font)},
      {"a string holding endobj in the page", page("/Note (endobj)", font)},
      {"a string holding endobj in the resources", page("", "/Note (endobj >>) " + font)},
      {"a comment holding endobj in the page", page("% endobj\n", font)},
  };
  const std::string logo = Logo();
  for (const Case& c : cases) {
    for (const StampWay& road : kThreeWays) {
      SCOPED_TRACE(std::string(c.what) + ", " + road.name);
      const std::string input =
          (road.way == Way::kRebuiltCopy ? "% another tool's line\n" : "") + OnePageOf(c.page);
      const std::string path = Path("work.pdf");
      WriteAll(path, input);
      ASSERT_TRUE(StampTheWay(path, road.way, Text("Stamped \\p", kPosBottomRight)));
      // The rebuilt copy leaves out the reference; an update keeps it.
      const bool dangles = c.dangles && road.way != Way::kRebuiltCopy;
      EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1, .qpdfWarningsAllowed = dangles}));
      EXPECT_TRUE(StampShownOnPages(path, 1, "Stamped"));
      EXPECT_NE(PageTextOf(path, 1).find("Own text"), std::string::npos);
      if (road.way == Way::kRawUpdate) continue;  // it stamps text records alone

      // A picture at the top right: under the page's /XObject, drawn there.
      WriteAll(path, input);
      StampList list;
      ASSERT_TRUE(list.AddImage(Picture(logo, kPosTopRight)));
      const StampRun run = Stamp(path, list);
      ASSERT_EQ(run.applied, 1);
      ASSERT_TRUE(run.closed);
      EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
      PdfDocument stamped(EngineString(path.c_str()), nullptr, nullptr);
      ASSERT_TRUE(stamped.Ok());
      const PdfObject resources = stamped.Catalog()->PageDictAt(1).GetDict()->Lookup("Resources");
      ASSERT_TRUE(resources.IsDict());
      const PdfObject images = resources.GetDict()->Lookup("XObject");
      ASSERT_TRUE(images.IsDict());
      ASSERT_EQ(images.GetDict()->Count(), 1);
      EXPECT_TRUE(images.GetDict()->ValueAt(0).Resolve(stamped.Table(), 0).IsStream());
      EXPECT_FALSE(PageInk(folder, path, 1, {150, 0, 300, 100}).Empty());
      EXPECT_NE(PageTextOf(path, 1).find("Own text"), std::string::npos);
    }
  }
}

// The same pages among others, some of them stamped: pages 1 and 3 name
// their entries among values, strings and comments as above; page 2 names
// resources that are an array, which no road can merge into. Each road
// stamps the pages asked for and leaves page 2 as every reader draws it,
// read from the tree's root down (Ghostscript, qpdf's page extraction) as
// through /Parent (mutool); the raw road, asked for every page, fails and
// leaves the file as it was.
TEST_F(StampApplyTest, SomePagesAreStampedBesideOneNoRoadCanMergeInto) {
  ASSERT_TRUE(ToolInstalled("gs"));
  ASSERT_TRUE(ToolInstalled("qpdf"));
  const std::string font = "/Resources << /Note /XObject /Font << /F1 9 0 R >> >>";
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 /MediaBox [0 0 300 200] >>");
  pdf.Object(3, "<< /Type /Page /Note (endobj) /Parent 2 0 R " + font + " /Contents 4 0 R >>");
  pdf.Stream(4, "", "BT /F1 12 Tf 20 20 Td (Own one) Tj ET");
  pdf.Object(5, "<< /Type /Page /Parent 2 0 R /Resources 10 0 R /Contents 6 0 R >>");
  pdf.Stream(6, "", "4 w 10 10 m 290 190 l S");
  pdf.Object(
      7, "<< /Type /Page /Note /Contents % endobj\n /Parent 2 0 R " + font + " /Contents 8 0 R >>");
  pdf.Stream(8, "", "BT /F1 12 Tf 20 20 Td (Own three) Tj ET");
  pdf.Object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.Object(10, "[/PDF]");
  pdf.EndSection("/Root 1 0 R");
  const TextStamp stamp = Text("Stamped \\p", kPosBottomRight);

  for (const StampWay& road : kThreeWays) {
    SCOPED_TRACE(road.name);
    const std::string input =
        (road.way == Way::kRebuiltCopy ? "% another tool's line\n" : "") + pdf.Bytes();
    const std::string path = Path("work.pdf");
    WriteAll(path, input);
    const std::vector<std::string> pageTwo = PageAsReadersDrawIt(folder, path, 2);
    if (road.way == Way::kRawUpdate) {
      const std::int32_t handle = pdfw_open_for_stamping(path.c_str());
      ASSERT_GT(handle, 0);
      pdfw_set_stamp_pages(pdfw_handle_lookup(handle), {-2, -2});  // the odd pages
      ASSERT_EQ(pdfw_add_text_stamp(handle, stamp.x, stamp.y, 0, 0, stamp.text.c_str(), 0, 0, 0, 0,
                                    0, 0, 0, 300, "", 12, 0, nullptr, 0),
                1);
      ASSERT_TRUE(pdfw_stamp_and_close(handle));
    } else {
      StampList list;
      ASSERT_TRUE(list.AddText(stamp));
      ASSERT_TRUE(list.AddImage(Picture(Logo(), kPosTopRight)));
      const StampRun run = Stamp(path, list, nullptr, {1, 0, 1});
      ASSERT_EQ(run.applied, 1);
      ASSERT_TRUE(run.closed);
    }
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
    for (const std::int32_t page : {1, 3}) {
      const std::string number = std::to_string(page);
      const std::string extracted = (folder / "extracted.pdf").string();
      int status = -1;
      RunCommand("qpdf --empty --pages '" + path + "' " + number + " -- '" + extracted + "'",
                 &status);
      ASSERT_EQ(status, 0);
      for (const std::string& shown :
           {PageTextOf(path, page), GhostscriptPageText(path, page), PageTextOf(extracted, 1)}) {
        EXPECT_NE(shown.find("Stamped " + number), std::string::npos) << page << ": " << shown;
        EXPECT_NE(shown.find(page == 1 ? "Own one" : "Own three"), std::string::npos) << shown;
      }
    }
    EXPECT_EQ(PageAsReadersDrawIt(folder, path, 2), pageTwo);
    if (road.way != Way::kRawUpdate) continue;

    WriteAll(path, input);
    const std::int32_t handle = pdfw_open_for_stamping(path.c_str());
    ASSERT_GT(handle, 0);
    ASSERT_EQ(pdfw_add_text_stamp(handle, stamp.x, stamp.y, 0, 0, stamp.text.c_str(), 0, 0, 0, 0, 0,
                                  0, 0, 300, "", 12, 0, nullptr, 0),
              1);
    EXPECT_FALSE(pdfw_stamp_and_close(handle));
    EXPECT_EQ(ReadAll(path), input);
  }
}

}  // namespace
}  // namespace tv
