/*
 * Tests the map services that EngineSettings reaches once RegisterMapServices has run:
 * text-encoding maps, glyph names, cidToUnicode and unicodeToUnicode maps and CMaps, each chosen
 * by lines of a configuration file. The fixture writes that file into a temporary folder and
 * builds settings from it. Loaded maps are cached by the settings and handed out with a new
 * reference each time, so a holder may keep a map after the settings are gone. Names that come
 * from a PDF are only opened inside the configured folders.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/maps/MapServices.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/settings/EngineStart.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

class MapServicesTest : public ::testing::Test {
 protected:
  // Registering in the constructor gives each test's settings the services.
  MapServicesTest() { RegisterMapServices(); }

  // Settings read from a configuration file of these lines.
  std::unique_ptr<EngineSettings> Settings(const std::string& config) {
    return std::make_unique<EngineSettings>(folder_.Write("config", config).c_str());
  }
  // Encodes one code point into at most eight bytes; the count returned sets the string's length.
  std::string Bytes(OutputEncodingMap& map, std::uint32_t unicode) {
    unsigned char out[8] = {};
    const std::int32_t n = map.Encode(unicode, out, sizeof out);
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  }

  TempFolder folder_;
};

TEST_F(MapServicesTest, TextEncodingIsTheResidentLatin1MapByDefault) {
  auto settings = Settings("");
  ASSERT_TRUE(settings->HasMapServices());
  SharedRef<OutputEncodingMap> first(settings->LoadTextEncodingMap());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name().View(), "Latin1");
  const std::int32_t count = first->RefCount();
  SharedRef<OutputEncodingMap> second(settings->LoadTextEncodingMap());
  EXPECT_EQ(second.get(), first.get());
  // Each load adds a reference to the same resident map.
  EXPECT_EQ(first->RefCount(), count + 1);  // every call adds a reference
  EXPECT_EQ(Bytes(*first, 0xE9), "\xE9");
  // A map held by a caller outlives the settings that gave it.
  settings.reset();
  EXPECT_EQ(Bytes(*first, 0x41), "A");
}

TEST_F(MapServicesTest, TextEncodingByNameResidentOrFromAMapFile) {
  // 0041 maps to byte 41; the range 0600 to 06FF maps onto bytes counting up from 80.
  const std::string mapFile = folder_.Write("arabic.map", "0041 41\n0600 06FF 80\n");
  {
    // UTF-8 is resident, so no map file is configured.
    auto settings = Settings("textEncoding UTF-8\n");
    SharedRef<OutputEncodingMap> utf8(settings->LoadTextEncodingMap());
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(Bytes(*utf8, 0x20AC), "\xE2\x82\xAC");
  }
  {
    auto settings = Settings("textEncoding NoSuchEncoding\n");
    EXPECT_EQ(settings->LoadTextEncodingMap(), nullptr);
  }
  auto settings = Settings(
      "textEncoding Arabic\nunicodeMap Arabic /elsewhere.map\n"
      "unicodeMap Arabic " +
      mapFile + "\n");
  SharedRef<OutputEncodingMap> arabic(settings->LoadTextEncodingMap());
  ASSERT_NE(arabic, nullptr);
  // 0x0601 is one past 0x0600, so 0x80 + 1 gives byte 81.
  EXPECT_EQ(Bytes(*arabic, 0x0601), "\x81");
  // The second load comes from the cache: the same map, read once.
  SharedRef<OutputEncodingMap> again(settings->LoadUnicodeMap(EngineString("Arabic")));
  EXPECT_EQ(again.get(), arabic.get());
  // A folder named as a map file does not open.
  auto folderMap = Settings("unicodeMap Dir " + folder_.Path() + "\n");
  // The path names a folder, which does not open as a map file.
  EXPECT_EQ(folderMap->LoadUnicodeMap(EngineString("Dir")), nullptr);
}

TEST_F(MapServicesTest, GlyphNamesFromTheTableAndNameToUnicodeFiles) {
  auto settings = Settings("");
  EXPECT_EQ(settings->LookupGlyphNameUnicode("A"), 0x41u);
  EXPECT_EQ(settings->LookupGlyphNameUnicode("no-such-glyph"), 0u);
  // Euro has no MacRoman code here, so it gives 0.
  EXPECT_EQ(settings->LookupMacRomanCode("space"), 32u);  // also at 202: the lowest wins
  EXPECT_EQ(settings->LookupMacRomanCode("A"), 0x41u);
  EXPECT_EQ(settings->LookupMacRomanCode("Euro"), 0u);

  std::vector<std::string> reports;
  ScopedEngineErrorObserver observer(
      [&](const EngineErrorRecord& record) { reports.emplace_back(record.message); });
  // The fixture file holds E000 myglyph, 0041 A and a bad line.
  const std::string names =
      std::string(TV_FIXTURES_DIR) + "/config/names.txt";  // E000 myglyph, 0041 A, a bad line
  const std::string renamed = folder_.Write("renamed.txt", "0062 A\n");
  auto configured = Settings("nameToUnicode " + names + "\nnameToUnicode " + renamed +
                             "\nnameToUnicode /no/such/names\n");
  EXPECT_EQ(configured->LookupGlyphNameUnicode("myglyph"), 0xE000u);
  EXPECT_EQ(configured->LookupGlyphNameUnicode("A"), 0x62u);  // the later file wins
  // Names not in any file still come from the glyph name table.
  EXPECT_EQ(configured->LookupGlyphNameUnicode("B"), 0x42u);
  EXPECT_EQ(reports, (std::vector<std::string>{"Bad line in 'nameToUnicode' file ({0:t}:{1:d})",
                                               "Couldn't open 'nameToUnicode' file '{0:t}'"}));
  // Another settings object does not see the names added to this one.
  EXPECT_EQ(Settings("")->LookupGlyphNameUnicode("myglyph"), 0u);
}

TEST_F(MapServicesTest, CodeToUnicodeMapsAreReadOnceAndCached) {
  // The line index is the CID, so CID 2 gives 0x3042.
  const std::string cidFile = folder_.Write("japan1.txt", "0000\n0020\n3042\n");
  const std::string boldFile = folder_.Write("bold.txt", "0041 0061\n");
  auto settings = Settings("cidToUnicode Adobe-Japan1 " + cidFile + "\nunicodeToUnicode Bold " +
                           boldFile + "\n");
  SharedRef<CodeToUnicodeMap> cids(settings->LoadCidToUnicode(EngineString("Adobe-Japan1")));
  ASSERT_NE(cids, nullptr);
  std::uint32_t value = 0;
  EXPECT_EQ(cids->Lookup(2, &value, 1), 1);
  EXPECT_EQ(value, 0x3042u);
  SharedRef<CodeToUnicodeMap> cached(settings->LoadCidToUnicode(EngineString("Adobe-Japan1")));
  EXPECT_EQ(cached.get(), cids.get());
  EXPECT_TRUE(cids->IsShared());
  // No cidToUnicode line names this collection.
  EXPECT_EQ(settings->LoadCidToUnicode(EngineString("Adobe-GB1")), nullptr);  // none configured

  // The first fragment found inside the font name picks the file.
  SharedRef<CodeToUnicodeMap> bold(settings->LoadUnicodeToUnicode(EngineString("Arial-BoldMT")));
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->Lookup(0x41, &value, 1), 1);
  EXPECT_EQ(value, 0x61u);
  SharedRef<CodeToUnicodeMap> boldAgain(settings->LoadUnicodeToUnicode(EngineString("Bold")));
  EXPECT_EQ(boldAgain.get(), bold.get());
  // No configured fragment occurs in Arial, so nothing loads.
  EXPECT_EQ(settings->LoadUnicodeToUnicode(EngineString("Arial")), nullptr);
}

TEST_F(MapServicesTest, CMapsComeFromTheCollectionFoldersByPlainName) {
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n"
      "1 begincidchar <41> 7 endcidchar\nendcmap\n";
  // The first Test folder has no such file, so the second one is searched.
  folder_.Write("second/Test-H", cmap);
  folder_.Write("tounicode/Base", "x");
  folder_.Write("secret", cmap);
  // Two folders are configured for the Test collection, in order.
  auto settings =
      Settings("cMapDir Test " + folder_.Path() + "/first\ncMapDir Test " + folder_.Path() +
               "/second\ntoUnicodeDir " + folder_.Path() + "/tounicode\n");
  SharedRef<CodeToCidMap> map(settings->LoadCMap(EngineString("Test"), EngineString("Test-H")));
  ASSERT_NE(map, nullptr);
  const unsigned char code[] = {0x41};
  std::uint32_t value = 0;
  std::int32_t used = 0;
  EXPECT_EQ(map->LookupCid(code, 1, value, used), 7);
  SharedRef<CodeToCidMap> cached(settings->LoadCMap(EngineString("Test"), EngineString("Test-H")));
  EXPECT_EQ(cached.get(), map.get());
  // The cache is lent for CMaps that fonts give as objects: a name in it
  // resolves to the same map.
  ASSERT_NE(settings->CMapCache(), nullptr);
  // LoadFromObject uses the lent cache, so the name is answered by the map already held.
  SharedRef<CodeToCidMap> named(CodeToCidMap::LoadFromObject(
      *settings->CMapCache(), EngineString("Test"), PdfObject::MakeName("Test-H")));
  EXPECT_EQ(named.get(), map.get());
  // With no services registered, new settings have no CMap cache; the services are registered
  // again for the rest of the test.
  RegisterEngineMapServices(nullptr);
  EXPECT_EQ(Settings("")->CMapCache(), nullptr);
  RegisterMapServices();
  // A name from a PDF file cannot leave the configured folders.
  EXPECT_EQ(settings->OpenCMapFile(EngineString("Test"), EngineString("../secret")), nullptr);
  // No folders are configured for the Other collection.
  EXPECT_EQ(settings->OpenCMapFile(EngineString("Other"), EngineString("Test-H")), nullptr);
  // The opener searches the toUnicodeDir folder and takes only plain names.
  EXPECT_NE(MakeToUnicodeFileOpener(*settings)(EngineString("Base")), nullptr);
  EXPECT_EQ(MakeToUnicodeFileOpener(*settings)(EngineString("../secret")), nullptr);
}

TEST_F(MapServicesTest, SettingsAreSharedByThreads) {
  const std::string mapFile = folder_.Write("m.map", "0041 41\n");
  auto settings = Settings("unicodeMap M " + mapFile + "\n");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Eight threads each make 200 loads and lookups through one settings object; each load must
    // give a map.
    threads.emplace_back([&settings] {
      for (int i = 0; i < 200; ++i) {
        SharedRef<OutputEncodingMap> m(settings->LoadUnicodeMap(EngineString("M")));
        SharedRef<OutputEncodingMap> latin(settings->LoadTextEncodingMap());
        ASSERT_NE(m, nullptr);
        ASSERT_NE(latin, nullptr);
        EXPECT_EQ(settings->LookupGlyphNameUnicode("A"), 0x41u);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

TEST_F(MapServicesTest, StartUpBuildsTheSharedTables) {
  // StartEngine builds tables shared by every settings object; the count shows it ran once.
  StartEngine();
  EXPECT_EQ(EngineStartCount(), 1);
  // Euro is found here, though the MacRoman lookup above gives 0 for it.
  EXPECT_EQ(Settings("")->LookupGlyphNameUnicode("Euro"), 0x20ACu);
}

}  // namespace
}  // namespace tv
