// The writer parameters: exact lookup, the actions behind each name, range
// checks that report and still store (or not), and the read-back values.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ContentTestSupport.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterParameters.h"

namespace tv {
namespace {

using testing::AddPlainTestFont;
using testing::ContentFixture;

// Each test starts after OpenPage, so values are set at page scope unless the test switches scope,
// as the document-scope cases do.
class ParameterTest : public ContentFixture {
 protected:
  void SetUp() override {
    ContentFixture::SetUp();
    OpenPage();
  }
};

// Lookup is exact and case-sensitive. "compress" is row 0 and "base" is the last row. A different
// case, a lower-case box name, the empty string and null each give -1.
TEST_F(ParameterTest, NamesAreFoundExactly) {
  EXPECT_EQ(pdfw_find_parameter("compress"), 0);
  EXPECT_EQ(std::strcmp(pdfw_parameter_row(pdfw_find_parameter("base")).name, "base"), 0);
  EXPECT_EQ(pdfw_parameter_row(pdfw_parameter_count() - 1).name, std::string("base"));
  EXPECT_EQ(pdfw_find_parameter("Compress"), -1);
  EXPECT_EQ(pdfw_find_parameter("cropbox.llx"), -1);
  EXPECT_EQ(pdfw_find_parameter(""), -1);
  EXPECT_EQ(pdfw_find_parameter(nullptr), -1);
  // Set and get scopes agree in every row; the image rows take an index.
  for (int i = 0; i < pdfw_parameter_count(); ++i) {
    const WriterParameter& row = pdfw_parameter_row(i);
    EXPECT_EQ(row.getScopes, row.setScopes) << row.name;
  }
  // An indexFree of 0 means the row takes an index: the image rows, and capheight, whose index
  // picks a font slot (GetReportsAndReturns reads slot 3). textx takes none, so an index passed to
  // it is reported.
  EXPECT_EQ(pdfw_parameter_row(pdfw_find_parameter("imagewidth")).indexFree, 0);
  EXPECT_EQ(pdfw_parameter_row(pdfw_find_parameter("capheight")).indexFree, 0);
  EXPECT_EQ(pdfw_parameter_row(pdfw_find_parameter("textx")).indexFree, 1);
}

// The first set writes BT before 1 Tr. Setting 1.9 next writes nothing, because its integer part 1
// equals the mode already stored. Only two Tr operators appear.
TEST_F(ParameterTest, TextRenderingAroundAnOutlineText) {
  pdfw_set_value(ctx, "textrendering", 1);
  pdfw_set_value(ctx, "textrendering", 1.9f);  // the integer part: unchanged
  pdfw_set_value(ctx, "textrendering", 0);
  EXPECT_EQ(Output(), "BT 1 Tr 0 Tr ");
  Reports reports;
  // 9 is outside the rendering modes: it is reported as a range error and not stored, so the mode
  // read back is still the 0 set before.
  pdfw_set_value(ctx, "textrendering", 9);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrRange});
  EXPECT_EQ(pdfw_get_value(ctx, "textrendering", 0), 0);
}

// A report does not always mean the value was refused: some rows report and still store, and
// others keep their old value.
TEST_F(ParameterTest, SetReportsAndStoresByRow) {
  struct Case {
    const char* name;
    float value;
    int version;
    std::vector<int> codes;
    std::function<float(const PdfWriter*)> stored;
    float expected;
  };
  // These readers fetch the value a row stored: the digits from the context, the page values by
  // name.
  auto digits = [](const PdfWriter* c) { return static_cast<float>(pdfw_float_digits(c)); };
  auto width = [](const PdfWriter* c) { return pdfw_page_value(c, "pagewidth"); };
  auto height = [](const PdfWriter* c) { return pdfw_page_value(c, "pageheight"); };
  // floatdigits refuses 2 and 7 with an argument report, leaving the 4 set before, and stores 3
  // for 3.9. Page sizes of 2 and 14401 are reported as out of range yet stored. At level 12 and
  // below, a page size or a BleedBox value is a nesting report, yet stored too. A height of 0
  // gives both a range and an argument report. CropBox at 12 and TrimBox at 13 pass silently, and
  // an ArtBox of -5 is reported but kept.
  const Case cases[] = {
      {"floatdigits", 2, 14, {kWriterErrArgument}, digits, 4},
      {"floatdigits", 7, 14, {kWriterErrArgument}, digits, 4},
      {"floatdigits", 3.9f, 14, {}, digits, 3},
      {"floatdigits", 6, 14, {}, digits, 6},
      {"pagewidth", 50, 14, {}, width, 50},
      {"pagewidth", 2, 14, {kWriterErrRange}, width, 2},
      {"pagewidth", 14401, 13, {kWriterErrRange}, width, 14401},
      {"pagewidth", 50, 12, {kWriterErrNesting}, width, 50},
      {"pageheight", 3241, 12, {kWriterErrNesting}, height, 3241},
      {"pageheight", 0, 14, {kWriterErrRange, kWriterErrArgument}, height, 0},
      {"pageheight", 100, 11, {kWriterErrNesting}, height, 100},
      {"BleedBox.llx",
       10,
       12,
       {kWriterErrNesting},
       [](const PdfWriter* c) { return pdfw_page_value(c, "BleedBox.llx"); },
       10},
      {"CropBox.ury",
       700,
       12,
       {},
       [](const PdfWriter* c) { return pdfw_page_value(c, "CropBox.ury"); },
       700},
      {"ArtBox.urx",
       -5,
       14,
       {kWriterErrArgument},
       [](const PdfWriter* c) { return pdfw_page_value(c, "ArtBox.urx"); },
       -5},
      {"TrimBox.lly",
       20,
       13,
       {},
       [](const PdfWriter* c) { return pdfw_page_value(c, "TrimBox.lly"); },
       20},
      {"duration",
       2.5f,
       14,
       {},
       [](const PdfWriter* c) { return pdfw_page_value(c, "duration"); },
       2.5f},
      {"leading", 14, 14, {}, [](const PdfWriter* c) { return pdfw_level(c).text.leading; }, 14},
  };
  // The level and the digits are reset before each case, so a floatdigits case cannot carry over.
  // Reports is built after that setup, so its codes come only from the one set call.
  for (const Case& c : cases) {
    testing::WriteAtPdfLevel(ctx, c.version);
    testing::UseFloatDigits(ctx, 4);
    Reports reports;
    pdfw_set_value(ctx, c.name, c.value);
    EXPECT_EQ(reports.codes, c.codes) << c.name << " " << c.value;
    EXPECT_FLOAT_EQ(c.stored(ctx), c.expected) << c.name << " " << c.value;
  }
  // After the digits go back to 4 the output is empty: none of these rows wrote to the content
  // stream.
  testing::UseFloatDigits(ctx, 4);
  EXPECT_EQ(Output(), "");
}

