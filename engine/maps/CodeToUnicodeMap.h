// Maps from character codes (or CIDs) to one or more Unicode values: the
// identity map, 8-bit maps of simple fonts, cidToUnicode and unicodeToUnicode
// files, and ToUnicode CMaps of fonts with the CMap files they include.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/maps/CMapTokenizer.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/FilePaths.h"
#include "engine/reader/RefCounted.h"

namespace tv {

// A code with several values.
struct CodeToUnicodeEntry {
  static constexpr std::int32_t kMaxValues = 8;
  std::uint32_t code;
  std::array<std::uint32_t, kMaxValues> values;
  std::int32_t count;
};

// Gives the open CMap file that "usecmap" names, from the configured
// ToUnicode folders, or null. The name comes from a PDF file.
using ToUnicodeFileOpener = std::function<FilePtr(const EngineString& name)>;

class CodeToUnicodeMap final : public SharedRefCounted {
 public:
  // Codes above this in a ToUnicode CMap store nothing.
  static constexpr std::uint32_t kMaxCMapCode = 0xFFFFFF;
  // Largest code of a unicodeToUnicode file line; larger codes are bad lines.
  static constexpr std::uint32_t kMaxUnicodeToUnicodeCode = 0x10FFFF;
  // Deepest chain of ToUnicode CMaps including each other.
  static constexpr std::int32_t kMaxIncludeDepth = 16;
  // Most CMap files one read includes, however they nest: a few files
  // naming each other would otherwise be read once per path.
  static constexpr std::int32_t kMaxIncludedPerRead = 64;
  // Most codes the bfrange lines of one ToUnicode read, its includes
  // counted, fill from a destination string: a line of a few bytes can name
  // millions of codes, so hostile text would otherwise cost a walk per line.
  static constexpr std::uint32_t kMaxRangeCodes = 1u << 20;
  static constexpr std::int32_t kCidToUnicodeLineSize = 64;
  static constexpr std::int32_t kUnicodeToUnicodeLineSize = 256;

  // Each creator returns a handle of a new map that owns its one reference.
  static SharedRef<CodeToUnicodeMap> CreateIdentity();
  static SharedRef<CodeToUnicodeMap> Create8Bit(std::span<const std::uint32_t, 256> values);
  // Empty, with a report, when the file cannot be opened.
  static SharedRef<CodeToUnicodeMap> ReadCidToUnicodeFile(const EngineString& fileName,
                                                          const EngineString& collection);
  static SharedRef<CodeToUnicodeMap> ReadUnicodeToUnicodeFile(const EngineString& fileName);
  // A new map read from ToUnicode CMap text (up to its first NUL); never empty.
  static SharedRef<CodeToUnicodeMap> ReadCMapText(const EngineString& text, std::int32_t codeBits,
                                                  const ToUnicodeFileOpener& open = {});

  // Reads ToUnicode CMap text into this map. A shared map (one that a cache
  // holds) is never changed: the call reports and does nothing; change a
  // Copy() instead.
  void MergeCMapText(const EngineString& text, std::int32_t codeBits,
                     const ToUnicodeFileOpener& open = {});
  void ReadCMapBody(const CMapGetCharFunc& getChar, std::int32_t codeBits,
                    const ToUnicodeFileOpener& open = {});

  // Writes up to max values of the code into out and gives their number; 0
  // when the code has none (or max is below 1).
  std::int32_t Lookup(std::uint32_t code, std::uint32_t* out, std::int32_t max) const;
  // Gives a code below MapLength() the count values (0 leaves it without a
  // value). Refused, with a report, on a shared map.
  void SetEntry(std::uint32_t code, const std::uint32_t* values, std::int32_t count);

  bool HasTag(const EngineString& tag) const { return tag_ && tag_->Compare(tag) == 0; }
  // A private copy (untagged, unshared).
  SharedRef<CodeToUnicodeMap> Copy() const;

  // Marks the map as shared: from now on it is only read.
  void MarkShared() { shared_.store(true, std::memory_order_release); }
  bool IsShared() const { return shared_.load(std::memory_order_acquire); }
  bool IsIdentity() const { return identity_; }
  std::uint32_t MapLength() const { return static_cast<std::uint32_t>(map_.size()); }
  std::int32_t EntryCount() const { return static_cast<std::int32_t>(entries_.size()); }

 private:
  CodeToUnicodeMap() = default;
  bool RefuseChangeWhenShared() const;

  struct IncludeChain;
  void ReadBody(const CMapGetCharFunc& getChar, std::uint32_t maxCode,
                const ToUnicodeFileOpener& open, IncludeChain& chain);
  void Include(const char* name, std::uint32_t maxCode, const ToUnicodeFileOpener& open,
               IncludeChain& chain);
  void ReadBfChars(CMapTokenizer& tokens, std::uint32_t maxCode, char* source, char* destination);
  void ReadBfRanges(CMapTokenizer& tokens, std::uint32_t maxCode, char* first, char* last,
                    char* destination, IncludeChain& chain);
  void AddHexEntry(std::uint32_t code, std::string_view digits, std::uint32_t offset);
  void GrowToCover(std::uint32_t code);

  std::optional<EngineString> tag_;
  bool identity_ = false;
  std::vector<std::uint32_t> map_;  // the single value of each code; 0: none or in entries
  std::vector<CodeToUnicodeEntry> entries_;
  std::atomic<bool> shared_{false};
};

// The most recently used tagged maps, most recent first. Every map in it is
// shared: it is never changed again.
class CodeToUnicodeCache {
 public:
  explicit CodeToUnicodeCache(std::int32_t size);
  ~CodeToUnicodeCache();
  CodeToUnicodeCache(const CodeToUnicodeCache&) = delete;
  CodeToUnicodeCache& operator=(const CodeToUnicodeCache&) = delete;

  // The map of that tag with a reference for the caller, or empty.
  SharedRef<CodeToUnicodeMap> Get(const EngineString& tag);
  // Puts the map in front (the cache takes a reference of its own) and marks
  // it shared; the map in the last slot falls out.
  void Add(CodeToUnicodeMap& map);
  // Get, and on a miss load and Add, all under the cache's lock. Empty when
  // the load gives nothing.
  SharedRef<CodeToUnicodeMap> GetOrLoad(const EngineString& tag,
                                        const std::function<SharedRef<CodeToUnicodeMap>()>& load);

  const CodeToUnicodeMap* Slot(std::int32_t index) const;

 private:
  mutable std::recursive_mutex lock_;
  std::vector<SharedRef<CodeToUnicodeMap>> maps_;
};

}  // namespace tv
