// Classification of font dictionaries and what both kinds of font read the
// same way: the font descriptor, the embedded program and ToUnicode.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/fonts/CompositeFont.h"
#include "engine/fonts/FontDictStrings.h"
#include "engine/fonts/PdfFont.h"
#include "engine/fonts/SimpleFont.h"
#include "tests/engine/fonts/FontDocuments.h"
#include "tests/engine/fonts/FontTestFiles.h"

namespace tv {
namespace {

using test::FlateStreamObject;
using test::StreamObject;

// DetermineType logs this report when the declared Subtype and the kind of the embedded program
// disagree. In every such case below, the returned type follows the program.
constexpr const char* kMismatch = "Mismatch between font type and embedded font file";

// Reads a committed fixture font file as a string, to become the data of an embedded stream.
std::string Program(const std::string& fixture) {
  return test::AsString(test::ReadFileBytes(test::FontFixturePath(fixture)));
}

class PdfFontTypeTest : public test::FontTest {};

// Each case builds a document whose Font dictionary maps F1 to object 5, with objects 6, 7 and on
// taken from more. DetermineType returns the type, writes the program's object number into file,
// and logs the listed reports in order.
TEST_F(PdfFontTypeTest, DeclarationDescendantFontFileAndProgramDecideTogether) {
  const std::string cff = Program("standard.cff");
  const std::string cidCff = Program("cid-fdselect0.cff");
  const std::string otf = test::AsString(test::InstalledFontBytes("NimbusSans-Regular.otf"));
  const std::string pfb = test::AsString(test::InstalledFontBytes("NimbusSans-Regular.pfb"));
  const std::string descendant = "<< /Subtype /CIDFontType2 /FontDescriptor 7 0 R >>";
  struct Case {
    const char* name;
    std::string font;               // object 5
    std::vector<std::string> more;  // objects 6, 7, ...
    PdfFontType type;
    std::int32_t program;  // object number of the embedded program, -1 for none
    std::vector<std::string> reports;
  };
  // Among the descriptor keys, FontFile wins over FontFile2, which wins over FontFile3. A direct
  // FontFile stream gives no object number (-1). A reference to a non-stream, such as the integer
  // 12, still yields its number 6. An unknown or missing Subtype yields kFontUnknown with a
  // report.
  const std::vector<Case> cases = {
      {"Type1 with a Type1C FontFile3",
       "<< /Subtype /Type1 /FontDescriptor 6 0 R >>",
       {"<< /FontFile3 7 0 R >>", FlateStreamObject("/Subtype /Type1C", cff)},
       kFontType1C,
       7,
       {}},
      {"TrueType whose FontFile2 is a CFF program",
       "<< /Subtype /TrueType /FontDescriptor 6 0 R >>",
       {"<< /FontFile2 7 0 R >>", StreamObject("", cff)},
       kFontType1C,
       7,
       {kMismatch}},
      {"CIDFontType2 descendant over an OpenType CFF program",
       "<< /Subtype /Type0 /DescendantFonts [6 0 R] >>",
       {descendant, "<< /FontFile2 8 0 R >>", FlateStreamObject("", otf)},
       kFontCidType0COpenType,
       8,
       {kMismatch}},
      {"Type0 with an unknown descendant and no program",
       "<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType9 >>] >>",
       {},
       kFontUnknown,
       -1,
       {}},
      {"Type1C whose program is CID-keyed",
       "<< /Subtype /Type1C /FontDescriptor 6 0 R >>",
       {"<< /FontFile3 7 0 R >>", StreamObject("/Subtype /Type1C", cidCff)},
       kFontCidType0C,
       7,
       {kMismatch}},
      {"FontFile wins over FontFile2",
       "<< /Subtype /Type1 /FontDescriptor 6 0 R >>",
       {"<< /FontFile2 8 0 R /FontFile 7 0 R >>", StreamObject("", pfb), StreamObject("", cff)},
       kFontType1,
       7,
       {}},
      {"FontFile2 wins over FontFile3",
       "<< /Subtype /TrueType /FontDescriptor 6 0 R >>",
       {"<< /FontFile3 7 0 R /FontFile2 8 0 R >>", StreamObject("/Subtype /Type1C", cff),
        StreamObject("", cff)},
       kFontType1C,
       8,
       {kMismatch}},
      {"a direct FontFile stream does not count",
       "<< /Subtype /Type1 /FontDescriptor << /FontFile << /Length 0 >> >> >>",
       {},
       kFontType1,
       -1,
       {}},
      {"MMType1", "<< /Subtype /MMType1 >>", {}, kFontType1, -1, {}},
      {"Type3", "<< /Subtype /Type3 >>", {}, kFontType3, -1, {}},
      {"no Subtype",
       "<< /BaseFont /Helvetica >>",
       {},
       kFontUnknown,
       -1,
       {"Unknown font type: '{0:s}'"}},
      {"a Subtype of no known name",
       "<< /Subtype /Type42 >>",
       {},
       kFontUnknown,
       -1,
       {"Unknown font type: '{0:s}'"}},
      {"FontFile3 of an unknown Subtype",
       "<< /Subtype /Type1 /FontDescriptor 6 0 R >>",
       {"<< /FontFile3 7 0 R >>", StreamObject("/Subtype /Type2", pfb)},
       kFontType1,
       7,
       {"Unknown font type '{0:s}'"}},
      {"OpenType FontFile3 on a TrueType font, program of no known kind",
       "<< /Subtype /TrueType /FontDescriptor 6 0 R >>",
       {"<< /FontFile3 7 0 R >>", StreamObject("/Subtype /OpenType", "not a font")},
       kFontTrueTypeOpenType,
       7,
       {"Embedded font file may be invalid"}},
      {"CIDFontType0C FontFile3 on a simple font",
       "<< /Subtype /Type1 /FontDescriptor 6 0 R >>",
       {"<< /FontFile3 7 0 R >>", StreamObject("/Subtype /CIDFontType0C", cff)},
       kFontType1C,
       7,
       {kMismatch}},
      {"a simple font with DescendantFonts",
       "<< /Subtype /TrueType /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>",
       {},
       kFontTrueType,
       -1,
       {"Non-CID font with DescendantFonts array"}},
      {"empty DescendantFonts",
       "<< /Subtype /Type0 /DescendantFonts [] >>",
       {},
       kFontUnknown,
       -1,
       {"Empty DescendantFonts array in font"}},
      {"a FontFile reference to no stream",
       "<< /Subtype /Type1 /FontDescriptor << /FontFile 6 0 R >> >>",
       {"12"},
       kFontType1,
       6,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> objects = {c.font};
    objects.insert(objects.end(), c.more.begin(), c.more.end());
    const auto doc = test::OpenFontDocument("<< /F1 5 0 R >>", objects);
    const PdfObject dict = test::Fetch(*doc, 5);
    ReportLog log;
    FontObjectRef file;
    // file starts as a default FontObjectRef and is filled only when a program reference is found;
    // its number is compared with -1 for no program.
    EXPECT_EQ(PdfFont::DetermineType(doc->Table(), *dict.GetDict(), file), c.type);
    EXPECT_EQ(file.number, c.program);
    EXPECT_EQ(log.Messages(), c.reports);
  }
}

// A CID-keyed program turns a Type1C declaration into a CompositeFont, which is not Ok because it
// has no DescendantFonts. A Type 0 font whose descendant type is unknown is built as a SimpleFont
// that is Ok. It keeps its BaseFont name, its tag F1, its id {5, 0}, and horizontal writing mode.
TEST_F(PdfFontTypeTest, TheFactoryBuildsTheKindTheTypeCalls) {
  const std::string cidCff = Program("cid-fdselect0.cff");
  // A composite type becomes a CompositeFont; without DescendantFonts it is
  // not usable.
  auto composite = BuildFont("<< /Subtype /Type1C /FontDescriptor 6 0 R >>",
                             {"<< /FontFile3 7 0 R >>", StreamObject("", cidCff)});
  ASSERT_NE(dynamic_cast<CompositeFont*>(composite.get()), nullptr);
  EXPECT_FALSE(composite->Ok());
  EXPECT_TRUE(composite->IsCid());
  // Anything else, kFontUnknown too, is a usable SimpleFont.
  auto unknown =
      BuildFont("<< /Subtype /Type0 /BaseFont /Odd /DescendantFonts [<< /Subtype /X >>] >>");
  ASSERT_NE(dynamic_cast<SimpleFont*>(unknown.get()), nullptr);
  EXPECT_TRUE(unknown->Ok());
  EXPECT_EQ(unknown->Type(), kFontUnknown);
  EXPECT_EQ(unknown->Name()->View(), "Odd");
  EXPECT_EQ(unknown->Tag().View(), "F1");
  EXPECT_EQ(unknown->Id(), (FontObjectRef{5, 0}));
  EXPECT_FALSE(unknown->IsCid());
  EXPECT_EQ(unknown->GetWritingMode(), 0);
  // BaseFont that is no name gives no name.
  EXPECT_EQ(BuildFont("<< /Subtype /Type1 /BaseFont (Helvetica) >>")->Name(), nullptr);
}

TEST_F(PdfFontTypeTest, DescriptorValuesPassTheirTests) {
  struct Case {
    const char* descriptor;
    double ascent, descent;
    std::array<double, 4> bbox;
  };
  const std::vector<Case> cases = {
      {"/Ascent 800 /Descent -200", 0.8, -0.2, {0, 0, 0, 0}},
      {"/Ascent -800 /Descent 200", 0.8, -0.2, {0, 0, 0, 0}},
      {"/Ascent 0 /Descent 0", 0.95, -0.35, {0, 0, 0, 0}},
      {"/Ascent 3000 /Descent -3000", 0.95, -0.35, {0, 0, 0, 0}},
      {"/Ascent 2999 /Descent -2999", 2.999, -2.999, {0, 0, 0, 0}},
      {"/Ascent /High /FontBBox [-100 -200]", 0.95, -0.35, {-0.1, -0.2, 0, 0}},
      {"/FontBBox [-100 /x 900.5 1000 77]", 0.95, -0.35, {-0.1, 0, 0.9005, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor);
    auto font = BuildFont("<< /Subtype /TrueType /BaseFont /NoStandardName /FontDescriptor << " +
                          std::string(c.descriptor) + " >> >>");
    EXPECT_DOUBLE_EQ(font->Ascent(), c.ascent);
    EXPECT_DOUBLE_EQ(font->Descent(), c.descent);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(font->BBox()[i], c.bbox[i]) << i;
  }
  // Flags, FontName and MissingWidth are read as given. Without a descriptor, Flags is 2, there is
  // no embedded name, and MissingWidth is 0.
  auto font = BuildFont(
      "<< /Subtype /TrueType /FontDescriptor << /Flags 34 /FontName /Embedded-Name"
      " /MissingWidth 250 >> >>");
  EXPECT_EQ(font->Flags(), 34);
  EXPECT_EQ(font->EmbeddedName()->View(), "Embedded-Name");
  EXPECT_DOUBLE_EQ(font->MissingWidth(), 250);
  auto bare = BuildFont("<< /Subtype /TrueType >>");
  EXPECT_EQ(bare->Flags(), 2);
  EXPECT_EQ(bare->EmbeddedName(), nullptr);
  EXPECT_DOUBLE_EQ(bare->MissingWidth(), 0);
}

TEST_F(PdfFontTypeTest, EmbeddedProgramsThatAreNoStreamOrEmpty) {
  {
    ReportLog log;
    // A FontFile reference to the integer 12 is reported once, and the font then has no embedded
    // reference yet stays Ok.
    auto font = BuildFont("<< /Subtype /Type1 /FontDescriptor << /FontFile 6 0 R >> >>", {"12"});
    EXPECT_EQ(log.Count("Embedded font file is not a stream"), 1);
    // From then on the font counts as not embedded.
    EXPECT_FALSE(font->EmbeddedFileRef().IsSet());
    EXPECT_TRUE(font->Ok());
  }
  ReportLog log;
  // An empty stream still counts as an embedded program and makes neither report.
  auto font = BuildFont("<< /Subtype /Type1 /FontDescriptor << /FontFile 6 0 R >> >>",
                        {StreamObject("", "")});
  EXPECT_TRUE(font->EmbeddedFileRef().IsSet());
  EXPECT_EQ(log.Count("Embedded font file is not a stream"), 0);
  EXPECT_EQ(log.Count("Embedded font file is too large"), 0);
  // No program encoding: the Type 1 default, Standard.
  EXPECT_STREQ(static_cast<const SimpleFont&>(*font).GlyphName(0x27), "quoteright");
}

// Lowers the cap of font stream reads while it lives.
class LoweredFontStreamCap {
 public:
  // Lowers the shared cap on construction and restores the default with nullopt on destruction.
  // Copying is deleted so that the restore runs exactly once.
  explicit LoweredFontStreamCap(std::int32_t cap) { LowerFontStreamByteCapForTesting(cap); }
  ~LoweredFontStreamCap() { LowerFontStreamByteCapForTesting(std::nullopt); }
  LoweredFontStreamCap(const LoweredFontStreamCap&) = delete;
  LoweredFontStreamCap& operator=(const LoweredFontStreamCap&) = delete;
};

// Asking for a cap above kMaxFontStreamBytes leaves the maximum in place. The last object lives to
// the end of the test, and its destructor restores the default.
TEST_F(PdfFontTypeTest, TheStreamCapCanBeLoweredButNotRaised) {
  EXPECT_EQ(FontStreamByteCap(), kMaxFontStreamBytes);
  {
    const LoweredFontStreamCap lowered(1000);
    EXPECT_EQ(FontStreamByteCap(), 1000);
  }
  EXPECT_EQ(FontStreamByteCap(), kMaxFontStreamBytes);
  const LoweredFontStreamCap raised(kMaxFontStreamBytes + 1);
  EXPECT_EQ(FontStreamByteCap(), kMaxFontStreamBytes);
}

TEST_F(PdfFontTypeTest, AProgramPastTheCapIsCutAndReported) {
  // Zeros compress about a thousandfold: a bomb of the real cap, lowered so
  // that the test need not inflate 256 MB. A program of the cap is whole.
  constexpr std::int32_t kCap = 64 * 1024;
  const LoweredFontStreamCap lowered(kCap);
  // Each pair is a decoded size and the expected count of reports. Exactly the cap gives none and
  // one byte over gives one, and both fonts stay Ok, so cutting the program does not make the font
  // unusable.
  for (const auto& [size, reports] : {std::pair{kCap, 0}, std::pair{kCap + 1, 1}}) {
    SCOPED_TRACE(size);
    const std::string bomb(static_cast<std::size_t>(size), '\0');
    ReportLog log;
    auto font = BuildFont("<< /Subtype /Type1 /FontDescriptor << /FontFile3 6 0 R >> >>",
                          {FlateStreamObject("/Subtype /Type1C", bomb)});
    EXPECT_EQ(log.Count("Embedded font file is too large"), reports);
    EXPECT_TRUE(font->Ok());
  }
}

// Each read returns the next decoded byte, and -1 once the two bytes are used up.
TEST_F(PdfFontTypeTest, ReadStreamByteFetchesDecodedBytes) {
  StreamPtr stream = test::MemoryStream("ab");
  stream->Reset();
  EXPECT_EQ(ReadStreamByte(stream.get()), 'a');
  EXPECT_EQ(ReadStreamByte(stream.get()), 'b');
  EXPECT_EQ(ReadStreamByte(stream.get()), -1);
}

// Pins the table's layout by index: substitution rows at 0 to 129, the fourteen standard names at
// 130 to 143, then the remaining texts up to 240, the last being a report text. A row added
// anywhere shifts the later indices and fails here.
TEST(FontDictStringsTest, SubstitutionRowsThenStandardNamesThenTheUnitTexts) {
  EXPECT_EQ(FontDictStrings.size(), 241u);
  EXPECT_EQ(FontDictStrings[0], "Arial");
  EXPECT_EQ(FontDictStrings[129], "ZapfDingbats");
  EXPECT_EQ(FontDictStrings[130], "Courier");
  EXPECT_EQ(FontDictStrings[143], "ZapfDingbats");
  EXPECT_EQ(FontDictStrings[144], "BaseFont");
  EXPECT_EQ(FontDictStrings[240], "font resource is not a dictionary");
  EXPECT_EQ(Base14SubstitutionMap[64].alias, "ZapfDingbats");
  EXPECT_EQ(Base14SubstitutionMap[25].standardName, "Courier-BoldOblique");
}

}  // namespace
}  // namespace tv
