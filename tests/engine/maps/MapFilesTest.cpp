/*
 * Tests the file helpers that keep map files inside configured folders. IsPlainFileName accepts
 * only a bare name of limited length, OpenRegularFile opens only regular files, and
 * OpenFileInDirectories searches the folders in order for a plain name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/maps/MapFiles.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

TEST(MapFilesTest, OnlyPlainFileNamesPass) {
  struct Row {
    std::string name;
    bool plain;
  };
  // Path separators of either kind, a drive colon, a NUL byte, the dot names and empty names all
  // fail.
  const Row rows[] = {
      {"UniJIS-UCS2-H", true},
      {"Adobe-Japan1-UCS2", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../etc/passwd", false},
      {"a/b", false},
      {"/dev/zero", false},
      {"a\\b", false},
      {"c:x", false},
      {std::string("a\0b", 3), false},
      {std::string(static_cast<std::size_t>(kMaxMapFileNameLength), 'x'), true},
      {std::string(static_cast<std::size_t>(kMaxMapFileNameLength) + 1, 'x'), false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsPlainFileName(row.name), row.plain) << row.name;
}

TEST(MapFilesTest, OnlyRegularFilesOpen) {
  TempFolder folder;
  const std::string file = folder.Write("map", "x");
  EXPECT_NE(OpenRegularFile(file.c_str()), nullptr);
  // Folders, devices and missing paths all give null.
  EXPECT_EQ(OpenRegularFile(folder.Path().c_str()), nullptr);  // a folder
  EXPECT_EQ(OpenRegularFile("/dev/zero"), nullptr);            // a device
  EXPECT_EQ(OpenRegularFile((folder.Path() + "/missing").c_str()), nullptr);
}

TEST(MapFilesTest, DirectoriesAreSearchedInOrderForPlainNamesOnly) {
  TempFolder folder;
  folder.Write("one/only-in-one", "1");
  folder.Write("two/only-in-one", "2");
  folder.Write("two/only-in-two", "3");
  folder.Write("secret", "s");
  const std::vector<EngineString> dirs = {EngineString((folder.Path() + "/one").c_str()),
                                          EngineString((folder.Path() + "/two").c_str())};
  // Returns the file's first byte, or -1 when no file opened.
  const auto firstByte = [&](const char* name) {
    const FilePtr file = OpenFileInDirectories(dirs, EngineString(name));
    return file ? std::fgetc(file.get()) : -1;
  };
  EXPECT_EQ(firstByte("only-in-one"), '1');
  // A name missing from the first folder is looked up in the second.
  EXPECT_EQ(firstByte("only-in-two"), '3');
  EXPECT_EQ(firstByte("missing"), -1);
  // The name is refused before any folder is searched, although the file exists one level up.
  EXPECT_EQ(firstByte("../secret"), -1);  // would climb out of the folder
  EXPECT_EQ(firstByte(".."), -1);
}

}  // namespace
}  // namespace tv
