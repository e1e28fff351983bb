// Image colour maps: the component tables, the Decode array, and the base
// tables of Indexed and Separation images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/SampleColourMap.h"
#include "tests/engine/content/ColourTestSupport.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

using test::Obj;
using test::ParseSpace;

SampleColourMap MakeMap(int bits, std::string_view decode, std::string_view space) {
  return SampleColourMap(bits, Obj(decode), ParseSpace(space));
}

// Each row gives one component-0 table, checked in fixed point where 65536 is 1.0: 2-bit gray
// yields sample * 65536 / 3 with the fraction dropped (43690.67 becomes 43690), an Indexed image
// keeps the raw index (sample 3 is 196608), Lab's L* runs to 100 * 65536, and Decode [0.5 1]
// starts the 1-bit table at 32768.
TEST(SampleColourMap, ComponentTables) {
  struct Row {
    const char* what;
    int bits;
    const char* decode;
    const char* space;
    std::vector<std::int32_t> lookup0;  // the whole table of component 0
  };
  const Row rows[] = {
      {"1-bit gray", 1, "null", "/DeviceGray", {0, 65536}},
      {"1-bit gray, Decode [1 0]", 1, "[1 0]", "/DeviceGray", {65536, 0}},
      {"2-bit gray", 2, "null", "/DeviceGray", {0, 21845, 43690, 65536}},
      {"an Indexed image: samples are indexes",
       2,
       "null",
       "[/Indexed /DeviceGray 3 <00112233>]",
       {0, 65536, 131072, 196608}},
      {"Lab: L* from 0 to 100", 1, "null", "[/Lab << >>]", {0, 100 * 65536}},
      {"a Decode array element given by value", 1, "[0.5 1]", "/DeviceGray", {32768, 65536}},
  };
  // Every row must build without a report and give exactly the expected component-0 table, entry
  // by entry.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ReportLog log;
    const SampleColourMap map = MakeMap(row.bits, row.decode, row.space);
    ASSERT_TRUE(map.ok);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(map.lookup[0], row.lookup0);
  }
}

TEST(SampleColourMap, DecodeArrays) {
  {
    // Two pairs for three components: not usable, and nothing said.
    ReportLog log;
    // DeviceRGB needs three Decode pairs (six numbers), so two pairs make the map unusable without
    // any report.
    EXPECT_FALSE(MakeMap(8, "[0 1 0 1]", "/DeviceRGB").ok);
    EXPECT_TRUE(log.Messages().empty());
  }
  {
    ReportLog log;
    // DeviceGray needs one pair, so the second pair is reported once and ignored: componentCount
    // stays 1 and the table of component 1 is never filled.
    const SampleColourMap map = MakeMap(8, "[0 1 0 1]", "/DeviceGray");
    ASSERT_TRUE(map.ok);
    EXPECT_EQ(log.Count("Too many elements in Decode array"), 1);
    EXPECT_EQ(map.componentCount, 1);
    EXPECT_TRUE(map.lookup[1].empty());
  }
  // A non-number element, a name and a plain number in place of the array are each refused without
  // a report.
  for (const char* decode : {"[0 /One]", "/Decode", "5"}) {
    SCOPED_TRACE(decode);
    ReportLog log;
    EXPECT_FALSE(MakeMap(8, decode, "/DeviceGray").ok);
    EXPECT_TRUE(log.Messages().empty());
  }
  // The three RGB tables.
  const SampleColourMap rgb = MakeMap(8, "[0 1 1 0 0 2]", "/DeviceRGB");
  ASSERT_TRUE(rgb.ok);
  // The pairs [0 1], [1 0] and [0 2] send the top sample 255 to 1.0, 0 and 2.0, that is 65536, 0
  // and 131072.
  EXPECT_EQ(rgb.lookup[0][255], 65536);
  EXPECT_EQ(rgb.lookup[1][255], 0);
  EXPECT_EQ(rgb.lookup[2][255], 131072);  // tables are not clipped
}

// Widths from -1 to 20 are tried; only those inside kMinColourMapBits..kMaxColourMapBits give a
// map, whose table has 2^bits entries and ends at 65536 because the default Decode range tops out
// at 1.0.
TEST(SampleColourMap, SampleWidths) {
  for (int bits = -1; bits <= 20; ++bits) {
    SCOPED_TRACE(bits);
    const SampleColourMap map = MakeMap(bits, "null", "/DeviceGray");
    const bool usable = bits >= kMinColourMapBits && bits <= kMaxColourMapBits;
    EXPECT_EQ(map.ok, usable);
    if (usable) {
      EXPECT_EQ(map.lookup[0].size(), std::size_t{1} << bits);
      EXPECT_EQ(map.lookup[0].back(), 65536);
    }
  }
}

