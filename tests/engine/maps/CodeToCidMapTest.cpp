/*
 * Tests CodeToCidMap, which turns CMap text into a byte tree that LookupCid walks one byte at a
 * time, and CodeToCidMapCache, which keeps recently loaded maps in a fixed number of slots. The
 * fixture wires the cache to open CMap files from a temporary folder and collects every reported
 * error message, so each test can check both lookups and the warnings a text raises. Maps are
 * built from text through Read, by name through the cache, or from stream objects through
 * LoadFromStream and LoadFromObject. Includes, given by usecmap in the text or by a UseCMap
 * dictionary entry, are loaded before the including map's own entries and are bounded in depth and
 * in count per load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/maps/CodeToCidMap.h"
#include "engine/maps/MapFiles.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/SourceStream.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

// Collection passed with every read and cache lookup in this file; HasName checks it together with
// the map name, so the same name under another collection is a different cache entry.
const EngineString kCollection("Adobe-Japan1");

// Result of one LookupCid call: the returned CID, the code gathered from the bytes read, and how
// many bytes were used.
struct Lookup {
  std::int32_t cid;
  std::uint32_t code;
  std::int32_t used;
  // The defaulted comparison lets EXPECT_EQ check all three fields at once.
  bool operator==(const Lookup&) const = default;
};

// Prints the code in hex so a failure shows it as it is written in the CMap text; std::dec is
// restored so the used count prints in decimal.
std::ostream& operator<<(std::ostream& out, const Lookup& l) {
  return out << "{cid " << l.cid << ", code " << std::hex << l.code << std::dec << ", used "
             << l.used << "}";
}

// The bytes are taken by value so tests can pass a braced list. An empty list passes size 0, which
// the identity test expects to give all-zero fields.
Lookup Find(const CodeToCidMap& map, std::vector<unsigned char> bytes) {
  Lookup result{};
  result.cid = map.LookupCid(bytes.data(), static_cast<std::int32_t>(bytes.size()), result.code,
                             result.used);
  return result;
}

// CMap files live in one folder; a cache opens them by plain name only.
class CodeToCidMapTest : public ::testing::Test {
 protected:
  // The opener ignores the collection it is given and searches only folder_, through
  // OpenFileInDirectories, which refuses names with path parts. folder_ is declared before cache_
  // and reports_ before observer_, so both exist before the lambdas that use them can run.
  CodeToCidMapTest()
      : cache_([this](const EngineString&, const EngineString& name) {
          const EngineString dir(folder_.Path().c_str());
          return OpenFileInDirectories(std::span(&dir, 1), name);
        }),
        observer_([this](const EngineErrorRecord& r) { reports_.emplace_back(r.message); }) {}

  // The byte source returns each character as an unsigned value and -1 at the end. pos is a copy
  // held inside the lambda, so each Read starts again at the first character.
  SharedRef<CodeToCidMap> Read(const std::string& text) {
    return SharedRef<CodeToCidMap>(CodeToCidMap::Read(
        cache_, kCollection, std::nullopt, [text, pos = std::size_t{0}]() mutable {
          return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : -1;
        }));
  }
  // Goes through the cache: a hit returns a slot's map, a miss runs the opener, and built-in names
  // such as Identity-H load with no file in the folder.
  SharedRef<CodeToCidMap> Get(const char* name) {
    return SharedRef<CodeToCidMap>(cache_.Get(kCollection, EngineString(name)));
  }

  TempFolder folder_;
  CodeToCidMapCache cache_;
  std::vector<std::string> reports_;
  ScopedEngineErrorObserver observer_;
};

TEST_F(CodeToCidMapTest, IdentityMaps) {
  const auto horizontal = Get("Identity-H");
  ASSERT_NE(horizontal, nullptr);
  EXPECT_TRUE(horizontal->IsIdentity());
  EXPECT_EQ(horizontal->WritingMode(), 0);
  EXPECT_EQ(Get("Identity-V")->WritingMode(), 1);
  // Identity maps take two bytes as a big-endian code and use it as the CID: 12 34 gives 0x1234.
  EXPECT_EQ(Find(*horizontal, {0x12, 0x34}), (Lookup{0x1234, 0x1234, 2}));
  // A single byte is too short for an identity code: CID 0, though the byte is still counted as
  // used.
  EXPECT_EQ(Find(*horizontal, {0x12}), (Lookup{0, 0x12, 1}));
  EXPECT_EQ(Find(*horizontal, {}), (Lookup{0, 0, 0}));
  folder_.Write("Identity-V", "/WMode 0 def 1 begincidchar <41> 7 endcidchar");
  // No slot holds Identity-V under this collection, so the opener runs and finds the file just
  // written.
  const auto fromFile =
      SharedRef<CodeToCidMap>(cache_.Get(EngineString("other"), EngineString("Identity-V")));
  EXPECT_FALSE(fromFile->IsIdentity());  // a file of that name wins
  EXPECT_EQ(Find(*fromFile, {0x41}).cid, 7);
  EXPECT_EQ(Get("NoSuchCMap"), nullptr);
  // A missing name returns null and reports once.
  EXPECT_EQ(reports_.back(), "Couldn't find '{0:t}' CMap file for '{1:t}' collection");
}

TEST_F(CodeToCidMapTest, CidCharsAndRanges) {
  const auto map = Read(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/WMode 1 def\n"
      "1 begincodespacerange <00> <80> endcodespacerange\n"
      "3 begincidchar <20> 1 <2122> 500 <FF> 9 endcidchar\n"
      "2 begincidrange <8140> <817E> 633 <0000> <01FF> 1000 endcidrange\n"
      "endcmap");
  // The number after /WMode sets the writing mode.
  EXPECT_EQ(map->WritingMode(), 1);
  EXPECT_EQ(Find(*map, {0x20}), (Lookup{1, 0x20, 1}));
  EXPECT_EQ(Find(*map, {0x21, 0x22}), (Lookup{500, 0x2122, 2}));
  // Ranges count up from their first CID: 81 7E is 0x3E = 62 past 81 40, so 633 + 62 = 695.
  EXPECT_EQ(Find(*map, {0x81, 0x40}), (Lookup{633, 0x8140, 2}));
  EXPECT_EQ(Find(*map, {0x81, 0x7E}), (Lookup{695, 0x817E, 2}));
  // In <0000> <01FF> 1000, the code 00 FF is 0xFF past the start: 1000 + 255 = 1255.
  EXPECT_EQ(Find(*map, {0x00, 0xFF}), (Lookup{1255, 0xFF, 2}));
  // The range keeps the first byte of its start, 00, and spans only the last byte 00 to FF, so
  // after the byte 01 the walk finds nothing and stops.
  EXPECT_EQ(Find(*map, {0x01, 0x00}), (Lookup{0, 0x01, 1}));  // only one run of last bytes
  // The code space declared as <00> <80> does not limit lookups: codes starting with 81 still map,
  // as the lines above show.
  EXPECT_EQ(Find(*map, {0x81}), (Lookup{0, 0x81, 1}));        // ends inside a subtree
  EXPECT_EQ(Find(*map, {0x7F, 0x7F}), (Lookup{0, 0x7F, 1}));
  EXPECT_TRUE(reports_.empty());
  // A value after /WMode that is not a number gives writing mode 0.
  EXPECT_EQ(Read("/WMode x")->WritingMode(), 0);
}

TEST_F(CodeToCidMapTest, ShortAndLongCodesMeet) {
  // The two-byte code needs a subtree under 12, which replaces the leaf for 12 without a report.
  const auto shortFirst = Read("2 begincidchar <12> 5 <1234> 6 endcidchar");
  EXPECT_EQ(Find(*shortFirst, {0x12}), (Lookup{0, 0x12, 1}));  // the walk dropped it
  EXPECT_TRUE(reports_.empty());
  // Here the subtree comes first: the later one-byte leaf is refused with a report and the subtree
  // keeps its entry.
  const auto longFirst = Read("2 begincidchar <1234> 6 <12> 5 endcidchar");
  EXPECT_EQ(reports_,
            std::vector<std::string>{"Invalid CID ({0:x} - {1:x} [{2:d} bytes]) in CMap"});
  EXPECT_EQ(Find(*longFirst, {0x12, 0x34}).cid, 6);
}

TEST_F(CodeToCidMapTest, MalformedEntries) {
  // One text per row, with the number of reports it should raise, a code to look up and the CID
  // expected for it.
  struct Row {
    const char* text;
    int reports;
    std::vector<unsigned char> code;
    std::int32_t cid;
  };
  const Row rows[] = {
      {"1 begincidrange <20> <2122> 1 <30> <31> 5 endcidrange", 0, {0x30}, 5},  // lengths differ
      {"1 begincidchar <123> 1 <30> 5 endcidchar", 1, {0x30}, 5},               // odd digits
      {"1 begincidchar <zz> 1 <30> 5 endcidchar", 1, {0x30}, 5},                // not hex
      {"1 begincidchar <0102030405> 1 <30> 5 endcidchar", 1, {0x30}, 5},        // five bytes
      {"1 begincidrange <0102030405> <0102030409> 1 <30> <30> 5 endcidrange", 0, {0x30}, 5},
      {"1 begincidchar <30> endcidchar", 1, {0x30}, 0},
      {"1 begincidchar <30>", 1, {0x30}, 0},
      {"1 begincidrange <30> <31> endcidrange", 1, {0x30}, 0},
      // a block keyword right after the end of the previous block is not seen
      {"1 begincidchar <30> 5 endcidchar begincidchar <31> 6 endcidchar", 0, {0x31}, 0},
  };
  for (const Row& row : rows) {
    // Cleared for each row so the count covers this text alone; streaming row.text names the row
    // that fails.
    reports_.clear();
    const auto map = Read(row.text);
    EXPECT_EQ(static_cast<int>(reports_.size()), row.reports) << row.text;
    EXPECT_EQ(Find(*map, row.code).cid, row.cid) << row.text;
  }
}

TEST_F(CodeToCidMapTest, UseCMapIncludesAndOverrides) {
  // Base has writing mode 1 and maps 41 to 10, 42 to 11, and 61 62 to 12, which puts a subtree
  // under 61.
  folder_.Write("Base",
                "/WMode 1 def 2 begincidchar <41> 10 <42> 11 endcidchar "
                "1 begincidchar <6162> 12 endcidchar");
  // Base is loaded through the cache before this text's own entries, so those entries are added on
  // top of Base.
  const auto map = Read(
      "/Base usecmap 1 begincidchar <42> 20 endcidchar "
      "1 begincidchar <61> 30 endcidchar");
  EXPECT_EQ(Find(*map, {0x41}).cid, 10);
  EXPECT_EQ(Find(*map, {0x42}).cid, 20);        // this map's entry wins
  EXPECT_EQ(Find(*map, {0x61, 0x62}).cid, 12);  // a leaf meets the subtree
  // The report comes from the leaf 61 meeting Base's subtree under 61.
  EXPECT_EQ(reports_,
            std::vector<std::string>{"Invalid CID ({0:x} - {1:x} [{2:d} bytes]) in CMap"});
  EXPECT_EQ(map->WritingMode(), 0);    // the writing mode is not included
  EXPECT_NE(cache_.Slot(0), nullptr);  // the included map stays cached
  reports_.clear();
  folder_.Write("Leafy", "1 begincidchar <61> 3 endcidchar");
  // Own entries come first here and the include later; the include's leaf 61 meets the subtree
  // under 61, is reported and dropped, and this map's CID 1 stays.
  const auto collide = Read("1 begincidchar <6162> 1 endcidchar /Leafy usecmap");
  EXPECT_EQ(reports_, std::vector<std::string>{"Collision in usecmap"});
  EXPECT_EQ(Find(*collide, {0x61, 0x62}).cid, 1);
  const auto identity = Read("/Identity-H usecmap");
  EXPECT_TRUE(identity->IsIdentity());  // the flag comes along; this map's own tree answers
  // The tree itself is empty, so the two bytes that an Identity-H map would read as 0x0102 give
  // CID 0 with one byte used.
  EXPECT_EQ(Find(*identity, {1, 2}), (Lookup{0, 1, 1}));
  reports_.clear();
  // A number before usecmap is not a name, so no include is tried and nothing is reported.
  Read("1 usecmap");  // not a name: ignored
  EXPECT_TRUE(reports_.empty());
}

TEST_F(CodeToCidMapTest, IncludeCyclesAndChainsAreBounded) {
  // Self includes itself and PingA and PingB include each other; the loads still finish and give
  // every entry, and the reports are not checked here.
  folder_.Write("Self", "/Self usecmap 1 begincidchar <41> 1 endcidchar");
  folder_.Write("PingA", "/PingB usecmap 1 begincidchar <41> 2 endcidchar");
  folder_.Write("PingB", "/PingA usecmap 1 begincidchar <42> 3 endcidchar");
  const auto self = Get("Self");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(Find(*self, {0x41}).cid, 1);
  const auto ping = Get("PingA");
  EXPECT_EQ(Find(*ping, {0x41}).cid, 2);
  EXPECT_EQ(Find(*ping, {0x42}).cid, 3);
  // A chain one longer than the limit: the deepest include is refused.
  const int links = CodeToCidMap::kMaxIncludeDepth;
  for (int i = 0; i < links; ++i) {
    // Ci includes C(i+1), so C0 reaches C<links>, which holds the only entry, through links steps.
    folder_.Write("C" + std::to_string(i), "/C" + std::to_string(i + 1) + " usecmap");
  }
  folder_.Write("C" + std::to_string(links), "1 begincidchar <41> 9 endcidchar");
  reports_.clear();
  const auto chain = Get("C0");
  ASSERT_NE(chain, nullptr);
  // With the deepest include refused, the entry 41 is never reached.
  EXPECT_EQ(Find(*chain, {0x41}).cid, 0);
  // The depth message is the first report; others may follow it.
  EXPECT_EQ(reports_.front(), "CMaps include each other too deeply at '{0:t}'");
  // A chain as long as the limit resolves.
  for (int i = 0; i + 1 < links; ++i) {
    // One step shorter: D0 reaches D<links - 1> through links - 1 steps, and its entry is found.
    folder_.Write("D" + std::to_string(i), "/D" + std::to_string(i + 1) + " usecmap");
  }
  folder_.Write("D" + std::to_string(links - 1), "1 begincidchar <41> 9 endcidchar");
  EXPECT_EQ(Find(*Get("D0"), {0x41}).cid, 9);
}

// Ten CMaps that each include all the others would be read once per path
// (millions of times; the cache holds four): one load reads at most
// kMaxIncludedPerLoad included CMaps, and the next load starts afresh.
TEST_F(CodeToCidMapTest, ALoadReadsABoundedNumberOfIncludes) {
  constexpr int kMaps = 10;
  for (int i = 0; i < kMaps; ++i) {
    std::string text;
    for (int j = 0; j < kMaps; ++j) {
      // Each Mi includes all nine others before its own entry.
      if (j != i) text += "/M" + std::to_string(j) + " usecmap\n";
    }
    // The decimal digits of 30 + i are used as hex digits: for i = 9 this writes <39> 109, so M9
    // maps 0x39 to 109.
    text += "1 begincidchar <" + std::to_string(30 + i) + "> " + std::to_string(100 + i) +
            " endcidchar\n";
    folder_.Write("M" + std::to_string(i), text);
  }
  const auto map = Get("M0");
  ASSERT_NE(map, nullptr);
  // The includes are cut off, yet the load goes on to M0's own entry.
  EXPECT_EQ(Find(*map, {0x30}).cid, 100);  // its own entries come after the includes
  EXPECT_GE(
      std::count(reports_.begin(), reports_.end(), "CMaps include too many others at '{0:t}'"), 1);
  reports_.clear();
  // After the cut load, M9 loads and answers its own entry.
  EXPECT_NE(Get("M9"), nullptr);
  EXPECT_EQ(Find(*Get("M9"), {0x39}).cid, 109);
}

TEST_F(CodeToCidMapTest, CacheKeepsFourAndSharesMaps) {
  // Five empty CMap files; more than the cache's four slots.
  for (int i = 1; i <= 5; ++i) folder_.Write("M" + std::to_string(i), "");
  SharedRef<CodeToCidMap> held = Get("M1");
  // One reference for held and one for the cache slot.
  EXPECT_EQ(held->RefCount(), 2);
  // Each temporary returned here is dropped at once; the cache's own reference keeps these maps in
  // their slots.
  for (const char* name : {"M2", "M3", "M4", "M5"}) Get(name);
  // Four newer loads pushed M1 out of the slots.
  EXPECT_EQ(held->RefCount(), 1);  // released by the cache, alive for its holder
  // Lists which name sits in each slot from slot 0 up. It dereferences every slot, so all slots
  // must be filled, as they are after four loads.
  const auto order = [&] {
    std::string names;
    for (int i = 0; i < CodeToCidMapCache::kSlots; ++i) {
      for (const char* name : {"M1", "M2", "M3", "M4", "M5"}) {
        if (cache_.Slot(i)->HasName(kCollection, EngineString(name))) names += name;
      }
    }
    return names;
  };
  // The newest load sits in slot 0.
  EXPECT_EQ(order(), "M5M4M3M2");
  Get("M3");
  // A hit moves its map to the front and shifts the maps ahead of it back one slot.
  EXPECT_EQ(order(), "M3M5M4M2");
  EXPECT_EQ(Get("Missing"), nullptr);
  // A failed lookup leaves the order as it was.
  EXPECT_EQ(order(), "M3M5M4M2");
}

TEST_F(CodeToCidMapTest, ThreadsShareTheCache) {
  for (int i = 0; i < 6; ++i) {
    // T0 to T5 include each other in a ring, and each maps 41 to 5 after its include.
    folder_.Write("T" + std::to_string(i),
                  "/T" + std::to_string((i + 1) % 6) + " usecmap 1 begincidchar <41> 5 endcidchar");
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Four threads ask for six names over four slots, so slots are filled, reused and replaced
    // while other threads read them; every lookup must still give 5.
    threads.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string name = "T" + std::to_string((i + t) % 6);
        const SharedRef<CodeToCidMap> map(cache_.Get(kCollection, EngineString(name.c_str())));
        std::uint32_t code = 0;
        std::int32_t used = 0;
        const unsigned char byte = 0x41;
        EXPECT_EQ(map->LookupCid(&byte, 1, code, used), 5);
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

// A CMap stream as the reader would offer it.
class FakeStream : public CMapStreamSource {
 public:
  // Adds a UseCMap name entry to the stream dictionary only when a name is given.
  FakeStream(std::string text, const char* useCMap)
      : text_(std::move(text)), dict_(PdfObject::MakeDict(nullptr)) {
    if (useCMap) dict_.GetDict()->Add("UseCMap", PdfObject::MakeName(useCMap));
  }
  const PdfDict* GetStreamDict() override { return dict_.GetDict(); }
  // Counts the call and rewinds to the first character.
  void Reset() override { ++resets, pos_ = 0; }
  int GetChar() override {
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : -1;
  }
  void Close() override { ++closes; }
  int resets = 0, closes = 0;

 private:
  std::string text_;
  // Starts past the end of any text used here, so until Reset is called GetChar returns -1;
  // reading the stream's entries proves the loader reset it first.
  std::size_t pos_ = 99;
  PdfObject dict_;
};

TEST_F(CodeToCidMapTest, StreamsIncludeTheirUseCMapFirst) {
  folder_.Write("Base", "2 begincidchar <41> 10 <42> 11 endcidchar");
  FakeStream stream("1 begincidchar <42> 20 endcidchar", "Base");
  SharedRef<CodeToCidMap> map(CodeToCidMap::LoadFromStream(cache_, kCollection, stream));
  // The stream is reset once before reading and closed once afterwards.
  EXPECT_EQ(stream.resets, 1);
  EXPECT_EQ(stream.closes, 1);
  EXPECT_EQ(Find(*map, {0x41}).cid, 10);
  // Base's 42 is loaded first and then replaced by the stream's own entry.
  EXPECT_EQ(Find(*map, {0x42}).cid, 20);
  EXPECT_FALSE(map->HasName(kCollection, EngineString("")));  // a stream map has no name
}

TEST_F(CodeToCidMapTest, LoadFromObject) {
  const auto byName = SharedRef<CodeToCidMap>(
      CodeToCidMap::LoadFromObject(cache_, kCollection, PdfObject::MakeName("Identity-H")));
  EXPECT_NE(byName, nullptr);
  // A name with path parts finds no file and is reported as unknown.
  EXPECT_EQ(CodeToCidMap::LoadFromObject(cache_, kCollection, PdfObject::MakeName("../../x")),
            nullptr);
  EXPECT_EQ(reports_.back(), "Unknown CMap '{0:t}' for character collection '{1:t}'");
  // An object that is neither a name nor a CMap stream is refused with a report.
  EXPECT_EQ(CodeToCidMap::LoadFromObject(cache_, kCollection, PdfObject::MakeInt(3)), nullptr);
  EXPECT_EQ(reports_.back(), "Invalid Encoding in Type 0 font");
}

// A CMap stream object of the reader over the text, with UseCMap in its
// dictionary when one is given.
PdfObject CMapStreamObject(const std::string& text, PdfObject use_cmap) {
  // A None object means no include: the dictionary is left without a UseCMap entry.
  PdfObject dict = PdfObject::MakeDict(nullptr);
  if (!use_cmap.IsNone()) dict.GetDict()->Add("UseCMap", std::move(use_cmap));
  auto stream = MakeStream<MemoryDataStream>(reinterpret_cast<const std::uint8_t*>(text.data()), 0,
                                             static_cast<std::int64_t>(text.size()), dict);
  // The stream is released into the object, which holds it from then on.
  return PdfObject::HoldStream(stream.release());
}

TEST_F(CodeToCidMapTest, ReaderStreamsAreReadAsCMaps) {
  const std::string base = "1 begincidchar <41> 10 endcidchar";
  const std::string top = "1 begincidchar <42> 20 endcidchar";
  // The UseCMap entry of the outer stream is itself a stream object, not a name.
  PdfObject stream = CMapStreamObject(top, CMapStreamObject(base, PdfObject()));
  const auto map =
      SharedRef<CodeToCidMap>(CodeToCidMap::LoadFromObject(cache_, kCollection, stream));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(Find(*map, {0x41}).cid, 10);  // from the stream it uses
  EXPECT_EQ(Find(*map, {0x42}).cid, 20);
}

TEST_F(CodeToCidMapTest, ChainsOfCMapStreamsAreBounded) {
  const std::string text = "1 begincidchar <41> 1 endcidchar";
  PdfObject chain;
  // Each pass wraps the chain so far as the UseCMap of a new stream; the first pass gets a None
  // object, so the innermost stream includes nothing.
  for (int i = 0; i < 40; ++i) chain = CMapStreamObject(text, std::move(chain));
  // The chain is cut at the depth limit; the maps above the cut still load.
  const auto map =
      SharedRef<CodeToCidMap>(CodeToCidMap::LoadFromObject(cache_, kCollection, chain));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(Find(*map, {0x41}).cid, 1);
  EXPECT_NE(
      std::find(reports_.begin(), reports_.end(), "CMap streams include each other too deeply"),
      reports_.end());
}

}  // namespace
}  // namespace tv
