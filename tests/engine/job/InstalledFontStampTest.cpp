// Text stamps in installed faces through the stamp job, drawn by mutool and
// their ink measured: Latin, CJK and mixed texts land where they were asked
// to, in a Japanese face and in a face of a CJK collection alike, written
// without embedding as the stamping road writes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job/StampJob.h"
#include "engine/job/StampList.h"
#include "tests/support/PageInk.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFontConfig.h"
#include "tests/support/TestPdfBuilder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

// A blank 600 x 800 point page.
std::string BlankPage() {
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 600 800] >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  pdf.Stream(4, "", "q Q");
  pdf.EndSection("/Root 1 0 R");
  return pdf.Bytes();
}

class InstalledFontStampTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::UseTestFontConfig(); }

  // The page stamped with one text stamp; false when the job failed.
  bool StampOne(const std::string& path, const TextStamp& stamp) {
    std::ofstream(path, std::ios::binary) << BlankPage();
    StampList list;
    EXPECT_TRUE(list.AddText(stamp));
    StampJob job;
    std::int32_t progress = 0;
    EXPECT_EQ(job.Open(path.c_str(), nullptr, nullptr, &progress), kStampJobOpened);
    job.SetOption(kOptPageMask, 0, 0, std::vector<std::uint8_t>{1}, nullptr);
    const int applied = job.ApplyStamps(&list, 1, 0);
    return job.Close() && applied == 1;
  }

  const TempFolder folder{TempFolder::Keep::kOnFailure};
};

TextStamp Stamp(const std::string& face, const std::string& text) {
  TextStamp stamp;
  stamp.font_name = face;
  stamp.font_size = 24;
  stamp.color = 0;
  stamp.text = text;
  stamp.x = stamp.y = kPosTopCentre;
  stamp.alignment = kAlignCentre;
  return stamp;
}

// 日本語のテキスト
constexpr const char* kJapanese =
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83"
    "\x88";
// ABC 123 日本
constexpr const char* kMixed = "ABC 123 \xE6\x97\xA5\xE6\x9C\xAC";
// Page 1 of 12 確認
constexpr const char* kPageOf = "Page 1 of 12 \xE7\xA2\xBA\xE8\xAA\x8D";

// Where the ink of a stamped text lies, in points from the page's left edge.
struct InkSpan {
  double left = 0;
  double right = 0;
  double Centre() const { return (left + right) / 2; }
};

InkSpan SpanOf(const InkBox& ink) { return {double(ink.left), double(ink.right + 1)}; }

// One line of a texts' rendering: the ink between two heights (points from
// the top).
InkSpan LineSpan(const TempFolder& folder, const std::string& path, int top, int bottom) {
  const InkBox ink = PageInk(folder, path, 1, InkArea{0, top, 600, bottom});
  EXPECT_FALSE(ink.Empty()) << top << ".." << bottom;
  return SpanOf(ink);
}

// A blank's width at 24 points in each face (500, 259 and 318 thousandths).
struct Face {
  const char* name;
  double blank;
};
constexpr Face kIpaGothic{"IPAGothic", 12.0};
constexpr Face kWenQuanYi{"WenQuanYi Micro Hei", 6.2};  // a face of a collection
constexpr Face kDejaVu{"DejaVu Sans", 7.6};

