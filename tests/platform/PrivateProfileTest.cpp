// Settings files with the rules of the Windows private-profile functions:
// names without case, trimmed and unquoted values, leading-decimal integers,
// untouched lines kept, Windows-1252 for values that are not UTF-8, atomic
// writes, and the size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/PrivateProfile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

namespace tv::platform {
namespace {

using tv::test::ReadAll;

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(PrivateProfileTest, ReadsValuesAsWindowsDoes) {
  const PrivateProfile profile = PrivateProfile::Parse(
      "; a comment=not a key\r\n"
      "orphan=before any section\r\n"
      "[Set]\r\n"
      "Mode = 1 \r\n"
      "path=\"  /home/u/out/  \"\r\n"
      "single='quoted'\r\n"
      "mixed=\"half'\r\n"
      "lone=\"\r\n"
      "empty=\r\n"
      "mode=2\r\n"  // a second key of a name is never read
      "no equals sign\r\n"
      "  [ st0 ]  trailing\n"
      "sCheck=1\n"
      "[SET]\n"  // nor a second section of a name
      "extra=x\n"
      "[broken\n"
      "k=v");
  struct Row {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  const Row rows[] = {
      {"set", "MODE", "1"},                     // names without case, value trimmed
      {"Set", "path", "  /home/u/out/  "},      // quotes keep the blanks
      {"Set", "single", "quoted"},              // single quotes go too
      {"Set", "mixed", "\"half'"},              // quotes that do not match stay
      {"Set", "lone", "\""},                    // one quote is no pair
      {"Set", "empty", ""},                     //
      {"Set", "extra", std::nullopt},           // only in the second [SET]
      {"Set", "orphan", std::nullopt},          // before any section
      {"Set", "no equals sign", std::nullopt},  //
      {"st0", "scheck", "1"},                   // header padded, text after "]"
      {"broken", "k", "v"},                     // header without "]", no last line end
      {"Set", "; a comment", std::nullopt},     //
      {"missing", "mode", std::nullopt},        //
  };
  for (const Row& row : rows) {
    EXPECT_EQ(profile.Find(row.section, row.key), row.value) << row.section << "/" << row.key;
  }
  EXPECT_EQ(profile.GetString("Set", "absent", "C:\\"), "C:\\");
  EXPECT_EQ(profile.GetString("Set", "empty", "default"), "");
}

TEST(PrivateProfileTest, IntegersAreSignedLeadingDecimals) {
  struct Row {
    const char* value;
    std::int32_t expected;
  };
  const Row rows[] = {
      {"7", 7},
      {"-12", -12},
      {"+5", 5},
      {"12abc", 12},
      {"abc", 0},  // no digits: 0, not the default
      {"0x10", 0},
      {"\" 42\"", 42},  // the unquoted text, blanks skipped
      {"3.9", 3},
      {"2147483647", INT_MAX},
      {"99999999999999999999", INT_MAX},  // saturated
      {"-2147483648", INT_MIN},
      {"-99999999999", INT_MIN},
      {"-", 0},
      {"", -1},  // an empty value gives the default, as an absent key does
  };
  for (const Row& row : rows) {
    const PrivateProfile profile = PrivateProfile::Parse(std::string("[s]\nk=") + row.value + "\n");
    EXPECT_EQ(profile.GetInt("s", "k", -1), row.expected) << row.value;
  }
  EXPECT_EQ(PrivateProfile().GetInt("s", "k", 2), 2);
}

TEST(PrivateProfileTest, CutsToCharactersNotBytes) {
  // Octal escapes: "\303\251" is e-acute in UTF-8.
  const PrivateProfile profile = PrivateProfile::Parse("[s]\nk=ab\303\251cd\n");
  EXPECT_EQ(profile.GetString("s", "k", "", 3), "ab\303\251");
  EXPECT_EQ(profile.GetString("s", "k", "", 2), "ab");
  EXPECT_EQ(profile.GetString("s", "k", "", 0), "");
  EXPECT_EQ(profile.GetString("s", "k", ""), "ab\303\251cd");
  EXPECT_EQ(profile.GetString("s", "absent", "12345", 3), "123");  // the default too
}

TEST(PrivateProfileTest, ValuesThatAreNotUtf8ReadAsWindows1252) {
  const PrivateProfile profile = PrivateProfile::Parse(
      "[s]\n"
      "latin=Stra\337e \200 \223x\224\n"  // CP1252: sharp s, euro, curly quotes
      "undefined=\x81\x9D\n"
      "utf8=Stra\303\237e\n"
      "overlong=\xC0\xAF\n"
      "nul=ab\0cd\n"s);
  EXPECT_EQ(profile.Find("s", "latin"), "Stra\303\237e \342\202\254 \342\200\234x\342\200\235");
  EXPECT_EQ(profile.Find("s", "undefined"), "\xC2\x81\xC2\x9D");
  EXPECT_EQ(profile.Find("s", "utf8"), "Stra\303\237e");
  EXPECT_EQ(profile.Find("s", "overlong"), "\xC3\x80\xC2\xAF");
  EXPECT_EQ(profile.Find("s", "nul"), "ab");  // read as a C string
}

TEST(PrivateProfileTest, WritingChangesOnlyTheLinesItMust) {
  const std::string original =
      "\xEF\xBB\xBF; my settings\r\n"
      "[Set]\r\n"
      "sCheck = 0\r\n"
      "keep=this\r\n"
      "\r\n"
      "; stamps\r\n"
      "[st0]\r\n"
      "unknown=kept";
  PrivateProfile profile = PrivateProfile::Parse(original);
  EXPECT_EQ(profile.Serialize(), original);

  ASSERT_TRUE(profile.SetString("set", "SCHECK", "1"));
  ASSERT_TRUE(profile.SetString("SET", "mode", "2"));
  ASSERT_TRUE(profile.SetString("st0", "sname", "Text"));
  ASSERT_TRUE(profile.SetString("st1", "stype", "0"));
  EXPECT_EQ(profile.Serialize(),
            "\xEF\xBB\xBF; my settings\r\n"
            "[Set]\r\n"
            "sCheck=1\r\n"  // the key keeps its spelling
            "keep=this\r\n"
            "mode=2\r\n"  // after the section's last key
            "\r\n"
            "; stamps\r\n"
            "[st0]\r\n"
            "unknown=kept\r\n"
            "sname=Text\r\n"
            "[st1]\r\n"
            "stype=0\r\n");

  profile.DeleteKey("SET", "keep");
  profile.DeleteSection("ST0");
  EXPECT_EQ(profile.Serialize(),
            "\xEF\xBB\xBF; my settings\r\n"
            "[Set]\r\n"
            "sCheck=1\r\n"
            "mode=2\r\n"
            "\r\n"
            "; stamps\r\n"
            "[st1]\r\n"
            "stype=0\r\n");
  EXPECT_EQ(PrivateProfile().Serialize(), "");
  PrivateProfile fresh;
  ASSERT_TRUE(fresh.SetString("Set", "mode", "2"));
  EXPECT_EQ(fresh.Serialize(), "[Set]\nmode=2\n");
}

// UTF-8 text as UTF-16 units in the given byte order, without a mark.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : text) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

// A file saved as UTF-16 with a byte-order mark reads as the text it is, and
// an edit in its middle writes UTF-16 again, in the same byte order, with
// every other line as it was; a UTF-8 mark is kept as well.
TEST(PrivateProfileTest, FilesWithAByteOrderMarkKeepTheirEncoding) {
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "UTF-16 BE" : "UTF-16 LE");
    const std::string mark = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    const TempFolder folder;
    const std::string path =
        folder.Write("Profile.ini", mark + Utf16(u"; Einstellungen \u20AC\r\n"
                                                 u"[Set]\r\n"
                                                 u"mode=1\r\n"
                                                 u"path=C:\\B\u00FCro\\\r\n"
                                                 u"[st0]\r\n"
                                                 u"sname=Gr\u00FC\u00DFe \U0001F600\r\n"
                                                 u"stext=Page \\p\r\n"
                                                 u"[st1]\r\n"
                                                 u"sname=Last\r\n",
                                                 bigEndian));
    EXPECT_EQ(GetPrivateProfileInt("set", "MODE", 2, path), 1);
    EXPECT_EQ(GetPrivateProfileString("Set", "path", "", path), "C:\\B\303\274ro\\");
    EXPECT_EQ(GetPrivateProfileString("st0", "sname", "", path),
              "Gr\303\274\303\237e \360\237\230\200");
    EXPECT_EQ(GetPrivateProfileString("st1", "sname", "", path), "Last");

    ASSERT_TRUE(WritePrivateProfileString("st0", "sname", "\303\226l \342\202\254", path));
    ASSERT_TRUE(WritePrivateProfileString("st0", "soffx", "12", path));
    EXPECT_EQ(ReadAll(path), mark + Utf16(u"; Einstellungen \u20AC\r\n"
                                          u"[Set]\r\n"
                                          u"mode=1\r\n"
                                          u"path=C:\\B\u00FCro\\\r\n"
                                          u"[st0]\r\n"
                                          u"sname=\u00D6l \u20AC\r\n"
                                          u"stext=Page \\p\r\n"
                                          u"soffx=12\r\n"
                                          u"[st1]\r\n"
                                          u"sname=Last\r\n",
                                          bigEndian));
    // Bytes that are not UTF-8 cannot be written as UTF-16 text.
    EXPECT_FALSE(WritePrivateProfileString("st1", "stext", "/home/u/\xE9t\xE9.png", path));

    // Units that pair with nothing read as U+FFFD and are written back as
    // they were, and so is a last odd byte.
    const std::u16string unpaired = {u'[',   u's',  u']', u'\n',  u'a', u'=',
                                     0xD800, u'\n', u';', 0xDC00, u'\n'};
    const std::string odd =
        folder.Write("odd.ini", mark + Utf16(unpaired, bigEndian) + std::string(1, '\x7F'));
    EXPECT_EQ(GetPrivateProfileString("s", "a", "", odd), "\xEF\xBF\xBD");
    ASSERT_TRUE(WritePrivateProfileString("s", "b", "2", odd));
    std::u16string expected = unpaired;
    expected.insert(8, u"b=2\n");
    EXPECT_EQ(ReadAll(odd), mark + Utf16(expected, bigEndian) + std::string(1, '\x7F'));
  }

