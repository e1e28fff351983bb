#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "TextSetChecks.h"
#include "engine/tables/AnnotAppearanceStrings.h"
#include "engine/tables/PsOptionStrings.h"
#include "engine/tables/SmallTextSets.h"

namespace tv {
namespace {

TEST(BraceProblemTest, TellsFormatTextsFromPlainOnes) {
  struct Case {
    std::string_view text;
    bool sound;
  };
  const Case cases[] = {
      {"{0:d}", true},
      {"{0:02x}{1:02x}", true},
      {"{0:.6g}{1:w}", true},
      {"%!PS-TrueTypeFont-{0:2g}\n", true},
      {" /DecodeA {{{0:.4g} exp}} bind\n", true},
      {"/PaintProc {\n", true},
      {"{} settransfer\n", true},
      {"c%02x", true},
      {"/f_{0:d}_{1:d} {\n", false},  // literal brace not doubled
      {"{{} settransfer\n", false},   // doubled without a placeholder
      {"{0:q}", false},               // unknown conversion
      {"{0:.g}", false},              // precision without digits
      {"{0:d def", false},            // never closed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BraceProblem(c.text).empty(), c.sound) << c.text;
  }
}

struct NamedSet {
  const char* name;
  std::span<const std::string_view> texts;
};

TEST(SmallTextSetsTest, CountsAndAnchors) {
  struct Case {
    NamedSet set;
    std::size_t count;
    std::string_view first;
    std::string_view last;
  };
  const Case cases[] = {
      {{"image dump", ImageDumpStrings}, 22, "%s-%03d.jpg", "255\n"},
      {{"names", NotdefStrings}, 2, ".notdef", "custom"},
      {{"PNM", PnmStrings}, 7, "wb", "P5\n%d %d\n255\n"},
      {{"raster debug", RasterDebugStrings}, 17, "stroke [dash:%d] [width:%.2f]:\n", " "},
      {{"argument parser", ArgParserStrings}, 12, "--", "Internal error in arg table\n"},
      {{"annotation appearance", AnnotAppearanceStrings}, 167, "Subtype", "Parent"},
      {{"PostScript options", PsOptionStrings},
       82,
       "-f",
       "EPS and form files can only contain one page."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set.name);
    ASSERT_EQ(c.set.texts.size(), c.count);
    EXPECT_EQ(c.set.texts.front(), c.first);
    EXPECT_EQ(c.set.texts.back(), c.last);
    for (std::string_view text : c.set.texts) {
      EXPECT_EQ(BraceProblem(text), "") << text;
      EXPECT_EQ(text.find('\0'), std::string_view::npos) << text;
    }
  }
}

TEST(SmallTextSetsTest, RepeatedTextsKeepTheirOwnEntries) {
  // The image-dump run of eight comes back at the head of the run of fourteen.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(ImageDumpStrings[i], ImageDumpStrings[8 + i]);
  EXPECT_EQ(CountOf(ImageDumpStrings, "Couldn't open image file '{0:s}'"), 5);
  EXPECT_EQ(CountOf(PnmStrings, "wb"), 2);
  EXPECT_EQ(CountOf(PnmStrings, "P6\n%d %d\n255\n"), 2);
  // Each segment marker letter is followed by its one-blank alternative.
  for (std::size_t i = 11; i < kRasterDebugStringCount; i += 2) {
    EXPECT_EQ(RasterDebugStrings[i].size(), 1u);
    EXPECT_EQ(RasterDebugStrings[i + 1], " ");
  }
  EXPECT_EQ(FixedIntegerTable, (std::array<std::int32_t, 12>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
}

TEST(AnnotAppearanceStringsTest, RepeatsAndTheOnlyBackslash) {
  EXPECT_EQ(CountOf(AnnotAppearanceStrings, "N"), 3);
  EXPECT_EQ(CountOf(AnnotAppearanceStrings, "V"), 5);
  EXPECT_EQ(CountOf(AnnotAppearanceStrings, "{0:.2f}"), 11);
  EXPECT_EQ(CountOf(AnnotAppearanceStrings, "Unknown font in field's DA string"), 2);
  EXPECT_EQ(
      CountOf(AnnotAppearanceStrings, "Invalid font name in 'Tf' operator in field's DA string"),
      2);
  EXPECT_EQ(CountOf(AnnotAppearanceStrings, "Missing 'Tf' operator in field's DA string"), 2);
  // The octal escape is the only text with a backslash, and it comes three times.
  for (std::string_view text : AnnotAppearanceStrings) {
    if (text.find('\\') != std::string_view::npos) {
      EXPECT_EQ(text, "\\{0:03o}");
    }
  }
  EXPECT_EQ(CountOf(AnnotAppearanceStrings, "\\{0:03o}"), 3);
  // The border group runs from the dash pattern's opening bracket to the clip.
  EXPECT_EQ(AnnotAppearanceStrings[32], "[");
  EXPECT_EQ(AnnotAppearanceStrings[58], "{0:.2f} {0:.2f} {1:.2f} {2:.2f} re W n\n");
  EXPECT_EQ(AnnotAppearanceStrings[59], "DR");
}

TEST(PsOptionStringsTest, OptionsPairWithHelpTexts) {
  for (std::size_t i = 0; i < kPsOptionCount; ++i) {
    SCOPED_TRACE(i);
    const std::string_view option = PsOptionStrings[2 * i];
    const std::string_view help = PsOptionStrings[2 * i + 1];
    EXPECT_EQ(option.front(), '-');
    EXPECT_NE(help.front(), '-');
  }
  EXPECT_EQ(CountOf(PsOptionStrings, "print usage information"), 4);
  EXPECT_EQ(PsOptionStrings[64], "--help");
  // The version line carries the tool's name; the usage errors end with a
  // line feed, the two sentences without one.
  EXPECT_EQ(PsOptionStrings[68], std::string(kPsToolName) + " version %s\n");
  EXPECT_EQ(PsOptionStrings[70], kPsToolName);
  for (std::size_t i = 72; i <= 75; ++i) EXPECT_EQ(PsOptionStrings[i].back(), '\n');
  EXPECT_EQ(PsOptionStrings[76].back(), '.');
  EXPECT_EQ(PsOptionStrings[81].back(), '.');
}

}  // namespace
}  // namespace tv