// Asked for level 13 while the document is at 12, the check still returns the value 5 and reports
// once. The record's message keeps the version placeholders unfilled.
TEST_F(ParameterTest, BleedBoxAtPdf12NamesTheNeededVersion) {
  testing::WriteAtPdfLevel(ctx, 12);
  std::vector<std::string> messages;
  ScopedEngineErrorObserver observer(
      [&](const EngineErrorRecord& record) { messages.emplace_back(record.message); });
  EXPECT_FLOAT_EQ(pdfw_check_page_value(ctx, "BleedBox.llx", 5, 13), 5);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("{1:d}.{2:d}"), std::string::npos);
}

// Each name gets exactly one argument report, and nothing is written. The names cover ones not in
// the table, a wrong case, empty, null, and "major", which get can read but set has no action for.
TEST_F(ParameterTest, UnknownNamesAndRowsWithoutAnActionAreReported) {
  const char* names[] = {"flush", "version", "underline", "Compress", "", nullptr, "major"};
  for (const char* name : names) {
    Reports reports;
    pdfw_set_value(ctx, name, 1);
    EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument}) << (name ? name : "null");
  }
  EXPECT_EQ(Output(), "");
}

// Inside an open stream, a level of 10 is reported as an argument error yet stored. The current
// content stream is ended and a second one is opened, so the earlier content is closed off and
// object 3 follows with an indirect Length and FlateDecode. The fifty cm operators give deflate
// data at level 10, and no further report comes.
TEST_F(ParameterTest, CompressionLevelOutsideZeroToNineIsTakenAndTheStreamRestarts) {
  pdfw_begin_stream(ctx);
  pdfw_puts(ctx, "0 0 m 10 10 l S ");
  Reports reports;
  pdfw_set_value(ctx, "compress", 10);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument});
  EXPECT_EQ(pdfw_compress_level(ctx), 10);
  EXPECT_TRUE(pdfw_content_stream_open(ctx));
  EXPECT_EQ(pdfw_content_stream_count(ctx), 2u);
  for (int i = 0; i < 50; ++i) pdfw_puts(ctx, "1 0 0 1 0 0 cm ");
  pdfw_end_stream(ctx);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument});  // deflate coped with it
  const std::string out = Output();
  EXPECT_NE(out.find("endstream endobj 2 0 obj"), std::string::npos);
  EXPECT_NE(out.find("3 0 obj  <</Length 4 0 R /Filter /FlateDecode >>"), std::string::npos);
  // Outside a page only the level changes.
  pdfw_set_scope(ctx, kScopeDocument);
  pdfw_set_value(ctx, "compress", 0);
  EXPECT_EQ(pdfw_compress_level(ctx), 0);
  EXPECT_EQ(Output(), "");
}

