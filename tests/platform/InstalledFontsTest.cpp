#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/InstalledFonts.h"

namespace tv::platform {
namespace {

TEST(InstalledFontsTest, ListedOnceAndReused) {
  const InstalledFontCatalog& first = InstalledFonts();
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
    if (font.file != *path) continue;
    listed = true;
    EXPECT_EQ(font.name, "DejaVu Sans (TrueType)");
  }
  EXPECT_TRUE(listed);
  EXPECT_FALSE(catalog.FindFile("no-such-font.ttf").has_value());
}

TEST(InstalledFontsTest, FirstPathOfAFileNameWins) {
  InstalledFontCatalog catalog;
  catalog.fonts = {{"A", "/a/x.ttf"}, {"B", "/b/x.ttf"}, {"C", "y.ttf"}};
  IndexFontFileNames(catalog);
  EXPECT_EQ(catalog.FindFile("x.ttf"), "/a/x.ttf");
  EXPECT_EQ(catalog.FindFile("y.ttf"), "y.ttf");
}

}  // namespace
}  // namespace tv::platform
