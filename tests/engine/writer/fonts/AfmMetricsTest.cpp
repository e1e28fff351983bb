// AFM files read into slots: small files made for each rule, and the Nimbus
// Sans metrics measured against FreeType's reading of the same face.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/writer/fonts/AfmMetrics.h"
#include "engine/writer/fonts/WriterEncoding.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/engine/writer/fonts/FontTestSupport.h"
#include "tests/support/FreeTypeYardstick.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFontConfig.h"

namespace tv {
namespace {

using testing::WriterFixture;

using testing::kNimbusSansAfm;
using testing::kNimbusSansOtf;

// A small AFM file: the globals given, then the character metrics given.
std::string Afm(const std::string& globals, const std::string& metrics = "",
                const std::string& tail = "EndFontMetrics\n") {
  // The header always comes first. The default tail closes the file, and a tail of "" leaves
  // EndFontMetrics out, as the failing cases need.
  return "StartFontMetrics 4.1\nComment made for a test\nFontName Test-Roman\n" + globals +
         metrics + tail;
}

// Three glyphs, "space" among them, with codes 32, 65 and 66.
const std::string kThreeRows =
    "StartCharMetrics 3\n"
    "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;\n"
    "C 65 ; WX 700 ; N B ; B 10 0 690 700 ;\n"
    "C 66 ; WX 600 ; N A ; B 10 0 590 700 ; L f fi ; L l fl ;\n"
    "EndCharMetrics\n";

// Each Load writes a new file (f0.afm, f1.afm and so on) in the temporary folder and loads it into
// font slot 0, so every load in a test reuses the same slot.
class AfmMetricsTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
  }
  // Encoding 0 is winansi, as BuiltinWriterEncoding(0) shows in the last test, and
  // kFontEncodingBuiltin keeps the font's own codes. The result is 1 for a good read and 0 for a
  // failed one.
  int Load(const std::string& text, std::int32_t encoding = 0, const char* name = "Test-Roman") {
    path = folder.Write("f" + std::to_string(files++) + ".afm", text);
    return pdfw_load_afm_font(ctx, Slot(), name, encoding, path.c_str());
  }
  WriterFontSlot& Slot() { return testing::FontSlotRow(ctx, 0); }

  TempFolder folder;
  std::string path;
  int files = 0;
};

// Ascender 718.5 is stored as its integer part, while ItalicAngle and FontBBox keep their
// decimals. The flags come out Nonsymbolic and Italic. The rows keep the file's order, so index 2
// is code 66, named A, with two ligatures.
TEST_F(AfmMetricsTest, GlobalsAndRowsFillTheSlot) {
  ASSERT_EQ(Load(Afm("FullName Test Roman\nFamilyName Test\nWeight Regular\nItalicAngle -9.5\n"
                     "IsFixedPitch false\nFontBBox -10 -220.5 1000 900\nUnderlinePosition -90\n"
                     "UnderlineThickness 40\nEncodingScheme AdobeStandardEncoding\n"
                     "CapHeight 650\nXHeight 450\nAscender 718.5\nDescender -210\nStdHW 30\n"
                     "StdVW 80\n",
                     kThreeRows),
                 kFontEncodingBuiltin),
            1);
  const WriterFontSlot& slot = Slot();
  EXPECT_EQ(slot.name, "Test-Roman");
  EXPECT_EQ(slot.kind, kFontKindType1);
  EXPECT_EQ(slot.encoding, kFontEncodingBuiltin);
  EXPECT_EQ(slot.encodingName, "AdobeStandardEncoding");
  EXPECT_EQ(slot.italicAngle, -9.5f);
  EXPECT_EQ(slot.fixedPitch, 0);
  EXPECT_EQ(slot.bbox, (std::array<float, 4>{-10, -220.5f, 1000, 900}));
  EXPECT_EQ(slot.underlinePosition, -90);
  EXPECT_EQ(slot.underlineThickness, 40);
  EXPECT_EQ(slot.capHeight, 650);
  EXPECT_EQ(slot.xHeight, 450);
  EXPECT_EQ(slot.ascender, 718);  // 718.5: the integer part
  EXPECT_EQ(slot.descender, -210);
  EXPECT_EQ(slot.stemH, 30);
  EXPECT_EQ(slot.stemV, 80);
  EXPECT_EQ(slot.flags, kDescriptorNonsymbolic | kDescriptorItalic);
  ASSERT_EQ(slot.charMetricCount, 3);
  ASSERT_EQ(slot.charMetrics.size(), 3u);
  const AfmCharMetric& a = slot.charMetrics[2];
  EXPECT_EQ(a.code, 66);
  EXPECT_EQ(a.wx, 600);
  EXPECT_EQ(a.name, "A");
  EXPECT_EQ(a.bbox, (std::array<float, 4>{10, 0, 590, 700}));
  ASSERT_EQ(a.ligatures.size(), 2u);
  EXPECT_EQ(a.ligatures[1].successor, "l");
  EXPECT_EQ(a.ligatures[1].ligature, "fl");
}