// The slot gets cap height 700, ascender 718 and descender -207, which read back divided by 1000:
// 0.7, 0.718 and -0.207. The leading reads 11, the font size, since none was set. The capheight
// index 0.9 reads slot 0, the same as index 0.
TEST_F(ParameterTest, GetReadsTheTextAndGraphicsState) {
  const std::int32_t font = AddPlainTestFont(ctx, 600, 700, 250);
  WriterFontSlot& metrics = testing::FontSlotRow(ctx, font);
  metrics.capHeight = 700;
  metrics.ascender = 718;
  metrics.descender = -207;
  pdfw_setfont(ctx, font, 11);
  pdfw_set_text_pos(ctx, 30, 40);
  pdfw_set_value(ctx, "charspacing", 0.25f);
  pdfw_set_value(ctx, "wordspacing", 1.5f);
  pdfw_set_value(ctx, "horizscaling", 90);
  pdfw_set_value(ctx, "textrise", 2);
  struct Case {
    const char* name;
    float index;
    float expected;
  };
  const Case cases[] = {
      {"textx", 0, 30},          {"texty", 0, 40},          {"font", 0, 0},
      {"fontsize", 0, 11},       {"leading", 0, 11},        {"textrise", 0, 2},
      {"horizscaling", 0, 90},   {"charspacing", 0, 0.25f}, {"wordspacing", 0, 1.5f},
      {"capheight", 0, 0.7f},    {"ascender", 0, 0.718f},   {"descender", 0, -0.207f},
      {"capheight", 0.9f, 0.7f}, {"major", 0, 0},           {"revision", 0, 0},
  };
  Reports reports;
  for (const Case& c : cases) {
    EXPECT_NEAR(pdfw_get_value(ctx, c.name, c.index), c.expected, 1e-4) << c.name;
  }
  EXPECT_TRUE(reports.codes.empty());
  // The text object is closed first so that moveto starts a path. currentx and currenty then read
  // that point, and stroke ends the path.
  pdfw_end_text_object(ctx);
  pdfw_moveto(ctx, 12, 13);
  EXPECT_FLOAT_EQ(pdfw_get_value(ctx, "currentx", 0), 12);
  EXPECT_FLOAT_EQ(pdfw_get_value(ctx, "currenty", 0), 13);
  pdfw_stroke(ctx);
}

// A failed get reports and returns a fallback: mostly 0, -1 for a font when none is set, and the
// index itself for a row with no get action. An index given to a row that takes none is a separate
// report, so "underline" with index 5 gives two reports and returns 5.
TEST_F(ParameterTest, GetReportsAndReturns) {
  struct Case {
    const char* what;
    const char* name;
    float index;
    std::vector<int> codes;
    float expected;
  };
  const Case cases[] = {
      {"no get action: the index comes back", "underline", 0, {kWriterErrArgument}, 0},
      {"an index for a name without one", "textx", 3, {kWriterErrArgument}, 0},
      {"both", "underline", 5, {kWriterErrArgument, kWriterErrArgument}, 5},
      {"font without a font set", "font", 0, {kWriterErrNesting}, -1},
      {"font size without a font set", "fontsize", 0, {kWriterErrNesting}, 0},
      {"font slot outside the table", "capheight", 3, {kWriterErrArgument}, 0},
      {"a closed image", "imagewidth", 0, {kWriterErrArgument}, 0},
      {"a closed image's resolution", "resy", 2, {kWriterErrArgument}, 0},
      {"letter case matters", "TextX", 0, {kWriterErrArgument}, 0},
      {"a missing name", nullptr, 0, {kWriterErrArgument}, 0},
  };
  for (const Case& c : cases) {
    Reports reports;
    EXPECT_FLOAT_EQ(pdfw_get_value(ctx, c.name, c.index), c.expected) << c.what;
    EXPECT_EQ(reports.codes, c.codes) << c.what;
  }
}

// Handles 1 and 2 are each reported as argument errors and read 0, while handle 3 reads -1.
TEST_F(ParameterTest, ImageValuesByHandle) {
  Reports reports;
  EXPECT_FLOAT_EQ(pdfw_get_value_by_handle(ctx, 1, 0), 0);
  EXPECT_FLOAT_EQ(pdfw_get_value_by_handle(ctx, 2, 4), 0);
  EXPECT_EQ(reports.codes, (std::vector<int>{kWriterErrArgument, kWriterErrArgument}));
  EXPECT_FLOAT_EQ(pdfw_get_value_by_handle(ctx, 3, 0), -1);
}

// At document scope, rows meant for other scopes are set and read without a report. The page width
// is stored (it reads back 300), and nothing is written.
TEST_F(ParameterTest, ScopesOutsideARowAreAcceptedWithoutAReport) {
  pdfw_set_scope(ctx, kScopeDocument);
  Reports reports;
  pdfw_set_value(ctx, "pagewidth", 300);
  pdfw_set_value(ctx, "charspacing", 1);  // document scope: stored only
  EXPECT_FLOAT_EQ(pdfw_get_value(ctx, "textx", 0), 0);
  EXPECT_TRUE(reports.codes.empty());
  EXPECT_FLOAT_EQ(pdfw_page_value(ctx, "pagewidth"), 300);
  EXPECT_EQ(Output(), "");
}

// With a null context, set returns without failing the test, and each get returns 0.
TEST_F(ParameterTest, WithoutAContext) {
  pdfw_set_value(nullptr, "compress", 1);
  EXPECT_EQ(pdfw_get_value(nullptr, "major", 0), 0);
  EXPECT_EQ(pdfw_get_value(nullptr, "textx", 0), 0);
  EXPECT_EQ(pdfw_get_value_by_handle(nullptr, 1, 0), 0);
}

}  // namespace
}  // namespace tv
