#include "engine/maps/MapServices.h"

#include "engine/maps/MapFiles.h"
#include "engine/reader/settings/EngineStart.h"
#include "engine/tables/BuiltinEncodingTables.h"
#include "engine/tables/StandardFontTable.h"

namespace tv {

namespace {

// The glyph-name table as a hash, built once per process: every settings
// object would otherwise rebuild the same 4,242 names. Built on the first
// lookup, not at start-up: stamping with the standard fonts never asks, and
// the hash and the table's pages would be held for nothing.
const GlyphNameToUnicodeHash& SharedGlyphNames() {
  static const std::unique_ptr<GlyphNameToUnicodeHash> names =
      GlyphNameToUnicodeHash::CreateWithGlyphNameTable();
  return *names;
}

// MacRoman names entered from code 255 down, so a name at several codes
// keeps its lowest.
const GlyphNameToUnicodeHash& SharedMacRomanCodes() {
  static const std::unique_ptr<GlyphNameToUnicodeHash> codes = [] {
    auto hash = std::make_unique<GlyphNameToUnicodeHash>();
    for (std::int32_t code = 255; code >= 0; --code) {
      if (const char* name = MacRomanEncodingTable[code]) {
        hash->Add(name, static_cast<std::uint32_t>(code));
      }
    }
    return hash;
  }();
  return *codes;
}

void BuildSharedTables() {
  BuildStandardFontWidths();
  SharedMacRomanCodes();
}

std::unique_ptr<EngineMapServices> CreateMapServices(EngineSettings& settings) {
  return std::make_unique<MapServices>(settings);
}

}  // namespace

MapServices::MapServices(EngineSettings& settings)
    : residentMaps_(OutputEncodingMap::CreateResidentMaps()),
      cidToUnicodeCache_(kCodeToUnicodeCacheSize),
      unicodeToUnicodeCache_(kCodeToUnicodeCacheSize),
      outputMapCache_(
          [&settings](const EngineString& name) { return settings.OpenUnicodeMapFile(name); }),
      cMapCache_([&settings](const EngineString& collection, const EngineString& name) {
        return settings.OpenCMapFile(collection, name);
      }) {
  BuildSharedTables();
  for (const SharedRef<OutputEncodingMap>& map : residentMaps_) {
    residentMapsByName_.Add(map->Name(), map.get());
  }
}

MapServices::~MapServices() = default;

std::uint32_t MapServices::LookupGlyphNameUnicode(const char* name) const {
  if (namesAdded_) {
    if (const std::uint32_t added = addedNames_.Lookup(name)) return added;
  }
  return SharedGlyphNames().Lookup(name);
}

std::uint32_t MapServices::LookupMacRomanCode(const char* name) const {
  return SharedMacRomanCodes().Lookup(name);
}

void MapServices::AddNameToUnicodeFile(const EngineString& fileName) {
  namesAdded_ = true;
  if (!addedNames_.AddNameToUnicodeFile(fileName)) return;  // reported: the file does not open
}

SharedRef<OutputEncodingMap> MapServices::LookupResidentUnicodeMap(const EngineString& name) {
  return ShareRef(residentMapsByName_.Lookup(name));
}

SharedRef<OutputEncodingMap> MapServices::LoadCachedUnicodeMap(const EngineString& name) {
  return outputMapCache_.Get(name);
}

SharedRef<CodeToUnicodeMap> MapServices::LoadCidToUnicode(const EngineString& collection,
                                                          const EngineString* fileName) {
  return cidToUnicodeCache_.GetOrLoad(collection, [&]() -> SharedRef<CodeToUnicodeMap> {
    if (fileName == nullptr) return nullptr;
    return CodeToUnicodeMap::ReadCidToUnicodeFile(*fileName, collection);
  });
}

SharedRef<CodeToUnicodeMap> MapServices::LoadUnicodeToUnicode(const EngineString& fileName) {
  return unicodeToUnicodeCache_.GetOrLoad(
      fileName, [&] { return CodeToUnicodeMap::ReadUnicodeToUnicodeFile(fileName); });
}

SharedRef<CodeToCidMap> MapServices::LoadCMap(const EngineString& collection,
                                              const EngineString& name) {
  return cMapCache_.Get(collection, name);
}

FilePtr MapServices::OpenRegularFile(const char* path) const { return tv::OpenRegularFile(path); }

FilePtr MapServices::OpenFileInDirectories(std::span<const EngineString> directories,
                                           const EngineString& name) const {
  return tv::OpenFileInDirectories(directories, name);
}

void RegisterMapServices() {
  RegisterEngineStartStep(&BuildSharedTables);
  RegisterEngineMapServices(&CreateMapServices);
}

ToUnicodeFileOpener MakeToUnicodeFileOpener(EngineSettings& settings) {
  return [&settings](const EngineString& name) { return settings.OpenToUnicodeFile(name); };
}

}  // namespace tv

// The settings sit below this library and cannot name it: the library adds
// its registration to engine start-up as the program is loaded. Nothing else
// refers to this object file's symbol below; the library's link options
// name it to keep the object in every program that links the library.
extern "C" {
extern const bool tvMapServicesJoinStartUp;
const bool tvMapServicesJoinStartUp = (tv::RegisterEngineStartStep(&tv::RegisterMapServices), true);
}
