/*
 * Tests the hex and decimal scanners used by the map readers. ScanHexPrefix reads a leading hex
 * number with an optional sign and 0x prefix and stops at the first other character, ParseHexValue
 * accepts only hex digits, and ScanDecimalPrefix reads a leading signed decimal. All three keep
 * only the low 32 bits of a long number.
 */
#include <gtest/gtest.h>

#include "engine/maps/HexScan.h"

namespace tv {
namespace {

TEST(HexScanTest, ScanHexPrefixReadsLikeTheInputConversion) {
  struct Row {
    const char* text;
    bool ok;
    std::uint32_t value;
  };
  const Row rows[] = {
      {"4F45", true, 0x4F45},    {"0x1f", true, 0x1F}, {"1fz", true, 0x1F},
      {"-1", true, 0xFFFFFFFFu}, {"+a", true, 0xA},    {"0x", true, 0},
      {"zz", false, 0},          {"", false, 0},       {"123456789", true, 0x23456789},
  };
  for (const Row& row : rows) {
    std::uint32_t value = 7;
    EXPECT_EQ(ScanHexPrefix(row.text, value), row.ok) << row.text;
    EXPECT_EQ(value, row.value) << row.text;
  }
}

TEST(HexScanTest, ParseHexValueWantsOnlyDigits) {
  std::uint32_t value = 0;
  EXPECT_TRUE(ParseHexValue("", value));
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(ParseHexValue("123456789A", value));
  EXPECT_EQ(value, 0x3456789Au);  // keeps the last eight digits
  EXPECT_FALSE(ParseHexValue("12x4", value));
  // On a non-hex character the call fails but leaves the digits read so far.
  EXPECT_EQ(value, 0x12u);
  EXPECT_FALSE(ParseHexValue("+1", value));
  EXPECT_EQ(ScanDecimalPrefix("633"), 633);
  EXPECT_EQ(ScanDecimalPrefix("-5x"), -5);
  EXPECT_EQ(ScanDecimalPrefix("x1"), 0);
  // Too many digits wrap modulo 2^32.
  EXPECT_EQ(ScanDecimalPrefix("99999999999"), static_cast<std::int32_t>(99999999999 % 4294967296));
}

}  // namespace
}  // namespace tv
