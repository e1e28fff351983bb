// The fixed data of the font-program parsers: counts and the rows that
// anchor them.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "engine/fonts/files/CffFontFileStrings.h"
#include "engine/fonts/files/FontFileId.h"
#include "engine/fonts/files/FontFileTables.h"
#include "engine/fonts/files/Type1FontFile.h"

namespace tv {
namespace {

// Counts how many of the 256 codes of an encoding table have a glyph name. A null entry is a code
// with no name, and the table must hold at least 256 entries.
int NamedCodes(const char* const* table) {
  int named = 0;
  for (int code = 0; code < 256; ++code) named += table[code] != nullptr;
  return named;
}

// Comparing the decayed pointers checks that each Type 1 encoding is the very array of its
// built-in table. The named-code counts and the sample rows then pin its contents.
TEST(FontFileTablesTest, EncodingsAreTheBuiltinTables) {
  EXPECT_EQ(static_cast<const char* const*>(Type1StandardEncoding), StandardEncodingTable);
  EXPECT_EQ(static_cast<const char* const*>(Type1ExpertEncoding), ExpertEncodingTable);
  EXPECT_EQ(NamedCodes(Type1StandardEncoding), 149);
  EXPECT_EQ(NamedCodes(Type1ExpertEncoding), 165);
  // Code 0 has no name in either table. Expert code 35 is empty while 34 is named, which checks a
  // gap right beside a filled row.
  EXPECT_EQ(Type1StandardEncoding[0], nullptr);
  EXPECT_EQ(Type1ExpertEncoding[0], nullptr);
  EXPECT_EQ(Type1ExpertEncoding[35], nullptr);
  EXPECT_STREQ(Type1ExpertEncoding[34], "Hungarumlautsmall");
  EXPECT_STREQ(Type1StandardEncoding[251], "germandbls");
}

// Each anchor pairs a standard string id with its text. The pairs 95/96, 228/229, 378/379 and
// 382/383 sit where one run of names ends and the next begins, so a dropped or extra row shifts an
// anchor and fails.
TEST(FontFileTablesTest, StandardStringsAndCharsets) {
  const struct {
    int sid;
    const char* text;
  } anchors[] = {
      {0, ".notdef"},      {1, "space"},     {95, "asciitilde"},   {96, "exclamdown"},
      {149, "germandbls"}, {228, "zcaron"},  {229, "exclamsmall"}, {378, "Ydieresissmall"},
      {379, "001.000"},    {382, "001.003"}, {383, "Black"},       {390, "Semibold"}};
  for (const auto& anchor : anchors) EXPECT_STREQ(CffStandardStrings[anchor.sid], anchor.text);
  // The ISO Adobe charset is the identity: glyph i holds string id i for every i below its size.
  for (int i = 0; i < kCffIsoAdobeCharsetSize; ++i) EXPECT_EQ(CffIsoAdobeCharset[i], i);
  // The expert charsets are checked only at sample rows. For example, glyph 2 of the expert
  // charset is id 229, which the anchors above give as exclamsmall.
  EXPECT_EQ(CffExpertCharset[2], 229);
  EXPECT_EQ(CffExpertCharset[165], 378);
  EXPECT_EQ(CffExpertSubsetCharset[4], 235);
  EXPECT_EQ(CffExpertSubsetCharset[86], 346);
}

// The nibble characters and the hex digits are texts of the shared string table and sit at its two
// ends. Every text with a numbered placeholder must escape its other braces.
TEST(FontFileTablesTest, UnitTexts) {
  EXPECT_EQ(std::string(CffNibbleCharacters), "0123456789.ee -");
  EXPECT_EQ(std::string(CffHexDigits), "0123456789ABCDEF");
  EXPECT_EQ(CffFontFileStrings.front(), "0123456789ABCDEF");
  EXPECT_EQ(CffFontFileStrings.back(), "0123456789.ee -");
  int leadBytes = 0;
  int passwords = 0;
  for (const std::string_view text : CffFontFileStrings) {
    // A comparison adds as 0 or 1, so each counter ends as the number of exact matches in the
    // table.
    leadBytes += text == "\x83\xCA\x73\xD5";
    passwords += text == "/password 5839 def\n";
    // A text with a placeholder doubles its literal braces; one without
    // holds single braces.
    const std::string text8(text);
    // This strips each placeholder of the form {n:spec}. If anything was stripped, removing
    // doubled braces must leave no single brace. So "{{x}} {0:s}" passes and "{x} {0:s}" fails.
    const std::string rest = std::regex_replace(text8, std::regex(R"(\{[0-9]+:[^}]*\})"), "");
    if (rest.size() != text8.size()) {
      EXPECT_EQ(std::regex_replace(rest, std::regex(R"(\{\{|\}\})"), "").find_first_of("{}"),
                std::string::npos)
          << text;
    }
  }
  // The Type 1 conversion and the Type 0 descendants each have their own.
  EXPECT_EQ(leadBytes, 2);
  EXPECT_EQ(passwords, 2);
  // Index checks on the other string tables catch a row inserted before them, which would shift
  // every later row.
  EXPECT_EQ(Type1FontFileStrings[10], "/FontName");
  EXPECT_EQ(Type1FontFileStrings[21], " \t\n\r");
  EXPECT_EQ(FontFileIdStrings[5], "CFF ");
}

}  // namespace
}  // namespace tv
