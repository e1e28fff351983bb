// Maps that turn one Unicode value into the bytes of a named text output
// encoding: read from a map file, over a built-in range table, or through an
// encoder function. Maps never change after they are built, so any thread
// may encode through a map it holds a reference of.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "engine/reader/EngineString.h"
#include "engine/reader/FilePaths.h"
#include "engine/reader/RefCounted.h"

namespace tv {

// Unicode values start..end stand for the codes code..code + (end - start),
// each written in nBytes bytes (0 to 4), most significant first.
struct OutputEncodingRange {
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t code;
  std::int32_t nBytes;
};

// A value whose code is longer than 4 bytes.
struct OutputEncodingEntry {
  static constexpr std::int32_t kMaxBytes = 16;
  std::uint32_t unicode;
  std::array<unsigned char, kMaxBytes> bytes;
  std::int32_t nBytes;
};

// Writes the code of a value into out (size bytes) and gives its length, or
// 0 and nothing written.
using OutputEncoderFunction = std::int32_t (*)(std::uint32_t unicode, unsigned char* out,
                                               std::int32_t size);

std::int32_t EncodeUtf8(std::uint32_t unicode, unsigned char* out, std::int32_t size);
std::int32_t EncodeUcs2(std::uint32_t unicode, unsigned char* out, std::int32_t size);

enum OutputMapKind : std::int32_t {
  kOutputMapFile = 0,
  kOutputMapRanges = 1,
  kOutputMapEncoder = 2,
};

// Gives the open map file configured for an encoding name, or null.
using UnicodeMapFileOpener = std::function<FilePtr(const EngineString& name)>;

class OutputEncodingMap final : public SharedRefCounted {
 public:
  // Length of a map file line piece; the rest of a longer line is read as a
  // line of its own.
  static constexpr std::int32_t kLineBufferSize = 256;

  // A new map read from the file the opener gives for the name; empty when
  // it gives none.
  static SharedRef<OutputEncodingMap> Parse(const EngineString& name,
                                            const UnicodeMapFileOpener& open);
  // A new map read from an open map file.
  static SharedRef<OutputEncodingMap> ParseFile(const EngineString& name, std::FILE* file);
  // A map over a constant range table (kept by reference, not copied).
  static SharedRef<OutputEncodingMap> CreateRanges(const char* name, bool unicodeOut,
                                                   std::span<const OutputEncodingRange> ranges);
  static SharedRef<OutputEncodingMap> CreateEncoder(const char* name, bool unicodeOut,
                                                    OutputEncoderFunction encoder);
  // The six resident maps in their fixed order: "Latin1", "ASCII7", "Symbol",
  // "ZapfDingbats", "UTF-8", "UCS-2".
  static std::vector<SharedRef<OutputEncodingMap>> CreateResidentMaps();

  // Writes the bytes of the value and gives their number; 0 when the value
  // is not mapped or its code does not fit into outSize bytes.
  std::int32_t Encode(std::uint32_t unicode, unsigned char* out, std::int32_t outSize) const;
  bool HasName(const EngineString& name) const { return name_.Compare(name) == 0; }

  const EngineString& Name() const { return name_; }
  OutputMapKind Kind() const { return kind_; }
  bool UnicodeOut() const { return unicodeOut_; }
  std::int32_t RangeCount() const { return static_cast<std::int32_t>(ranges_.size()); }
  std::int32_t EntryCount() const { return static_cast<std::int32_t>(entries_.size()); }

 private:
  OutputEncodingMap(EngineString name, OutputMapKind kind, bool unicodeOut);
  void ParseLine(const char* line);

  EngineString name_;
  OutputMapKind kind_;
  bool unicodeOut_;
  std::vector<OutputEncodingRange> ownedRanges_;  // rows of a file map
  std::span<const OutputEncodingRange> ranges_;
  OutputEncoderFunction encoder_ = nullptr;
  std::vector<OutputEncodingEntry> entries_;
};

// The four map-file maps used last, most recent first. Get may be called from
// any thread: the cache keeps its slots under a lock of its own.
class OutputEncodingCache {
 public:
  static constexpr std::int32_t kSlots = 4;

  explicit OutputEncodingCache(UnicodeMapFileOpener open);
  ~OutputEncodingCache();
  OutputEncodingCache(const OutputEncodingCache&) = delete;
  OutputEncodingCache& operator=(const OutputEncodingCache&) = delete;

  // The map of that name with a reference for the caller, read from its
  // file on a miss; empty when no file gives it (the cache is then unchanged).
  SharedRef<OutputEncodingMap> Get(const EngineString& name);

  // The map in a slot, lent; for inspection.
  const OutputEncodingMap* Slot(std::int32_t index) const;

 private:
  UnicodeMapFileOpener open_;
  mutable std::recursive_mutex lock_;
  std::array<SharedRef<OutputEncodingMap>, kSlots> slots_;
};

}  // namespace tv
