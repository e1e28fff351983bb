// The character-code maps and glyph-name tables behind the engine settings:
// the implementation of EngineMapServices over the map caches. Engine
// start-up runs RegisterMapServices(); from then on every settings object
// builds its services here.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/maps/CodeToCidMap.h"
#include "engine/maps/CodeToUnicodeMap.h"
#include "engine/maps/GlyphNameToUnicodeHash.h"
#include "engine/maps/OutputEncodingMap.h"
#include "engine/reader/RefCounted.h"
#include "engine/reader/StringHashTable.h"
#include "engine/reader/settings/EngineMapServices.h"
#include "engine/reader/settings/EngineSettings.h"

namespace tv {

class MapServices final : public EngineMapServices {
 public:
  static constexpr std::int32_t kCodeToUnicodeCacheSize = 4;

  explicit MapServices(EngineSettings& settings);
  ~MapServices() override;

  std::uint32_t LookupGlyphNameUnicode(const char* name) const override;
  std::uint32_t LookupMacRomanCode(const char* name) const override;
  void AddNameToUnicodeFile(const EngineString& fileName) override;

  SharedRef<OutputEncodingMap> LookupResidentUnicodeMap(const EngineString& name) override;
  SharedRef<OutputEncodingMap> LoadCachedUnicodeMap(const EngineString& name) override;
  SharedRef<CodeToUnicodeMap> LoadCidToUnicode(const EngineString& collection,
                                               const EngineString* fileName) override;
  SharedRef<CodeToUnicodeMap> LoadUnicodeToUnicode(const EngineString& fileName) override;
  SharedRef<CodeToCidMap> LoadCMap(const EngineString& collection,
                                   const EngineString& name) override;
  CodeToCidMapCache& CMapCache() override { return cMapCache_; }

  FilePtr OpenRegularFile(const char* path) const override;
  FilePtr OpenFileInDirectories(std::span<const EngineString> directories,
                                const EngineString& name) const override;

  const CodeToUnicodeCache& CidToUnicodeCache() const { return cidToUnicodeCache_; }
  const CodeToUnicodeCache& UnicodeToUnicodeCache() const { return unicodeToUnicodeCache_; }
  const OutputEncodingCache& OutputMapCache() const { return outputMapCache_; }
  const CodeToCidMapCache& CMapCache() const { return cMapCache_; }

 private:
  // Names added by "nameToUnicode" files; they win over the glyph-name
  // table, which all settings objects share.
  GlyphNameToUnicodeHash addedNames_;
  bool namesAdded_ = false;
  std::vector<SharedRef<OutputEncodingMap>> residentMaps_;
  StringHashTable<OutputEncodingMap> residentMapsByName_;
  CodeToUnicodeCache cidToUnicodeCache_;
  CodeToUnicodeCache unicodeToUnicodeCache_;
  OutputEncodingCache outputMapCache_;
  CodeToCidMapCache cMapCache_;
};

// Registers the services with the settings and the building of the shared
// name tables with engine start-up. A step of engine start-up itself, which
// this library joins wherever it is linked; idempotent.
void RegisterMapServices();

// A ToUnicode include opener over the settings' ToUnicode folders.
ToUnicodeFileOpener MakeToUnicodeFileOpener(EngineSettings& settings);

}  // namespace tv
