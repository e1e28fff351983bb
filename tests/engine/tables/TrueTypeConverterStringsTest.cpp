/*
 * Pins the fixed text set of the TrueType converter: its size and anchor texts, and brace use in
 * format texts. It also covers texts that end in a blank or hold zero bytes, and the reference
 * tables that point into the set. BigEndian reads the byte templates for the cmap, name, post and
 * OS/2 tables, and the checks confirm the header fields that make each template a complete table
 * body.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "TextSetChecks.h"
#include "engine/tables/TrueTypeConverterStrings.h"

namespace tv {
namespace {

using namespace std::string_view_literals;

TEST(TrueTypeConverterStringsTest, CountsAnchorsAndBraces) {
  const auto& texts = TrueTypeConverterStrings;
  // Every index used below relies on this count, so inserting a text shifts all of them.
  ASSERT_EQ(texts.size(), 418u);
  EXPECT_EQ(texts[0], "cvt ");
  EXPECT_EQ(texts[11], ".notdef");
  EXPECT_EQ(texts[268], "dmacron");
  EXPECT_EQ(texts[269], "CFF ");
  EXPECT_EQ(texts[271], "%!PS-TrueTypeFont-{0:2g}\n");
  EXPECT_EQ(texts[280], texts[271]);  // the CIDFontType 2 font opens alike
  EXPECT_EQ(texts[326], "CIDFontName currentdict end /CIDFont defineresource pop\n");
  EXPECT_EQ(texts[327], "_sfnts");
  EXPECT_EQ(texts[359], "cmap");
  EXPECT_EQ(texts[375], "/Encoding 256 array\n");
  EXPECT_EQ(texts[388], "head");
  EXPECT_EQ(texts[417], "post");
  // BraceProblem rejects a single brace beside a placeholder and a doubled brace in a text without
  // one.
  for (std::string_view text : texts) EXPECT_EQ(BraceProblem(text), "") << text;
}

TEST(TrueTypeConverterStringsTest, BlankEndedTagsKeepTheirBlank) {
  // The blank belongs to each tag, so together the two tags must occur three times with the blank
  // kept.
  EXPECT_EQ(CountOf(TrueTypeConverterStrings, "cvt ") + CountOf(TrueTypeConverterStrings, "CFF "),
            3);
  // Every Type 42 tag is exactly four characters long.
  for (const Type42TableEntry& entry : Type42TableList) EXPECT_EQ(std::strlen(entry.tag), 4u);
}

TEST(TrueTypeConverterStringsTest, ZeroByteTextsKeepTheirFullLength) {
  const std::string_view regular = TrueTypeConverterStrings[366];
  // A zero byte precedes each letter of Regular, 14 bytes in all. The sv literal keeps all of
  // them, while a plain char literal would stop at the first zero.
  EXPECT_EQ(regular, "\0R\0e\0g\0u\0l\0a\0r"sv);
  EXPECT_EQ(regular.size(), 14u);
  const std::size_t zeroTexts[] = {369, 371, 372, 373, 374};
  const std::size_t zeroLengths[] = {1, 1, 4, 1, 3};
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string_view text = TrueTypeConverterStrings[zeroTexts[i]];
    EXPECT_EQ(text.size(), zeroLengths[i]);
    EXPECT_EQ(text.find_first_not_of('\0'), std::string_view::npos);
    EXPECT_EQ(std::strlen(text.data()), 0u);  // read as a C string, they are empty
  }
  EXPECT_EQ(std::strlen(regular.data()), 0u);
  // No other text holds a zero byte.
  int withZero = 0;
  for (std::string_view text : TrueTypeConverterStrings) {
    if (text.find('\0') != std::string_view::npos) ++withZero;
  }
  // Six texts hold a zero byte: the Regular text and the five all-zero ones.
  EXPECT_EQ(withZero, 6);
}

TEST(TrueTypeConverterStringsTest, ReferenceTablesPointIntoTheSet) {
  for (std::size_t i = 0; i < kType42TableCount; ++i) {
    // Pointer equality: each tag must be the storage of the matching text, not a copy with the
    // same characters.
    EXPECT_EQ(Type42TableList[i].tag, TrueTypeConverterStrings[i].data());
    // All entries carry flag 1 except the last two.
    EXPECT_EQ(Type42TableList[i].flag, i < kType42TableCount - 2 ? 1 : 0) << i;
  }
  EXPECT_STREQ(Type42TableList[9].tag, "vhea");
  for (std::size_t i = 0; i < kMacGlyphCount; ++i) {
    // The glyph names start at text kMacGlyphFirstText. With .notdef at text 11 and name 257 at
    // text 268, that start is 11.
    EXPECT_EQ(MacGlyphOrderNames[i], TrueTypeConverterStrings[kMacGlyphFirstText + i].data());
  }
  EXPECT_STREQ(MacGlyphOrderNames[0], ".notdef");
  EXPECT_STREQ(MacGlyphOrderNames[1], "null");
  EXPECT_STREQ(MacGlyphOrderNames[3], "space");
  EXPECT_STREQ(MacGlyphOrderNames[159], "Ohm");
  EXPECT_STREQ(MacGlyphOrderNames[257], "dmacron");
}

std::uint32_t BigEndian(const std::uint8_t* bytes, int count) {
  std::uint32_t value = 0;
  // For each byte, the value shifts left by eight and the byte fills the low bits, so the first
  // byte is most significant: 00 01 00 00 gives 0x00010000.
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

TEST(TrueTypeConverterStringsTest, TableTemplatesAreCompleteBodies) {
  const std::uint8_t* cmap = CmapTableTemplate.data();
  EXPECT_EQ(BigEndian(cmap + 2, 2), 2u);  // two encoding records
  EXPECT_EQ(BigEndian(cmap + 4, 4), 0x00010000u);
  EXPECT_EQ(BigEndian(cmap + 12, 4), 0x00030001u);
  // Both encoding records point at offset 20, so they share one subtable.
  EXPECT_EQ(BigEndian(cmap + 8, 4), 20u);
  EXPECT_EQ(BigEndian(cmap + 16, 4), 20u);
  EXPECT_EQ(BigEndian(cmap + 20, 2), 4u);                             // format 4 ...
  EXPECT_EQ(BigEndian(cmap + 22, 2), CmapTableTemplate.size() - 20);  // ... to the end
  // If the table has one segment, bytes 34, 38 and 40 hold that segment's format 4 end code, start
  // code and delta.
  EXPECT_EQ(BigEndian(cmap + 34, 2), 0xFFFFu);
  EXPECT_EQ(BigEndian(cmap + 38, 2), 0xFFFFu);
  EXPECT_EQ(BigEndian(cmap + 40, 2), 1u);

  // The name table's string offset at byte 4 equals the template's size, so its string storage
  // begins at the end and holds no bytes.
  EXPECT_EQ(BigEndian(NameTableTemplate.data() + 4, 2), NameTableTemplate.size());
  EXPECT_EQ(BigEndian(PostTableTemplate.data(), 4), 0x00010000u);
  EXPECT_EQ(PostTableTemplate.size(), 32u);

  const std::uint8_t* os2 = Os2TableTemplate.data();
  EXPECT_EQ(Os2TableTemplate.size(), 86u);  // the size of a version 1 table
  EXPECT_EQ(BigEndian(os2, 2), 1u);
  EXPECT_EQ(BigEndian(os2 + 4, 2), 400u);
  // Bytes 74, 76 and 78 are usWinAscent, usWinDescent and the first code page range in the OS/2
  // layout.
  EXPECT_EQ(BigEndian(os2 + 74, 2), 0x2000u);
  EXPECT_EQ(BigEndian(os2 + 76, 2), 0x2000u);
  EXPECT_EQ(BigEndian(os2 + 78, 4), 1u);
}

}  // namespace
}  // namespace tv
