/*
 * Checks the path helpers. FullPathName folds "." and ".." in the text, starts relative names at
 * the current folder and gives nothing for an empty name. GetEnvironmentVariable tells a set
 * variable from an unset one. ExecutablePath names the running test program.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Paths.h"

namespace tv::platform {
namespace {

TEST(FullPathNameTest, FoldsDotsWithoutTouchingTheDisk) {
  EXPECT_EQ(FullPathName("/usr/./lib/../share/x.pdf"), "/usr/share/x.pdf");
  // A folder that does not exist comes back as given, so the name is never resolved against the
  // disk.
  EXPECT_EQ(FullPathName("/no/such/folder/a.pdf"), "/no/such/folder/a.pdf");
}

TEST(FullPathNameTest, RelativePathsStartAtTheCurrentFolder) {
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(FullPathName("a.pdf"), cwd + "/a.pdf");
  EXPECT_EQ(FullPathName(""), std::nullopt);
}

TEST(FullPathNameTest, LongNamesAreNeverCut) {
  // This 600-character component is longer than most file systems allow, yet the text must come
  // back whole.
  const std::string name = "/tmp/" + std::string(600, 'n') + ".pdf";
  EXPECT_EQ(FullPathName(name), name);
}

TEST(EnvironmentTest, ReadsSetAndUnsetVariables) {
  ::setenv("TV_PLATFORM_TEST_VAR", "value", 1);
  EXPECT_EQ(GetEnvironmentVariable("TV_PLATFORM_TEST_VAR"), "value");
  ::unsetenv("TV_PLATFORM_TEST_VAR");
  // An unset variable gives nullopt, not an empty string.
  EXPECT_EQ(GetEnvironmentVariable("TV_PLATFORM_TEST_VAR"), std::nullopt);
}

}  // namespace
}  // namespace tv::platform

namespace tv::platform {
namespace {

TEST(ExecutablePathTest, NamesThisTestProgram) {
  const std::optional<std::string> path = ExecutablePath();
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(std::filesystem::path(*path).is_absolute());
  // platform_tests is the name of this test program itself.
  EXPECT_EQ(std::filesystem::path(*path).filename(), "platform_tests");
}

}  // namespace
}  // namespace tv::platform
