/*
 * Builds maps from character codes to Unicode values and keeps recently used ones in a locked
 * cache. A map is either an identity map, or a vector map_ with one value per code plus a list of
 * entries for codes with several values. A 0 in map_ means the code has no value or that its
 * values are in entries_. Lookup checks identity first, then map_, then scans entries_. Once a
 * cache's Add marks a map shared, SetEntry refuses to change it, so callers change a Copy instead.
 */
#include "engine/maps/CodeToUnicodeMap.h"

#include <algorithm>
#include <cstring>

#include "engine/maps/HexScan.h"
#include "engine/maps/MapFiles.h"
#include "engine/maps/MapSlots.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/EngineMemory.h"

namespace tv {

namespace {

constexpr std::int32_t kInitialCidToUnicodeValues = 32768;
constexpr std::int32_t kInitialUnicodeToUnicodeValues = 4096;

// Accepts the same characters as isspace in the C locale: space and the codes from tab through
// carriage return.
bool IsScanSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Skips leading delimiters and returns the run up to the next one, leaving the cursor just past
// it. At the end of the line it returns an empty token, which callers read as "no more words";
// vertical tab and form feed are not delimiters here.
std::string_view NextDelimitedToken(const char*& cursor) {
  static constexpr char kDelimiters[] = " \t\r\n";
  cursor += std::strspn(cursor, kDelimiters);
  const std::size_t length = std::strcspn(cursor, kDelimiters);
  const std::string_view token(cursor, length);
  cursor += length;
  return token;
}

}  // namespace

SharedRef<CodeToUnicodeMap> CodeToUnicodeMap::CreateIdentity() {
  SharedRef<CodeToUnicodeMap> map = AdoptRef(new CodeToUnicodeMap());
  map->identity_ = true;
  return map;
}

SharedRef<CodeToUnicodeMap> CodeToUnicodeMap::Create8Bit(
    std::span<const std::uint32_t, 256> values) {
  SharedRef<CodeToUnicodeMap> map = AdoptRef(new CodeToUnicodeMap());
  // All 256 codes get their value; a code given 0 has none.
  map->map_.assign(values.begin(), values.end());
  return map;
}

SharedRef<CodeToUnicodeMap> CodeToUnicodeMap::Copy() const {
  SharedRef<CodeToUnicodeMap> copy = AdoptRef(new CodeToUnicodeMap());
  copy->identity_ = identity_;
  copy->map_ = map_;
  // Neither tag_ nor shared_ is copied, so the copy is untagged and can be changed.
  copy->entries_ = entries_;
  return copy;
}

// True, after a report, when the map is shared; mutators return at once on true.
bool CodeToUnicodeMap::RefuseChangeWhenShared() const {
  if (!IsShared()) return false;
  ReportEngineError(kErrInternal, -1, "A shared code-to-Unicode map cannot be changed");
  return true;
}

SharedRef<CodeToUnicodeMap> CodeToUnicodeMap::ReadCidToUnicodeFile(const EngineString& fileName,
                                                                   const EngineString& collection) {
  // The hexadecimal number on each line is the value of the CID equal to the line's index, so the
  // first line gives CID 0.
  const FilePtr file = OpenRegularFile(fileName.Text());
  if (!file) {
    ReportEngineError(kErrSyntaxError, -1, "Couldn't open cidToUnicode file '{0:t}'", fileName);
    return nullptr;
  }
  SharedRef<CodeToUnicodeMap> map = AdoptRef(new CodeToUnicodeMap());
  map->tag_ = collection;
  map->map_.reserve(kInitialCidToUnicodeValues);
  char line[kCidToUnicodeLineSize];
  while (ReadTextLine(line, kCidToUnicodeLineSize, file.get()) != nullptr) {
    const char* text = line;
    while (IsScanSpace(*text)) ++text;
    std::uint32_t value = 0;
    if (!ScanHexPrefix(text, value)) {
      ReportEngineError(kErrSyntaxWarning, -1, "Bad line ({0:d}) in cidToUnicode file '{1:t}'",
                        static_cast<std::int64_t>(map->map_.size()) + 1, fileName);
    }
    // Only a push that would reallocate checks the doubled size with CheckArraySize.
    if (map->map_.size() == map->map_.capacity()) {
      CheckArraySize(static_cast<std::int64_t>(map->map_.size()) * 2, sizeof(std::uint32_t));
    }
    map->map_.push_back(value);
  }
  // Drops whatever the 32768-value reserve left unused.
  map->map_.shrink_to_fit();
  return map;
}

SharedRef<CodeToUnicodeMap> CodeToUnicodeMap::ReadUnicodeToUnicodeFile(
    const EngineString& fileName) {
  const FilePtr file = OpenRegularFile(fileName.Text());
  if (!file) {
    ReportEngineError(kErrSyntaxError, -1, "Couldn't open unicodeToUnicode file '{0:t}'", fileName);
    return nullptr;
  }
  SharedRef<CodeToUnicodeMap> map = AdoptRef(new CodeToUnicodeMap());
  map->tag_ = fileName;
  // Starts with 4096 zeros and grows by doubling; mapLength tracks the highest good code plus one,
  // so the unused tail is cut at the end.
  std::vector<std::uint32_t> work(kInitialUnicodeToUnicodeValues, 0);
  std::uint32_t mapLength = 0;
  char line[kUnicodeToUnicodeLineSize];
  for (std::int32_t lineNumber = 1;
       ReadTextLine(line, kUnicodeToUnicodeLineSize, file.get()) != nullptr; ++lineNumber) {
    const auto badLine = [&] {
      ReportEngineError(kErrSyntaxWarning, -1, "Bad line ({0:d}) in unicodeToUnicode file '{1:t}'",
                        lineNumber, fileName);
    };
    const char* cursor = line;
    const std::string_view codeToken = NextDelimitedToken(cursor);
    std::uint32_t code = 0;
    // The first word is the code; a line whose code is missing, not hexadecimal or above 0x10FFFF
    // is skipped.
    if (codeToken.empty() || !ParseHexValue(codeToken, code) || code > kMaxUnicodeToUnicodeCode) {
      badLine();
      continue;
    }
    CodeToUnicodeEntry entry{code, {}, 0};
    // At most 8 values are read and further words are ignored. A bad value word ends the line but
    // keeps the values before it, so "41 42 zz" stores two values.
    while (entry.count < CodeToUnicodeEntry::kMaxValues) {
      const std::string_view token = NextDelimitedToken(cursor);
      if (token.empty()) break;
      if (!ParseHexValue(token, entry.values[static_cast<std::size_t>(entry.count)])) {
        badLine();
        break;
      }
      ++entry.count;
    }
    if (entry.count == 0) {
      badLine();
      continue;
    }
    // For example, code 10000 with 4096 slots doubles to 8192, then to 16384.
    if (code >= work.size()) {
      std::size_t size = work.size();
      while (code >= size) size *= 2;
      work.resize(size, 0);
    }
    // A repeated code replaces a single value. A second multi-value line for the same code adds
    // another entry, and Lookup finds the first one.
    if (entry.count == 1) {
      work[code] = entry.values[0];
    } else {
      work[code] = 0;
      map->entries_.push_back(entry);
    }
    mapLength = std::max(mapLength, code + 1);
  }
  // When no line is good, map_ ends up empty.
  work.resize(mapLength);
  work.shrink_to_fit();
  map->map_ = std::move(work);
  return map;
}

std::int32_t CodeToUnicodeMap::Lookup(std::uint32_t code, std::uint32_t* out,
                                      std::int32_t max) const {
  if (max < 1) return 0;
  if (identity_) {
    out[0] = code;
    return 1;
  }
  // Covers the empty map too: codes past map_ have no value.
  if (code >= map_.size()) return 0;
  if (map_[code] != 0) {
    out[0] = map_[code];
    return 1;
  }
  // A linear scan in which the first entry with the code wins; it copies at most max values.
  for (const CodeToUnicodeEntry& entry : entries_) {
    if (entry.code != code) continue;
    const std::int32_t n = std::min(entry.count, max);
    std::copy_n(entry.values.begin(), n, out);
    return n;
  }
  return 0;
}

void CodeToUnicodeMap::SetEntry(std::uint32_t code, const std::uint32_t* values,
                                std::int32_t count) {
  // Codes outside map_ are ignored, since the map is never grown here. The shared check comes
  // last, so it reports only when a change would otherwise happen.
  if (identity_ || code >= map_.size() || RefuseChangeWhenShared()) return;
  // An existing entry for the code stays but is hidden, because Lookup reads map_ first.
  if (count == 1) {
    map_[code] = values[0];
    return;
  }
  auto entry = std::find_if(entries_.begin(), entries_.end(),
                            [code](const CodeToUnicodeEntry& e) { return e.code == code; });
  if (entry == entries_.end()) {
    CheckArraySize(static_cast<std::int64_t>(entries_.size()) + 8, sizeof(CodeToUnicodeEntry));
    entries_.push_back({code, {}, 0});
    entry = entries_.end() - 1;
  }
  // Zeroing the slot sends Lookup on to the entry. A count of 0 or less stores an empty entry, so
  // Lookup gives 0; a count above 8 keeps only the first 8 values.
  map_[code] = 0;
  entry->count = std::clamp(count, 0, CodeToUnicodeEntry::kMaxValues);
  std::copy_n(values, entry->count, entry->values.begin());
}

// A size below 1 still gives one slot.
CodeToUnicodeCache::CodeToUnicodeCache(std::int32_t size)
    : maps_(static_cast<std::size_t>(std::max(size, 1))) {}

CodeToUnicodeCache::~CodeToUnicodeCache() = default;

SharedRef<CodeToUnicodeMap> CodeToUnicodeCache::Get(const EngineString& tag) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  return TakeMatchingSlot(maps_, [&](const CodeToUnicodeMap& map) { return map.HasTag(tag); });
}

void CodeToUnicodeCache::Add(CodeToUnicodeMap& map) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  // Marked shared before it goes in, so every map the cache holds is already read-only.
  map.MarkShared();
  PushFrontSlot(maps_, &map);
}

SharedRef<CodeToUnicodeMap> CodeToUnicodeCache::GetOrLoad(
    const EngineString& tag, const std::function<SharedRef<CodeToUnicodeMap>()>& load) {
  // The recursive mutex lets Get and Add lock again inside. Holding it across load keeps two
  // threads from loading the same tag.
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  if (SharedRef<CodeToUnicodeMap> map = Get(tag)) return map;
  SharedRef<CodeToUnicodeMap> map = load();
  if (map != nullptr) Add(*map);
  return map;
}

// The index must be below the cache size.
const CodeToUnicodeMap* CodeToUnicodeCache::Slot(std::int32_t index) const {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  return maps_[static_cast<std::size_t>(index)].get();
}

}  // namespace tv
