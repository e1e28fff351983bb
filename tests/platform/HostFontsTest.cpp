/*
 * Tests how host fonts are found, opened and classed. FindHostFace resolves a name strictly to the
 * file and face index of one face, while MatchHostFace and MatchFontFamily fall back to
 * fontconfig's best match. HostFace opens a face from a found source or from bytes, lists its
 * table directory, and reads tables with an optional byte limit. It also gives a standalone
 * program, even for a face inside a collection. CharsetOfFace and CharsetOfLanguage choose a
 * charset from code-page bits, fontconfig languages, a name's language and the locale.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/HostFonts.h"
#include "platform/InstalledFonts.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFontConfig.h"

namespace tv::platform {
namespace {

using testing::BuildCollection;
using testing::BuildSfnt;
using testing::BuildTestFace;
using testing::Bytes;
using testing::ReadSfntTables;
using testing::SfntTables;
using testing::TestFace;
using testing::TestFaceTables;

// Reads a whole file as bytes; a path that cannot be opened gives an empty string.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HostFontsTest : public ::testing::Test {
 protected:
  // Points fontconfig at the tests' configuration once, before any test of the suite looks a name
  // up.
  static void SetUpTestSuite() { testing::UseTestFontConfig(); }
};

TEST_F(HostFontsTest, NamesLeadToTheFaceTheyMean) {
  struct Case {
    const char* name;
    const char* file;  // null: no face
    std::int32_t index;
    const char* language;
  };
  // Each case gives the expected file, the face index, and the language of the name that matched
  // ("" where none is reported). A null file means no face.
  const Case cases[] = {
      {"DejaVu Sans", testing::kDejaVuSans, 0, "en"},           // family: its regular face
      {"dejavu SANS", testing::kDejaVuSans, 0, "en"},           // case aside
      {"DejaVu Sans Bold", testing::kDejaVuSansBold, 0, "en"},  // full name
      {"DejaVuSans-Bold", testing::kDejaVuSansBold, 0, ""},     // PostScript name
      {"IPAGothic", testing::kIpaGothic, 0, "en"},
      {"IPA\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", testing::kIpaGothic, 0, "ja"},
      {"WenQuanYi Micro Hei Mono", testing::kWenQuanYi, 1, "en"},  // second face of a collection
      {"Arial", testing::kDejaVuSans, 0, ""},                      // alias bound as the same family
      {"MS Gothic", testing::kIpaGothic, 0, ""},                   // weak alias of this name alone
      {"A Family Name Longer Than Thirty-One Characters", testing::kDejaVuSans, 0, ""},
      {"NoSuchFont", nullptr, 0, ""},               // fontconfig's fallback is never taken
      {"DejaVuSans", testing::kDejaVuSans, 0, ""},  // its PostScript name
      {"Deja Vu Sans", nullptr, 0, ""},             // blanks count
      {"DejaVu", nullptr, 0, ""},                   // no prefix match
      {"", nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<HostFaceSource> found = FindHostFace(c.name);
    if (c.file == nullptr) {
      // The streamed message is evaluated only when the check fails, that is, only when a face was
      // found. So found is never dereferenced while empty.
      EXPECT_FALSE(found.has_value()) << found->file;
      continue;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file, c.file);
    EXPECT_EQ(found->index, c.index);
    EXPECT_EQ(found->nameLanguage, c.language);
  }
  // The lookup is kept: the same answer again.
  EXPECT_EQ(FindHostFace("Arial")->file, testing::kDejaVuSans);
}

// A name no face has is given the face fontconfig matches best to it, named
// by a name of its own that leads back to it; the editor's family is that
// face's. The tests' configuration aliases "Arial" but not "Verdana", and
// fontconfig compares families without blanks.
TEST_F(HostFontsTest, ANameNoFaceHasTakesFontconfigsBestMatch) {
  struct Case {
    const char* name;
    const char* file;  // null: no face
    std::int32_t index;
    const char* standIn;  // "": the face has the name
    const char* family;
  };
  // standIn is the expected standInName: the face's own name, given when the asked name is not one
  // of the face's. family is what both MatchFontFamily and the found face report.
  const Case cases[] = {
      {"Verdana", testing::kDejaVuSans, 0, "DejaVu Sans", "DejaVu Sans"},
      {"No Such Family", testing::kDejaVuSans, 0, "DejaVu Sans", "DejaVu Sans"},
      {"IPA Gothic", testing::kIpaGothic, 0, "IPAGothic", "IPAGothic"},
      {"DejaVu Sans", testing::kDejaVuSans, 0, "", "DejaVu Sans"},
      {"Arial", testing::kDejaVuSans, 0, "", "DejaVu Sans"},
      {"WenQuanYi Micro Hei Mono", testing::kWenQuanYi, 1, "", "WenQuanYi Micro Hei Mono"},
      {"", nullptr, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<HostFaceSource> found = MatchHostFace(c.name);
    EXPECT_EQ(MatchFontFamily(c.name), c.family);
    if (c.file == nullptr) {
      EXPECT_FALSE(found.has_value()) << found->file;
      continue;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file, c.file);
    EXPECT_EQ(found->index, c.index);
    EXPECT_EQ(found->standInName, c.standIn);
    EXPECT_EQ(found->family, c.family);
    // A stand-in's own name leads to it.
    if (*c.standIn != '\0') {
      EXPECT_EQ(FindHostFace(c.standIn)->file, c.file);
    }
  }
  // The strict lookup still never takes the best match for a name.
  EXPECT_FALSE(FindHostFace("Verdana").has_value());
}

// Only when fontconfig knows no face at all does a name stay without one.
// The lookups are kept for the process: a process of its own runs it.
TEST(HostFontsWithoutFacesTest, NoFaceAtAllLeavesANameWithoutOne) {
  // The threadsafe style runs this test afresh in a child process. The child's lookups therefore
  // see none kept from earlier tests, and FONTCONFIG_FILE is set before its first lookup.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TempFolder folder;
  // The configuration lists one font directory that is never created, plus a cache directory, so
  // fontconfig knows no face at all.
  const std::string config =
      folder.Write("empty.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + folder.Path() +
                                     "/none</dir><cachedir>" + folder.Path() +
                                     "/cache</cachedir></fontconfig>\n");
  // The child exits with 0 only if both the face match and the family match come back empty.
  EXPECT_EXIT(
      {
        ::setenv("FONTCONFIG_FILE", config.c_str(), 1);
        std::exit(!MatchHostFace("Arial") && MatchFontFamily("Arial").empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// These are fontconfig's language lists: IPAGothic gives only ja, the WenQuanYi face gives all
// four in this order, and DejaVu Sans gives none.
TEST_F(HostFontsTest, FontconfigLanguagesOfCjkFaces) {
  EXPECT_EQ(FindHostFace("IPAGothic")->languages, std::vector<std::string>{"ja"});
  const std::vector<std::string> all{"ja", "ko", "zh-cn", "zh-tw"};
  EXPECT_EQ(FindHostFace("WenQuanYi Micro Hei")->languages, all);
  EXPECT_TRUE(FindHostFace("DejaVu Sans")->languages.empty());
}

// A single face built in memory: not in a collection, TrueType signature, file size equal to the
// whole byte string, and one directory row per built table.
TEST_F(HostFontsTest, TablesOfAFaceInMemory) {
  const std::string font = BuildTestFace(TestFace{});
  const auto face = HostFace::OpenBytes(Bytes(font));
  ASSERT_NE(face, nullptr);
  EXPECT_FALSE(face->InCollection());
  EXPECT_EQ(face->Signature(), kSfntVersionTrueType);
  EXPECT_EQ(face->FileSize(), font.size());
  const SfntTables tables = TestFaceTables(TestFace{});
  ASSERT_EQ(face->Directory().size(), tables.size());
  for (const SfntTableRecord& row : face->Directory()) {
    // A tag is four bytes held big-endian in a 32-bit value, taken back out from the top byte
    // down.
    const std::string tag({static_cast<char>(row.tag >> 24), static_cast<char>(row.tag >> 16),
                           static_cast<char>(row.tag >> 8), static_cast<char>(row.tag)});
    SCOPED_TRACE(tag);
    const std::string* data = testing::FindTable(tables, tag);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(row.length, data->size());
    // head is compared with the file's own bytes, since the built file sets its checksum
    // adjustment. In effect this only checks that its row length is 54.
    EXPECT_EQ(font.substr(row.offset, row.length),
              tag == "head" ? font.substr(row.offset, 54) : *data);
    EXPECT_EQ(face->TableLength(row.tag), row.length);
  }
  EXPECT_EQ(face->Table(SfntTag("hhea")), Bytes(*testing::FindTable(tables, "hhea")));
  // A limit reads the start of the table only.
  EXPECT_EQ(face->Table(SfntTag("cmap"), 4),
            Bytes(testing::FindTable(tables, "cmap")->substr(0, 4)));
  // A table the face lacks gives nullopt both for its bytes and for its length.
  EXPECT_EQ(face->Table(SfntTag("fpgm")), std::nullopt);
  EXPECT_EQ(face->TableLength(SfntTag("fpgm")), std::nullopt);
  // A face standing on its own yields the whole input as its program.
  EXPECT_EQ(face->Program(), Bytes(font));
}

// Face 1 of this two-face collection is the bold one, with its own family, advances and weight
// class.
TEST_F(HostFontsTest, ACollectionFaceGivesAStandaloneProgram) {
  TestFace regular;
  TestFace bold;
  bold.family = "Test Sans Bold";
  bold.advances = {520, 640, 760, 880};
  bold.weightClass = 700;
  const std::string collection = BuildCollection({TestFaceTables(regular), TestFaceTables(bold)});
  const auto face = HostFace::OpenBytes(Bytes(collection), 1);
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(face->InCollection());
  EXPECT_EQ(face->Signature(), kSfntVersionTrueType);
  const std::optional<std::vector<std::uint8_t>> program = face->Program();
  ASSERT_TRUE(program.has_value());
  const std::string standalone(program->begin(), program->end());
  // The face's own tables, head aside (its checksum adjustment is the
  // standalone file's), and a file FreeType opens on its own.
  const SfntTables expected = TestFaceTables(bold);
  const SfntTables got = ReadSfntTables(standalone);
  ASSERT_EQ(got.size(), expected.size());
  for (const testing::SfntTable& table : got) {
    SCOPED_TRACE(table.tag);
    const std::string* data = testing::FindTable(expected, table.tag);
    ASSERT_NE(data, nullptr);
    if (table.tag == "head") {
      // The first 12 bytes of head (version, revision and checksum adjustment) may differ in the
      // standalone file; the rest must match.
      EXPECT_EQ(table.data.substr(12), data->substr(12));
    } else {
      EXPECT_EQ(table.data, *data);
    }
  }
  // Reopening the program as a single face gives the same hmtx as reading it inside the
  // collection.
  const auto reopened = HostFace::OpenBytes(*program);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->Table(SfntTag("hmtx")), face->Table(SfntTag("hmtx")));
  // Its checksums hold: the whole file sums to the magic value.
  std::uint32_t sum = 0;
  // Sums the program as big-endian 32-bit words, stepping 4 bytes, with the sum wrapping modulo
  // 2^32.
  for (std::size_t i = 0; i < program->size(); i += 4) {
    sum += static_cast<std::uint32_t>((*program)[i]) << 24 | (*program)[i + 1] << 16 |
           (*program)[i + 2] << 8 | (*program)[i + 3];
  }
  EXPECT_EQ(sum, 0xB1B0AFBAu);
  // Index 2 is past the collection's two faces, so no face opens.
  EXPECT_EQ(HostFace::OpenBytes(Bytes(collection), 2), nullptr);
}

// FileSize is that of the whole collection file, not of the one face. Its head table reads at 54
// bytes.
TEST_F(HostFontsTest, TheFaceOfAnInstalledCollection) {
  const auto face = HostFace::Open(*FindHostFace("WenQuanYi Micro Hei Mono"));
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(face->InCollection());
  EXPECT_EQ(face->Signature(), kSfntVersionTrueType);
  EXPECT_EQ(face->FileSize(), ReadFile(testing::kWenQuanYi).size());
  const std::optional<std::vector<std::uint8_t>> head = face->Table(SfntTag("head"));
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->size(), 54u);
}

TEST_F(HostFontsTest, WhatFreeTypeRefusesIsNoFace) {
  // Empty bytes, plain text, face index 1 of a single face, a negative index and a missing file
  // all give nullptr.
  EXPECT_EQ(HostFace::OpenBytes({}), nullptr);
  EXPECT_EQ(HostFace::OpenBytes(Bytes("not a font at all, just some text")), nullptr);
  EXPECT_EQ(HostFace::OpenBytes(Bytes(BuildTestFace(TestFace{})), 1), nullptr);
  EXPECT_EQ(HostFace::OpenBytes(Bytes(BuildTestFace(TestFace{})), -1), nullptr);
  HostFaceSource missing;
  missing.file = "/no/such/font.ttf";
  EXPECT_EQ(HostFace::Open(missing), nullptr);
}

// A directory row that claims more bytes than the file has is never read
// (and nothing is allocated for it).
TEST_F(HostFontsTest, ATableLongerThanTheFileIsNotRead) {
  std::string font = BuildTestFace(TestFace{});
  const SfntTables tables = ReadSfntTables(font);
  // Directory rows start after the 12-byte offset table and are 16 bytes each: tag, checksum,
  // offset, length. The loop stops at name's row.
  std::size_t row = 12;
  while (font.substr(row, 4) != "name") row += 16;
  // Overwrites the length field 12 bytes into name's row with a value far beyond the file's size.
  font.replace(row + 12, 4, std::string("\x7F\xFF\xFF\xF0", 4));
  const auto face = HostFace::OpenBytes(Bytes(font));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->Table(SfntTag("name")), std::nullopt);
  // Other tables are still read, so one bad row does not refuse the whole face.
  EXPECT_TRUE(face->Table(SfntTag("hhea")).has_value());
}

TEST(CharsetTest, CodePageBitsLanguagesAndLocale) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> codePages;
    std::vector<std::string> languages;
    const char* nameLanguage;
    const char* locale;
    std::uint8_t charset;
  };
  const std::uint32_t kJapan = 1u << 17;
  const std::uint32_t kPrc = 1u << 18;
  const std::uint32_t kKorea = 1u << 19;
  const std::uint32_t kTaiwan = 1u << 20;
  // The cases bind code-page bits 17 to 20 to Shift-JIS, GB 2312, Hangul and Big5, and bit 31
  // gives the symbol charset over them. With several bits, the name's language is tried before the
  // locale. Failing both, the first in the order 128, 129, 134, 136 wins, so Japan and PRC with ko
  // and zh-hk give Shift-JIS. Absent code pages hand the choice to fontconfig's languages, while
  // any code-page value overrules them.
  const Case cases[] = {
      {"Latin 1 only", 1u, {}, "", "", kCharsetAnsi},
      {"symbol bit", 1u << 31 | kJapan, {}, "", "", kCharsetSymbol},
      {"Japanese", 1u | kJapan, {}, "", "", kCharsetShiftJis},
      {"Korean", kKorea, {}, "", "", kCharsetHangul},
      {"simplified Chinese", kPrc, {}, "", "", kCharsetGb2312},
      {"traditional Chinese", kTaiwan, {}, "", "", kCharsetChineseBig5},
      {"Johab is not one of them", 1u << 21, {}, "", "", kCharsetAnsi},
      {"several: the order 128, 129, 134, 136",
       kTaiwan | kPrc | kKorea,
       {},
       "",
       "",
       kCharsetHangul},
      {"several: the locale's", kJapan | kPrc | kTaiwan, {}, "", "zh-tw", kCharsetChineseBig5},
      {"several: the name's before the locale's",
       kJapan | kPrc,
       {},
       "zh-cn",
       "ja-jp",
       kCharsetGb2312},
      {"a preference the face lacks", kJapan | kPrc, {}, "ko", "zh-hk", kCharsetShiftJis},
      {"OS/2 version 0: fontconfig's languages",
       std::nullopt,
       {"zh-tw"},
       "",
       "",
       kCharsetChineseBig5},
      {"OS/2 version 0, several", std::nullopt, {"ja", "zh-cn"}, "", "zh-cn", kCharsetGb2312},
      {"OS/2 version 0, none", std::nullopt, {}, "ja", "ja", kCharsetAnsi},
      {"code-page bits win over languages", 1u, {"ja"}, "", "", kCharsetAnsi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CharsetOfFace(c.codePages, c.languages, c.nameLanguage, c.locale), c.charset);
  }
}

TEST(CharsetTest, LanguagesOfLocalesAndNames) {
  // The language is read from the front of a locale or tag: ja_JP.UTF-8 and ko-KR match, a bare zh
  // gives GB 2312, and zh-HK gives Big5 like zh_TW. Neither jam nor C.UTF-8 matches, so both give
  // ANSI.
  EXPECT_EQ(CharsetOfLanguage("ja_JP.UTF-8"), kCharsetShiftJis);
  EXPECT_EQ(CharsetOfLanguage("ko-KR"), kCharsetHangul);
  EXPECT_EQ(CharsetOfLanguage("zh_CN.GB18030"), kCharsetGb2312);
  EXPECT_EQ(CharsetOfLanguage("zh"), kCharsetGb2312);
  EXPECT_EQ(CharsetOfLanguage("zh_TW.Big5"), kCharsetChineseBig5);
  EXPECT_EQ(CharsetOfLanguage("zh-HK"), kCharsetChineseBig5);
  EXPECT_EQ(CharsetOfLanguage("jam"), kCharsetAnsi);
  EXPECT_EQ(CharsetOfLanguage("C.UTF-8"), kCharsetAnsi);
}

TEST_F(HostFontsTest, CharsetsOfInstalledAndMadeFaces) {
  EXPECT_EQ(HostFace::Open(*FindHostFace("IPAGothic"))->Charset(), kCharsetShiftJis);
  EXPECT_EQ(HostFace::Open(*FindHostFace("DejaVu Sans"))->Charset(), kCharsetAnsi);
  TestFace face;
  // A made face with only the Korea bit set gives Hangul.
  face.codePageRange1 = 1u << 19;
  EXPECT_EQ(HostFace::OpenBytes(Bytes(BuildTestFace(face)))->Charset(), kCharsetHangul);
  face.os2Version = 0;  // no code-page bits, and no fontconfig languages for bytes
  EXPECT_EQ(HostFace::OpenBytes(Bytes(BuildTestFace(face)))->Charset(), kCharsetAnsi);
}

}  // namespace
}  // namespace tv::platform