// With an encoding the widths go by glyph name; with the font's own, by code.
TEST_F(AfmMetricsTest, WidthsByGlyphNameOrByCode) {
  // Under encoding 0, code 65 gets 600 from the row named A even though that row's code is 66, and
  // 'C', which has no row of its own, takes space's 250. Under the built-in encoding the code
  // decides instead, so 65 gets 700 from the B row.
  ASSERT_EQ(Load(Afm("", kThreeRows), 0), 1);
  EXPECT_EQ(Slot().encoding, 0);
  EXPECT_EQ(Slot().widths['A'], 600);  // the row named A, whatever its code
  EXPECT_EQ(Slot().widths['B'], 700);
  EXPECT_EQ(Slot().widths[0xA0], 250);  // winansi's second space
  EXPECT_EQ(Slot().widths['C'], 250);   // no such glyph: the width of space
  ASSERT_EQ(Load(Afm("", kThreeRows), kFontEncodingBuiltin), 1);
  EXPECT_EQ(Slot().widths['A'], 700);  // the row whose code is 65
  EXPECT_EQ(Slot().widths['B'], 600);
  EXPECT_EQ(Slot().widths[0xA0], 250);
}

// Each case loads its globals over kThreeRows and checks one rule. Without StdVW the stem comes
// from the weight: Bold gives 165, Light 71, and Medium, Extra Bold or no weight all give 109. The
// weight is matched against the whole rest of the line.
TEST_F(AfmMetricsTest, GlobalRules) {
  struct Case {
    const char* what;
    std::string globals;
    std::function<void(const WriterFontSlot&)> check;
  };
  // IsFixedPitch is 0 only for the lower-case word false, and a CharWidth line alone also sets
  // fixed pitch. "Minion MM" marks a Multiple Master, but a family that is only MM stays Type 1.
  const Case cases[] = {
      {"StandardEncoding is Adobe's", "EncodingScheme StandardEncoding\n",
       [](const WriterFontSlot& s) { EXPECT_EQ(s.encodingName, "AdobeStandardEncoding"); }},
      {"no scheme: FontSpecific", "",
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.encodingName, "FontSpecific");
         EXPECT_EQ(s.flags & kDescriptorSymbolic, kDescriptorSymbolic);
       }},
      {"Bold without StdVW", "Weight Bold\n",
       [](const WriterFontSlot& s) { EXPECT_EQ(s.stemV, 165); }},
      {"StdVW wins over the weight", "Weight Bold\nStdVW 80\n",
       [](const WriterFontSlot& s) { EXPECT_EQ(s.stemV, 80); }},
      {"a weight not in the table", "Weight Medium\n",
       [](const WriterFontSlot& s) { EXPECT_EQ(s.stemV, 109); }},
      {"no weight", "", [](const WriterFontSlot& s) { EXPECT_EQ(s.stemV, 109); }},
      {"the other weights", "Weight Light\n",
       [](const WriterFontSlot& s) { EXPECT_EQ(s.stemV, 71); }},
      {"a weight is the whole rest of the line", "Weight Extra Bold\n",
       [](const WriterFontSlot& s) { EXPECT_EQ(s.stemV, 109); }},
      {"IsFixedPitch true", "IsFixedPitch true\n",
       [](const WriterFontSlot& s) { EXPECT_EQ(s.fixedPitch, 1); }},
      {"only 'false' is false", "IsFixedPitch False\n",
       [](const WriterFontSlot& s) { EXPECT_EQ(s.fixedPitch, 1); }},
      {"CharWidth makes a fixed pitch", "CharWidth 600 0\n",
       [](const WriterFontSlot& s) { EXPECT_EQ(s.fixedPitch, 1); }},
      {"a Multiple Master family", "FamilyName Minion MM\n",
       [](const WriterFontSlot& s) { EXPECT_EQ(s.kind, kFontKindMultipleMaster); }},
      {"' MM' alone is no family", "FamilyName  MM\n",
       [](const WriterFontSlot& s) { EXPECT_EQ(s.kind, kFontKindType1); }},
      {"a colon ends a keyword", "Ascender:600\nCapHeight: 610\n",
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.ascender, 600);
         EXPECT_EQ(s.capHeight, 610);
       }},
      {"values without digits are 0", "Ascender x\nItalicAngle nan\n",
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.ascender, 0);
         EXPECT_EQ(s.italicAngle, 0);
       }},
      {"decimals with an exponent", "ItalicAngle -1.2e1\n",
       [](const WriterFontSlot& s) { EXPECT_EQ(s.italicAngle, -12); }},
      {"decimals are kept within their limit", "FontBBox -1e300 0 2000000 1e6\n",
       [](const WriterFontSlot& s) {
         // Decimals are clamped to ±1e6: -1e300 becomes -1e6 and 2000000 becomes 1e6, while 1e6
         // itself is kept.
         EXPECT_EQ(s.bbox, (std::array<float, 4>{-1e6f, 0, 1e6f, 1e6f}));
       }},
      {"integers saturate", "Ascender 99999999999\nDescender -99999999999\n",
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.ascender, INT32_MAX);
         EXPECT_EQ(s.descender, INT32_MIN);
       }},
      {"unknown keywords and their values are passed over", "MetricsSets 0\nIsBaseFont true\n",
       [](const WriterFontSlot& s) { EXPECT_EQ(s.name, "Test-Roman"); }},
  };
  // SCOPED_TRACE names the case in any failure inside its check, and the ASSERT stops at the first
  // file that does not load.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Load(Afm(c.globals, kThreeRows)), 1);
    c.check(Slot());
  }
}

