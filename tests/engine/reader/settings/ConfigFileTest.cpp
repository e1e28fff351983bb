/*
 * Tests how EngineSettings reads configuration. A full fixture file must make every command take
 * effect, and malformed lines must be reported under kErrConfig while leaving the values as they
 * were. Other tests cover word splitting and quoting, leading-digit number parsing, key and
 * context syntax, the default key bindings, long lines, limits on include depth and total
 * includes, and ParseYesNo. The ConfigTest fixture builds settings from an empty file and feeds
 * single lines to ParseConfigLine. Reports are compared as unformatted patterns captured by
 * ReportCollector.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SettingsTestSupport.h"
#include "engine/reader/settings/EngineSettings.h"

namespace tv {
namespace {

// {1:t} and {2:d} stand for the file name and line number given to ParseConfigLine.
constexpr const char* kBadPlain = "Bad '{0:s}' config file command ({1:t}:{2:d})";
// This one message covers self-inclusion, excess depth and excess total count alike. The tests
// count how many times it appears.
constexpr const char* kCycle =
    "Included config file not read (it includes itself, nests too deep or passes the count of "
    "included files): '{0:t}' ({1:t}:{2:d})";

std::string Text(const std::optional<EngineString>& text) {
  return text ? std::string(text->View()) : std::string("<none>");
}

// Converts to std::string so that lists of EngineString compare with one EXPECT_EQ.
std::vector<std::string> Texts(const std::vector<EngineString>& list) {
  std::vector<std::string> texts;
  for (const EngineString& text : list) texts.emplace_back(text.View());
  return texts;
}

// Settings read from an empty file, so that no other configuration file is
// looked for.
class ConfigTest : public ::testing::Test {
 protected:
  // Members initialise in declaration order: folder_, then empty_, then settings_. So the folder
  // exists before Write, and empty_ holds the path before settings_ reads it. Reordering the
  // members would break this.
  ConfigTest() : empty_(folder_.Write("empty", "")), settings_(empty_.c_str()) {}

  void Parse(const std::string& line) {
    settings_.ParseConfigLine(line.c_str(), EngineString("test.conf"), 7);
  }

  ScratchFolder folder_;
  std::string empty_;
  EngineSettings settings_;
};

TEST(ConfigFixtureTest, EveryCommandOfTheFullFileTakesEffect) {
  // The fixture name below is relative. Making the config fixtures folder current for this scope
  // lets it and the paths inside it resolve.
  ScopedCurrentPath inConfigFolder(std::string(TV_FIXTURES_DIR) + "/config");
  ReportCollector reports;
  // The constructor reads the file and its includes at once, so reports and values are complete
  // here.
  EngineSettings settings("quozrc-full");
  const EngineSettingsValues& v = settings.Values();

  // The include came first, and its include of the including file was refused.
  EXPECT_EQ(reports.messages, std::vector<std::string>{kCycle});
  // The include is processed first, so its fontDir comes before the including file's own.
  EXPECT_EQ(Texts(settings.FontDirs()), (std::vector<std::string>{"included-fonts", "fonts"}));

  EXPECT_EQ(Text(settings.CidToUnicodeFile("Adobe-Japan1")), "cid-japan1-v2.txt");  // replaced
  EXPECT_EQ(Text(settings.UnicodeToUnicodeFile("Bold")), "bold-u2u.txt");
  EXPECT_EQ(Text(settings.UnicodeMapFile("ISO-8859-6")), "iso-8859-6.map");
  EXPECT_EQ(Texts(settings.CMapDirs("Adobe-Japan1")),
            (std::vector<std::string>{"cmaps/japan1", "cmaps/japan1-extra"}));
  EXPECT_EQ(Texts(settings.ToUnicodeDirs()), std::vector<std::string>{"tounicode"});
  EXPECT_EQ(Text(settings.FontFile("Times-Roman")), "fonts/Times Roman.pfb");  // quoted blank
  EXPECT_EQ(Text(settings.FontFile("Courier")), "fonts/courier.pfa");          // newest found
  EXPECT_EQ(Text(settings.FontFileCC("Adobe-GB1")), "fonts/gb 1.ttf");
  EXPECT_EQ(Text(v.psFile), "out.ps");
  // The later A4 paper size replaces the earlier 500 x 700, giving 595 x 842.
  EXPECT_EQ(v.psPaperWidth, 595);  // A4 after 500 x 700
  EXPECT_EQ(v.psPaperHeight, 842);
  EXPECT_EQ(v.psImageableArea, (std::array<std::int32_t, 4>{10, 20, 585, 822}));
  EXPECT_EQ(v.psLevel, kPsLevel3Sep);
  EXPECT_EQ(Text(settings.PsResidentFont("Helvetica")), "ArialMT");
  ASSERT_EQ(settings.PsResidentFonts16().size(), 1u);
  EXPECT_EQ(settings.PsResidentFonts16()[0].name.View(), "Mincho");
  EXPECT_EQ(settings.PsResidentFonts16()[0].writingMode, 1);
  EXPECT_EQ(settings.PsResidentFonts16()[0].psFontName.View(), "Ryumin-Light");
  EXPECT_EQ(settings.PsResidentFonts16()[0].encoding.View(), "UniJIS-UCS2-V");
  ASSERT_EQ(settings.PsResidentFontsCC().size(), 1u);
  EXPECT_EQ(settings.PsResidentFontsCC()[0].name.View(), "Adobe-Korea1");
  EXPECT_EQ(settings.PsResidentFontsCC()[0].writingMode, 0);
  EXPECT_EQ(v.textEncoding.View(), "UTF-8");
  EXPECT_EQ(v.textEOL, kTextEolUnix);
  EXPECT_EQ(v.initialZoom.View(), "fitwidth");
  EXPECT_EQ(v.screenType, kScreenStochasticClustered);

  // bind, unbind and bind of q again: the new q binding comes last.
  const std::vector<KeyBinding>& bindings = settings.KeyBindings();
  // The 53 defaults, less the unbound q, plus three new bindings for ctrl-shift-x, f12 and q, make
  // 55. The new ones sit at indexes 52 to 54 in file order.
  ASSERT_EQ(bindings.size(), 55u);
  EXPECT_EQ(bindings[52].code, 'x');
  EXPECT_EQ(bindings[52].modifiers, kKeyModCtrl | kKeyModShift);
  // f1 maps to kKeyF1 itself, so kKeyF1 + 11 is f12.
  EXPECT_EQ(bindings[53].code, kKeyF1 + 11);
  EXPECT_EQ(bindings[53].context, kKeyContextFullScreen | kKeyContextWindow);
  EXPECT_EQ(Texts(bindings[53].commands), (std::vector<std::string>{"zoomIn", "zoomOut"}));
  EXPECT_EQ(bindings[54].code, 'q');
  EXPECT_EQ(Texts(bindings[54].commands), std::vector<std::string>{"quit"});

  // Every flag was set to the opposite of its default.
  const EngineSettingsValues defaults;
  // The pointers to members let one loop compare each flag against a default-constructed
  // EngineSettingsValues.
  for (bool EngineSettingsValues::*flag : {&EngineSettingsValues::psCrop,
                                           &EngineSettingsValues::psExpandSmaller,
                                           &EngineSettingsValues::psShrinkLarger,
                                           &EngineSettingsValues::psCenter,
                                           &EngineSettingsValues::psDuplex,
                                           &EngineSettingsValues::psEmbedType1,
                                           &EngineSettingsValues::psEmbedTrueType,
                                           &EngineSettingsValues::psEmbedCIDPostScript,
                                           &EngineSettingsValues::psEmbedCIDTrueType,
                                           &EngineSettingsValues::psFontPassthrough,
                                           &EngineSettingsValues::psPreload,
                                           &EngineSettingsValues::psOPI,
                                           &EngineSettingsValues::psASCIIHex,
                                           &EngineSettingsValues::psUncompressPreloadedImages,
                                           &EngineSettingsValues::psRasterMono,
                                           &EngineSettingsValues::psAlwaysRasterize,
                                           &EngineSettingsValues::textPageBreaks,
                                           &EngineSettingsValues::textKeepTinyChars,
                                           &EngineSettingsValues::continuousView,
                                           &EngineSettingsValues::enableT1lib,
                                           &EngineSettingsValues::enableFreeType,
                                           &EngineSettingsValues::disableFreeTypeHinting,
                                           &EngineSettingsValues::antialias,
                                           &EngineSettingsValues::vectorAntialias,
                                           &EngineSettingsValues::antialiasPrinting,
                                           &EngineSettingsValues::strokeAdjust,
                                           &EngineSettingsValues::drawAnnotations,
                                           &EngineSettingsValues::overprintPreview,
                                           &EngineSettingsValues::mapNumericCharNames,
                                           &EngineSettingsValues::mapUnknownCharNames,
                                           &EngineSettingsValues::printCommands,
                                           &EngineSettingsValues::errQuiet}) {
    EXPECT_NE(v.*flag, defaults.*flag);
  }
  EXPECT_FALSE(settings.MapsNumericCharNames());
  EXPECT_TRUE(settings.MapsUnknownCharNames());
  EXPECT_EQ(v.screenSize, 8);
  // A negative dot radius is accepted as read.
  EXPECT_EQ(v.screenDotRadius, -3);
  EXPECT_DOUBLE_EQ(v.psRasterResolution, 150.5);
  EXPECT_DOUBLE_EQ(v.screenGamma, 2.2);
  EXPECT_DOUBLE_EQ(v.screenBlackThreshold, 0.1);
  EXPECT_DOUBLE_EQ(v.screenWhiteThreshold, 0.9);
  EXPECT_DOUBLE_EQ(v.minLineWidth, 0.25);
  EXPECT_EQ(Text(v.launchCommand), "open file");
  EXPECT_EQ(Text(v.urlCommand), "browser");
  EXPECT_EQ(Text(v.movieCommand), "player");
}

// Each row is one malformed line and the patterns it should report. Some patterns use {0:s} and
// others {0:t}, exactly as the reader emits them. Unknown commands that match old names add a
// second, explanatory message.
TEST_F(ConfigTest, BadLinesAreReportedAndChangeNothing) {
  struct Row {
    const char* line;
    std::vector<std::string> messages;
  };
  const Row rows[] = {
      {"errQuiet", {kBadPlain}},
      {"psEmbedType1Fonts maybe", {kBadPlain}},
      {"psCrop YES", {kBadPlain}},  // exactly "yes" or "no"
      {"screenSize 1x", {kBadPlain}},
      {"screenSize --1", {kBadPlain}},
      {"screenGamma 1e5", {kBadPlain}},
      {"urlCommand a b", {kBadPlain}},
      {"include", {"Bad 'include' config file command ({0:t}:{1:d})"}},
      {"include /no/such/file", {"Couldn't find included config file: '{0:t}' ({1:t}:{2:d})"}},
      {"include /dev/zero", {"Couldn't find included config file: '{0:t}' ({1:t}:{2:d})"}},
      {"nameToUnicode a b", {"Bad 'nameToUnicode' config file command ({0:t}:{1:d})"}},
      {"cidToUnicode a", {"Bad 'cidToUnicode' config file command ({0:t}:{1:d})"}},
      {"unicodeToUnicode a b c", {"Bad 'unicodeToUnicode' config file command ({0:t}:{1:d})"}},
      {"unicodeMap a", {"Bad 'unicodeMap' config file command ({0:t}:{1:d})"}},
      {"cMapDir a", {"Bad 'cMapDir' config file command ({0:t}:{1:d})"}},
      {"toUnicodeDir", {"Bad 'toUnicodeDir' config file command ({0:t}:{1:d})"}},
      {"fontFile a", {"Bad 'fontFile' config file command ({0:t}:{1:d})"}},
      {"fontDir a b", {"Bad 'fontDir' config file command ({0:t}:{1:d})"}},
      {"fontFileCC a", {"Bad 'fontFileCC' config file command ({0:t}:{1:d})"}},
      {"psFile", {"Bad 'psFile' config file command ({0:t}:{1:d})"}},
      {"psPaperSize a4", {"Bad 'psPaperSize' config file command ({0:s}:{1:d})"}},
      {"psPaperSize 1 2 3", {"Bad 'psPaperSize' config file command ({0:t}:{1:d})"}},
      {"psImageableArea 1 2 3", {"Bad 'psImageableArea' config file command ({0:t}:{1:d})"}},
      {"psLevel level4", {"Bad 'psLevel' config file command ({0:t}:{1:d})"}},
      {"psResidentFont a", {"Bad 'psResidentFont' config file command ({0:t}:{1:d})"}},
      {"psResidentFont16 a H b", {"Bad 'psResidentFont16' config file command ({0:t}:{1:d})"}},
      {"psResidentFont16 a X b c",
       {"Bad wMode in psResidentFont16 config file command ({1:t}:{2:d})"}},
      {"psResidentFontCC a h b c",
       {"Bad wMode in psResidentFontCC config file command ({1:t}:{2:d})"}},
      {"psResidentFontCC a", {"Bad 'psResidentFontCC' config file command ({0:t}:{1:d})"}},
      {"textEncoding", {"Bad 'textEncoding' config file command ({0:s}:{1:d})"}},
      {"textEOL crlf", {"Bad 'textEOL' config file command ({0:t}:{1:d})"}},
      {"initialZoom", {"Bad 'initialZoom' config file command ({0:t}:{1:d})"}},
      {"screenType round", {"Bad 'screenType' config file command ({0:t}:{1:d})"}},
      {"bind x any", {"Bad 'bind' config file command ({0:t}:{1:d})"}},
      {"bind f36 any find", {"Bad key/modifier in '{0:s}' config file command ({1:t}:{2:d})"}},
      {"bind mousePress33 any find",
       {"Bad key/modifier in '{0:s}' config file command ({1:t}:{2:d})"}},
      {"bind x fullScreenX find", {"Bad context in '{0:s}' config file command ({1:t}:{2:d})"}},
      {"unbind q", {"Bad 'unbind' config file command ({0:t}:{1:d})"}},
      {"unbind f0 any", {"Bad key/modifier in '{0:s}' config file command ({1:t}:{2:d})"}},
      {"Include x", {"Unknown config file command '{0:t}' ({1:t}:{2:d})"}},  // case counts
      {"displayCIDFontX a b",
       {"Unknown config file command '{0:t}' ({1:t}:{2:d})", "Quoz no longer supports X fonts"}},
      {"freetypeControl aa",
       {"Unknown config file command '{0:t}' ({1:t}:{2:d})",
        "The t1libControl and freetypeControl options have been replaced by the enableT1lib, "
        "enableFreeType, and antialias options"}},
      {"fontpath /x",
       {"Unknown config file command '{0:t}' ({1:t}:{2:d})",
        "The config file format has changed since Quoz 0.9x"}},
  };
  // This snapshot lets the checks after the loop show that no bad line changed a value.
  const EngineSettingsValues before = settings_.Values();
  for (const Row& row : rows) {
    ReportCollector reports;
    Parse(row.line);
    EXPECT_EQ(reports.messages, row.messages) << row.line;
    // Every report from a bad line must be in the config error category.
    for (int category : reports.categories) EXPECT_EQ(category, kErrConfig) << row.line;
  }
  const EngineSettingsValues& after = settings_.Values();
  EXPECT_EQ(after.errQuiet, before.errQuiet);
  EXPECT_EQ(after.psEmbedType1, before.psEmbedType1);
  EXPECT_EQ(after.psPaperWidth, before.psPaperWidth);
  EXPECT_EQ(after.psLevel, before.psLevel);
  EXPECT_EQ(after.screenSize, before.screenSize);
  EXPECT_EQ(after.textEncoding.View(), before.textEncoding.View());
  EXPECT_TRUE(settings_.PsResidentFonts16().empty());
  EXPECT_TRUE(settings_.FontDirs().empty());
  // The 53 default bindings are untouched: no bad bind or unbind line added or removed one.
  EXPECT_EQ(settings_.KeyBindings().size(), 53u);
}

TEST_F(ConfigTest, WordsSplitAtBlanksAndQuotes) {
  Parse("fontFile \"Times-Roman\" \"/fonts/Times Roman.pfb\"");
  // Either quote kind works, and a closing quote ends the word even with no blank after it.
  Parse("fontFile 'Courier''/a b'");  // a closing quote ends the word without a blank
  Parse("\t \r\n");                   // no words
  // "#" starts a comment only as the first non-blank character of a line.
  Parse("   # fontFile Symbol x");    // a comment after blanks
  Parse("fontFile Symbol #sym");      // "#" later is an ordinary character
  // An unclosed quote runs to the end of the line and is taken without the quote.
  Parse("fontFile ZapfDingbats \"/unclosed quote");
  EXPECT_EQ(Text(settings_.FontFile("Times-Roman")), "/fonts/Times Roman.pfb");
  EXPECT_EQ(Text(settings_.FontFile("Courier")), "/a b");
  EXPECT_EQ(Text(settings_.FontFile("Symbol")), "#sym");
  EXPECT_EQ(Text(settings_.FontFile("ZapfDingbats")), "/unclosed quote");
}

TEST_F(ConfigTest, NumbersTakeTheirLeadingDigits) {
  // "12abc" reads as 12 and "-7x" as -7. psPaperSize also resets the imageable area to 0 0 width
  // height.
  Parse("psPaperSize 12abc -7x");
  EXPECT_EQ(settings_.Values().psPaperWidth, 12);
  EXPECT_EQ(settings_.Values().psPaperHeight, -7);
  EXPECT_EQ(settings_.Values().psImageableArea, (std::array<std::int32_t, 4>{0, 0, 12, -7}));
  // "x" has no digits and reads as 0. 99999999999 exceeds the int32 range and saturates at
  // 2147483647.
  Parse("psPaperSize x 99999999999");  // no digits: 0; too large: saturated
  EXPECT_EQ(settings_.Values().psPaperWidth, 0);
  EXPECT_EQ(settings_.Values().psPaperHeight, 2147483647);
  Parse("psPaperSize 500 700");
  EXPECT_EQ(settings_.Values().psImageableArea, (std::array<std::int32_t, 4>{0, 0, 500, 700}));
  Parse("screenSize -");  // a lone minus sign converts to 0
  EXPECT_EQ(settings_.Values().screenSize, 0);
  Parse("screenDotRadius -12");
  EXPECT_EQ(settings_.Values().screenDotRadius, -12);
  Parse("screenGamma -");
  EXPECT_EQ(settings_.Values().screenGamma, 0.0);
  // Parsing stops at the second dot, giving 1.5.
  Parse("screenGamma 1.5.2");
  EXPECT_EQ(settings_.Values().screenGamma, 1.5);
  Parse("minLineWidth -.5");
  EXPECT_EQ(settings_.Values().minLineWidth, -0.5);
}

TEST_F(ConfigTest, KeysAndContexts) {
  struct Row {
    const char* key;
    const char* context;
    bool ok;
    std::int32_t code;
    std::int32_t modifiers;
    std::int32_t contextBits;
  };
  // Modifier prefixes come in any order. Function keys run from f1 to f35 and mouse buttons from 1
  // to 32, and "ctrl--" binds '-' with ctrl. A modifier with nothing after it, a DEL byte and
  // unknown names fail. Contexts are comma-separated names whose bits are ORed together: "any"
  // alone gives 0, but "any" mixed with others, a trailing comma or an empty string fails.
  const Row rows[] = {
      {"ctrl-shift-x", "any", true, 'x', kKeyModCtrl | kKeyModShift, 0},
      {"shift-ctrl-x", "any", true, 'x', kKeyModCtrl | kKeyModShift, 0},  // either order
      {"alt-f", "any", true, 'f', kKeyModAlt, 0},
      {"f", "any", true, 'f', 0, 0},
      {"f1", "any", true, kKeyF1, 0, 0},
      {"f35", "any", true, kKeyF1 + 34, 0, 0},
      {"f36", "any", false, 0, 0, 0},
      {"f0", "any", false, 0, 0, 0},
      {"f1x", "any", false, 0, 0, 0},
      {"mousePress1", "any", true, kKeyMousePress + 1, 0, 0},
      {"mousePress32", "any", true, kKeyMousePress + 32, 0, 0},
      {"mousePress33", "any", false, 0, 0, 0},
      {"mouseRelease7", "any", true, kKeyMouseRelease + 7, 0, 0},
      {"mouseRelease", "any", false, 0, 0, 0},
      {"space", "any", true, kKeySpace, 0, 0},
      {"tab", "any", true, kKeyTab, 0, 0},
      {"down", "any", true, 0x100D, 0, 0},
      {"~", "any", true, '~', 0, 0},
      {"ctrl--", "any", true, '-', kKeyModCtrl, 0},
      {"alt-", "any", false, 0, 0, 0},
      {"\x7F", "any", false, 0, 0, 0},
      {"ctrl-pageup", "any", false, 0, 0, 0},
      {"x", "fullScreen,window", true, 'x', 0, 0x3},
      {"x", "scrLockOff", true, 'x', 0, kKeyContextScrLockOff},
      {"x", "outline,mainWin,scrLockOn", true, 'x', 0, 0x40 | 0x80 | 0x100},
      {"x", "fullScreenX", false, 0, 0, 0},
      {"x", "window,", false, 0, 0, 0},
      {"x", "any,window", false, 0, 0, 0},
      {"x", "", false, 0, 0, 0},
  };
  for (const Row& row : rows) {
    ReportCollector reports;
    // The outputs start at -1, so a value the parser never set would show as a mismatch.
    std::int32_t code = -1, modifiers = -1, context = -1;
    const bool ok =
        settings_.ParseKeyAndContext(EngineString(row.key), EngineString(row.context), code,
                                     modifiers, context, "bind", EngineString("f"), 1);
    EXPECT_EQ(ok, row.ok) << row.key << " " << row.context;
    EXPECT_EQ(reports.messages.size(), row.ok ? 0u : 1u) << row.key;
    // The outputs are compared only when parsing succeeded as expected.
    if (!ok || !row.ok) continue;
    EXPECT_EQ(code, row.code) << row.key;
    EXPECT_EQ(modifiers, row.modifiers) << row.key;
    EXPECT_EQ(context, row.contextBits) << row.context;
  }
}

TEST_F(ConfigTest, DefaultBindingsAndRebinding) {
  const std::vector<KeyBinding>& bindings = settings_.KeyBindings();
  ASSERT_EQ(bindings.size(), static_cast<std::size_t>(EngineSettings::kDefaultKeyBindingCount));
  // The first default binding is the press of mouse button 1.
  EXPECT_EQ(bindings[0].code, kKeyMousePress + 1);
  EXPECT_EQ(Texts(bindings[0].commands), std::vector<std::string>{"startSelection"});
  EXPECT_EQ(Texts(bindings[1].commands),
            (std::vector<std::string>{"endSelection", "followLinkNoSel"}));
  EXPECT_EQ(bindings[9].code, kKeyHome);
  EXPECT_EQ(bindings[9].modifiers, kKeyModCtrl);
  EXPECT_EQ(bindings[31].code, 'n');
  EXPECT_EQ(bindings[31].context, kKeyContextScrLockOff);
  EXPECT_EQ(bindings[52].code, 'Q');

  // Unbinding q removes its default; binding it again appends at the end.
  Parse("unbind q any");
  // Unbinding q removes its one default binding, leaving 52.
  ASSERT_EQ(bindings.size(), 52u);
  Parse("unbind q any");  // nothing left to remove
  EXPECT_EQ(bindings.size(), 52u);
  // The rebinding is appended with both words as separate commands.
  Parse("bind q any quit now");
  ASSERT_EQ(bindings.size(), 53u);
  EXPECT_EQ(bindings.back().code, 'q');
  EXPECT_EQ(Texts(bindings.back().commands), (std::vector<std::string>{"quit", "now"}));
  // Binding an existing key replaces it: the count stays.
  Parse("bind o any openFile");
  // Rebinding an existing key leaves one binding for it, now at the end, so the count stays at 53.
  EXPECT_EQ(bindings.size(), 53u);
  EXPECT_EQ(Texts(bindings.back().commands), std::vector<std::string>{"openFile"});
}

TEST_F(ConfigTest, LongLinesAreReadInPiecesOfTheLineSize) {
  // This first part is exactly kConfigLineBytes long and has no newline, so the physical line
  // continues with "fontDir b". The reader takes each piece of that size as its own line, which
  // yields three folders.
  const std::string first = "fontDir " + std::string(EngineSettings::kConfigLineBytes - 8, 'a');
  const std::string file = folder_.Write("long.conf", first + "fontDir b\nfontDir c\n");
  FilePtr open = OpenFileUtf8(file.c_str(), "r");
  // ReadConfigFile reads from the stream already opened here, with the name used for reports.
  settings_.ReadConfigFile(EngineString(file.c_str()), open.get());
  EXPECT_EQ(Texts(settings_.FontDirs()), (std::vector<std::string>{first.substr(8), "b", "c"}));
}

TEST_F(ConfigTest, IncludesAreBoundedInDepthAndRefuseCycles) {
  // Each file adds a folder and includes the next, deeper than the bound.
  const int files = EngineSettings::kMaxIncludeDepth + 4;
  for (int i = 0; i < files; ++i) {
    folder_.Write("chain" + std::to_string(i), "fontDir d" + std::to_string(i) + "\ninclude " +
                                                   folder_.Path() + "/chain" +
                                                   std::to_string(i + 1) + "\n");
  }
  {
    ReportCollector reports;
    EngineSettings chained((folder_.Path() + "/chain0").c_str());
    // Only kMaxIncludeDepth files are read, each adding one folder. The first refused include ends
    // the chain with one report.
    EXPECT_EQ(chained.FontDirs().size(),
              static_cast<std::size_t>(EngineSettings::kMaxIncludeDepth));
    EXPECT_EQ(reports.messages, std::vector<std::string>{kCycle});
  }
  // A file including itself is read once; a sibling included twice is read twice.
  const std::string self = folder_.Write("self", "");
  folder_.Write("self", "fontDir s\ninclude " + self + "\n");
  const std::string twice = folder_.Write(
      "twice", "include " + folder_.Path() + "/leaf\ninclude " + folder_.Path() + "/leaf\n");
  folder_.Write("leaf", "fontDir leaf\n");
  {
    ReportCollector reports;
    // The self-include is refused, so "s" is added once and reported once.
    EngineSettings selfIncluding(self.c_str());
    EXPECT_EQ(Texts(selfIncluding.FontDirs()), std::vector<std::string>{"s"});
    EXPECT_EQ(reports.messages, std::vector<std::string>{kCycle});
  }
  // Including the same file twice in sequence is not a cycle, so leaf is read twice.
  EngineSettings sibling(twice.c_str());
  EXPECT_EQ(Texts(sibling.FontDirs()), (std::vector<std::string>{"leaf", "leaf"}));
}

TEST_F(ConfigTest, IncludedFilesAreCountedAcrossTheWholeRead) {
  // Two levels of a file including the next many times: without a total
  // bound the reads multiply.
  folder_.Write("leaf", "fontDir x\n");
  std::string middle;
  // Each middle file includes leaf 40 times, and top includes middle 40 times. That is 1600 leaf
  // reads without a total bound.
  for (int i = 0; i < 40; ++i) middle += "include " + folder_.Path() + "/leaf\n";
  folder_.Write("middle", middle);
  std::string top;
  for (int i = 0; i < 40; ++i) top += "include " + folder_.Path() + "/middle\n";
  const std::string root = folder_.Write("top", top);
  ReportCollector reports;
  EngineSettings settings(root.c_str());
  // Each middle costs 41 files: 24 are read whole, the 25th gets 39 of its
  // leaves; its last leaf and the 15 later middles are refused.
  EXPECT_EQ(settings.FontDirs().size(), static_cast<std::size_t>(24 * 40 + 39));
  // 24 whole middles use 24 * 41 = 984 included files. The 25th middle brings the count to 985,
  // and its 39 leaves end at 1024, which is the bound.
  static_assert(EngineSettings::kMaxIncludedFiles == 25 * 41 - 1);
  // The refused last leaf of the 25th middle plus the 15 remaining middles give 16 reports.
  EXPECT_EQ(reports.messages, std::vector<std::string>(16, kCycle));
}

TEST(ParseYesNoTest, OnlyExactWords) {
  bool flag = true;
  // An exact "yes" or "no" returns true and sets the flag. Any other word returns false and leaves
  // the flag as it was, which the loop below checks with the flag still true.
  EXPECT_TRUE(ParseYesNo("no", flag));
  EXPECT_FALSE(flag);
  EXPECT_TRUE(ParseYesNo("yes", flag));
  EXPECT_TRUE(flag);
  for (const char* word : {"Yes", "y", "1", "", "yes "}) {
    EXPECT_FALSE(ParseYesNo(word, flag)) << word;
    EXPECT_TRUE(flag);
  }
}

}  // namespace
}  // namespace tv
