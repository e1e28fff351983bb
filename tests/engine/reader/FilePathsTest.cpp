/*
 * Checks the file and path helpers. ReadTextLine reads lines ended by LF, CR or CRLF, keeps the
 * ending, and splits lines that do not fit the buffer. DirectoryOfPath cuts a path at a separator.
 * AppendPathComponent and MakePathAbsolute give full names with "." and ".." steps resolved.
 * HomeDirectory falls back when HOME is unset, and OpenFileUtf8 opens names by their exact bytes.
 * Input files come from tmpfile or a TempFolder.
 */
#include "engine/reader/FilePaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// The unnamed temporary file is rewound after writing so that reading starts at its first byte.
FilePtr FileWith(const std::string& bytes) {
  FilePtr file(std::tmpfile());
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  std::rewind(file.get());
  return file;
}

// Collects each piece ReadTextLine returns until it gives null; size is passed as the buffer
// length, and the vector holds one byte more.
std::vector<std::string> Lines(const std::string& bytes, int size) {
  FilePtr file = FileWith(bytes);
  std::vector<std::string> lines;
  std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
  while (ReadTextLine(buffer.data(), size, file.get()) != nullptr)
    lines.emplace_back(buffer.data());
  return lines;
}

TEST(ReadTextLineTest, KeepsEachKindOfLineEnd) {
  // A CRLF line, a lone-CR line and a last line with no ending each come back as one line, with
  // the ending kept.
  EXPECT_EQ(Lines("a\r\nb\rc", 256), (std::vector<std::string>{"a\r\n", "b\r", "c"}));
  EXPECT_EQ(Lines("x\n\ny", 256), (std::vector<std::string>{"x\n", "\n", "y"}));
  EXPECT_EQ(Lines("", 256), std::vector<std::string>{});
}

TEST(ReadTextLineTest, LongLinesArriveInPieces) {
  // With size 3, a piece holds at most two bytes plus the terminator, so "ab" arrives before its
  // CRLF.
  EXPECT_EQ(Lines("ab\r\n", 3), (std::vector<std::string>{"ab", "\r\n"}));
  // A CR that fills the buffer leaves its LF for the next call.
  EXPECT_EQ(Lines("a\r\nb", 3), (std::vector<std::string>{"a\r", "\n", "b"}));
  // Size 1 leaves room only for the terminator, so the first call already gives null.
  EXPECT_EQ(Lines("abc", 1), std::vector<std::string>{});
}

TEST(DirectoryOfPathTest, CutsAtTheLastSeparator) {
  // A name with no separator gives an empty directory, and so does one whose only separator comes
  // first; with a drive letter and no separator, the drive stays.
  const std::pair<const char*, const char*> cases[] = {
      {"D:\\docs\\a.pdf", "D:\\docs"},
      {"/usr/x", "/usr"},
      {"D:a.pdf", "D:"},
      {"a.pdf", ""},
      {"/a.pdf", ""},
      {"dir/sub\\f", "dir"},
  };
  for (const auto& [path, directory] : cases) {
    EXPECT_EQ(DirectoryOfPath(path).View(), directory) << path;
  }
}

TEST(PathFunctionsTest, AppendAndAbsoluteGiveFullNames) {
  // ".." removes the step before it, so local/.. drops out of the joined name.
  EngineString directory("/usr/local/../share");
  AppendPathComponent(directory, "fonts/a.pfb");
  EXPECT_EQ(directory.View(), "/usr/share/fonts/a.pfb");

  EngineString relative("docs/./b.pdf");
  MakePathAbsolute(relative);
  // A relative name is joined to the current folder, and its "." step is dropped.
  EXPECT_EQ(relative.View(), (fs::current_path() / "docs/b.pdf").string());

  EngineString empty;
  EXPECT_EQ(MakePathAbsolute(empty).Length(), 0);

  // The directory alone is 305 bytes, and it must come back whole with the component appended.
  EngineString long_dir(("/tmp/" + std::string(300, 'd')).c_str());
  AppendPathComponent(long_dir, "name.pdf");
  EXPECT_EQ(long_dir.View(), "/tmp/" + std::string(300, 'd') + "/name.pdf");
}

TEST(PathFunctionsTest, HomeDirectoryFallsBackToTheCurrentFolder) {
  // HOME is saved and restored, or left unset if it was unset, so later tests see it unchanged.
  const char* saved = std::getenv("HOME");
  const std::string home = saved != nullptr ? saved : "";
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(HomeDirectory().View(), "/home/someone");
  ::unsetenv("HOME");
  EXPECT_EQ(HomeDirectory().View(), ".");
  if (saved != nullptr) ::setenv("HOME", home.c_str(), 1);
}

TEST(OpenFileUtf8Test, OpensUtf8NamesAsTheyAre) {
  TempFolder folder;
  const fs::path name = folder / "r\xc3\xa9sum\xc3\xa9.pdf";
  // The name holds UTF-8 multibyte sequences, which OpenFileUtf8 must pass to the file system
  // unchanged.
  std::ofstream(name) << "%PDF-1.4";
  FilePtr file = OpenFileUtf8(name.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char bytes[9] = {};
  EXPECT_EQ(std::fread(bytes, 1, 8, file.get()), 8u);
  EXPECT_STREQ(bytes, "%PDF-1.4");
  // Another case of the same name is another file here.
  EXPECT_EQ(OpenFileUtf8((folder / "R\xc3\xa9sum\xc3\xa9.pdf").c_str(), "rb"), nullptr);
}

}  // namespace
}  // namespace tv