TEST_F(AfmMetricsTest, CharacterMetricRules) {
  // Two of three declared rows, then the end of the font: the third row
  // stays empty, code 0 with width 0.
  ASSERT_EQ(Load(Afm("", "StartCharMetrics 3\nC 65 ; WX 700 ; N A ;\nC 66 ; WX 600 ; N B ;\n"),
                 kFontEncodingBuiltin),
            1);
  EXPECT_EQ(Slot().charMetrics[2].code, 0);
  EXPECT_EQ(Slot().widths[0], 0);
  EXPECT_EQ(Slot().widths['C'], 250);  // no space: 250
  // Two rows named space: the first one's width is the default.
  ASSERT_EQ(Load(Afm("",
                     "StartCharMetrics 2\nC 32 ; WX 300 ; N space ;\n"
                     "C -1 ; WX 400 ; N space ;\nEndCharMetrics\n"),
                 0),
            1);
  // Under encoding 0, 'x' has no row, so it takes the default width: 300 from the first space row,
  // not 400.
  EXPECT_EQ(Slot().widths['x'], 300);
  // "W" gives both advances; a later row of the same code wins.
  ASSERT_EQ(Load(Afm("",
                     "StartCharMetrics 2\nC 65 ; W 500 20 ; N A ;\nC 65 ; WX 510 ;\n"
                     "EndCharMetrics\n"),
                 kFontEncodingBuiltin),
            1);
  // "W 500 20" sets wy to 20 on row 0. Row 1 repeats code 65 with WX 510, so the width of 'A' is
  // 510. Row 1 has no N, so its name stays empty.
  EXPECT_EQ(Slot().charMetrics[0].wy, 20);
  EXPECT_EQ(Slot().widths['A'], 510);
  EXPECT_EQ(Slot().charMetrics[1].name, "");
}

