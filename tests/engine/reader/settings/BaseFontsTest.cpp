/*
 * Tests how EngineSettings picks files for the fourteen base fonts. The sources are a given Type 1
 * folder, TrueType files in the platform fonts folder, and files listed in an
 * InstalledFontCatalog, while fontFile lines from configuration are kept. Each font left without a
 * file is reported once. The tests also check that lazy setup gives the same result as setup at
 * once, and how InstalledFontList turns registry-shaped name and file pairs into face records
 * (name, style flags, path, kind and collection index).
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SettingsTestSupport.h"
#include "engine/reader/settings/EngineSettings.h"
#include "platform/InstalledFonts.h"

namespace tv {
namespace {

// ReportCollector keeps the unformatted pattern, so the expectations compare against this text
// with its placeholder.
constexpr const char* kNoFont = "No display font for '{0:s}'";

std::string Text(const std::optional<EngineString>& text) {
  return text ? std::string(text->View()) : std::string("<none>");
}

class BaseFontsTest : public ::testing::Test {
 protected:
  // The settings are read from an empty file, so no other configuration file is looked for.
  BaseFontsTest() : settings_(folder_.Write("empty", "").c_str()) {}

  ScratchFolder folder_;
  EngineSettings settings_;
};

TEST_F(BaseFontsTest, NothingFoundReportsEveryFont) {
  ReportCollector reports;
  // With no Type 1 folder and an empty catalog nothing is found, giving fourteen reports with one
  // per base font.
  settings_.SetupBaseFonts(nullptr, platform::InstalledFontCatalog{});
  EXPECT_EQ(reports.messages, std::vector<std::string>(14, kNoFont));
  EXPECT_FALSE(settings_.FontFile("Courier").has_value());
  EXPECT_TRUE(settings_.InstalledFonts().empty());  // no fonts folder, no scan
}

TEST_F(BaseFontsTest, SetUpWhenNeededGivesWhatSettingUpAtOnceGives) {
  // This writes "empty" again with the same empty content, so both objects start from identical
  // settings.
  EngineSettings atOnce(folder_.Write("empty", "").c_str());
  atOnce.SetupBaseFonts(nullptr);
  settings_.SetupBaseFontsWhenNeeded();
  for (const char* font : {"Courier", "Helvetica", "Times-BoldItalic", "Symbol"}) {
    EXPECT_EQ(Text(settings_.FontFile(font)), Text(atOnce.FontFile(font))) << font;
  }
  EXPECT_EQ(settings_.InstalledFonts().size(), atOnce.InstalledFonts().size());
  // Once: asking again adds nothing.
  EXPECT_EQ(settings_.InstalledFonts().size(), atOnce.InstalledFonts().size());
}

TEST_F(BaseFontsTest, FontsFolderGivesTheTrueTypeFilesAndTheScan) {
  ScratchFolder fonts;
  // Twelve TrueType names cover four styles each of Courier, Arial (for Helvetica) and Times. They
  // leave out only Symbol and ZapfDingbats.
  for (const char* name :
       {"cour.ttf", "courbd.ttf", "courbi.ttf", "couri.ttf", "arial.ttf", "arialbd.ttf",
        "arialbi.ttf", "ariali.ttf", "timesbd.ttf", "timesbi.ttf", "timesi.ttf", "times.ttf"}) {
    fonts.Write(name, "x");
  }
  platform::InstalledFontCatalog catalog;
  catalog.fontsFolder = fonts.Path();
  // One entry gives a bare file name and the other a full path. Both become installed-font
  // records, in catalog order.
  catalog.fonts = {{"Arial Bold Italic (TrueType)", "arialbi.ttf"},
                   {"Courier New (TrueType)", fonts.Path() + "/cour.ttf"}};
  ReportCollector reports;
  settings_.SetupBaseFonts(nullptr, catalog);
  // Symbol and ZapfDingbats have no TrueType stand-in.
  EXPECT_EQ(reports.messages, std::vector<std::string>(2, kNoFont));
  EXPECT_EQ(Text(settings_.FontFile("Courier")), fonts.Path() + "/cour.ttf");
  EXPECT_EQ(Text(settings_.FontFile("Times-Roman")), fonts.Path() + "/times.ttf");
  // Helvetica's bold oblique style maps to the Arial bold italic file.
  EXPECT_EQ(Text(settings_.FontFile("Helvetica-BoldOblique")), fonts.Path() + "/arialbi.ttf");
  EXPECT_FALSE(settings_.FontFile("Symbol").has_value());
  ASSERT_EQ(settings_.InstalledFonts().size(), 2u);
  // Record 0 comes from the first catalog entry. The name drops " Bold Italic (TrueType)" and sets
  // both style flags, and the bare file name is joined to the fonts folder.
  const InstalledFont& arial = settings_.InstalledFonts()[0];
  EXPECT_EQ(arial.name.View(), "Arial");
  EXPECT_TRUE(arial.bold);
  EXPECT_TRUE(arial.italic);
  EXPECT_EQ(arial.path.View(), fonts.Path() + "/arialbi.ttf");
  EXPECT_EQ(arial.kind, kInstalledTrueType);
}

TEST_F(BaseFontsTest, GivenFolderTypeOneFilesComeFirstAndConfiguredFontsStay) {
  ScratchFolder type1;
  type1.Write("n021003l.pfb", "x");
  type1.Write("s050000l.pfb", "x");
  ScratchFolder elsewhere;
  const std::string times = elsewhere.Write("times.ttf", "x");
  platform::InstalledFontCatalog catalog;
  // A fonts folder that does not exist leaves only the given folder and the catalog's listed files
  // as sources.
  catalog.fontsFolder = "/no/such/fonts/folder";
  catalog.fonts = {{"Times New Roman (TrueType)", times}};
  // The catalog is indexed after its font list changes and before setup. The test indexes again
  // after adding entries.
  platform::IndexFontFileNames(catalog);

  // A fontFile line read before setup must survive it, so Courier keeps the configured path.
  settings_.ParseConfigLine("fontFile Courier /configured/courier.pfb", EngineString("c"), 1);
  settings_.SetupBaseFonts(type1.Path().c_str(), catalog);
  EXPECT_EQ(Text(settings_.FontFile("Courier")), "/configured/courier.pfb");
  // Times-Roman takes the given folder's file although a Times New Roman TrueType file is listed.
  EXPECT_EQ(Text(settings_.FontFile("Times-Roman")), type1.Path() + "/n021003l.pfb");
  EXPECT_EQ(Text(settings_.FontFile("Symbol")), type1.Path() + "/s050000l.pfb");
  // Not in the given folder nor the fonts folder: a listed file of that name.
  EXPECT_EQ(Text(settings_.FontFile("Times-Bold")), "<none>");
  ScratchFolder moreFonts;
  const std::string timesBold = moreFonts.Write("timesbd.ttf", "x");
  catalog.fonts.push_back({"Times New Roman Bold (TrueType)", timesBold});
  // A listed file that no longer opens is not taken.
  catalog.fonts.push_back({"Times New Roman Italic (TrueType)", moreFonts.Path() + "/timesi.ttf"});
  platform::IndexFontFileNames(catalog);
  // The second setup has no Type 1 folder. Times-Bold now comes from the listed timesbd.ttf found
  // by its file name, while Times-Italic stays empty because its listed file was never written.
  settings_.SetupBaseFonts(nullptr, catalog);
  EXPECT_EQ(Text(settings_.FontFile("Times-Bold")), timesBold);
  EXPECT_EQ(Text(settings_.FontFile("Times-Italic")), "<none>");
}

TEST(InstalledFontListTest, RegistryShapedValuesBecomeFaceRecords) {
  struct Face {
    std::string name;
    bool bold;
    bool italic;
    std::string path;
    std::int32_t kind;
    std::int32_t index;
  };
  struct Row {
    const char* name;
    const char* file;
    std::vector<Face> faces;
  };
  // The rows show the naming rules. An "&" in a .ttc entry yields one face per name with indexes 0
  // and 1. Trailing style words count only in the order Bold then Italic. A lone "Regular" is kept
  // as the name. Blanks, hyphens and commas are removed. Paths starting with "/" or a drive letter
  // are kept, while others, even "\\\\server", are joined to the folder. .pfb and .fon files and
  // an empty name give no record.
  const Row rows[] = {
      {"Arial Bold Italic (TrueType)",
       "arialbi.ttf",
       {{"Arial", true, true, "/fonts/arialbi.ttf", kInstalledTrueType, 0}}},
      {"Cambria & Cambria Math (TrueType)",
       "cambria.ttc",
       {{"Cambria", false, false, "/fonts/cambria.ttc", kInstalledTrueTypeCollection, 0},
        {"CambriaMath", false, false, "/fonts/cambria.ttc", kInstalledTrueTypeCollection, 1}}},
      // Suffixes only in this order: X Italic Bold keeps "Italic".
      {"Gill Italic Bold",
       "GILL.TTF",
       {{"GillItalic", true, false, "/fonts/GILL.TTF", kInstalledTrueType, 0}}},
      {"Regular", "r.ttf", {{"Regular", false, false, "/fonts/r.ttf", kInstalledTrueType, 0}}},
      {"Tahoma Regular",
       "tahoma.ttf",
       {{"Tahoma", false, false, "/fonts/tahoma.ttf", kInstalledTrueType, 0}}},
      {"Lucida Sans-Unicode, Demi",
       "/opt/f/l.ttf",
       {{"LucidaSansUnicodeDemi", false, false, "/opt/f/l.ttf", kInstalledTrueType, 0}}},
      {"Old (TrueType)",
       "c:\\fonts\\old.ttf",
       {{"Old", false, false, "c:\\fonts\\old.ttf", kInstalledTrueType, 0}}},
      {"Net (TrueType)",
       "\\\\server\\n.ttf",
       {{"Net", false, false, "/fonts/\\\\server\\n.ttf", kInstalledTrueType, 0}}},
      {"Type One", "t1.pfb", {}},
      {"Bitmap", "b.fon", {}},
      {"", "empty.ttf", {}},
  };
  for (const Row& row : rows) {
    InstalledFontList list;
    // Each row goes into a fresh list, so the expected faces are exactly what one value produces.
    list.AddValue("/fonts", row.name, row.file);
    ASSERT_EQ(list.Fonts().size(), row.faces.size()) << row.name;
    for (std::size_t i = 0; i < row.faces.size(); ++i) {
      const InstalledFont& font = list.Fonts()[i];
      const Face& face = row.faces[i];
      EXPECT_EQ(font.name.View(), face.name) << row.name;
      EXPECT_EQ(font.bold, face.bold) << row.name;
      EXPECT_EQ(font.italic, face.italic) << row.name;
      EXPECT_EQ(font.path.View(), face.path) << row.name;
      EXPECT_EQ(font.kind, face.kind) << row.name;
      EXPECT_EQ(font.index, face.index) << row.name;
    }
  }
  // A name of kMaxValueLength + 1 and a file name of kMaxValueLength + 4 are both rejected. A name
  // of exactly kMaxValueLength is accepted, giving one record.
  InstalledFontList overlong;
  overlong.AddValue("/fonts", std::string(InstalledFontList::kMaxValueLength + 1, 'n'), "a.ttf");
  overlong.AddValue("/fonts", "n", std::string(InstalledFontList::kMaxValueLength, 'f') + ".ttf");
  overlong.AddValue("/fonts", std::string(InstalledFontList::kMaxValueLength, 'n'), "a.ttf");
  EXPECT_EQ(overlong.Fonts().size(), 1u);
}

}  // namespace
}  // namespace tv
