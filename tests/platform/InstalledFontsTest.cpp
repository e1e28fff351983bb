/*
 * Checks the installed-font catalog. InstalledFonts hands back one shared catalog of entries, each
 * a display name and a file path. FindFile looks up a bare file name through the index that
 * IndexFontFileNames builds. The family helpers return sorted, distinct names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/InstalledFonts.h"

namespace tv::platform {
namespace {

TEST(InstalledFontsTest, ListedOnceAndReused) {
  const InstalledFontCatalog& first = InstalledFonts();
  // The same address on a second call shows the catalog is built once and reused, not rebuilt per
  // call.
  EXPECT_EQ(&InstalledFonts(), &first);
  EXPECT_FALSE(first.fontsFolder.empty());
}

// fonts-dejavu-core is one of the packages the build installs.
TEST(InstalledFontsTest, ListsTrueTypeFilesInRegistryShape) {
  const InstalledFontCatalog& catalog = InstalledFonts();
  const std::optional<std::string> path = catalog.FindFile("DejaVuSans.ttf");
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(std::filesystem::path(*path).is_absolute());
  bool listed = false;
  for (const InstalledFontEntry& font : catalog.fonts) {
    // Only the entry holding the exact path FindFile returned is checked, and its name takes the
    // "Family (TrueType)" form.
    if (font.file != *path) continue;
    listed = true;
    EXPECT_EQ(font.name, "DejaVu Sans (TrueType)");
  }
  EXPECT_TRUE(listed);
  EXPECT_FALSE(catalog.FindFile("no-such-font.ttf").has_value());
}

TEST(InstalledFontsTest, FirstPathOfAFileNameWins) {
  InstalledFontCatalog catalog;
  // x.ttf appears under two folders and the index keeps the earlier entry; a path with no folder
  // is its own file name.
  catalog.fonts = {{"A", "/a/x.ttf"}, {"B", "/b/x.ttf"}, {"C", "y.ttf"}};
  // The fonts here are filled by hand, so the index FindFile reads has to be built explicitly.
  IndexFontFileNames(catalog);
  EXPECT_EQ(catalog.FindFile("x.ttf"), "/a/x.ttf");
  EXPECT_EQ(catalog.FindFile("y.ttf"), "y.ttf");
}

}  // namespace
}  // namespace tv::platform

// This test sits outside the namespaces, so each helper is named in full.
TEST(InstalledFontsTest, FamiliesAreSortedOnceEachAndNeverCut) {
  const std::string longName(40, 'Z');
  // Byte order puts capitals before lowercase, so "b" sorts after the 40 Z's; the empty name and
  // the second "b" are dropped.
  EXPECT_EQ(tv::platform::SortedUniqueFamilies({"b", longName, "", "DejaVu Sans", "b", "A"}),
            (std::vector<std::string>{"A", "DejaVu Sans", longName, "b"}));

  const std::vector<std::string> families = tv::platform::ListFontFamilies();
  ASSERT_FALSE(families.empty());
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
  // What fontconfig gives for a family it may not have is one of the list.
  const std::string match = tv::platform::MatchFontFamily("Arial");
  EXPECT_NE(std::find(families.begin(), families.end(), match), families.end()) << match;
}