// Kerning and composites are passed over token by token: a comment inside
// them that holds the word EndFontMetrics ends the file there.
TEST_F(AfmMetricsTest, KerningAndCompositesArePassedOver) {
  // All the kern and composite sections are skipped, and the width of A under encoding 0 is still
  // 600.
  ASSERT_EQ(Load(Afm("", kThreeRows,
                     "StartKernData\nStartKernPairs 2\nKPX A B -40\nKPX B A -30\nEndKernPairs\n"
                     "StartTrackKern 1\nTrackKern 0 6 -0.1 72 -0.5\nEndTrackKern\n"
                     "EndKernData\nStartComposites 1\nCC Aacute 2 ; PCC A 0 0 ; PCC acute 200 "
                     "200 ;\nEndComposites\nEndFontMetrics\n")),
            1);
  EXPECT_EQ(Slot().widths['A'], 600);
  // This load succeeds even though its kern sections never close, unlike the last failing case of
  // FilesThatFailTheRead.
  ASSERT_EQ(Load(Afm("", kThreeRows,
                     "StartKernData\nStartKernPairs 1\nComment EndFontMetrics is here\n")),
            1);
}

// Each broken file returns 0 with exactly one nesting report. The slot is left with no rows, an
// empty name and an ascender of 800. A token or line one past kAfmTokenMax fails, as do a negative
// row count, a count over kAfmMaxCharMetrics, and a count that differs from the rows read.
TEST_F(AfmMetricsTest, FilesThatFailTheRead) {
  const std::string longToken(kAfmTokenMax + 1, 'n');
  const std::string longLine(kAfmTokenMax + 1, 'c');
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"no EndFontMetrics", Afm("", kThreeRows, "")},
      {"the file ends inside the metrics", Afm("", "StartCharMetrics 3\nC 32 ; WX 250 ;\n", "")},
      {"more entries than declared", Afm("",
                                         "StartCharMetrics 1\nC 32 ; WX 1 ;\nC 33 ; WX 2 ;\n"
                                         "EndCharMetrics\n")},
      {"fewer entries than declared", Afm("",
                                          "StartCharMetrics 3\nC 32 ; WX 1 ;\n"
                                          "EndCharMetrics\n")},
      {"a token the metrics do not know", Afm("",
                                              "StartCharMetrics 1\nC 32 ; WX 1 ; XX 2 ;\n"
                                              "EndCharMetrics\n")},
      {"a value cut off by the end", "StartFontMetrics 4.1\nAscender"},
      {"a negative row count", Afm("", "StartCharMetrics -1\nEndCharMetrics\n")},
      {"a row count over the limit",
       Afm("", "StartCharMetrics " + std::to_string(kAfmMaxCharMetrics + 1) + "\n")},
      {"a token over the limit", Afm("FontName " + longToken + "\n", kThreeRows)},
      {"a line over the limit", Afm("Comment " + longLine + "\n", kThreeRows)},
      {"a skipped section without its end", Afm("", kThreeRows, "StartKernPairs 1\nKPX A B 1\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reports reports;
    EXPECT_EQ(Load(c.text), 0);
    EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrNesting});
    // What the read stored is not kept.
    EXPECT_TRUE(Slot().charMetrics.empty());
    EXPECT_EQ(Slot().name, "");
    EXPECT_EQ(Slot().ascender, 800);
  }
  // The limits themselves are accepted.
  const std::string token(kAfmTokenMax, 'n');
  // A name and a comment of exactly kAfmTokenMax characters load, and the slot takes that token as
  // its name.
  ASSERT_EQ(
      Load(Afm("FontName " + token + "\nComment " + token + "\n", kThreeRows), 0, token.c_str()),
      1);
  EXPECT_EQ(Slot().name, token);
  Reports reports;
  // A file that cannot be opened returns 0 but reports nothing, unlike a file that fails to parse.
  EXPECT_EQ(pdfw_load_afm_font(ctx, Slot(), "X", 0, (folder / "missing.afm").c_str()), 0);
  EXPECT_TRUE(reports.codes.empty());
}