// For an Indexed image each sample is turned into a table index, and baseLookup holds that entry's
// base-space component in fixed point.
TEST(SampleColourMap, IndexedBaseTables) {
  // Four gray entries 0x00, 0x55, 0xAA, 0xFF.
  const SampleColourMap map = MakeMap(8, "null", "[/Indexed /DeviceGray 3 <0055AAFF>]");
  ASSERT_TRUE(map.ok);
  ASSERT_NE(map.baseSpace, nullptr);
  EXPECT_EQ(map.baseSpace->GetKind(), kColourSpaceDeviceGray);
  EXPECT_EQ(map.baseComponentCount, 1);
  // Entry 1 is gray byte 0x55, so its base value is 0x55 / 255 in fixed point.
  EXPECT_EQ(map.baseLookup[0][1], ToFixed(0x55 / 255.0));
  // Samples 4 to 255 all use entry 3: the index is clamped.
  for (int sample = 3; sample <= 255; ++sample) EXPECT_EQ(map.baseLookup[0][sample], 65536);

  // 4-bit with Decode [0 3]: sample 15 is 15 * 3 / 15 + 0.5 = 3.5, entry 3;
  // sample 7 is 1.4 + 0.5, entry 1.
  const SampleColourMap decoded = MakeMap(4, "[0 3]", "[/Indexed /DeviceGray 3 <0055AAFF>]");
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.baseLookup[0][15], 65536);
  EXPECT_EQ(decoded.baseLookup[0][7], ToFixed(0x55 / 255.0));

  // Two RGB entries, FF0000 and 00FF80, give one base table per RGB component, each indexed by the
  // 1-bit sample.
  const SampleColourMap rgb = MakeMap(1, "null", "[/Indexed /DeviceRGB 1 <FF0000 00FF80>]");
  ASSERT_TRUE(rgb.ok);
  EXPECT_EQ(rgb.baseComponentCount, 3);
  EXPECT_EQ(rgb.baseLookup[0], (std::vector<std::int32_t>{65536, 0}));
  EXPECT_EQ(rgb.baseLookup[1], (std::vector<std::int32_t>{0, 65536}));
  // The blue byte of entry 1 is 0x80, 128, so that slot holds 128 times the per-unit scale factor
  // written in the expression, in fixed point.
  EXPECT_EQ(rgb.baseLookup[2], (std::vector<std::int32_t>{0, ToFixed(128 * 0.00392156862745098)}));
}

// The Separation tint transform yields three outputs for tint t: 1 - t, half of that, and 0.
TEST(SampleColourMap, SeparationBaseTables) {
  const std::string invert = test::StreamText("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]",
                                              "{ 1 exch sub dup 0.5 mul 0 }");
  const SampleColourMap map = MakeMap(2, "null", "[/Separation /Spot /DeviceRGB " + invert + "]");
  ASSERT_TRUE(map.ok);
  ASSERT_NE(map.baseSpace, nullptr);
  EXPECT_EQ(map.baseComponentCount, 3);
  // The component table holds the tints themselves for the four 2-bit samples, with fractions
  // dropped.
  EXPECT_EQ(map.lookup[0], (std::vector<std::int32_t>{0, 21845, 43690, 65536}));
  // Samples 0 .. 3 are tints 0, 1/3, 2/3, 1.
  EXPECT_EQ(map.baseLookup[0], (std::vector<std::int32_t>{65536, 43690, 21845, 0}));
  // Half of the first output: tint 2/3 gives (1/3) * 0.5 = 1/6, 10922.67, stored as 10922.
  EXPECT_EQ(map.baseLookup[1], (std::vector<std::int32_t>{32768, 21845, 10922, 0}));
  // The transform's third output is the constant 0 for every tint.
  EXPECT_EQ(map.baseLookup[2], (std::vector<std::int32_t>{0, 0, 0, 0}));
}

// A DeviceN image gets a table per named component but no base space or base tables.
TEST(SampleColourMap, DeviceNGetsComponentTablesOnly) {
  const std::string sum =
      test::StreamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add }");
  const SampleColourMap map = MakeMap(8, "null", "[/DeviceN [/A /B] /DeviceGray " + sum + "]");
  ASSERT_TRUE(map.ok);
  EXPECT_EQ(map.componentCount, 2);
  EXPECT_EQ(map.baseSpace, nullptr);
  EXPECT_EQ(map.baseComponentCount, 0);
  // The second of the two components gets a full 8-bit table of 256 entries.
  EXPECT_EQ(map.lookup[1].size(), 256u);
  EXPECT_TRUE(map.baseLookup[0].empty());
}

}  // namespace
}  // namespace tv
