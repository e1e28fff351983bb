#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/maps/CodeToUnicodeMap.h"
#include "engine/maps/MapFiles.h"
#include "engine/reader/EngineError.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

using Values = std::vector<std::uint32_t>;

Values Look(const CodeToUnicodeMap& map, std::uint32_t code) {
  std::uint32_t out[8] = {};
  return Values(out, out + map.Lookup(code, out, 8));
}

class ToUnicodeCMapTest : public ::testing::Test {
 protected:
  ToUnicodeCMapTest()
      : open_([this](const EngineString& name) {
          const EngineString dir(folder_.Path().c_str());
          return OpenFileInDirectories(std::span(&dir, 1), name);
        }),
        observer_([this](const EngineErrorRecord& r) { reports_.emplace_back(r.message); }) {}

  SharedRef<CodeToUnicodeMap> Read(const std::string& text, std::int32_t bits = 8) {
    return SharedRef<CodeToUnicodeMap>(
        CodeToUnicodeMap::ReadCMapText(EngineString(text.c_str()), bits, open_));
  }

  TempFolder folder_;
  ToUnicodeFileOpener open_;
  std::vector<std::string> reports_;
  ScopedEngineErrorObserver observer_;
};

TEST_F(ToUnicodeCMapTest, BfChars) {
  const auto map = Read(
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin begincmap\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n"
      "4 beginbfchar\n"
      "<20> <0041>\n"
      "<21> <00410042>\n"
      "<22> <D835DC00>\n"
      "<23> <0041abc>\n"
      "endbfchar endcmap\n");
  EXPECT_EQ(Look(*map, 0x20), Values{0x41});
  EXPECT_EQ(Look(*map, 0x21), (Values{0x41, 0x42}));
  EXPECT_EQ(Look(*map, 0x22), (Values{0xD835, 0xDC00}));  // a surrogate pair stays two values
  EXPECT_EQ(Look(*map, 0x23), Values{0x41});
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(map->MapLength(), 256u);
}

TEST_F(ToUnicodeCMapTest, BfRanges) {
  const auto map = Read(
      "3 beginbfrange\n"
      "<20> <22> <0041>\n"
      "<30> <31> <00410042>\n"
      "<40> <42> [<0041> <0042>]\n"
      "<50> <4F> <0041>\n"  // first above last: nothing, no report
      "endbfrange");
  EXPECT_EQ(Look(*map, 0x22), Values{0x43});
  EXPECT_EQ(Look(*map, 0x30), (Values{0x41, 0x42}));
  EXPECT_EQ(Look(*map, 0x31), (Values{0x41, 0x43}));
  EXPECT_EQ(Look(*map, 0x41), Values{0x42});
  EXPECT_EQ(Look(*map, 0x42), Values{});
  EXPECT_EQ(Look(*map, 0x50), Values{});
  EXPECT_TRUE(reports_.empty());
}

