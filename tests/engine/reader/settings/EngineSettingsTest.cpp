/*
 * Tests cover the settings object's defaults from an empty file, its paper-size name table, where
 * it looks for its configuration file, the once-only start-up steps and leases sharing one
 * settings object. Files live in scratch folders, and HOME and the current folder are set through
 * scoped helpers, so each test puts the process environment back when it ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SettingsTestSupport.h"
#include "engine/reader/settings/EngineSettings.h"
#include "engine/reader/settings/EngineSettingsLease.h"
#include "engine/reader/settings/EngineStart.h"
#include "platform/Paths.h"

namespace tv {
namespace {

TEST(EngineSettingsTest, DefaultsWithoutMapServices) {
  ScratchFolder folder;
  const std::string empty = folder.Write("empty", "");
  // The settings read an empty file, so every value checked below is the code's built-in default.
  EngineSettings settings(empty.c_str());
  const EngineSettingsValues& v = settings.Values();
  EXPECT_FALSE(settings.HasMapServices());
  EXPECT_EQ(v.textEncoding.View(), "Latin1");
  EXPECT_EQ(v.initialZoom.View(), "125");
  EXPECT_EQ(v.psPaperWidth, 612);
  EXPECT_EQ(v.psPaperHeight, 792);
  // The imageable area is the whole page, from 0,0 to the letter width and height.
  EXPECT_EQ(v.psImageableArea, (std::array<std::int32_t, 4>{0, 0, 612, 792}));
  EXPECT_EQ(v.psLevel, kPsLevel2);
  EXPECT_EQ(v.textEOL, kTextEolDos);
  EXPECT_EQ(v.screenSize, -1);
  EXPECT_EQ(v.psRasterResolution, 300.0);
  EXPECT_FALSE(v.psFile.has_value());
  EXPECT_TRUE(settings.MapsNumericCharNames());
  EXPECT_FALSE(settings.MapsUnknownCharNames());
  // Without map services: no glyph names, no maps, no map files.
  EXPECT_EQ(settings.LookupGlyphNameUnicode("A"), 0u);
  EXPECT_EQ(settings.LoadTextEncodingMap(), nullptr);
  EXPECT_EQ(settings.LoadCidToUnicode(EngineString("Adobe-Japan1")), nullptr);
  EXPECT_EQ(settings.LoadUnicodeToUnicode(EngineString("Arial")), nullptr);
  EXPECT_EQ(settings.LoadCMap(EngineString("Adobe-Japan1"), EngineString("H")), nullptr);
  EXPECT_EQ(settings.OpenToUnicodeFile(EngineString("x")), nullptr);
}

TEST(EngineSettingsTest, PaperSizesByName) {
  ScratchFolder folder;
  EngineSettings settings(folder.Write("empty", "").c_str());
  struct Row {
    const char* name;
    std::int32_t width;
    std::int32_t height;
  };
  // "match" and "original" set both sizes to -1; "ledger" is "P11x17" with width and height
  // swapped.
  const Row rows[] = {
      {"match", -1, -1},     {"original", -1, -1},  {"letter", 612, 792}, {"legal", 612, 1008},
      {"A4", 595, 842},      {"A3", 842, 1190},     {"A0", 2380, 3368},   {"A1", 1684, 2380},
      {"A2", 1190, 1684},    {"A5", 420, 595},      {"A6", 298, 420},     {"B5", 500, 709},
      {"ledger", 1224, 792}, {"P11x17", 792, 1224},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(settings.SetPaperSize(row.name)) << row.name;
    EXPECT_EQ(settings.Values().psPaperWidth, row.width) << row.name;
    EXPECT_EQ(settings.Values().psPaperHeight, row.height) << row.name;
    // Each name also resets the imageable area to the full new page.
    EXPECT_EQ(settings.Values().psImageableArea,
              (std::array<std::int32_t, 4>{0, 0, row.width, row.height}));
  }
  // Names are compared case-sensitively; an unknown name changes nothing.
  EXPECT_FALSE(settings.SetPaperSize("a4"));
  EXPECT_FALSE(settings.SetPaperSize(""));
  // The sizes are still those of the last row, P11x17 (792 x 1224), which shows that both refused
  // names left them alone.
  EXPECT_EQ(settings.Values().psPaperWidth, 792);
  EXPECT_EQ(settings.Values().psPaperHeight, 1224);
}

// The search order: the given name, then HOME, then the current folder
// without HOME, then beside the executable.
TEST(EngineSettingsTest, ConfigurationFileSearchOrder) {
  ScratchFolder home;
  ScratchFolder work;
  const std::string given = work.Write("given.conf", "textEncoding Given\n");
  home.Write(kConfigFileName, "textEncoding Home\n");
  work.Write(kConfigFileName, "textEncoding Current\n");
  // The current folder stays "work" for the whole test, so its configuration file is the one the
  // current-folder step can find.
  ScopedCurrentPath inWork(work.Path());
  {
    ScopedEnv env("HOME", home.Path().c_str());
    EXPECT_EQ(EngineSettings(given.c_str()).Values().textEncoding.View(), "Given");
    // A given name that is not a file falls through to HOME, and an empty or null name does the
    // same.
    EXPECT_EQ(EngineSettings("/no/such/given").Values().textEncoding.View(), "Home");
    EXPECT_EQ(EngineSettings("").Values().textEncoding.View(), "Home");
    EXPECT_EQ(EngineSettings(nullptr).Values().textEncoding.View(), "Home");
  }
  {
    ScopedEnv env("HOME", nullptr);
    EXPECT_EQ(EngineSettings(nullptr).Values().textEncoding.View(), "Current");
  }

  // HOME names a folder whose "quozrc" is a folder: not a file, so the file
  // beside the executable is next.
  ScratchFolder folderHome;
  // A folder with the configuration file's name, so the HOME step finds a path that is not a file.
  std::filesystem::create_directories(folderHome.Path() + "/" + kConfigFileName);
  ScopedEnv env("HOME", folderHome.Path().c_str());
  // The default "Latin1" shows that, with HOME set, the current folder's "Current" file is not
  // read and nothing beside the test program was found.
  EXPECT_EQ(EngineSettings(nullptr).Values().textEncoding.View(), "Latin1");
  // A stand-in executable path, so the file beside it lives in a folder of
  // this test instead of beside the shared test program.
  ScratchFolder programFolder;
  platform::OverrideExecutablePathForTesting(programFolder.Path() + "/reader_tests");
  programFolder.Write(kConfigFileName, "textEncoding Beside\n");
  // The view is copied into a string because the temporary settings die at the end of this
  // statement, and the override is cleared before checking so later tests see the real executable
  // path.
  const std::string encoding(EngineSettings(nullptr).Values().textEncoding.View());
  platform::OverrideExecutablePathForTesting(std::nullopt);
  EXPECT_EQ(encoding, "Beside");
}

TEST(EngineStartTest, RunsItsStepsOnceInOrderAndLateStepsAtOnce) {
  static std::vector<int> ran;
  // Unary plus turns each captureless lambda into a plain function pointer, which is what the
  // steps are registered as.
  static auto first = [] { ran.push_back(1); };
  static auto second = [] { ran.push_back(2); };
  static auto late = [] { ran.push_back(3); };
  // Start-up runs once per process, so if an earlier test already ran it, the order of steps can't
  // be observed here.
  if (EngineStartCount() != 0) GTEST_SKIP() << "start-up ran earlier in this process";
  RegisterEngineStartStep(+first);
  RegisterEngineStartStep(+second);
  // Registering the same pointer again keeps its first place: the result is {1, 2}, not {1, 2, 1}.
  RegisterEngineStartStep(+first);  // once only
  EXPECT_EQ(EngineStartCount(), 0);
  std::vector<std::thread> threads;
  // Eight threads race into StartEngine; a count of 1 and steps run once in order show that only
  // one of them ran the steps.
  for (int i = 0; i < 8; ++i) threads.emplace_back(StartEngine);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(EngineStartCount(), 1);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  StartEngine();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  RegisterEngineStartStep(+late);  // after start-up: runs at once
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(EngineStartCount(), 1);
}

TEST(EngineSettingsLeaseTest, LeasesShareOneObjectUntilTheLastGoes) {
  ScratchFolder home;
  ScopedEnv env("HOME", home.Path().c_str());
  EXPECT_EQ(CurrentEngineSettings(), nullptr);
  EngineSettings* first = nullptr;
  {
    EngineSettingsLease a;
    // Taking the first lease runs start-up before the settings are built; the count is 1 whether
    // start-up ran here or earlier.
    EXPECT_EQ(EngineStartCount(), 1);  // start-up ran before the settings were built
    first = &a.Settings();
    {
      EngineSettingsLease b;
      // A second lease gets the same object rather than building another.
      EXPECT_EQ(&b.Settings(), first);
      EXPECT_EQ(EngineSettingsLeaseCount(), 2);
    }
    EXPECT_EQ(CurrentEngineSettings(), first);
    EXPECT_EQ(EngineSettingsLeaseCount(), 1);
  }
  // Once the last lease is gone, there is no current settings object and the lease count is back
  // to 0.
  EXPECT_EQ(CurrentEngineSettings(), nullptr);
  EXPECT_EQ(EngineSettingsLeaseCount(), 0);
}

}  // namespace
}  // namespace tv
