// Simple fonts: standard-font stand-ins, encodings from the dictionary, the
// embedded program and Differences, Unicode values (glyph names, numeric
// names, ToUnicode, unicodeToUnicode maps), widths and Type 3 fonts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/fonts/NumericGlyphNames.h"
#include "engine/fonts/SimpleFont.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"
#include "engine/tables/StandardFontTable.h"
#include "tests/engine/fonts/FontDocuments.h"
#include "tests/engine/fonts/FontTestFiles.h"

namespace tv {
namespace {

using test::StreamObject;

// Build keeps each opened document and its font in the two member vectors, so a reference returned
// by an earlier Build call stays usable while later fonts in the same test are built.
class SimpleFontTest : public test::FontTest {
 protected:
  // The simple font of the dictionary (object 5, further objects from 6);
  // its document stays open with it.
  const SimpleFont& Build(const std::string& fontDict, const std::vector<std::string>& more = {}) {
    std::vector<std::string> objects = {fontDict};
    objects.insert(objects.end(), more.begin(), more.end());
    // The document is stored before FontOf reads object 5 from it, which is the font dictionary
    // placed first in the object list.
    docs_.push_back(test::OpenFontDocument("<< /F1 5 0 R >>", objects));
    fonts_.push_back(FontOf(*docs_.back(), 5));
    // The cast checks that the dictionary produced a SimpleFont rather than another PdfFont
    // subclass, and Ok() checks that loading reported success.
    const auto* font = dynamic_cast<const SimpleFont*>(fonts_.back().get());
    EXPECT_NE(font, nullptr);
    EXPECT_TRUE(font->Ok());
    return *font;
  }
  // The code is packed into a one-byte string, so codes from 128 to 255 pass through a char cast;
  // only the Unicode values of the decoded result are returned.
  static std::vector<std::uint32_t> Unicode(const SimpleFont& font, int code) {
    return test::DecodeAt(font, std::string(1, static_cast<char>(code))).unicode;
  }
  static std::string Glyph(const SimpleFont& font, int code) {
    const char* name = font.GlyphName(code);
    return name != nullptr ? name : "<none>";
  }

