/*
 * Tests for output encoding maps: the resident maps built in code, maps parsed from text files,
 * and a cache that loads maps by name through an opener callback. Helpers encode one value into a
 * fixed buffer and find a resident map by name. The file tests write each map text to a temporary
 * folder before parsing it. The cache tests check the front-to-back slot order, reference counts
 * on shared maps, and concurrent lookups from several threads.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/maps/OutputEncodingMap.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

using Bytes = std::vector<int>;

// Returns only the n bytes Encode reports, so an empty result means no code was written, whether
// the value is unmapped or its code does not fit in size.
Bytes Encode(const OutputEncodingMap& map, std::uint32_t unicode, std::int32_t size = 8) {
  // Sixteen bytes hold the largest size used here (16), with the default size of 8 leaving room to
  // spare.
  unsigned char out[16] = {};
  const std::int32_t n = map.Encode(unicode, out, size);
  return Bytes(out, out + n);
}

// Throws with the missing name rather than returning a dangling reference, so a misspelt row fails
// loudly instead of passing.
const OutputEncodingMap& Resident(const std::vector<SharedRef<OutputEncodingMap>>& maps,
                                  const char* name) {
  for (const auto& map : maps) {
    if (map->HasName(EngineString(name))) return *map;
  }
  throw std::runtime_error(name);
}

TEST(OutputEncodingMapTest, ResidentMaps) {
  const auto maps = OutputEncodingMap::CreateResidentMaps();
  // The index checks below depend on the order CreateResidentMaps returns the maps in.
  ASSERT_EQ(maps.size(), 6u);
  EXPECT_EQ(maps[0]->RangeCount(), 60);
  EXPECT_EQ(maps[1]->RangeCount(), 131);
  EXPECT_EQ(maps[2]->RangeCount(), 121);
  EXPECT_EQ(maps[3]->RangeCount(), 30);
  EXPECT_TRUE(maps[4]->UnicodeOut());
  EXPECT_FALSE(maps[0]->UnicodeOut());
  struct Row {
    const char* map;
    std::uint32_t unicode;
    Bytes bytes;
    std::int32_t size = 8;
  };
  // A row with no bytes expects Encode to return 0; the size field caps the room given, so Latin1
  // U+2026, which needs three bytes, yields nothing at size 2 rather than a cut prefix.
  const Row rows[] = {
      {"Latin1", 0x00E9, {0xE9}},
      {"Latin1", 0x00A0, {0x20}},
      {"Latin1", 0x00AD, {}},
      {"Latin1", 0x2013, {0xAD}},
      {"Latin1", 0x2026, {0x2E, 0x2E, 0x2E}},
      {"Latin1", 0xFB03, {0x66, 0x66, 0x69}},
      {"Latin1", 0x20AC, {}},
      {"Latin1", 0x0009, {}},
      {"Latin1", 0x0152, {0x4F, 0x45}},
      {"Latin1", 0x2026, {}, 2},  // the code does not fit
      {"ASCII7", 0x0060, {}},
      {"ASCII7", 0x2018, {0x60}},
      {"ASCII7", 0x00D2, {0x4F}},
      {"ASCII7", 0x00E9, {0x65}},
      {"ASCII7", 0x00BD, {0x31, 0x2F, 0x32}},
      {"Symbol", 0x03A9, {}},
      {"Symbol", 0x0394, {}},
      {"Symbol", 0x00A9, {}},
      {"Symbol", 0x2126, {0x57}},
      {"Symbol", 0x2206, {0x44}},
      {"Symbol", 0x00B5, {0x6D}},
      {"ZapfDingbats", 0x2460, {0xAC}},
      {"UTF-8", 0x20AC, {0xE2, 0x82, 0xAC}},
      {"UTF-8", 0x110000, {}},
      {"UTF-8", 0x20AC, {}, 2},
      {"UTF-8", 0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
      {"UCS-2", 0x20AC, {0x20, 0xAC}},
      {"UCS-2", 0x10000, {}},
      {"UCS-2", 0x20AC, {}, 1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Encode(Resident(maps, row.map), row.unicode, row.size), row.bytes)
        << row.map << " " << std::hex << row.unicode;
  }
  EXPECT_FALSE(maps[0]->HasName(EngineString("latin1")));  // names are case-sensitive
}

class OutputEncodingFileTest : public ::testing::Test {
 protected:
  // The temporary folder is a fixture member, so the written file outlives the map parsed from it
  // during the test.
  SharedRef<OutputEncodingMap> Parse(const std::string& text) {
    const std::string path = folder_.Write("map", text);
    const FilePtr file = OpenFileUtf8(path.c_str(), "r");
    return SharedRef<OutputEncodingMap>(
        OutputEncodingMap::ParseFile(EngineString("Test"), file.get()));
  }
  TempFolder folder_;
};

TEST_F(OutputEncodingFileTest, LinesMakeRangesAndEntries) {
  const auto map = Parse(
      "0152 4F45\n"               // one value, 2-byte code
      "F730 F739 30\n"            // a range of 1-byte codes
      "  0041\t\t0102030405\r\n"  // five bytes: an explicit entry
      "0041 010203040506\n"       // a later entry for the same value: never consulted
      "0042 0102030405\n"
      "0042 0909090909\n"           // the first entry for 0042 wins
      "0043\n"                      // one field: skipped
      "0044 0045 0102030405\n"      // long code on a range line: skipped
      "F740 F740 1 extra fields\n"  // a one-character code: zero bytes
      "F750 141\n");                // three characters: one byte
  EXPECT_EQ(map->Kind(), kOutputMapFile);
  EXPECT_EQ(map->RangeCount(), 4);
  EXPECT_EQ(map->EntryCount(), 4);
  EXPECT_EQ(Encode(*map, 0x0152), (Bytes{0x4F, 0x45}));
  EXPECT_EQ(Encode(*map, 0xF735), Bytes{0x35});
  EXPECT_EQ(Encode(*map, 0x0041), (Bytes{1, 2, 3, 4, 5}));  // below the first row's start
  // The entry's code is five bytes and only four are allowed, so nothing is written.
  EXPECT_EQ(Encode(*map, 0x0041, 4), Bytes{});
  EXPECT_EQ(Encode(*map, 0x0042), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(Encode(*map, 0x0044), Bytes{});
  EXPECT_EQ(Encode(*map, 0xF740), Bytes{});
  EXPECT_EQ(Encode(*map, 0xF750), Bytes{0x41});
}

TEST_F(OutputEncodingFileTest, RangeRowWinsOverAnEntry) {
  const auto map = Parse("0100 0200 41424344\n0150 0102030405\n");
  // 0x0150 is 0x50 past the range start 0x0100, so the code's last byte grows from 0x44 by 0x50 to
  // 0x94.
  EXPECT_EQ(Encode(*map, 0x0150), (Bytes{0x41, 0x42, 0x43, 0x94}));
  EXPECT_EQ(Encode(*map, 0x0150, 3), Bytes{});  // the row decides, whatever the entry holds
}

// Thirty-two hex digits make 16 bytes; 34 make 17, and 300 make far more.
TEST_F(OutputEncodingFileTest, HostileLinesAreBounded) {
  // 16 bytes fit an entry; 17 do not and the line is refused.
  const auto map = Parse("0041 " + std::string(32, '7') + "\n0042 " + std::string(34, '7') +
                         "\n0043 " + std::string(300, '1') + "\n");
  EXPECT_EQ(Encode(*map, 0x41, 16), Bytes(16, 0x77));
  EXPECT_EQ(Encode(*map, 0x42, 16), Bytes{});
  EXPECT_EQ(Encode(*map, 0x43, 16), Bytes{});
  // A line past 255 characters: the rest is read as a line of its own.
  const auto split = Parse("0061 41" + std::string(248, ' ') + "0062 43\n");
  EXPECT_EQ(Encode(*split, 0x61), Bytes{0x41});
  EXPECT_EQ(Encode(*split, 0x62), Bytes{0x43});
}

TEST_F(OutputEncodingFileTest, EmptyFileEncodesNothing) {
  const auto map = Parse("");
  EXPECT_EQ(map->RangeCount(), 0);
  EXPECT_EQ(Encode(*map, 0x41), Bytes{});
}

TEST(OutputEncodingCacheTest, KeepsTheFourUsedLast) {
  TempFolder folder;
  std::map<std::string, int> opens;
  // The opener returns null for "none" and counts every real open per name, which lets the test
  // see whether a later Get was served from a slot.
  OutputEncodingCache cache([&](const EngineString& name) -> FilePtr {
    if (name.CompareCString("none") == 0) return nullptr;
    ++opens[name.Text()];
    return OpenFileUtf8(folder.Write(name.Text(), "0041 42\n").c_str(), "r");
  });
  const auto get = [&](const char* name) {
    return SharedRef<OutputEncodingMap>(cache.Get(EngineString(name)));
  };
  EXPECT_EQ(get("none"), nullptr);
  for (const char* name : {"m1", "m2", "m3", "m4"}) EXPECT_NE(get(name), nullptr);
  const auto order = [&] {
    std::string names;
    for (int i = 0; i < OutputEncodingCache::kSlots; ++i) names += cache.Slot(i)->Name().Text();
    return names;
  };
  // Each miss goes into the front slot, so the last map loaded comes first.
  EXPECT_EQ(order(), "m4m3m2m1");
  {
    auto held = get("m1");  // a hit in the last slot moves to the front
    // One reference belongs to held and one to the cache slot.
    EXPECT_EQ(held->RefCount(), 2);
  }
  EXPECT_EQ(order(), "m1m4m3m2");
  auto held = get("m2");
  EXPECT_EQ(order(), "m2m1m4m3");
  get("m5");
  EXPECT_EQ(order(), "m5m2m1m4");
  // m1 was requested twice but opened once, because the second request was a hit.
  EXPECT_EQ(opens["m1"], 1);
  EXPECT_EQ(held->RefCount(), 2);
  get("m6"), get("m7"), get("m8");  // m2 leaves the cache but lives on in held
  EXPECT_EQ(held->RefCount(), 1);
  EXPECT_EQ(Encode(*held, 0x41), Bytes{0x42});
}

TEST(OutputEncodingCacheTest, ThreadsShareTheCache) {
  TempFolder folder;
  const std::string path = folder.Write("m", "0041 42\n");
  OutputEncodingCache cache([&](const EngineString&) { return OpenFileUtf8(path.c_str(), "r"); });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 200; ++i) {
        // Six names cycle through fewer slots, so the threads mix hits with evictions of maps that
        // other threads may still hold.
        const std::string name = "m" + std::to_string((i + t) % 6);
        SharedRef<OutputEncodingMap> map(cache.Get(EngineString(name.c_str())));
        unsigned char out[4];
        // Every name opens the same file, so each map encodes 0x41 as a single byte.
        EXPECT_EQ(map->Encode(0x41, out, 4), 1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace tv