TEST_F(AfmMetricsTest, NamesAndMissingSections) {
  // These reports gather across all three loads, hence the clear between them.
  Reports reports;
  // Another name than the one asked for: reported, the file's name kept.
  ASSERT_EQ(Load(Afm("", kThreeRows), 0, "Other"), 1);
  EXPECT_EQ(Slot().name, "Test-Roman");
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrRange});
  // No FontName: the name asked for.
  reports.codes.clear();
  ASSERT_EQ(Load("StartFontMetrics 4.1\n" + kThreeRows + "EndFontMetrics\n", 0, "Asked"), 1);
  EXPECT_EQ(Slot().name, "Asked");
  EXPECT_TRUE(reports.codes.empty());
  // No character metrics: reported, and loaded with the default widths.
  ASSERT_EQ(Load(Afm("", "")), 1);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrNesting});
  EXPECT_EQ(Slot().widths['A'], 250);
}

// Every glyph of Nimbus Sans has the advance FreeType gives the same glyph
// of the OpenType font of the same face; the winansi widths follow them.
TEST_F(AfmMetricsTest, NimbusSansWidthsEqualFreeTypes) {
  // The real Nimbus Sans AFM is read with encoding 0 and its scheme maps to AdobeStandardEncoding.
  // Its widths are then compared with FreeType's reading of the OpenType face.
  ASSERT_EQ(pdfw_load_afm_font(ctx, Slot(), "NimbusSans-Regular", 0, kNimbusSansAfm), 1);
  const WriterFontSlot& slot = Slot();
  EXPECT_EQ(slot.name, "NimbusSans-Regular");
  EXPECT_EQ(slot.encodingName, "AdobeStandardEncoding");
  const testing::FreeTypeFace face(kNimbusSansOtf);
  ASSERT_TRUE(face.Ok());
  const auto advanceOf = [&](const std::string& name) -> std::optional<long> {
    const FT_UInt glyph = FT_Get_Name_Index(face.Face(), name.c_str());
    if (glyph == 0) return std::nullopt;
    // The advance is scaled to 1000 units per em with integer division in long arithmetic, so it
    // is truncated. Each AFM WX must equal that result.
    return face.Advance(glyph) * 1000 / face.UnitsPerEm();
  };
  int compared = 0;
  // Every row except .notdef must name a glyph found in the face, and 854 rows are compared in
  // all.
  for (const AfmCharMetric& row : slot.charMetrics) {
    if (row.name == ".notdef") continue;
    const std::optional<long> advance = advanceOf(row.name);
    ASSERT_TRUE(advance.has_value()) << row.name;
    EXPECT_EQ(row.wx, *advance) << row.name;
    ++compared;
  }
  EXPECT_EQ(compared, 854);
  const WriterEncoding& winansi = *BuiltinWriterEncoding(0);
  // For each winansi code, a named glyph must have its FreeType advance. An empty name, or a glyph
  // the face lacks, must have a width of 278.
  for (int code = 0; code < 256; ++code) {
    const std::string& name = winansi.glyphs[static_cast<std::size_t>(code)];
    const std::optional<long> advance = name.empty() ? std::nullopt : advanceOf(name);
    EXPECT_EQ(slot.widths[code], advance.value_or(278)) << code;
  }
}

}  // namespace
}  // namespace tv
