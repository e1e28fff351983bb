/*
 * Tests CodeToUnicodeMap, which maps a code to zero or more Unicode values, and
 * CodeToUnicodeCache, which holds shared maps in slots. Maps come from the identity and 8-bit
 * constructors or from line-based cidToUnicode and unicodeToUnicode files; the fixture writes each
 * file under a fresh name and records the message and category of each report. The tests check how
 * entries are set, replaced and shadowed, how bad lines are reported, and that a map shared
 * through the cache is not changed in place while Copy gives a private map to change.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/maps/CodeToUnicodeMap.h"
#include "engine/reader/EngineError.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

using Values = std::vector<std::uint32_t>;

// Lookup writes at most max values into the eight-entry buffer and returns how many it wrote,
// which sets the length of the result.
Values Look(const CodeToUnicodeMap& map, std::uint32_t code, std::int32_t max = 8) {
  std::uint32_t out[8] = {};
  return Values(out, out + map.Lookup(code, out, max));
}

class CodeToUnicodeFileTest : public ::testing::Test {
 protected:
  // Records each report's message and category side by side, so the same index refers to the same
  // report in both.
  CodeToUnicodeFileTest()
      : observer_([this](const EngineErrorRecord& r) {
          reports_.emplace_back(r.message);
          categories_.push_back(r.category);
        }) {}
  // Each call writes a new file named f0, f1 and so on, so files in one test never overwrite each
  // other.
  EngineString File(const std::string& text) {
    return EngineString(folder_.Write("f" + std::to_string(files_++), text).c_str());
  }

  TempFolder folder_;
  int files_ = 0;
  std::vector<std::string> reports_;
  std::vector<int> categories_;
  ScopedEngineErrorObserver observer_;
};

TEST(CodeToUnicodeMapTest, IdentityAnd8BitMaps) {
  SharedRef<CodeToUnicodeMap> identity(CodeToUnicodeMap::CreateIdentity());
  // The identity map answers every code with itself, up to 0x10FFFF.
  EXPECT_EQ(Look(*identity, 0x10FFFF), Values{0x10FFFF});
  const std::uint32_t two[] = {1, 2};
  identity->SetEntry(5, two, 2);
  // Setting an entry on the identity map does not change its answer.
  EXPECT_EQ(Look(*identity, 5), Values{5});
  std::array<std::uint32_t, 256> values{};
  values[0x41] = 0x41;
  SharedRef<CodeToUnicodeMap> simple(CodeToUnicodeMap::Create8Bit(values));
  EXPECT_EQ(Look(*simple, 0x41), Values{0x41});
  // A zero in the 256 values means no mapping.
  EXPECT_EQ(Look(*simple, 0x42), Values{});
  // Codes past the 256 entries give nothing.
  EXPECT_EQ(Look(*simple, 0x100), Values{});
  const std::uint32_t three[] = {0x66, 0x66, 0x69};
  simple->SetEntry(0x42, three, 3);
  EXPECT_EQ(Look(*simple, 0x42), (Values{0x66, 0x66, 0x69}));
  // max cuts a multi-value entry short.
  EXPECT_EQ(Look(*simple, 0x42, 2), (Values{0x66, 0x66}));
  simple->SetEntry(0x42, three, 1);  // a single value shadows the entry
  EXPECT_EQ(Look(*simple, 0x42), Values{0x66});
  simple->SetEntry(0x41, three, 0);  // no value at all
  EXPECT_EQ(Look(*simple, 0x41), Values{});
  simple->SetEntry(0x300, three, 1);  // beyond the map: ignored
  // The out-of-range entry does not grow the map past its 256 codes.
  EXPECT_EQ(simple->MapLength(), 256u);
}

TEST_F(CodeToUnicodeFileTest, CidToUnicodeLines) {
  const EngineString name = File("0041\n  0x42 rest\n\nzz\n" + std::string(63, '4') + "\n0043\r\n");
  SharedRef<CodeToUnicodeMap> map(
      CodeToUnicodeMap::ReadCidToUnicodeFile(name, EngineString("Adobe-Japan1")));
  ASSERT_NE(map, nullptr);
  // Lines: 0041, 0x42, (empty), zz, 63 digits read in pieces of 63 and "\n", 0043.
  EXPECT_EQ(map->MapLength(), 7u);
  // The line index is the CID; leading spaces, a 0x prefix and trailing text are accepted.
  EXPECT_EQ(Look(*map, 0), Values{0x41});
  EXPECT_EQ(Look(*map, 1), Values{0x42});
  EXPECT_EQ(Look(*map, 2), Values{});
  // Only the last eight of the digits are kept, as with ScanHexPrefix.
  EXPECT_EQ(Look(*map, 4), Values{0x44444444});
  EXPECT_EQ(Look(*map, 5), Values{});  // the line end left over from the long line
  EXPECT_EQ(Look(*map, 6), Values{0x43});
  EXPECT_EQ(Look(*map, 7), Values{});
  // The first report is a warning; the failed open below is reported as an error.
  EXPECT_EQ(reports_.size(), 3u);
  EXPECT_EQ(categories_[0], kErrSyntaxWarning);
  EXPECT_TRUE(map->HasTag(EngineString("Adobe-Japan1")));
  // A device is not a regular file, so it does not open and the call returns null.
  EXPECT_EQ(CodeToUnicodeMap::ReadCidToUnicodeFile(EngineString("/dev/zero"), EngineString("x")),
            nullptr);
  EXPECT_EQ(reports_.back(), "Couldn't open cidToUnicode file '{0:t}'");
  EXPECT_EQ(categories_.back(), kErrSyntaxError);
}

TEST_F(CodeToUnicodeFileTest, EmptyFilesAnswerNothing) {
  SharedRef<CodeToUnicodeMap> cid(
      CodeToUnicodeMap::ReadCidToUnicodeFile(File(""), EngineString("c")));
  SharedRef<CodeToUnicodeMap> uni(CodeToUnicodeMap::ReadUnicodeToUnicodeFile(File("bad line\n")));
  for (const CodeToUnicodeMap* map : {cid.get(), uni.get()}) {
    // Both files give maps with no entries rather than null.
    EXPECT_FALSE(map->IsIdentity());
    EXPECT_EQ(Look(*map, 0), Values{});
    EXPECT_EQ(Look(*map, 0x41), Values{});
  }
}

TEST_F(CodeToUnicodeFileTest, UnicodeToUnicodeLines) {
  const std::string lines =
      "0041 0061 0062\n"                  // 1: two values
      "0042\n"                            // 2: no value, reported
      "0043 00x1\n"                       // 3: reported twice
      "0044 0061 zz 0062\n"               // 4: reported once, one value
      "0045 1 2 3 4 5 6 7 8 9\n"          // 5: the ninth value is dropped silently
      "0046 0061\n0046 0062\n"            // later single value replaces
      "0047 0061 0062\n0047 0063\n"       // a single value shadows the entry
      "0048 0061 0062\n0048 0063 0064\n"  // the first entry stays in force
      "80000000 0041\n"                   // beyond the largest code: reported, skipped
      "FFFFFFFF 0041\n"
      "10FFFF 0041\n";
  SharedRef<CodeToUnicodeMap> map(CodeToUnicodeMap::ReadUnicodeToUnicodeFile(File(lines)));
  ASSERT_NE(map, nullptr);
  // Every value after the first code on a line is an output value.
  EXPECT_EQ(Look(*map, 0x41), (Values{0x61, 0x62}));
  EXPECT_EQ(Look(*map, 0x42), Values{});
  EXPECT_EQ(Look(*map, 0x43), Values{});
  EXPECT_EQ(Look(*map, 0x44), Values{0x61});
  EXPECT_EQ(Look(*map, 0x45), (Values{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Look(*map, 0x46), Values{0x62});
  EXPECT_EQ(Look(*map, 0x47), Values{0x63});
  EXPECT_EQ(Look(*map, 0x48), (Values{0x61, 0x62}));
  EXPECT_EQ(Look(*map, 0x80000000), Values{});
  EXPECT_EQ(Look(*map, 0x10FFFF), Values{0x41});
  // The map covers codes 0 to 0x10FFFF, which is why 80000000 and FFFFFFFF are skipped.
  EXPECT_EQ(map->MapLength(), 0x110000u);
  // The six reports: one each for the lines of 0042, 0044, 80000000 and FFFFFFFF, and two for
  // 0043.
  EXPECT_EQ(reports_.size(), 6u);
  EXPECT_EQ(CodeToUnicodeMap::ReadUnicodeToUnicodeFile(EngineString("/nonexistent/x")), nullptr);
  EXPECT_EQ(reports_.back(), "Couldn't open unicodeToUnicode file '{0:t}'");
}

TEST(CodeToUnicodeCacheTest, OrderAndSharing) {
  CodeToUnicodeCache cache(4);
  std::vector<CodeToUnicodeMap*> maps;
  TempFolder folder;
  for (const char* tag : {"t0", "t1", "t2", "t3"}) {
    // Each map's tag is its file name, which Get later matches.
    SharedRef<CodeToUnicodeMap> map(CodeToUnicodeMap::ReadCidToUnicodeFile(
        EngineString(folder.Write(tag, "41\n").c_str()), EngineString(tag)));
    // Add puts the newest map in slot 0 and marks it shared.
    cache.Add(*map);
    maps.push_back(map.get());
    EXPECT_TRUE(map->IsShared());
  }
  // Slots now t3 t2 t1 t0; a hit in slot 2 (t1) moves to the front.
  SharedRef<CodeToUnicodeMap> hit(cache.Get(EngineString("t1")));
  ASSERT_EQ(hit.get(), maps[1]);
  EXPECT_EQ(cache.Slot(0), maps[1]);
  EXPECT_EQ(cache.Slot(1), maps[3]);
  EXPECT_EQ(cache.Slot(2), maps[2]);
  EXPECT_EQ(cache.Slot(3), maps[0]);
  EXPECT_EQ(cache.Get(EngineString("none")), nullptr);
  // A shared map is never changed in place; its holder changes a copy.
  ScopedEngineErrorObserver observer([](const EngineErrorRecord&) {});
  const std::uint32_t value = 0x99;
  hit->SetEntry(0, &value, 1);
  // The merge, like SetEntry above it, leaves the shared map as it was.
  hit->MergeCMapText(EngineString("1 beginbfchar <00> <0099> endbfchar"), 16);
  EXPECT_EQ(Look(*hit, 0), Values{0x41});
  // Copy gives an unshared map that SetEntry can change while the cached one keeps its entry.
  SharedRef<CodeToUnicodeMap> copy(hit->Copy());
  copy->SetEntry(0, &value, 1);
  EXPECT_EQ(Look(*copy, 0), Values{0x99});
  EXPECT_EQ(Look(*hit, 0), Values{0x41});
  EXPECT_FALSE(copy->IsShared());
  // Adding a fifth releases the last slot's map.
  SharedRef<CodeToUnicodeMap> fifth(CodeToUnicodeMap::CreateIdentity());
  // ShareRef adds a reference of its own, so t0 can be watched after the cache lets go.
  const SharedRef<CodeToUnicodeMap> watched = ShareRef(maps[0]);
  cache.Add(*fifth);
  // The loop's own references ended with each pass, so after eviction only watched remains.
  EXPECT_EQ(watched->RefCount(), 1);
  EXPECT_EQ(cache.Get(EngineString("t0")), nullptr);
}

TEST(CodeToUnicodeCacheTest, GetOrLoadReadsOnce) {
  CodeToUnicodeCache cache(4);
  TempFolder folder;
  const EngineString file(folder.Write("c", "41\n").c_str());
  int loads = 0;
  // Counts calls so the test can show the loader runs only on a miss.
  const auto load = [&] {
    ++loads;
    return CodeToUnicodeMap::ReadCidToUnicodeFile(file, EngineString("Adobe-GB1"));
  };
  SharedRef<CodeToUnicodeMap> first(cache.GetOrLoad(EngineString("Adobe-GB1"), load));
  SharedRef<CodeToUnicodeMap> second(cache.GetOrLoad(EngineString("Adobe-GB1"), load));
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(loads, 1);
  // first, second and the cache each hold a reference.
  EXPECT_EQ(first->RefCount(), 3);
  // A loader that returns null leaves null as the answer.
  EXPECT_EQ(cache.GetOrLoad(EngineString("x"), [] { return nullptr; }), nullptr);
}

}  // namespace
}  // namespace tv
