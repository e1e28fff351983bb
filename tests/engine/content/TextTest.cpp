// Text through the recording target with real font dictionaries: the text
// state and positioning operators, advances of simple and composite fonts in
// both writing modes, the per-character and whole-string paths, Type 3
// glyphs run in states of their own, pattern-filled text, hidden text, and
// the fonts and glyphs that show each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/FontSetCache.h"
#include "engine/reader/settings/EngineSettingsLease.h"
#include "tests/engine/content/ContentTestSupport.h"

namespace tv {
namespace {

using test::ContentRunner;
using test::StreamText;
using test::WithoutFlush;
using Lines = std::vector<std::string>;
using Messages = std::vector<std::string>;

// Widths of 500 for the codes 32 to 98.
std::string HalfWidths() {
  std::string widths = "[";
  for (int code = 32; code <= 98; ++code) widths += " 500";
  return widths + " ]";
}

const char* const kCid =
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";

// F1: a simple font of widths 0.5; H: Type 0 over Identity-H, V: the same
// vertically; T3: a Type 3 font whose glyph "a" sets a colour and moves the
// text, "b" uses the font's own resources, code "c" has no procedure; Self
// shows itself; A and B show each other. The Font dictionary is reached
// through a reference, and the glyphs' fonts through the same one.
void DefineFonts(ContentRunner& runner) {
  runner
      .Object(1,
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32"
              " /LastChar 98 /Widths " +
                  HalfWidths() + " >>")
      .Object(2,
              "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H"
              " /DescendantFonts [3 0 R] >>")
      .Object(3, std::string("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Cid ") + kCid +
                     " /DW 1000 /W [1 [500 600]] >>")
      .Object(4,
              "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-V"
              " /DescendantFonts [5 0 R] >>")
      .Object(5, std::string("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Cid ") + kCid +
                     " /DW2 [880 -1000] /W2 [1 [-900 250 880]] >>")
      .Object(6,
              "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000]"
              " /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 7 0 R /b 8 0 R >>"
              " /Encoding << /Type /Encoding /Differences [97 /a /b /c] >>"
              " /FirstChar 97 /LastChar 99 /Widths [1000 500 250]"
              " /Resources << /ExtGState << /G 9 0 R >> >> >>")
      .Object(7, StreamText("", "1000 0 d0 1 0 0 rg 5 w BT 9 9 Td ET 0 0 1000 1000 re f"))
      .Object(8, StreamText("", "500 0 0 0 500 500 d1 /G gs 0 0 m 1 1 l S"))
      .Object(9, "<< /LW 7 >>")
      .Object(10,
              "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0]"
              " /CharProcs << /a 11 0 R >> /Encoding << /Differences [97 /a] >>"
              " /FirstChar 97 /LastChar 97 /Widths [1] >>")
      .Object(11, StreamText("", "BT /Self 1 Tf (a) Tj ET 0 0 m 1 1 l S"))
      .Object(12,
              "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0]"
              " /CharProcs << /a 13 0 R >> /Encoding << /Differences [97 /a] >>"
              " /FirstChar 97 /LastChar 97 /Widths [1] >>")
      .Object(13, StreamText("", "BT /B 1 Tf (a) Tj ET"))
      .Object(14,
              "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0]"
              " /CharProcs << /a 15 0 R >> /Encoding << /Differences [97 /a] >>"
              " /FirstChar 97 /LastChar 97 /Widths [1] >>")
      .Object(15, StreamText("", "BT /A 1 Tf (a) Tj ET"))
      // D3: glyphs showing text through a Font dictionary of their own.
      .Object(16,
              "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0]"
              " /CharProcs << /a 17 0 R >> /Encoding << /Differences [97 /a] >>"
              " /FirstChar 97 /LastChar 97 /Widths [1]"
              " /Resources << /Font << /G1 1 0 R >> >> >>")
      .Object(17, StreamText("", "BT /G1 1 Tf (ab) Tj ET"))
      .Object(20,
              "<< /F1 1 0 R /H 2 0 R /V 4 0 R /T3 6 0 R /Self 10 0 R /A 12 0 R /B 14 0 R"
              " /D3 16 0 R >>")
      .Resources("<< /Font 20 0 R >>");
}

struct StateCase {
  const char* content;
  double x, y;          // current point
  double lineX, lineY;  // line start
  double leading;
};

TEST(TextOperators, PositioningFollowsTheLineStartRule) {
  ContentRunner runner;
  DefineFonts(runner);
  const std::vector<StateCase> cases = {
      // BT resets the matrix and the line start, not the spacing.
      {"2 0 0 2 50 60 Tm BT", 0, 0, 0, 0, 0},
      {"BT 2 0 0 2 5 5 Tm 10 20 Td", 25, 45, 10, 20, 0},
      {"BT 12 TL T* T*", 0, -24, 0, -24, 12},
      {"BT 3 -14 TD", 3, -14, 3, -14, 14},
      {"BT 3 -14 TD T*", 3, -28, 3, -28, 14},
      // Shown text moves the current point only: T* returns to the line's
      // left edge.
      {"BT /F1 10 Tf 12 TL 5 5 Td (ab) Tj T*", 5, -7, 5, -7, 12},
      // ' and " move to the next line first.
      {"BT /F1 10 Tf 12 TL (a) '", 5, -12, 0, -12, 12},
  };
  for (const StateCase& c : cases) {
    runner.Run(c.content);
    const GraphicsState& s = runner.State();
    EXPECT_DOUBLE_EQ(s.currentX, c.x) << c.content;
    EXPECT_DOUBLE_EQ(s.currentY, c.y) << c.content;
    EXPECT_DOUBLE_EQ(s.textLineX, c.lineX) << c.content;
    EXPECT_DOUBLE_EQ(s.textLineY, c.lineY) << c.content;
    EXPECT_DOUBLE_EQ(s.textLeading, c.leading) << c.content;
    EXPECT_TRUE(runner.reports.empty()) << c.content;
  }
  // Spacing, scaling, font and size survive a text object.
  runner.Run("BT /F1 9 Tf 2 Tc 3 Tw 50 Tz 4 Ts 1 Tr ET BT");
  const GraphicsState& s = runner.State();
  EXPECT_EQ(s.characterSpacing, 2);
  EXPECT_EQ(s.wordSpacing, 3);
  EXPECT_EQ(s.horizontalScale, 0.5);
  EXPECT_EQ(s.textRise, 4);
  EXPECT_EQ(s.textRenderMode, 1);
  EXPECT_EQ(s.fontSize, 9);
  ASSERT_NE(s.font, nullptr);
  EXPECT_EQ(s.font->Tag().View(), "F1");
}

TEST(TextOperators, NotificationsAndMessages) {
  ContentRunner runner;
  DefineFonts(runner);
  struct Case {
    const char* content;
    Lines lines;
    Messages messages;
  };
  const std::vector<Case> cases = {
      {"BT", {"UpdateTextMatrix 1 0 0 1 0 0", "UpdateTextPosition 0 0 line 0 0"}, {}},
      {"ET ET", {"EndTextObject", "EndTextObject"}, {}},
      {"1 Tc 2 Tw 50 Tz 7 TL 3 Ts 2 Tr",
       {"UpdateCharSpacing 1", "UpdateWordSpacing 2", "UpdateHorizontalScaling 0.5",
        "UpdateTextRise 3", "UpdateTextRenderMode 2"},
       {}},
      // The font reaches the target just before the next string; Tz and Tm
      // announce it again.
      {"/F1 10 Tf (a) Tj (a) Tj 50 Tz (a) Tj",
       {"UpdateFont F1 10", "BeginTextShow", "DrawWholeString 1 at 0 0 mode 0", "EndTextShow",
        "BeginTextShow", "DrawWholeString 1 at 5 0 mode 0", "EndTextShow",
        "UpdateHorizontalScaling 0.5", "UpdateFont F1 10", "BeginTextShow",
        "DrawWholeString 1 at 10 0 mode 0", "EndTextShow"},
       {}},
      // The double-quote operator: word spacing, character spacing, position.
      {"/F1 10 Tf 12 TL 2 1 (a) \"",
       {"UpdateFont F1 10", "UpdateWordSpacing 2", "UpdateCharSpacing 1",
        "UpdateTextPosition 0 -12 line 0 -12", "BeginTextShow", "DrawWholeString 1 at 0 -12 mode 0",
        "EndTextShow"},
       {}},
      // Without a font nothing moves.
      {"(a) Tj", {}, {"No font in show"}},
      {"12 TL (a) '", {}, {"No font in move/show"}},
      {"12 TL 1 2 (a) \"", {}, {"No font in move/set/show"}},
      {"[(a)] TJ", {}, {"No font in show/space"}},
      // An unknown tag keeps the font before it.
      {"/F1 10 Tf /F9 20 Tf (a) Tj",
       {"UpdateFont F1 10", "BeginTextShow", "DrawWholeString 1 at 0 0 mode 0", "EndTextShow"},
       {"Unknown font tag '{0:s}'"}},
      // TJ: 120 thousandths at size 10 move 1.2 to the left; a name is
      // reported and skipped.
      {"/F1 10 Tf [(a) 120 (a) /N (a)] TJ",
       {"UpdateFont F1 10", "BeginTextShow", "DrawWholeString 1 at 0 0 mode 0",
        "AdjustTextPosition 120 at 3.8 0", "DrawWholeString 1 at 3.8 0 mode 0",
        "DrawWholeString 1 at 8.8 0 mode 0", "EndTextShow"},
       {"Element of show/space array must be number or string"}},
      // Vertical: along y, without horizontal scaling.
      {"/V 10 Tf 50 Tz [100] TJ",
       {"UpdateHorizontalScaling 0.5", "UpdateFont V 10", "BeginTextShow",
        "AdjustTextPosition 100 at 0 -1", "EndTextShow"},
       {}},
      {"1 2 3 4 5 6 d1 7 8 d0", {"SetGlyphWidthAndBounds 1 2 3 4 5 6", "SetGlyphWidth 7 8"}, {}},
  };
  for (const Case& c : cases) {
    runner.Run(c.content);
    EXPECT_EQ(WithoutFlush(runner.Lines()), c.lines) << c.content;
    EXPECT_EQ(runner.Messages(), c.messages) << c.content;
  }
  runner.Run("/F1 10 Tf [/N] TJ");
  EXPECT_EQ(runner.CategoryOf("Element of show/space array must be number or string"),
            kErrSyntaxError);
}

struct AdvanceCase {
  const char* content;
  bool perCharacter;
  Lines draws;  // DrawCharacter or DrawWholeString lines
  double x, y;  // current point after
};

TEST(TextShowing, AdvancesOfSimpleAndCompositeFonts) {
  const std::vector<AdvanceCase> cases = {
      // Widths 0.5, size 10, character spacing 1, word spacing 5: 6, 11, 6.
      {"/F1 10 Tf 1 Tc 5 Tw (a b) Tj",
       true,
       {"DrawCharacter 0 0 adv 6 0 org 0 0 code 97/1 u 97",
        "DrawCharacter 6 0 adv 11 0 org 0 0 code 32/1 u 32",
        "DrawCharacter 17 0 adv 6 0 org 0 0 code 98/1 u 98"},
       23,
       0},
      // Horizontal scaling 0.5: 3, 5.5, 3.
      {"/F1 10 Tf 1 Tc 5 Tw 50 Tz (a b) Tj",
       true,
       {"DrawCharacter 0 0 adv 3 0 org 0 0 code 97/1 u 97",
        "DrawCharacter 3 0 adv 5.5 0 org 0 0 code 32/1 u 32",
        "DrawCharacter 8.5 0 adv 3 0 org 0 0 code 98/1 u 98"},
       11.5,
       0},
      // The whole string moves by the same total.
      {"/F1 10 Tf 1 Tc 5 Tw (a b) Tj", false, {"DrawWholeString 3 at 0 0 mode 0"}, 23, 0},
      {"/F1 10 Tf 1 Tc 5 Tw 50 Tz (a b) Tj", false, {"DrawWholeString 3 at 0 0 mode 0"}, 11.5, 0},
      // Rise: drawn 2 higher, the current point stays on the baseline.
      {"/F1 10 Tf 2 Ts (a) Tj", true, {"DrawCharacter 0 2 adv 5 0 org 0 0 code 97/1 u 97"}, 5, 0},
      // Through a text matrix.
      {"BT 2 0 0 2 10 10 Tm /F1 10 Tf (a) Tj ET",
       true,
       {"DrawCharacter 10 10 adv 10 0 org 0 0 code 97/1 u 97"},
       20,
       10},
      // Identity-H: two bytes a code; a second byte 0x20 takes no word
      // spacing; a lone last byte is one code (CID 0).
      {"/H 10 Tf 5 Tw <00010120 02> Tj",
       true,
       {"DrawCharacter 0 0 adv 5 0 org 0 0 code 1/2 u 1",
        "DrawCharacter 5 0 adv 10 0 org 0 0 code 288/2 u 288",
        "DrawCharacter 15 0 adv 10 0 org 0 0 code 0/1 u 0"},
       25,
       0},
      // Code 32 in two bytes is no space either, on both paths.
      {"/H 10 Tf 5 Tw <0020> Tj",
       true,
       {"DrawCharacter 0 0 adv 10 0 org 0 0 code 32/2 u 32"},
       10,
       0},
      {"/H 10 Tf 5 Tw <00200020> Tj", false, {"DrawWholeString 4 at 0 0 mode 0"}, 20, 0},
      // Identity-V: spacing on the y advance, scaling ignored, origins from
      // the vertical metrics.
      {"/V 10 Tf 1 Tc 50 Tz <0001> Tj",
       true,
       {"DrawCharacter 0 0 adv 0 -8 org 2.5 8.8 code 1/2 u 1"},
       0,
       -8},
      {"/V 10 Tf 1 Tc 50 Tz <00010002> Tj", false, {"DrawWholeString 4 at 0 0 mode 0"}, 0, -17},
      // An empty string.
      {"/F1 10 Tf () Tj", false, {"DrawWholeString 0 at 0 0 mode 0"}, 0, 0},
  };
  for (const AdvanceCase& c : cases) {
    ContentRunner runner;
    DefineFonts(runner);
    runner.target.usesCharacterDrawing = c.perCharacter;
    runner.Run(c.content);
    Lines draws;
    for (const std::string& line : runner.Lines()) {
      if (line.starts_with("DrawCharacter") || line.starts_with("DrawWholeString")) {
        draws.push_back(line);
      }
    }
    EXPECT_EQ(draws, c.draws) << c.content;
    EXPECT_DOUBLE_EQ(runner.State().currentX, c.x) << c.content;
    EXPECT_DOUBLE_EQ(runner.State().currentY, c.y) << c.content;
    EXPECT_TRUE(runner.reports.empty()) << c.content;
    if (c.perCharacter) {
      EXPECT_EQ(runner.target.Count("EndCharacterRun"), 1) << c.content;
    }
  }
}

TEST(TextShowing, SimpleFontsGiveUnicodeWhoeverHoldsTheSettings) {
  // Nothing of the caller holds the engine settings: the interpreter takes
  // what the fonts need to name their glyphs itself. F1 maps by the
  // standard encoding, D by its Differences.
  ASSERT_EQ(EngineSettingsLeaseCount(), 0);
  ContentRunner runner;
  DefineFonts(runner);
  runner
      .Object(21,
              "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman"
              " /Encoding << /Differences [65 /Adieresis /germandbls /Euro] >> >>")
      .Object(20, "<< /F1 1 0 R /D 21 0 R >>");
  runner.target.usesCharacterDrawing = true;
  runner.Run("BT /F1 10 Tf (Ab, z!) Tj /D 10 Tf (ABC) Tj ET");
  Lines unicode;
  for (const std::string& line : runner.Lines()) {
    if (line.starts_with("DrawCharacter")) unicode.push_back(line.substr(line.find(" u")));
  }
  EXPECT_EQ(unicode, (Lines{" u 65", " u 98", " u 44", " u 32", " u 122", " u 33", " u 196",
                            " u 223", " u 8364"}));
  EXPECT_EQ(EngineSettingsLeaseCount(), 1);
  runner.interpreter.reset();
  EXPECT_EQ(EngineSettingsLeaseCount(), 0);
}

TEST(TextShowing, HiddenTextIsCountedInBytes) {
  ContentRunner runner;
  DefineFonts(runner);
  runner.Object(30, "<< /Type /OCG /Name (Off) >>")
      .Resources("<< /Font 20 0 R /Properties << /Off 30 0 R >> >>")
      .OptionalContent("<< /OCGs [30 0 R] /D << /OFF [30 0 R] >> >>");
  runner.target.processesHiddenContent = true;
  runner.Run("/OC /Off BDC BT /H 10 Tf 12 TL (abcdefg) Tj [(ab) 5 /N (c)] TJ (d) ' ET EMC");
  EXPECT_EQ(
      WithoutFlush(runner.Lines()),
      (Lines{"UpdateTextMatrix 1 0 0 1 0 0", "UpdateTextPosition 0 0 line 0 0", "UpdateFont H 10",
             "CountHiddenCharacters 7", "CountHiddenCharacters 2", "CountHiddenCharacters 1",
             "UpdateTextPosition 0 -12 line 0 -12", "CountHiddenCharacters 1", "EndTextObject"}));
  EXPECT_TRUE(runner.reports.empty());
  // A target that skips hidden content hears of no string.
  runner.target.processesHiddenContent = false;
  runner.Run("/OC /Off BDC /H 10 Tf (abc) Tj EMC");
  EXPECT_EQ(WithoutFlush(runner.Lines()), Lines{"UpdateFont H 10"});
}

TEST(Type3Glyphs, EachGlyphRunsInAStateOfItsOwn) {
  ContentRunner runner;
  DefineFonts(runner);
  runner.target.interpretsType3Glyphs = true;
  runner.Run("BT /T3 10 Tf 100 200 Td (ab) Tj ET");
  const Lines expected = {
      "UpdateTextMatrix 1 0 0 1 0 0",
      "UpdateTextPosition 0 0 line 0 0",
      "UpdateTextPosition 100 200 line 100 200",
      "UpdateFont T3 10",
      "BeginTextShow",
      "SaveState",
      "UpdateCtm 1 0 0 1 0 0",
      // The advance (10 in text space) through the glyph CTM; 0.001 x 10 is
      // not quite 0.01 in binary.
      "BeginType3Glyph 100 200 adv 0.10000000000000003 0 code 97 ctm 0.010000000000000002 0 0 "
      "0.010000000000000002 100 200",
      "SetGlyphWidth 1000 0",
      "UpdateFillColourSpace DeviceRGB",
      "UpdateFillColour 65536 0 0",
      "UpdateLineWidth 5",
      "UpdateTextMatrix 1 0 0 1 0 0",
      "UpdateTextPosition 0 0 line 0 0",
      "UpdateTextPosition 9 9 line 9 9",
      "EndTextObject",
      "Fill M 0 0 L 1000 0 L 1000 1000 L 0 1000 L 0 0 Z",
      "EndType3Glyph",
      "RestoreState",
      "SaveState",
      "UpdateCtm 1 0 0 1 0 0",
      "BeginType3Glyph 110 200 adv 0.05000000000000002 0 code 98 ctm 0.010000000000000002 0 0 "
      "0.010000000000000002 110 200",
      "SetGlyphWidthAndBounds 500 0 0 0 500 500",
      "UpdateLineWidth 7",
      "Stroke M 0 0 L 1 1",
      "EndType3Glyph",
      "RestoreState",
      "EndTextShow",
      "EndTextObject",
  };
  EXPECT_EQ(WithoutFlush(runner.Lines()), expected);
  EXPECT_TRUE(runner.reports.empty());
  // Nothing the glyphs did stays: colour, line width, text position.
  const GraphicsState& s = runner.State();
  EXPECT_STREQ(test::SpaceName(s.fillColourSpace.get()), "DeviceGray");
  EXPECT_EQ(s.lineWidth, 1);
  EXPECT_DOUBLE_EQ(s.currentX, 115);
  EXPECT_DOUBLE_EQ(s.currentY, 200);
  EXPECT_DOUBLE_EQ(s.textLineX, 100);
}

TEST(Type3Glyphs, TargetsDrawingGlyphsAndMissingProcedures) {
  ContentRunner runner;
  DefineFonts(runner);
  runner.target.interpretsType3Glyphs = true;
  // A target that draws the glyph itself: no procedure, no end call, and
  // the point still advances.
  runner.target.drawsType3GlyphsItself = true;
  runner.Run("/T3 10 Tf 50 Tz (a) Tj");
  EXPECT_EQ(runner.target.Count("EndType3Glyph"), 0);
  EXPECT_EQ(runner.target.Count("SetGlyphWidth 1000 0"), 0);
  // Horizontal scaling stretches the glyph along the text's x axis.
  ASSERT_EQ(runner.target.Count("BeginType3Glyph 0 0 adv 0.02500000000000001 0 code 97 ctm "
                                "0.005000000000000001 0 0 0.010000000000000002 0 0"),
            1)
      << runner.target.Text();
  EXPECT_DOUBLE_EQ(runner.State().currentX, 5);
  // Also when the text is turned: glyph space is scaled before the text
  // matrix turns it (width 1, size 2, half scaling: advance 1 along y).
  runner.Run("/Self 2 Tf 50 Tz 0 1 -1 0 0 0 Tm (a) Tj");
  EXPECT_EQ(runner.target.Count("BeginType3Glyph 0 0 adv 0 1 code 97 ctm 0 1 -2 0 0 0"), 1)
      << runner.target.Text();
  EXPECT_DOUBLE_EQ(runner.State().currentY, 1);

  // Code "c" has a glyph name but no procedure.
  runner.target.drawsType3GlyphsItself = false;
  runner.Run("/T3 10 Tf (c) Tj");
  EXPECT_EQ(runner.Messages(), Messages{"Missing or bad Type3 CharProc entry"});
  EXPECT_EQ(runner.target.Count("EndType3Glyph"), 1);
  EXPECT_DOUBLE_EQ(runner.State().currentX, 2.5);

  // A target that does not run glyphs gets the string like any other.
  runner.target.interpretsType3Glyphs = false;
  runner.Run("/T3 10 Tf (ab) Tj");
  EXPECT_EQ(runner.target.Count("DrawWholeString 2 at 0 0 mode 0"), 1);
  EXPECT_EQ(runner.target.Count("SaveState"), 0);
  EXPECT_DOUBLE_EQ(runner.State().currentX, 15);
}

TEST(Type3Glyphs, GlyphsShowingThemselvesStopAtTheNestingLimit) {
  for (const char* tag : {"Self", "A"}) {
    ContentRunner runner;
    DefineFonts(runner);
    runner.target.interpretsType3Glyphs = true;
    runner.Run(std::string("BT /") + tag + " 1 Tf (aa) Tj ET");
    SCOPED_TRACE(tag);
    EXPECT_EQ(runner.Messages(), Messages{"Type 3 glyphs nested too deeply"});
    EXPECT_EQ(runner.interpreter->Type3Depth(), 0);
    // Each of the two glyphs runs a chain of procedures kMaxType3Depth
    // deep; the glyph below the deepest only advances.
    EXPECT_EQ(runner.target.Count("SaveState"), runner.target.Count("RestoreState"));
    EXPECT_EQ(runner.target.Count("EndType3Glyph"), 2 * ContentInterpreter::kMaxType3Depth);
    EXPECT_DOUBLE_EQ(runner.State().currentX, 2);
  }
}

TEST(Type3Glyphs, AFontDictionaryBuildsItsFontsOnce) {
  ContentRunner runner;
  DefineFonts(runner);
  runner.target.interpretsType3Glyphs = true;
  // Every glyph of Self pushes the page's Font dictionary again.
  runner.Run("BT /Self 1 Tf (a) Tj /F1 1 Tf (a) Tj ET");
  EXPECT_EQ(runner.interpreter->FontSets().Size(), 1u);
  // The glyphs of D3 name a direct Font dictionary of the font's resources:
  // one set for it too, however many glyphs run.
  runner.Run("BT /D3 1 Tf (aaaa) Tj ET");
  EXPECT_EQ(runner.interpreter->FontSets().Size(), 2u);
  EXPECT_EQ(runner.target.Count("BeginType3Glyph 0 0 adv 1 0 code 97 ctm 1 0 0 1 0 0"), 1);
  EXPECT_EQ(runner.target.Count("UpdateFont G1 1"), 4);
  EXPECT_TRUE(runner.reports.empty());
}

TEST(TextShowing, PatternFilledTextIsDrawnAsAClipAndItsBoxFilled) {
  struct Case {
    int mode;
    int drawnMode;  // -1: no pattern handling
  };
  for (const Case c : std::vector<Case>{{0, 7}, {4, 7}, {2, 5}, {6, 5}, {1, -1}, {7, -1}}) {
    ContentRunner runner;
    DefineFonts(runner);
    BoundingBox boxWhileFilling{};
    runner.target.onLine = [&](const std::string& line) {
      if (line == "UpdateTextRenderMode 0") boxWhileFilling = runner.interpreter->State().clipBox;
    };
    runner.Run("/Pattern cs BT /F1 10 Tf " + std::to_string(c.mode) + " Tr 100 100 Td (ab) Tj ET");
    SCOPED_TRACE(c.mode);
    const std::string mode = std::to_string(c.mode);
    if (c.drawnMode < 0) {
      EXPECT_EQ(runner.target.Count("BeginPatternTextFill"), 0);
      EXPECT_EQ(runner.target.Count("DrawWholeString 2 at 100 100 mode " + mode), 1);
      continue;
    }
    const Lines tail(runner.Lines().end() - 12, runner.Lines().end() - 2);
    EXPECT_EQ(tail, (Lines{"BeginTextShow", "SaveState",
                           "UpdateTextRenderMode " + std::to_string(c.drawnMode),
                           "DrawWholeString 2 at 100 100 mode " + std::to_string(c.drawnMode),
                           "BeginPatternTextFill", "EndTextObject", "UpdateTextRenderMode 0",
                           "RestoreState", "EndPatternTextFill mode " + mode, "EndTextShow"}))
        << runner.target.Text();
    // The box from start to end point, widened by twice the font size.
    EXPECT_EQ(test::BoxText(boxWhileFilling), "80 80 130 120");
    EXPECT_EQ(runner.State().textRenderMode, c.mode);
    EXPECT_DOUBLE_EQ(runner.State().currentX, 110);
  }
}

TEST(TextShowing, PatternFilledTextPaintsThePatternInsideTheTextClip) {
  ContentRunner runner;
  DefineFonts(runner);
  runner
      .Object(30, StreamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50]"
                             " /XStep 50 /YStep 50 /Resources << >>",
                             "0 0 25 25 re f"))
      .Resources("<< /Font 20 0 R /Pattern << /P 30 0 R >> >>");
  runner.Run("/Pattern cs /P scn BT /F1 10 Tf 100 100 Td (ab) Tj ET");
  const Lines& lines = runner.Lines();
  const auto begin = std::find(lines.begin(), lines.end(), "BeginPatternTextFill");
  const auto end = std::find(lines.begin(), lines.end(), "EndPatternTextFill mode 0");
  ASSERT_TRUE(begin != lines.end() && end != lines.end() && begin < end) << runner.target.Text();
  // The cells run between the two calls, after the text was drawn as a
  // clip; no clip to a path of the text's own is made (the text is the
  // clip).
  const Lines fill(begin, end);
  // The four 50-unit cells that meet the box 80 80 130 120 (the string from
  // 100 to 110, widened by twice the size of 10).
  EXPECT_EQ(std::count(fill.begin(), fill.end(), "Fill M 0 0 L 25 0 L 25 25 L 0 25 L 0 0 Z"), 4)
      << runner.target.Text();
  EXPECT_EQ(std::count(fill.begin(), fill.end(),
                       "Clip M 0 0 L 50 0 L 50 50 L 0 50 L 0 0 Z | 100 100 130 120"),
            1);
  EXPECT_EQ(std::count_if(fill.begin(), fill.end(),
                          [](const std::string& l) { return l.starts_with("Clip M 0 0 L 0 0"); }),
            0);
  EXPECT_EQ(runner.target.Count("DrawWholeString 2 at 100 100 mode 7"), 1);
  EXPECT_TRUE(runner.reports.empty()) << testing::PrintToString(runner.Messages());
  EXPECT_EQ(runner.State().textRenderMode, 0);
  EXPECT_DOUBLE_EQ(runner.State().currentX, 110);
}

}  // namespace
}  // namespace tv