  const TempFolder folder;
  const std::string utf8 = folder.Write("utf8.ini", "\xEF\xBB\xBF[Set]\nmode=1\n");
  EXPECT_EQ(GetPrivateProfileInt("Set", "mode", 2, utf8), 1);
  ASSERT_TRUE(WritePrivateProfileString("Set", "mode", "0", utf8));
  EXPECT_EQ(ReadAll(utf8), "\xEF\xBB\xBF[Set]\nmode=0\n");
}

TEST(PrivateProfileTest, DeletingAKeyRemovesEveryLineOfIt) {
  PrivateProfile profile = PrivateProfile::Parse("[s]\nk=1\nK=2\nother=3\n");
  profile.DeleteKey("s", "k");
  EXPECT_EQ(profile.Find("s", "k"), std::nullopt);
  EXPECT_EQ(profile.Serialize(), "[s]\nother=3\n");
}

// Whatever is written reads back unchanged: outer blanks and quotes are
// protected by quotes, which the read removes again.
TEST(PrivateProfileTest, WrittenValuesReadBackUnchanged) {
  const char* values[] = {"plain", "",    " lead",  "trail ",       "\"quoted\"",  "'single'",
                          "\"",    "'",   "a\"",    "\"a",          "\t",          "in = side",
                          "x\r",   "[x]", "; semi", "\xE2\x82\xAC", "C:\\My Doc\\"};
  for (const char* value : values) {
    PrivateProfile profile;
    ASSERT_TRUE(profile.SetString("s", "k", value)) << value;
    EXPECT_EQ(PrivateProfile::Parse(profile.Serialize()).Find("s", "k"), value) << value;
  }
}

TEST(PrivateProfileTest, RefusesWhatCannotReadBack) {
  struct Row {
    std::string section, key, value;
  };
  const Row rows[] = {
      {"s", "k", "two\nlines"}, {"s", "k", std::string("n\0ul", 4)},
      {"", "k", "v"},           {" s", "k", "v"},
      {"a]b", "k", "v"},        {"s\r", "k", "v"},
      {"s", "", "v"},           {"s", "k ", "v"},
      {"s", "a=b", "v"},        {"s", ";k", "v"},
      {"s", "[k", "v"},
  };
  for (const Row& row : rows) {
    PrivateProfile profile = PrivateProfile::Parse("[s]\nk=old\n");
    EXPECT_FALSE(profile.SetString(row.section, row.key, row.value)) << row.section << row.key;
    EXPECT_EQ(profile.Serialize(), "[s]\nk=old\n");
  }
}

TEST(PrivateProfileTest, FileFunctionsReadDefaultsAndCreateTheFile) {
  const TempFolder folder;
  const std::string path = (folder / "Profile.ini").string();
  EXPECT_EQ(GetPrivateProfileString("Set", "AddFile", "C:\\", path), "C:\\");
  EXPECT_EQ(GetPrivateProfileInt("Set", "mode", 2, path), 2);
  EXPECT_FALSE(fs::exists(path));  // reading never creates it

  ASSERT_TRUE(WritePrivateProfileString("Set", "mode", "1", path));
  ASSERT_TRUE(WritePrivateProfileString("Set", "path", "/out/", path));
  EXPECT_EQ(GetPrivateProfileInt("set", "MODE", 2, path), 1);
  EXPECT_EQ(GetPrivateProfileString("Set", "path", "", path, 3), "/ou");
  ASSERT_TRUE(DeletePrivateProfileKey("Set", "mode", path));
  EXPECT_EQ(ReadAll(path), "[Set]\npath=/out/\n");
  // Only the file itself is left: the temporary files were renamed over it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);  // a new settings file is private
}

TEST(PrivateProfileTest, WritesThroughASymbolicLinkAndKeepsPermissions) {
  const TempFolder folder;
  const std::string real = folder.Write("real.ini", "[Set]\nmode=0\n");
  ::chmod(real.c_str(), 0640);
  const std::string link = (folder / "Profile.ini").string();
  fs::create_symlink(real, link);
  ASSERT_TRUE(WritePrivateProfileString("Set", "mode", "2", link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(real), "[Set]\nmode=2\n");
  struct stat status {};
  ASSERT_EQ(::stat(real.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// A file that cannot be read whole gives every default and is never
// rewritten: writing would lose what it holds.
TEST(PrivateProfileTest, FilesThatCannotBeReadWholeAreLeftAlone) {
  const TempFolder folder;
  std::string large = "[Set]\nmode=1\n";
  large.resize(kMaxProfileBytes + 1, ';');
  const std::string tooLarge = folder.Write("large.ini", large);
  EXPECT_EQ(PrivateProfile::Load(tooLarge), std::nullopt);
  EXPECT_EQ(GetPrivateProfileInt("Set", "mode", 2, tooLarge), 2);
  EXPECT_FALSE(WritePrivateProfileString("Set", "mode", "0", tooLarge));
  EXPECT_EQ(fs::file_size(tooLarge), kMaxProfileBytes + 1);

  large.resize(kMaxProfileBytes);  // at the limit it is read
  const std::string atLimit = folder.Write("limit.ini", large);
  EXPECT_EQ(GetPrivateProfileInt("Set", "mode", 2, atLimit), 1);

  const std::string fifo = (folder / "fifo.ini").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(GetPrivateProfileInt("Set", "mode", 2, fifo), 2);  // does not wait for a writer
  EXPECT_FALSE(WritePrivateProfileString("Set", "mode", "0", fifo));

  // A folder that cannot take the new file (a regular file stands in its
  // way, which holds for root too): the write fails and leaves nothing.
  const std::string blocked = (folder / "real.ini" / "Profile.ini").string();
  folder.Write("real.ini", "");
  EXPECT_FALSE(WritePrivateProfileString("Set", "mode", "0", blocked));
}

TEST(PrivateProfileTest, KeyNamesAreThoseReadsSee) {
  const PrivateProfile profile =
      PrivateProfile::Parse("x=0\n[a]\nk=1\nK=2\nj=3\n[b]\nk=4\n[A]\nz=5\n");
  using Names = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(profile.KeyNames(), (Names{{"a", "k"}, {"a", "j"}, {"b", "k"}}));
}

}  // namespace
}  // namespace tv::platform
