// The engine-wide settings: what the engine is configured with (map and font
// files, folders, text-output encoding, PostScript and display options, key
// bindings), read from the configuration file when the object is built, and
// the character-map services behind them. One object lives while any stamp
// job does (see EngineSettingsLease.h).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/reader/EngineString.h"
#include "engine/reader/FilePaths.h"
#include "engine/reader/settings/EngineMapServices.h"
#include "engine/reader/settings/InstalledFontList.h"
#include "engine/reader/settings/OwningStringTable.h"

namespace tv {

namespace platform {
struct InstalledFontCatalog;
}

// Key bindings: modifier bits, context bits and the key codes that are not
// plain characters.
enum KeyModifier : std::int32_t { kKeyModShift = 1, kKeyModCtrl = 2, kKeyModAlt = 4 };
enum KeyContext : std::int32_t {
  kKeyContextAny = 0,
  kKeyContextFullScreen = 0x1,
  kKeyContextWindow = 0x2,
  kKeyContextContinuous = 0x4,
  kKeyContextSinglePage = 0x8,
  kKeyContextOverLink = 0x10,
  kKeyContextOffLink = 0x20,
  kKeyContextOutline = 0x40,
  kKeyContextMainWin = 0x80,
  kKeyContextScrLockOn = 0x100,
  kKeyContextScrLockOff = 0x200,
};
enum KeyCode : std::int32_t {
  kKeySpace = 32,
  kKeyTab = 0x1000,  // then return, enter, backspace, ... down up to 0x100D
  kKeyHome = 0x1006,
  kKeyEnd = 0x1007,
  kKeyF1 = 0x1100,
  kKeyMousePress = 0x2000,    // + button 1..32
  kKeyMouseRelease = 0x2100,  // + button 1..32
};

struct KeyBinding {
  std::int32_t code = 0;
  std::int32_t modifiers = 0;
  std::int32_t context = 0;
  std::vector<EngineString> commands;
};

struct PsResidentFont16 {
  EngineString name;             // font name, or character collection
  std::int32_t writingMode = 0;  // 0 "H", 1 "V"
  EngineString psFontName;
  EngineString encoding;
};

enum PsLevel : std::int32_t {
  kPsLevel1,
  kPsLevel1Sep,
  kPsLevel2,
  kPsLevel2Sep,
  kPsLevel3,
  kPsLevel3Sep
};
enum TextEol : std::int32_t { kTextEolUnix, kTextEolDos, kTextEolMac };
enum ScreenType : std::int32_t {
  kScreenUnset,
  kScreenDispersed,
  kScreenClustered,
  kScreenStochasticClustered
};

// The plain configurable values with their defaults. Most have no reader in
// this system and are configuration data only.
struct EngineSettingsValues {
  std::optional<EngineString> psFile;
  std::int32_t psPaperWidth = 612;
  std::int32_t psPaperHeight = 792;
  std::array<std::int32_t, 4> psImageableArea{0, 0, 612, 792};  // llx, lly, urx, ury
  bool psCrop = true;
  bool psExpandSmaller = false;
  bool psShrinkLarger = true;
  bool psCenter = true;
  bool psDuplex = false;
  std::int32_t psLevel = kPsLevel2;
  bool psEmbedType1 = true;
  bool psEmbedTrueType = true;
  bool psEmbedCIDPostScript = true;
  bool psEmbedCIDTrueType = true;
  bool psFontPassthrough = false;
  bool psPreload = false;
  bool psOPI = false;
  bool psASCIIHex = false;
  bool psUncompressPreloadedImages = false;
  double psRasterResolution = 300.0;
  bool psRasterMono = false;
  bool psAlwaysRasterize = false;
  EngineString textEncoding{"Latin1"};
  std::int32_t textEOL = kTextEolDos;
  bool textPageBreaks = true;
  bool textKeepTinyChars = false;
  EngineString initialZoom{"125"};
  bool continuousView = false;
  bool enableT1lib = true;
  bool enableFreeType = true;
  bool disableFreeTypeHinting = false;
  bool antialias = true;
  bool vectorAntialias = true;
  bool antialiasPrinting = false;
  bool strokeAdjust = true;
  std::int32_t screenType = kScreenUnset;
  std::int32_t screenSize = -1;
  std::int32_t screenDotRadius = -1;
  double screenGamma = 1.0;
  double screenBlackThreshold = 0.0;
  double screenWhiteThreshold = 1.0;
  double minLineWidth = 0.0;
  bool drawAnnotations = true;
  bool overprintPreview = false;
  std::optional<EngineString> launchCommand;
  std::optional<EngineString> urlCommand;
  std::optional<EngineString> movieCommand;
  bool mapNumericCharNames = true;
  bool mapUnknownCharNames = false;
  bool printCommands = false;
  bool errQuiet = false;
};

// True and the flag for exactly "yes" or "no"; false otherwise.
[[nodiscard]] bool ParseYesNo(const char* text, bool& flag);

class EngineSettings {
 public:
  // Bytes of a configuration line; a longer line is read in pieces of this
  // size, each handled as a line of its own.
  static constexpr std::int32_t kConfigLineBytes = 510;
  // Deepest nesting of "include"; a file that includes itself, directly or
  // through others, is refused at once.
  static constexpr std::int32_t kMaxIncludeDepth = 16;
  // Most files included in one configuration read: a file that includes
  // another many times, nested, would otherwise multiply the reads beyond
  // any time bound within the depth limit.
  static constexpr std::int32_t kMaxIncludedFiles = 1024;
  static constexpr std::int32_t kDefaultKeyBindingCount = 53;