 private:
  // fonts_ is declared after docs_, so it is destroyed first and every font goes away before the
  // document it was read from.
  std::vector<std::unique_ptr<PdfDocument>> docs_;
  std::vector<std::unique_ptr<PdfFont>> fonts_;
};

using Values = std::vector<std::uint32_t>;

// The cases cover the first and last table rows, blanks stripped around and after the comma, a
// style dropped for Symbol, names that are already standard, and near misses that must not match:
// a blank in place of the comma, a lowercase style, a prefix, the empty name, a name past the last
// row and a non-ASCII first byte.
TEST(StandardFontAliasTest, BlanksAreRemovedBeforeTheSortedTableIsSearched) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Arial", "Helvetica"},            // first row
      {"ZapfDingbats", "ZapfDingbats"},  // last row
      {"Arial, Bold", "Helvetica-Bold"},
      {" Arial,Bold ", "Helvetica-Bold"},
      {"Symbol,Bold", "Symbol"},
      {"TimesNewRomanPSMT,Italic", "Times-Italic"},
      {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
      {"Times-Roman", "Times-Roman"},
      {"Arial Bold", nullptr},  // the blank stood for the comma
      {"Arial,bold", nullptr},
      {"Aria", nullptr},
      {"", nullptr},
      {"Zzz", nullptr},
      {"\xC3\x84rial", nullptr},
  };
  for (const auto& [name, standard] : cases) {
    SCOPED_TRACE(name);
    // The result is a row index into StandardFontTable, whose name field is compared with the
    // expected standard font.
    const std::optional<std::int32_t> row = FindStandardFontAlias(EngineString(name));
    if (standard == nullptr) {
      EXPECT_FALSE(row.has_value());
    } else {
      ASSERT_TRUE(row.has_value());
      EXPECT_STREQ(StandardFontTable[*row].name, standard);
    }
  }
}

TEST_F(SimpleFontTest, ANonEmbeddedAliasTakesTheStandardFontsMetricsEncodingAndWidths) {
  // The descriptor's ascent loses to the standard font's.
  const SimpleFont& font =
      Build("<< /Subtype /TrueType /BaseFont /Arial,Bold /FontDescriptor << /Ascent 900 >> >>");
  // Metrics are per-thousand values in text-space units, so Helvetica-Bold's ascent of 718 reads
  // as 0.718.
  EXPECT_DOUBLE_EQ(font.Ascent(), 0.718);
  EXPECT_DOUBLE_EQ(font.Descent(), -0.207);
  EXPECT_DOUBLE_EQ(font.BBox()[0], -0.17);
  EXPECT_DOUBLE_EQ(font.BBox()[3], 0.962);
  EXPECT_EQ(Glyph(font, 0x27), "quoteright");  // Helvetica's own: Standard, not WinAnsi
  EXPECT_DOUBLE_EQ(font.Width('A'), 0.722);
  EXPECT_DOUBLE_EQ(font.Width(' '), 0.278);
  EXPECT_EQ(Unicode(font, 'A'), Values{'A'});

  // ZapfDingbats, the last table row, brings its own built-in encoding, where code 0x21 is named
  // a1.
  const SimpleFont& dingbats = Build("<< /Subtype /Type1 /BaseFont /ZapfDingbats >>");
  EXPECT_EQ(Glyph(dingbats, 0x21), "a1");
  EXPECT_DOUBLE_EQ(dingbats.Width(0x21), 0.974);
  EXPECT_DOUBLE_EQ(dingbats.Ascent(), 0.82);
}

// Unlike the non-embedded case, the FontFile2 program makes the descriptor's Ascent win (900
// becomes 0.9) and the encoding fall to the TrueType default, while widths still come from the
// standard font.
TEST_F(SimpleFontTest, AnEmbeddedAliasKeepsItsDescriptorAndEncodingButTheStandardWidths) {
  const std::string ttf = test::AsString(test::InstalledFontBytes("DejaVuSans.ttf"));
  const SimpleFont& font =
      Build("<< /Subtype /TrueType /BaseFont /Arial,Bold /FontDescriptor 6 0 R >>",
            {"<< /Ascent 900 /Descent 5000 /FontFile2 7 0 R >>", test::FlateStreamObject("", ttf)});
  EXPECT_DOUBLE_EQ(font.Ascent(), 0.9);
  EXPECT_DOUBLE_EQ(font.Descent(), -0.207);     // 5000 fails its test
  EXPECT_EQ(Glyph(font, 0x27), "quotesingle");  // a TrueType font's default, WinAnsi
  EXPECT_DOUBLE_EQ(font.Width('A'), 0.722);
}

// Each case reads one code's name from a base encoding that is named directly or as BaseEncoding,
// or else from the subtype's default; an unknown encoding name on Symbol leaves Symbol's built-in
// encoding. OwnsGlyphName is false in every case, because each name comes from a shared table.
TEST_F(SimpleFontTest, BaseEncodingsByNameAndDefaultsByType) {
  struct Case {
    const char* font;
    int code;
    const char* glyph;
  };
  const std::vector<Case> cases = {
      {"<< /Subtype /TrueType /BaseFont /ArialMT /Encoding /WinAnsiEncoding >>", 0x80, "Euro"},
      {"<< /Subtype /TrueType /BaseFont /Unlisted >>", 0x27, "quotesingle"},
      {"<< /Subtype /Type1 /BaseFont /Unlisted >>", 0x27, "quoteright"},
      {"<< /Subtype /Type1 >>", 0x60, "quoteleft"},
      {"<< /Subtype /Type1 /Encoding << /BaseEncoding /MacRomanEncoding >> >>", 0x80, "Adieresis"},
      {"<< /Subtype /Type1 /Encoding /MacExpertEncoding >>", 0x31, "oneoldstyle"},
      {"<< /Subtype /Type1 /Encoding /StandardEncoding >>", 0x27, "quoteright"},
      {"<< /Subtype /Type1 /BaseFont /Symbol /Encoding /Unknown >>", 0x61, "alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    const SimpleFont& font = Build(c.font);
    EXPECT_EQ(Glyph(font, c.code), c.glyph);
    EXPECT_FALSE(font.OwnsGlyphName(c.code));
  }
}

TEST_F(SimpleFontTest, DifferencesReplaceNamesFromRunningCodes) {
  // The log is created before Build so that it captures messages written while the font loads.
  ReportLog log;
  const SimpleFont& font = Build(
      "<< /Subtype /Type1 /Encoding << /Differences [65 /Alpha /Beta 300 /x /y 2.5 /Gamma -1"
      " /Delta /Epsilon 255 /Zeta /Eta] >> >>");
  // Differences trace: 65 gives Alpha and 66 gives Beta; 300 moves /x and /y out of range; the
  // non-integer 2.5 is the wrong-type entry that is logged; -1 drops /Delta so /Epsilon lands at
  // 0; 255 takes /Zeta and /Eta's 256 is dropped.
  EXPECT_EQ(Glyph(font, 65), "Alpha");
  EXPECT_EQ(Glyph(font, 66), "Beta");
  EXPECT_EQ(Glyph(font, 67), "C");
  EXPECT_EQ(Glyph(font, 0), "Epsilon");  // -1 was skipped, then 0
  EXPECT_EQ(Glyph(font, 255), "Zeta");   // 256 is skipped
  EXPECT_TRUE(font.OwnsGlyphName(65));
  EXPECT_FALSE(font.OwnsGlyphName(67));
  // The Differences name Alpha gives U+0391, the capital Greek letter, through the glyph-name
  // list.
  EXPECT_EQ(Unicode(font, 65), Values{0x391});
  EXPECT_EQ(log.Messages(),
            std::vector<std::string>{"Wrong type in font encoding resource differences ({0:s})"});
}

// The program's FontName wins over the BaseFont and descriptor name XYZ+Test. Its encoding block
// sets code 65 to Bee, a name the font owns, and code 66 to uni0041, whose Unicode value A is read
// from the uni form.
TEST_F(SimpleFontTest, EmbeddedType1ProgramsGiveNameAndEncoding) {
  const std::string pfa =
      "%!PS-AdobeFont-1.0: Test-Program 001.000\n/FontName /Test-Program def\n"
      "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
      "dup 65 /Bee put\ndup 66 /uni0041 put\nreadonly def\ncurrentdict end\ncurrentfile eexec\n";
  const SimpleFont& font =
      Build("<< /Subtype /Type1 /BaseFont /XYZ+Test /FontDescriptor 6 0 R >>",
            {"<< /FontName /XYZ+Test /FontFile 7 0 R >>", StreamObject("", pfa)});
  EXPECT_EQ(font.EmbeddedName()->View(), "Test-Program");
  EXPECT_EQ(Glyph(font, 65), "Bee");
  EXPECT_TRUE(font.OwnsGlyphName(65));
  EXPECT_EQ(Unicode(font, 66), Values{'A'});

  // A real program (the URW symbol font, in PFB form) with its own encoding.
  const std::string symbol = test::AsString(test::InstalledFontBytes("StandardSymbolsPS.t1"));
  const SimpleFont& symbolFont =
      Build("<< /Subtype /Type1 /BaseFont /StandardSymbolsPS /FontDescriptor 6 0 R >>",
            {"<< /FontFile 7 0 R >>", test::FlateStreamObject("", symbol)});
  EXPECT_EQ(symbolFont.EmbeddedName()->View(), "StandardSymbolsPS");
  EXPECT_EQ(Glyph(symbolFont, 'a'), "alpha");
  EXPECT_EQ(Unicode(symbolFont, 'a'), Values{0x3B1});

  // An Encoding entry wins over the program's encoding; the name still comes
  // from the program.
  const SimpleFont& overridden = Build(
      "<< /Subtype /Type1 /Encoding /WinAnsiEncoding /FontDescriptor << /FontFile 6 0 R >> >>",
      {StreamObject("", pfa)});
  EXPECT_EQ(overridden.EmbeddedName()->View(), "Test-Program");
  EXPECT_EQ(Glyph(overridden, 65), "A");
  // Because the encoding named in the dictionary supplies code 65's name, that name comes from a
  // shared table and is not owned.
  EXPECT_FALSE(overridden.OwnsGlyphName(65));
}

// A FontFile3 stream of subtype Type1C makes the font kFontType1C. Codes that the CFF encoding
// names (65, and 200 with Alpha.alt) come from the program, and 200's name is owned; codes it
// leaves out keep the Standard name.
TEST_F(SimpleFontTest, EmbeddedCffProgramsFillTheirGapsFromStandard) {
  const std::string cff =
      test::AsString(test::ReadFileBytes(test::FontFixturePath("charset0-enc0.cff")));
  const SimpleFont& font = Build("<< /Subtype /Type1 /FontDescriptor << /FontFile3 6 0 R >> >>",
                                 {StreamObject("/Subtype /Type1C", cff)});
  EXPECT_EQ(font.Type(), kFontType1C);
  EXPECT_EQ(font.EmbeddedName()->View(), "TestCharset0");
  EXPECT_EQ(Glyph(font, 65), "A");
  EXPECT_EQ(Glyph(font, 200), "Alpha.alt");
  EXPECT_TRUE(font.OwnsGlyphName(200));
  EXPECT_EQ(Glyph(font, 'a'), "a");  // not in the program: Standard's
  EXPECT_FALSE(font.OwnsGlyphName('a'));
  // A program that does not parse leaves the dictionary's default.
  const SimpleFont& broken =
      Build("<< /Subtype /Type1C /FontDescriptor << /FontName /Kept /FontFile3 6 0 R >> >>",
            {StreamObject("/Subtype /Type1C", cff.substr(0, 40))});
  // The first 40 bytes of the program do not parse, so the name is the descriptor's FontName and
  // code 0x27 keeps quoteright, the default for this subtype.
  EXPECT_EQ(broken.EmbeddedName()->View(), "Kept");
  EXPECT_EQ(Glyph(broken, 0x27), "quoteright");
}

// Type 3 widths are scaled by the FontMatrix instead of by 1/1000: 50 × 0.01 gives 0.5 and 70 ×
// 0.01 gives 0.7. The BBox stays unscaled. GetCharProc looks up the code's Differences name in
// CharProcs and gives null for a name that has no procedure, a code without a Differences name,
// and a code above 255.
TEST_F(SimpleFontTest, Type3FontsKeepGlyphProceduresResourcesAndTheirOwnUnits) {
  const SimpleFont& font = Build(
      "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 -10 75 80]"
      " /CharProcs << /square 6 0 R >> /Encoding << /Differences [65 /square /round] >>"
      " /FirstChar 65 /LastChar 66 /Widths [50 70] /Resources << /ProcSet [/PDF] >> >>",
      {StreamObject("", "50 0 d0 0 0 50 50 re f")});
  EXPECT_EQ(font.Type(), kFontType3);
  EXPECT_DOUBLE_EQ(font.FontMatrix()[0], 0.01);
  EXPECT_DOUBLE_EQ(font.BBox()[1], -10);  // as written
  EXPECT_DOUBLE_EQ(font.Width(65), 0.5);
  EXPECT_DOUBLE_EQ(font.Width(66), 0.7);
  const PdfObject square = font.GetCharProc(65);
  ASSERT_TRUE(square.IsStream());
  EXPECT_EQ(test::StreamBytes(square), "50 0 d0 0 0 50 50 re f");
  EXPECT_TRUE(font.GetCharProc(66).IsNull());  // /round is not in CharProcs
  EXPECT_TRUE(font.GetCharProc(67).IsNull());  // C has no procedure either
  EXPECT_TRUE(font.GetCharProc(300).IsNull());
  ASSERT_NE(font.GetType3Resources(), nullptr);
  EXPECT_TRUE(font.GetType3Resources()->Lookup("ProcSet").IsArray());

  ReportLog log;
  // An array given as CharProcs and a number given as Resources are both rejected: one message is
  // logged, every procedure lookup gives null, and no resources dictionary is returned.
  const SimpleFont& bare = Build("<< /Subtype /Type3 /CharProcs [] /Resources 5 >>");
  EXPECT_EQ(log.Count("Missing or invalid CharProcs dictionary in Type 3 font"), 1);
  EXPECT_TRUE(bare.GetCharProc('A').IsNull());
  EXPECT_EQ(bare.GetType3Resources(), nullptr);
  // FontMatrix applies to every simple font; a partial one keeps the rest.
  const SimpleFont& matrix = Build("<< /Subtype /Type1 /FontMatrix [2 /x 3] >>");
  // Trace for [2 /x 3]: entry 0 takes 2, the non-number /x leaves entry 1 at 0, entry 2 takes 3,
  // and entries 3 to 5 keep their defaults 1, 0 and 0.
  EXPECT_EQ(matrix.FontMatrix(), (std::array<double, 6>{2, 0, 3, 1, 0, 0}));
}

// Only codes 0x41 and 0x43 are replaced, the latter by the two values f and i, and B keeps its
// glyph-name value. A ToUnicode given as a name instead of a stream leaves the glyph-name mapping
// in place.
TEST_F(SimpleFontTest, AToUnicodeStreamOverridesCodeByCode) {
  const std::string cmap = "begincmap 2 beginbfchar <41> <03B1> <43> <00660069> endbfchar endcmap";
  const SimpleFont& font =
      Build("<< /Subtype /Type1 /ToUnicode 6 0 R >>", {test::FlateStreamObject("", cmap)});
  EXPECT_EQ(Unicode(font, 'A'), Values{0x3B1});
  EXPECT_EQ(Unicode(font, 'B'), Values{'B'});
  EXPECT_EQ(Unicode(font, 'C'), (Values{'f', 'i'}));
  const SimpleFont& named = Build("<< /Subtype /Type1 /ToUnicode /Identity-H >>");
  EXPECT_EQ(Unicode(named, 'A'), Values{'A'});
}

// Configure applies the settings text before each Build. By default, g41 is read as decimal 41 and
// uni20AC as hexadecimal. A bare name such as Cf, or g3A itself, makes g-names hexadecimal. In the
// long case, leading or trailing text around digits is ignored (ab12 gives 12, uni20ACxyz gives
// 0x20AC), while uni forms of other lengths, cid names and .notdef give nothing.
TEST_F(SimpleFontTest, NumericGlyphNamesByTheSettings) {
  struct Case {
    const char* config;
    const char* differences;
    std::vector<std::pair<int, Values>> expected;
  };
  const std::vector<Case> cases = {
      {"", "1 /g41 /uni20AC", {{1, {41}}, {2, {0x20AC}}}},
      // A hexadecimal-looking missing name turns the others hexadecimal.
      {"", "1 /g41 /Cf", {{1, {0x41}}, {2, {0xCF}}}},
      {"", "1 /g41 /g3A", {{1, {0x41}}, {2, {0x3A}}}},
      {"",
       "1 /12 /x123 /ab12 /uni20ACxyz /uni1F600 /uniFFFFFFFFFFFF /cid123 /.notdef",
       {{1, {12}}, {2, {123}}, {3, {12}}, {4, {0x20AC}}, {5, {}}, {6, {}}, {7, {}}, {8, {}}}},
      {"mapNumericCharNames no\n", "1 /g41", {{1, {}}}},
      // Unknown names map every code without a value to itself.
      {"mapNumericCharNames no\nmapUnknownCharNames yes\n",
       "1 /g41",
       {{1, {1}}, {2, {2}}, {0, {}}, {'A', {'A'}}}},
      {"mapNumericCharNames no\nmapUnknownCharNames yes\n", "1 /A", {{1, {'A'}}, {2, {}}}},
      // Numeric names on: unknown names are not mapped to their codes.
      {"mapUnknownCharNames yes\n", "1 /Boo", {{1, {}}, {2, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config) + c.differences);
    Configure(c.config);
    const SimpleFont& font = Build("<< /Subtype /Type1 /Encoding << /Differences [" +
                                   std::string(c.differences) + "] >> >>");
    // The code is streamed after a failing comparison so the failing entry can be identified
    // inside the case.
    for (const auto& [code, values] : c.expected) EXPECT_EQ(Unicode(font, code), values) << code;
  }
}

// Both digit readers take only the leading digits, give 0 when there are none (a sign counts as a
// non-digit) and saturate at 0xFFFFFFFF. A name is hex-like only when it starts with a letter and
// has a hexadecimal letter among the characters that follow.
TEST(NumericGlyphNamesTest, DigitReadersStopAtOtherCharactersAndSaturate) {
  EXPECT_EQ(ReadHexDigits("20ACz1"), 0x20ACu);
  EXPECT_EQ(ReadHexDigits("ffffffff"), 0xFFFFFFFFu);
  EXPECT_EQ(ReadHexDigits("123456789abcdef"), 0xFFFFFFFFu);
  EXPECT_EQ(ReadHexDigits("x1"), 0u);
  EXPECT_EQ(ReadDecimalDigits("0042.5"), 42u);
  EXPECT_EQ(ReadDecimalDigits("99999999999999999999"), 0xFFFFFFFFu);
  EXPECT_EQ(ReadDecimalDigits("-1"), 0u);
  EXPECT_TRUE(IsHexLikeGlyphName("Cf"));
  EXPECT_TRUE(IsHexLikeGlyphName("gA0"));
  EXPECT_FALSE(IsHexLikeGlyphName("g41"));  // no letter among the digits
  EXPECT_FALSE(IsHexLikeGlyphName("41"));
  EXPECT_FALSE(IsHexLikeGlyphName("1AB"));  // must start with a letter
  EXPECT_EQ(NumericGlyphNameValue("Cf", false), std::nullopt);
  // With the flag false, the hex-like name Cf has no value, and uni12, with fewer than four hex
  // digits, has none either.
  EXPECT_EQ(NumericGlyphNameValue("uni12", false), std::nullopt);
}

// Trace: FirstChar 65 places the three entries at 65, 66 and 67. Code 64 lies below FirstChar,
// code 66 holds a non-number, and codes 68 to 70 lie past the array, so each of these takes
// MissingWidth 250, which is 0.25. The widths differ, so flag bit 1 stays clear. DecodeAt reports
// the width as dx.
TEST_F(SimpleFontTest, WidthsFromTheArrayWithinFirstAndLastChar) {
  const SimpleFont& font = Build(
      "<< /Subtype /TrueType /FirstChar 65 /LastChar 70 /Widths [500 /x 600]"
      " /FontDescriptor << /MissingWidth 250 /Flags 32 >> >>");
  EXPECT_DOUBLE_EQ(font.Width(64), 0.25);
  EXPECT_DOUBLE_EQ(font.Width(65), 0.5);
  EXPECT_DOUBLE_EQ(font.Width(66), 0.25);  // not a number
  EXPECT_DOUBLE_EQ(font.Width(67), 0.6);
  EXPECT_DOUBLE_EQ(font.Width(68), 0.25);  // past the array's end
  EXPECT_EQ(font.Flags() & 1, 0);
  EXPECT_EQ(test::DecodeAt(font, "C").dx, 0.6);

  // FirstChar -5 is clamped to 0, so the array starts at code 0. Code 3 lies past the array and,
  // with no descriptor, gets width 0.
  const SimpleFont& clamped =
      Build("<< /Subtype /TrueType /FirstChar -5 /LastChar 300 /Widths [100 200 300] >>");
  EXPECT_DOUBLE_EQ(clamped.Width(0), 0.1);
  EXPECT_DOUBLE_EQ(clamped.Width(2), 0.3);
  EXPECT_DOUBLE_EQ(clamped.Width(3), 0);
}

TEST_F(SimpleFontTest, EqualWidthsMarkTheFontFixedPitch) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"[500 500 500 500]", true},
      {"[500 500 500.02 500]", false},  // 0.00002 text-space units apart
      {"[500 500 500.01 500]", true},   // 0.00001: within the tolerance
      {"[500 /x 500]", true},
      {"[]", true},
  };
  // Flag bit 1 is set when all numeric widths are equal within the tolerance. Non-numbers are
  // skipped, an empty array counts as fixed pitch, and the descriptor's bit 4 is kept.
  for (const auto& [widths, fixed] : cases) {
    SCOPED_TRACE(widths);
    const SimpleFont& font = Build("<< /Subtype /Type1 /FirstChar 32 /Widths " +
                                   std::string(widths) + " /FontDescriptor << /Flags 4 >> >>");
    EXPECT_EQ((font.Flags() & 1) != 0, fixed);
    EXPECT_EQ(font.Flags() & 4, 4);
  }
}

