// The four CMaps of installed CJK fonts: code lengths from their code
// spaces, and CIDs at the edges of their ranges.
#include <gtest/gtest.h>

#include <string_view>

#include "engine/writer/fonts/CjkCMaps.h"

namespace tv {
namespace {

TEST(CjkCMapsTest, EachCjkCharacterSetHasItsCodePagesCMap) {
  const struct {
    std::uint8_t charset;
    const char* name;
    const char* ordering;
  } cases[] = {{128, "90ms-RKSJ-H", "Japan1"},
               {129, "KSCms-UHC-H", "Korea1"},
               {134, "GBK-EUC-H", "GB1"},
               {136, "ETen-B5-H", "CNS1"}};
  for (const auto& c : cases) {
    const CjkCMap* cmap = FindCjkCMap(c.charset);
    ASSERT_NE(cmap, nullptr) << c.name;
    EXPECT_STREQ(cmap->name, c.name);
    EXPECT_STREQ(cmap->ordering, c.ordering);
  }
  EXPECT_EQ(FindCjkCMap(0), nullptr);
  EXPECT_EQ(FindCjkCMap(130), nullptr);  // Johab
}

TEST(CjkCMapsTest, ACodesLengthComesFromItsFirstByte) {
  const CjkCMap& sjis = *FindCjkCMap(128);
  const CjkCMap& big5 = *FindCjkCMap(136);
  EXPECT_EQ(CjkCodeLength(sjis, "\x93\xFA\x96\x7B"), 2u);  // 日本
  EXPECT_EQ(CjkCodeLength(sjis, "\xE0\x40"), 2u);
  EXPECT_EQ(CjkCodeLength(sjis, "A\x93\xFA"), 1u);
  EXPECT_EQ(CjkCodeLength(sjis, "\xB1\x93"), 1u);  // halfwidth katakana
  EXPECT_EQ(CjkCodeLength(sjis, "\x93"), 1u);      // a first byte at the end stands alone
  EXPECT_EQ(CjkCodeLength(sjis, ""), 0u);
  EXPECT_EQ(CjkCodeLength(big5, "\xA4\xA4"), 2u);  // 中
  EXPECT_EQ(CjkCodeLength(big5, "\x81\x40"), 1u);  // below its code space
}

TEST(CjkCMapsTest, CodesGiveTheCidsOfTheirRanges) {
  const CjkCMap& sjis = *FindCjkCMap(128);
  const struct {
    std::uint16_t code;
    std::size_t bytes;
    int cid;  // -1: none
  } cases[] = {
      {0x20, 1, 231},    {0x7D, 1, 324},  {0x7E, 1, 631},  // ranges side by side
      {0xA0, 1, 326},    {0xB1, 1, 343},  {0x8140, 2, 633},
      {0x817E, 2, 695},  {0x817F, 2, -1},                 // a gap between ranges
      {0x93FA, 2, 3284}, {0x1F, 1, -1},   {0x41, 2, -1},  // a length no range has
      {0xFFFF, 2, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::optional<std::uint16_t> cid = CjkCodeToCid(sjis, c.code, c.bytes);
    if (c.cid < 0) {
      EXPECT_FALSE(cid.has_value()) << *cid;
    } else {
      EXPECT_EQ(cid, c.cid);
    }
  }
  EXPECT_EQ(CjkCodeToCid(*FindCjkCMap(129), 0xB0A1, 2), 1086);  // 가
  EXPECT_EQ(CjkCodeToCid(*FindCjkCMap(134), 0xB0A1, 2), 940);   // 啊
  EXPECT_EQ(CjkCodeToCid(*FindCjkCMap(136), 0xA440, 2), 595);   // 一
}

}  // namespace
}  // namespace tv
