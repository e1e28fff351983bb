// What the engine settings ask of the character-code maps and glyph-name
// tables. Those live in layers above the settings, so the settings reach
// them through this interface: the maps layer registers a factory, and every
// settings object builds its own services (its caches and name tables) with
// it. Without a registered factory the settings work without maps: glyph
// names give 0 and every map loader gives null.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/reader/EngineString.h"
#include "engine/reader/FilePaths.h"
#include "engine/reader/RefCounted.h"

namespace tv {

class CodeToCidMap;
class CodeToCidMapCache;
class CodeToUnicodeMap;
class EngineSettings;
class OutputEncodingMap;

// Every map is handed out in a handle that owns one reference; an empty
// handle stands for no map. The settings call these under the locking rules of the settings: the
// code-to-Unicode loaders under the settings lock, the others without it.
class EngineMapServices {
 public:
  virtual ~EngineMapServices() = default;

  // Glyph names: the name-to-Unicode table (0 when absent), the MacRoman code
  // of a name (0 when absent; the lowest code of a name wins), and adding a
  // "nameToUnicode" file to the name-to-Unicode table.
  virtual std::uint32_t LookupGlyphNameUnicode(const char* name) const = 0;
  virtual std::uint32_t LookupMacRomanCode(const char* name) const = 0;
  virtual void AddNameToUnicodeFile(const EngineString& fileName) = 0;

  // The built-in output map of that name, or none.
  virtual SharedRef<OutputEncodingMap> LookupResidentUnicodeMap(const EngineString& name) = 0;
  // The map-file output map of that name through the output-map cache, or
  // none.
  virtual SharedRef<OutputEncodingMap> LoadCachedUnicodeMap(const EngineString& name) = 0;

  // The collection's map from the cache, else read from the file (when one
  // is configured) and cached.
  virtual SharedRef<CodeToUnicodeMap> LoadCidToUnicode(const EngineString& collection,
                                                       const EngineString* fileName) = 0;
  // The map of that file from the cache, else read and cached.
  virtual SharedRef<CodeToUnicodeMap> LoadUnicodeToUnicode(const EngineString& fileName) = 0;
  // The named CMap through the CMap cache, or none.
  virtual SharedRef<CodeToCidMap> LoadCMap(const EngineString& collection,
                                           const EngineString& name) = 0;
  // The CMap cache itself, lent: embedded CMap streams of fonts are read
  // through it, so that the CMaps they name resolve as named ones do.
  virtual CodeToCidMapCache& CMapCache() = 0;

  // Opening map files: a regular file by path, and a plain file name (as a
  // PDF file may give it) in the first folder of a list that holds it.
  virtual FilePtr OpenRegularFile(const char* path) const = 0;
  virtual FilePtr OpenFileInDirectories(std::span<const EngineString> directories,
                                        const EngineString& name) const = 0;
};

// Builds the services of one settings object. The settings reference lives
// as long as the services; the services may call back into its open-file
// accessors, but not while it is being constructed.
using EngineMapServicesFactory = std::unique_ptr<EngineMapServices> (*)(EngineSettings& settings);

// Sets the factory that settings objects built from now on use; null
// removes it.
void RegisterEngineMapServices(EngineMapServicesFactory factory);
EngineMapServicesFactory RegisteredEngineMapServices();

}  // namespace tv