TEST_F(SimpleFontTest, WithoutWidthsAStandardFontByTheDescriptorFlags) {
  struct Case {
    const char* font;
    double a;  // width of code 'A'
    double x;  // width of code 'x'
  };
  // With no Widths array, the descriptor flags pick a standard font whose widths are used. In the
  // last case, A's Differences name is missing from that font, so A takes MissingWidth 900, while
  // x keeps the standard width.
  const std::vector<Case> cases = {
      {"<< /Subtype /TrueType >>", 0.722, 0.5},  // flags 2: Times-Roman
      {"<< /Subtype /TrueType /FontDescriptor << /Flags 1 >> >>", 0.6, 0.6},  // Courier
      {"<< /Subtype /TrueType /FontDescriptor << /Flags 262176 >> >>", 0.722, 0.556},
      {"<< /Subtype /TrueType /FontDescriptor << /Flags 98 >> >>", 0.611, 0.444},
      {"<< /Subtype /TrueType /FontDescriptor << /MissingWidth 900 /Flags 32 >>"
       " /Encoding << /Differences [65 /NoSuchGlyph] >> >>",
       0.9, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    const SimpleFont& font = Build(c.font);
    EXPECT_DOUBLE_EQ(font.Width('A'), c.a);
    EXPECT_DOUBLE_EQ(font.Width('x'), c.x);
  }
}

// The unicodeToUnicode setting binds the font name MyRemapFont to the file. On each line, the
// first hex code maps to the values that follow it. A code missing from the file, such as C,
// decodes to nothing, and a font with another name is left alone.
TEST_F(SimpleFontTest, AUnicodeToUnicodeMapRewritesTheFirstValues) {
  const std::string map = WriteFile("remap.txt", "0041 0061\n0042 0062 0063\n");
  Configure("unicodeToUnicode Remap " + map + "\n");
  const SimpleFont& font = Build("<< /Subtype /Type1 /BaseFont /MyRemapFont >>");
  EXPECT_EQ(Unicode(font, 'A'), Values{'a'});
  EXPECT_EQ(Unicode(font, 'B'), (Values{'b', 'c'}));
  EXPECT_EQ(Unicode(font, 'C'), Values{});
  const SimpleFont& other = Build("<< /Subtype /Type1 /BaseFont /Other >>");
  EXPECT_EQ(Unicode(other, 'A'), Values{'A'});
}

TEST_F(SimpleFontTest, DecodingTakesOneByteAndNothingFromAnEmptyText) {
  const SimpleFont& font = Build("<< /Subtype /Type1 /BaseFont /Helvetica >>");
  // A simple font consumes one byte even when more text follows: dx is Helvetica's width for A,
  // 0.667, and dy is 0. An empty text consumes nothing and yields no values and no advance.
  const test::Decoded two = test::DecodeAt(font, "AB");
  EXPECT_EQ(two.used, 1);
  EXPECT_EQ(two.code, 0x41u);
  EXPECT_DOUBLE_EQ(two.dx, 0.667);
  EXPECT_EQ(two.dy, 0);
  const test::Decoded none = test::DecodeAt(font, "");
  EXPECT_EQ(none.used, 0);
  EXPECT_TRUE(none.unicode.empty());
  EXPECT_EQ(none.dx, 0);
  const test::Decoded high = test::DecodeAt(font, "\xE1");
  EXPECT_EQ(high.code, 0xE1u);
  EXPECT_EQ(high.unicode, Values{0xC6});                      // AE in Standard
  EXPECT_TRUE(test::DecodeAt(font, "\xFF").unicode.empty());  // no glyph at 255
}

}  // namespace
}  // namespace tv