  // Builds the defaults and tables, then reads the configuration file: the
  // given name when it is non-empty and opens, else "quozrc" in the home
  // folder (the current folder without HOME), else "quozrc" beside the
  // executable. The map services come from the registered factory.
  explicit EngineSettings(const char* configFileName = nullptr);
  ~EngineSettings();
  EngineSettings(const EngineSettings&) = delete;
  EngineSettings& operator=(const EngineSettings&) = delete;

  // Glyph names; both tables are complete once the constructor returns.
  std::uint32_t LookupGlyphNameUnicode(const char* name) const;
  std::uint32_t LookupMacRomanCode(const char* name) const;

  // Each map comes in a handle that owns a reference; empty for none.
  SharedRef<OutputEncodingMap> LookupResidentUnicodeMap(const EngineString& name);
  SharedRef<OutputEncodingMap> LoadUnicodeMap(const EngineString& name);
  SharedRef<OutputEncodingMap> LoadTextEncodingMap();
  SharedRef<CodeToUnicodeMap> LoadCidToUnicode(const EngineString& collection);
  SharedRef<CodeToUnicodeMap> LoadUnicodeToUnicode(const EngineString& fontName);
  SharedRef<CodeToCidMap> LoadCMap(const EngineString& collection, const EngineString& name);
  // The CMap cache of the map services, lent; null without map services.
  CodeToCidMapCache* CMapCache();

  // The configured files, opened for reading; null when none is configured
  // or none opens (and always without map services).
  FilePtr OpenUnicodeMapFile(const EngineString& encodingName);
  FilePtr OpenCMapFile(const EngineString& collection, const EngineString& name);
  FilePtr OpenToUnicodeFile(const EngineString& name);

  bool MapsNumericCharNames() const;
  bool MapsUnknownCharNames() const;

  void AddFontFile(EngineString fontName, EngineString fileName);
  // False, and nothing changed, for a name not in the paper table.
  [[nodiscard]] bool SetPaperSize(const char* name);

  // Gives the standard fonts the configuration did not name a font file and
  // records the installed fonts; the catalog is fontconfig's unless given.
  void SetupBaseFonts(const char* folder);
  void SetupBaseFonts(const char* folder, const platform::InstalledFontCatalog& catalog);
  // The same without a folder, made the first time a font file or the
  // installed fonts are asked for: listing the installed fonts reads
  // fontconfig's whole configuration, which a run that never asks (stamping
  // a file) does not need.
  void SetupBaseFontsWhenNeeded();

  // The configuration file reader.
  void ReadConfigFile(const EngineString& fileName, std::FILE* file);
  void ParseConfigLine(const char* line, const EngineString& fileName, std::int32_t lineNumber);
  bool ParseKeyAndContext(const EngineString& keyText, const EngineString& contextText,
                          std::int32_t& code, std::int32_t& modifiers, std::int32_t& context,
                          const char* commandName, const EngineString& fileName,
                          std::int32_t lineNumber);
  void InitKeyBindings();

  // Inspection of what the configuration set.
  bool HasMapServices() const { return services_ != nullptr; }
  const EngineSettingsValues& Values() const { return values_; }
  const std::vector<KeyBinding>& KeyBindings() const { return keyBindings_; }
  const std::vector<InstalledFont>& InstalledFonts() const {
    MakePendingBaseFonts();
    return installedFonts_.Fonts();
  }
  const std::vector<PsResidentFont16>& PsResidentFonts16() const { return psResidentFont16List_; }
  const std::vector<PsResidentFont16>& PsResidentFontsCC() const { return psResidentFontCCList_; }
  const std::vector<EngineString>& ToUnicodeDirs() const { return toUnicodeDirList_; }
  const std::vector<EngineString>& FontDirs() const { return fontDirList_; }
  std::optional<EngineString> FontFile(const char* fontName) const;
  std::optional<EngineString> FontFileCC(const char* collection) const;
  std::optional<EngineString> CidToUnicodeFile(const char* collection) const;
  std::optional<EngineString> UnicodeToUnicodeFile(const char* fragment) const;
  std::optional<EngineString> UnicodeMapFile(const char* encodingName) const;
  std::optional<EngineString> PsResidentFont(const char* fontName) const;
  std::vector<EngineString> CMapDirs(const char* collection) const;