// A single line centred at the top lands with its ink centred on the page,
// whatever it mixes: the viewer advances each glyph as the layout measured it.
TEST_F(InstalledFontStampTest, CentredLatinCjkAndMixedTextsLandOnTheCentre) {
  struct Case {
    Face face;
    const char* text;
  };
  const Case cases[] = {
      {kIpaGothic, "Stamp ABC 123"}, {kIpaGothic, kMixed},          {kIpaGothic, kJapanese},
      {kIpaGothic, kPageOf},         {kWenQuanYi, "Stamp ABC 123"}, {kWenQuanYi, kMixed},
      {kWenQuanYi, kJapanese},       {kWenQuanYi, kPageOf},         {kDejaVu, "Stamp ABC 123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face.name) + ": " + c.text);
    const std::string path = (folder / "centred.pdf").string();
    ASSERT_TRUE(StampOne(path, Stamp(c.face.name, c.text)));
    const InkSpan ink = SpanOf(PageInk(folder, path, 1));
    EXPECT_NEAR(ink.Centre(), 300, 1.5) << ink.left << ".." << ink.right;
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
    // Written as the stamping road writes installed fonts: without a program.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes.find("/FontFile"), std::string::npos);
  }
}

// Centre alignment puts blanks in front of the narrower line, as many as
// stay below half the gap: each line's centre then lies within a blank of
// the page's centre, as a Latin text's does.
TEST_F(InstalledFontStampTest, AlignedLinesAreShiftedByBlanksOfTheirDrawnWidth) {
  for (const Face& face : {kIpaGothic, kWenQuanYi, kDejaVu}) {
    SCOPED_TRACE(face.name);
    const std::string path = (folder / "aligned.pdf").string();
    const bool latin = std::string_view(face.name) == kDejaVu.name;
    const std::string text = latin ? "Stamp ABC 123\\nABC" : std::string(kJapanese) + "\\nABC 123";
    ASSERT_TRUE(StampOne(path, Stamp(face.name, text)));
    // The first line's baseline is 22 points below the top, the second's 24 further.
    const InkSpan first = LineSpan(folder, path, 0, 30);
    const InkSpan second = LineSpan(folder, path, 30, 56);
    EXPECT_NEAR(first.Centre(), 300, 1.5) << first.left << ".." << first.right;
    EXPECT_NEAR(second.Centre(), 300, face.blank + 1.5) << second.left << ".." << second.right;
    EXPECT_LT(second.Centre(), 300 + 1.5);  // the blanks stay below the gap
  }
}

// A box of 200 points with word wrap holds every line of a long mixed text:
// lines are broken by the widths they are drawn with.
TEST_F(InstalledFontStampTest, WrappedMixedTextStaysInItsBox) {
  for (const Face& face : {kIpaGothic, kWenQuanYi}) {
    SCOPED_TRACE(face.name);
    const std::string path = (folder / "wrapped.pdf").string();
    TextStamp stamp = Stamp(face.name, std::string(kPageOf) + " " + kJapanese + " " + kMixed);
    stamp.x = stamp.y = kPosTopLeft;
    stamp.alignment = kAlignLeft;
    stamp.box_width = 200;
    ASSERT_TRUE(StampOne(path, stamp));
    const InkBox ink = PageInk(folder, path, 1);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.left, 1);  // the box starts one point in
    EXPECT_LE(ink.right + 1, 1 + 200 + 1.5);
    EXPECT_GT(ink.bottom, 24 * 2);  // broken into three lines at least
  }
}

// A family that no face has and the tests' configuration aliases to none is
// drawn in the face fontconfig matches best to it, which the font names; so
// is a name fontconfig matches to a face without its blank.
TEST_F(InstalledFontStampTest, AFamilyNoFaceHasIsDrawnInTheFaceThatStandsInForIt) {
  struct Case {
    const char* family;
    const char* text;
    const char* baseFont;
  };
  const Case cases[] = {{"Verdana", "Stamp ABC 123", "/BaseFont /DejaVu#20Sans "},
                        {"IPA Gothic", kMixed, "/BaseFont /IPAGothic "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const std::string path = (folder / "stand-in.pdf").string();
    ASSERT_TRUE(StampOne(path, Stamp(c.family, c.text)));
    const InkSpan ink = SpanOf(PageInk(folder, path, 1));
    EXPECT_NEAR(ink.Centre(), 300, 1.5) << ink.left << ".." << ink.right;
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(bytes.find(c.baseFont), std::string::npos);
    EXPECT_EQ(bytes.find(std::string("/BaseFont /") + c.family), std::string::npos);
  }
}

}  // namespace
}  // namespace tv