TEST_F(ToUnicodeCMapTest, CodesBeyondTheWidth) {
  const auto chars = Read("1 beginbfchar <0100> <0041> endbfchar");
  EXPECT_EQ(reports_, std::vector<std::string>{"Invalid entry in bfchar block in ToUnicode CMap"});
  EXPECT_EQ(Look(*chars, 0x100), Values{0x41});  // stored all the same
  reports_.clear();
  const auto ranges = Read("1 beginbfrange <F0> <0105> <0041> endbfrange");
  EXPECT_EQ(reports_, std::vector<std::string>{"Invalid entry in bfrange block in ToUnicode CMap"});
  EXPECT_EQ(Look(*ranges, 0xFF), Values{0x50});
  EXPECT_EQ(Look(*ranges, 0x100), Values{});
  reports_.clear();
  // With a 32-bit width: codes above 0xFFFFFF store nothing, and a range
  // that ends at the largest 32-bit value ends.
  const auto wide = Read(
      "1 beginbfchar <01000000> <0041> endbfchar\n"
      "1 beginbfrange <FFFFFFF0> <FFFFFFFF> <0041> endbfrange\n"
      "1 beginbfrange <00FFFFFE> <FFFFFFFF> <0041> endbfrange\n"
      "1 beginbfrange <FFFFFFFE> <FFFFFFFF> [<0041> <0042>] endbfrange\n",
      32);
  EXPECT_EQ(Look(*wide, 0x1000000), Values{});
  EXPECT_EQ(Look(*wide, 0xFFFFFF), Values{0x42});
  EXPECT_EQ(wide->MapLength(), 0x1000000u);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(ToUnicodeCMapTest, MalformedEntries) {
  struct Row {
    const char* text;
    std::vector<std::string> reports;
    std::uint32_t code;
    Values values;
  };
  const std::string illegalChar = "Illegal entry in bfchar block in ToUnicode CMap";
  const std::string illegalRange = "Illegal entry in bfrange block in ToUnicode CMap";
  const Row rows[] = {
      {"1 beginbfchar <20> endbfchar", {illegalChar}, 0x20, {}},
      {"1 beginbfchar <20>", {illegalChar}, 0x20, {}},
      {"1 beginbfchar 20 <0041> <21> <0042> endbfchar", {illegalChar}, 0x21, {0x42}},
      {"1 beginbfchar <2x> <0041> <21> <0042> endbfchar", {illegalChar}, 0x21, {0x42}},
      {"1 beginbfchar <20> <00zz> endbfchar", {"Illegal entry in ToUnicode CMap"}, 0x20, {}},
      {"1 beginbfchar <20> <0041zzzz> endbfchar", {"Illegal entry in ToUnicode CMap"}, 0x20, {}},
      {"1 beginbfrange <20> <21> endbfrange", {illegalRange}, 0x20, {}},
      {"1 beginbfrange <20> 21 <0041> <22> <22> <0042> endbfrange", {illegalRange}, 0x22, {0x42}},
      {"1 beginbfrange <20> <21> /x endbfrange", {illegalRange}, 0x20, {}},
      {"1 beginbfrange <20> <22> [<0041> x <0043>] endbfrange", {illegalRange}, 0x22, {0x43}},
      // "usecmap" after a token that is no name is ignored
      {"1 usecmap 1 beginbfchar <20> <0041> endbfchar", {}, 0x20, {0x41}},
      // a block keyword right after the previous block's end is not recognised
      {"1 beginbfchar <20> <0041> endbfchar beginbfchar <21> <0042> endbfchar", {}, 0x21, {}},
      // a hex string cut at 255 characters lacks its ">"
      {nullptr, {illegalChar}, 0x20, {}},
  };
  for (const Row& row : rows) {
    reports_.clear();
    const std::string text =
        row.text ? row.text : "1 beginbfchar <20> <" + std::string(300, '0') + "> endbfchar";
    const auto map = Read(text);
    EXPECT_EQ(reports_, row.reports) << text;
    EXPECT_EQ(Look(*map, row.code), row.values) << text;
  }
}

TEST_F(ToUnicodeCMapTest, MergeIntoAn8BitMap) {
  std::array<std::uint32_t, 256> values{};
  values[0x41] = 0x41;
  values[0x42] = 0x42;
  SharedRef<CodeToUnicodeMap> map(CodeToUnicodeMap::Create8Bit(values));
  map->MergeCMapText(EngineString("1 beginbfchar <41> <00410301> endbfchar"), 8);
  EXPECT_EQ(Look(*map, 0x41), (Values{0x41, 0x301}));
  EXPECT_EQ(Look(*map, 0x42), Values{0x42});
  const auto empty = Read("");
  EXPECT_EQ(empty->MapLength(), 256u);
  EXPECT_EQ(Look(*empty, 0), Values{});
  // The text ends at its first NUL; high bytes reach the tokenizer.
  EXPECT_EQ(Look(*Read(std::string("1 beginbfchar <20> <00E9> \xE9 endbfchar")), 0x20),
            Values{0xE9});
  // An identity map that receives codes becomes a direct map.
  SharedRef<CodeToUnicodeMap> identity(CodeToUnicodeMap::CreateIdentity());
  identity->MergeCMapText(EngineString("1 beginbfchar <0300> <0041> endbfchar"), 16);
  EXPECT_FALSE(identity->IsIdentity());
  EXPECT_EQ(identity->MapLength(), 0x400u);
  EXPECT_EQ(Look(*identity, 0x300), Values{0x41});
}

// A range line of a few bytes can name millions of codes: the ranges of one
// read, includes counted, fill at most kMaxRangeCodes codes, and what lies
// past that is reported and left unmapped.
TEST_F(ToUnicodeCMapTest, RangesFillABoundedNumberOfCodes) {
  constexpr std::uint32_t kLimit = CodeToUnicodeMap::kMaxRangeCodes;
  folder_.Write("Rest", "1 beginbfrange <00000000> <00000001> <0061> endbfrange");
  char text[160];
  std::snprintf(text, sizeof text,
                "/Rest usecmap 2 beginbfrange <00000002> <%08X> <0041> <%08X> <%08X> <0042> "
                "endbfrange",
                kLimit - 3, kLimit - 2, kLimit + 5);
  const auto map = Read(text, 32);
  EXPECT_EQ(Look(*map, 1), Values{0x62});  // the include's two codes count first
  EXPECT_EQ(Look(*map, kLimit - 3), Values{0x41 + kLimit - 5});  // the whole first range
  EXPECT_EQ(Look(*map, kLimit - 2), Values{0x42});  // two codes of the second fit the bound
  EXPECT_EQ(Look(*map, kLimit - 1), Values{0x43});
  EXPECT_EQ(Look(*map, kLimit), Values{});
  EXPECT_EQ(Look(*map, kLimit + 5), Values{});
  EXPECT_EQ(std::count(reports_.begin(), reports_.end(),
                       "ToUnicode CMap ranges name more than {0:d} codes"),
            1);
  // Every read starts with the whole allowance.
  const auto again = Read("1 beginbfrange <00000000> <000FFFFF> <0041> endbfrange", 32);
  EXPECT_EQ(Look(*again, kLimit - 1), Values{static_cast<std::uint32_t>(0x41 + kLimit - 1)});
}

// Ten files that each include all the others would be read once per path
// (millions of times): one read includes at most kMaxIncludedPerRead files.
TEST_F(ToUnicodeCMapTest, AReadIncludesABoundedNumberOfFiles) {
  constexpr int kFiles = 10;
  for (int i = 0; i < kFiles; ++i) {
    std::string text;
    for (int j = 0; j < kFiles; ++j) {
      if (j != i) text += "/T" + std::to_string(j) + " usecmap\n";
    }
    text += "1 beginbfchar <" + std::to_string(30 + i) + "> <00" + std::to_string(40 + i) +
            "> endbfchar\n";
    folder_.Write("T" + std::to_string(i), text);
  }
  const auto map = Read("/T0 usecmap 1 beginbfchar <20> <0041> endbfchar");
  EXPECT_EQ(Look(*map, 0x20), Values{0x41});
  EXPECT_EQ(Look(*map, 0x30), Values{0x40});
  EXPECT_EQ(Look(*map, 0x31), Values{0x41});
  EXPECT_GE(std::count(reports_.begin(), reports_.end(),
                       "ToUnicode CMaps include too many others at '{0:t}'"),
            1);
}

TEST_F(ToUnicodeCMapTest, UseCMapIncludesFilesBoundedly) {
  folder_.Write("Base", "1 beginbfchar <20> <0041> endbfchar");
  folder_.Write("Self", "/Self usecmap 1 beginbfchar <21> <0042> endbfchar");
  const auto map = Read("/Base usecmap 1 beginbfchar <22> <0043> endbfchar");
  EXPECT_EQ(Look(*map, 0x20), Values{0x41});
  EXPECT_EQ(Look(*map, 0x22), Values{0x43});
  const auto self = Read("/Self usecmap");
  EXPECT_EQ(Look(*self, 0x21), Values{0x42});
  EXPECT_EQ(reports_, std::vector<std::string>{"ToUnicode CMap '{0:t}' includes itself"});
  reports_.clear();
  const auto missing = Read("/Missing usecmap /.. usecmap");
  EXPECT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0], "Couldn't find ToUnicode CMap file for '{0:t}'");
  // A chain longer than the limit stops at the limit.
  const int links = CodeToUnicodeMap::kMaxIncludeDepth + 2;
  for (int i = 0; i < links; ++i) {
    folder_.Write("L" + std::to_string(i), "/L" + std::to_string(i + 1) +
                                               " usecmap 1 beginbfchar <30> <00" +
                                               std::to_string(10 + i) + "> endbfchar");
  }
  reports_.clear();
  const auto chain = Read("/L0 usecmap");
  EXPECT_EQ(reports_,
            std::vector<std::string>{"ToUnicode CMaps include each other too deeply at '{0:t}'"});
  EXPECT_EQ(Look(*chain, 0x30), Values{0x10});  // the outermost file's entry comes last
}

}  // namespace
}  // namespace tv