 private:
  using Words = std::vector<EngineString>;
  using Handler = void (EngineSettings::*)(const Words&, const EngineString&, std::int32_t);
  struct Command;
  struct FlagCommand;
  static const Command kCommands[];

  void ReadConfigurationFile(const char* givenName);
  bool ReadConfigFileAt(const EngineString& path);
  bool ReadNestedConfigFile(const EngineString& fileName, const EngineString& includingFile,
                            std::int32_t lineNumber);
  static Words SplitWords(const char* line);

  void ParseInclude(const Words& words, const EngineString& file, std::int32_t line);
  void ParseNameToUnicode(const Words& words, const EngineString& file, std::int32_t line);
  void ParseCidToUnicode(const Words& words, const EngineString& file, std::int32_t line);
  void ParseUnicodeToUnicode(const Words& words, const EngineString& file, std::int32_t line);
  void ParseUnicodeMap(const Words& words, const EngineString& file, std::int32_t line);
  void ParseCMapDir(const Words& words, const EngineString& file, std::int32_t line);
  void ParseToUnicodeDir(const Words& words, const EngineString& file, std::int32_t line);
  void ParseFontFile(const Words& words, const EngineString& file, std::int32_t line);
  void ParseFontDir(const Words& words, const EngineString& file, std::int32_t line);
  void ParseFontFileCC(const Words& words, const EngineString& file, std::int32_t line);
  void ParsePsFile(const Words& words, const EngineString& file, std::int32_t line);
  void ParsePsPaperSize(const Words& words, const EngineString& file, std::int32_t line);
  void ParsePsImageableArea(const Words& words, const EngineString& file, std::int32_t line);
  void ParsePsLevel(const Words& words, const EngineString& file, std::int32_t line);
  void ParsePsResidentFont(const Words& words, const EngineString& file, std::int32_t line);
  void ParsePsResidentFont16(const Words& words, const EngineString& file, std::int32_t line);
  void ParsePsResidentFontCC(const Words& words, const EngineString& file, std::int32_t line);
  void ParseTextEncoding(const Words& words, const EngineString& file, std::int32_t line);
  void ParseTextEOL(const Words& words, const EngineString& file, std::int32_t line);
  void ParseInitialZoom(const Words& words, const EngineString& file, std::int32_t line);
  void ParseScreenType(const Words& words, const EngineString& file, std::int32_t line);
  void ParseBind(const Words& words, const EngineString& file, std::int32_t line);
  void ParseUnbind(const Words& words, const EngineString& file, std::int32_t line);
  bool ParsePlainCommand(const Words& words, const EngineString& file, std::int32_t line);
  void ParseResidentFont16Into(std::vector<PsResidentFont16>& list, const char* countMessage,
                               const char* modeMessage, const Words& words,
                               const EngineString& file, std::int32_t line);
  void RemoveKeyBinding(std::int32_t code, std::int32_t modifiers, std::int32_t context);

  std::optional<EngineString> LookupText(const OwningStringTable<EngineString>& table,
                                         const char* key) const;
  bool FontFileKnown(const char* fontName) const;
  void MakePendingBaseFonts() const;

  mutable std::recursive_mutex settingsLock_;
  std::unique_ptr<EngineMapServices> services_;
  OwningStringTable<EngineString> cidToUnicodeFiles_;
  OwningStringTable<EngineString> unicodeToUnicodeFiles_;
  OwningStringTable<EngineString> unicodeMapFiles_;
  OwningStringTable<std::vector<EngineString>> cMapDirLists_;
  std::vector<EngineString> toUnicodeDirList_;
  OwningStringTable<EngineString> fontFileTable_;
  std::vector<EngineString> fontDirList_;
  OwningStringTable<EngineString> fontFileCCTable_;
  InstalledFontList installedFonts_;
  mutable bool baseFontsPending_ = false;
  OwningStringTable<EngineString> psResidentFontTable_;
  std::vector<PsResidentFont16> psResidentFont16List_;
  std::vector<PsResidentFont16> psResidentFontCCList_;
  std::vector<KeyBinding> keyBindings_;
  EngineSettingsValues values_;
  std::vector<std::string> includeChain_;  // full paths of the files being read
  std::int32_t includedFiles_ = 0;
};

}  // namespace tv
