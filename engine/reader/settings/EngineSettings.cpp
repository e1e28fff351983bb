/*
 * Builds the settings from defaults and a configuration file found in a fixed search order, then
 * answers lookups from its tables and passes map requests to optional map services. Without
 * services, these requests give empty handles, null files or 0. A recursive settings lock guards
 * the tables, so a method that holds it may call another that takes it again. Base-font setup can
 * be deferred: a pending flag makes the first font-file or installed-fonts query run it once.
 */
#include "engine/reader/settings/EngineSettings.h"

#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/reader/settings/EngineStart.h"
#include "platform/Paths.h"

namespace tv {

namespace {

// A named paper size whose width and height are copied as they stand into the PostScript values,
// including the -1 of "match" and "original".
struct PaperSize {
  const char* name;
  std::int32_t width;
  std::int32_t height;
};

// "ledger" is the landscape form, "P11x17" the portrait one.
constexpr PaperSize kPaperSizes[] = {
    {"match", -1, -1},     {"original", -1, -1},  {"letter", 612, 792}, {"legal", 612, 1008},
    {"A4", 595, 842},      {"A3", 842, 1190},     {"A0", 2380, 3368},   {"A1", 1684, 2380},
    {"A2", 1190, 1684},    {"A5", 420, 595},      {"A6", 298, 420},     {"B5", 500, 709},
    {"ledger", 1224, 792}, {"P11x17", 792, 1224},
};

}  // namespace

EngineSettings::EngineSettings(const char* configFileName) {
  // The services build the glyph-name tables, the resident output maps and
  // the caches; the configuration read below may add to the name table.
  if (EngineMapServicesFactory factory = RegisteredEngineMapServices()) services_ = factory(*this);
  InitKeyBindings();
  ReadConfigurationFile(configFileName);
}

// The services go first: their caches release the maps they hold.
EngineSettings::~EngineSettings() { services_.reset(); }

// Tries three places in turn and stops at the first that ReadConfigFileAt accepts: the given name,
// the home folder, then the executable's folder. Example: a given name that does not read falls
// through to the home path even though it was named.
void EngineSettings::ReadConfigurationFile(const char* givenName) {
  if (givenName != nullptr && givenName[0] != '\0' && ReadConfigFileAt(EngineString(givenName))) {
    return;
  }
  EngineString home = HomeDirectory();
  AppendPathComponent(home, kConfigFileName);
  if (home.Length() > 0 && ReadConfigFileAt(home)) return;
  // An unknown executable path leaves nothing to look beside.
  const std::optional<std::string> executable = platform::ExecutablePath();
  if (!executable) return;
  EngineString beside = DirectoryOfPath(executable->c_str());
  AppendPathComponent(beside, kConfigFileName);
  if (beside.Length() > 0) ReadConfigFileAt(beside);
}

// Without services both lookups give 0, the same answer as for an absent name.
std::uint32_t EngineSettings::LookupGlyphNameUnicode(const char* name) const {
  return services_ ? services_->LookupGlyphNameUnicode(name) : 0;
}

std::uint32_t EngineSettings::LookupMacRomanCode(const char* name) const {
  return services_ ? services_->LookupMacRomanCode(name) : 0;
}

// The settings lock is held for the whole services call. Because it is recursive, a caller that
// already holds it may use this too.
SharedRef<OutputEncodingMap> EngineSettings::LookupResidentUnicodeMap(const EngineString& name) {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  if (!services_) return nullptr;
  return services_->LookupResidentUnicodeMap(name);
}

// The settings lock is not held around the cache: a cache miss opens the map
// file through OpenUnicodeMapFile, which takes it (cache lock, then settings
// lock, never the other way).
SharedRef<OutputEncodingMap> EngineSettings::LoadUnicodeMap(const EngineString& name) {
  // A built-in map of the same name wins over a map file. LookupResidentUnicodeMap has released
  // the settings lock before the cache is reached.
  if (SharedRef<OutputEncodingMap> resident = LookupResidentUnicodeMap(name)) return resident;
  if (!services_) return nullptr;
  return services_->LoadCachedUnicodeMap(name);
}

// The text encoding is complete when the constructor returns: no lock.
SharedRef<OutputEncodingMap> EngineSettings::LoadTextEncodingMap() {
  // Example: with the default textEncoding "Latin1", this asks for the Latin1 output map, built-in
  // first.
  return LoadUnicodeMap(values_.textEncoding);
}

// Passes the collection's configured file, or null when none was set, so the services have a file
// to read on a cache miss.
SharedRef<CodeToUnicodeMap> EngineSettings::LoadCidToUnicode(const EngineString& collection) {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  if (!services_) return nullptr;
  return services_->LoadCidToUnicode(collection, cidToUnicodeFiles_.Lookup(collection));
}

// Loads the file of the first table entry, in table order, whose key occurs anywhere in the font
// name. Example: a key "Foo" matches the font "ABCDEF+FooBold". No match, or no services, gives an
// empty handle.
SharedRef<CodeToUnicodeMap> EngineSettings::LoadUnicodeToUnicode(const EngineString& fontName) {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  if (!services_) return nullptr;
  OwningStringTable<EngineString>::Cursor cursor;
  const EngineString* fragment = nullptr;
  EngineString* file = nullptr;
  while (unicodeToUnicodeFiles_.NextEntry(cursor, fragment, file)) {
    // This is a substring test, not equality, so an empty key matches every font name.
    if (fontName.View().find(fragment->View()) != std::string_view::npos) {
      return services_->LoadUnicodeToUnicode(*file);
    }
  }
  return nullptr;
}

// Unlike the code-to-Unicode loaders, this takes no settings lock, as the services interface
// specifies.
SharedRef<CodeToCidMap> EngineSettings::LoadCMap(const EngineString& collection,
                                                 const EngineString& name) {
  if (!services_) return nullptr;
  return services_->LoadCMap(collection, name);
}

// A borrowed pointer into services_ that is valid only while this settings object lives.
CodeToCidMapCache* EngineSettings::CMapCache() {
  return services_ ? &services_->CMapCache() : nullptr;
}

// A missing table entry or missing services gives null before any open is tried. The configured
// path goes to OpenRegularFile unchanged.
FilePtr EngineSettings::OpenUnicodeMapFile(const EngineString& encodingName) {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  const EngineString* file = unicodeMapFiles_.Lookup(encodingName);
  if (!services_ || file == nullptr) return nullptr;
  return services_->OpenRegularFile(file->Text());
}

// A collection with no folder list gives null, with no search anywhere else.
FilePtr EngineSettings::OpenCMapFile(const EngineString& collection, const EngineString& name) {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  const std::vector<EngineString>* folders = cMapDirLists_.Lookup(collection);
  if (!services_ || folders == nullptr) return nullptr;
  return services_->OpenFileInDirectories(*folders, name);
}

// Unlike CMaps, one folder list serves every name.
FilePtr EngineSettings::OpenToUnicodeFile(const EngineString& name) {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  if (!services_) return nullptr;
  return services_->OpenFileInDirectories(toUnicodeDirList_, name);
}

bool EngineSettings::MapsNumericCharNames() const {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  return values_.mapNumericCharNames;
}

bool EngineSettings::MapsUnknownCharNames() const {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  return values_.mapUnknownCharNames;
}

// Both strings are taken by value and moved into the table.
void EngineSettings::AddFontFile(EngineString fontName, EngineString fileName) {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  fontFileTable_.Add(std::move(fontName), std::move(fileName));
}

// Linear search by exact, case-sensitive name. Example: "A4" sets 595 by 842 and the area {0, 0,
// 595, 842}, while "a4" returns false and leaves all three unchanged.
bool EngineSettings::SetPaperSize(const char* name) {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  for (const PaperSize& paper : kPaperSizes) {
    if (std::strcmp(paper.name, name) != 0) continue;
    values_.psPaperWidth = paper.width;
    values_.psPaperHeight = paper.height;
    values_.psImageableArea = {0, 0, paper.width, paper.height};
    return true;
  }
  return false;
}

// Returns a copy rather than a pointer into the table, so the result stays valid after the lock is
// released.
std::optional<EngineString> EngineSettings::LookupText(const OwningStringTable<EngineString>& table,
                                                       const char* key) const {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  const EngineString* value = table.LookupCString(key);
  if (value == nullptr) return std::nullopt;
  return *value;
}

// The deferred base-font setup runs first, so a font it adds is found even on the first query.
std::optional<EngineString> EngineSettings::FontFile(const char* fontName) const {
  MakePendingBaseFonts();
  return LookupText(fontFileTable_, fontName);
}

void EngineSettings::SetupBaseFontsWhenNeeded() {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  baseFontsPending_ = true;
}

// The flag is cleared before the setup, so the setup runs at most once, and a query nested inside
// it does not start it again.
void EngineSettings::MakePendingBaseFonts() const {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  if (!baseFontsPending_) return;
  baseFontsPending_ = false;
  // Settings are made non-const; what is set up here is what a reader of
  // the font files sees in any case.
  const_cast<EngineSettings*>(this)->SetupBaseFonts(nullptr);
}
// These answer copies from their tables. None of them runs the deferred base-font setup; only
// FontFile does.
std::optional<EngineString> EngineSettings::FontFileCC(const char* collection) const {
  return LookupText(fontFileCCTable_, collection);
}
std::optional<EngineString> EngineSettings::CidToUnicodeFile(const char* collection) const {
  return LookupText(cidToUnicodeFiles_, collection);
}
std::optional<EngineString> EngineSettings::UnicodeToUnicodeFile(const char* fragment) const {
  return LookupText(unicodeToUnicodeFiles_, fragment);
}
std::optional<EngineString> EngineSettings::UnicodeMapFile(const char* encodingName) const {
  return LookupText(unicodeMapFiles_, encodingName);
}
std::optional<EngineString> EngineSettings::PsResidentFont(const char* fontName) const {
  return LookupText(psResidentFontTable_, fontName);
}

// Copies the list; an unknown collection gives an empty list, the same as one with no folders.
std::vector<EngineString> EngineSettings::CMapDirs(const char* collection) const {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  const std::vector<EngineString>* folders = cMapDirLists_.LookupCString(collection);
  return folders ? *folders : std::vector<EngineString>{};
}

// Checks presence only, without running the deferred setup or copying the file name.
bool EngineSettings::FontFileKnown(const char* fontName) const {
  const std::lock_guard<std::recursive_mutex> guard(settingsLock_);
  return fontFileTable_.LookupCString(fontName) != nullptr;
}

}  // namespace tv
