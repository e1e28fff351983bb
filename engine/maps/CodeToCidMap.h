// CMaps: maps from the 1- to 4-byte character codes of a CID-keyed font to
// CIDs. They come from CMap files found through the configured folders of a
// character collection, from CMap streams of PDF files, and as the built-in
// identity maps. Maps are shared and reference counted; a map is filled
// only while it is private to its loader, and only read afterwards. Every
// loader returns a handle that owns one reference, empty when it gives none.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/maps/CMapTokenizer.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/FilePaths.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/RefCounted.h"

namespace tv {

class CodeToCidMapCache;
class DataStream;
class PdfDict;

// What the CMap reader needs of a CMap stream: its dictionary (lent) and its
// decoded bytes.
class CMapStreamSource {
 public:
  virtual ~CMapStreamSource() = default;
  virtual const PdfDict* GetStreamDict() = 0;
  virtual void Reset() = 0;
  virtual int GetChar() = 0;  // 0..255, or -1 at the end
  virtual void Close() = 0;
};

// The reader's stream seen as a CMap stream source.
std::unique_ptr<CMapStreamSource> MakeCMapStreamSource(DataStream& stream);

// Gives the open CMap file of a name in a collection's configured folders,
// or null.
using CMapFileOpener =
    std::function<FilePtr(const EngineString& collection, const EngineString& name)>;

struct CidTreeNode;

// One byte of a code: a CID (0 = unmapped) or the node of the next byte.
struct CidTreeEntry {
  std::unique_ptr<CidTreeNode> subtree;
  std::int32_t cid = 0;
};

struct CidTreeNode {
  std::array<CidTreeEntry, 256> entries;
};

// A map is complete when its loader returns and has no operation that
// changes it, so a map shared through the cache can never change under its
// other holders.
class CodeToCidMap final : public SharedRefCounted {
 public:
  // Longest code a CMap entry may define; longer entries are refused.
  static constexpr std::int32_t kMaxCodeBytes = 4;
  // Deepest chain of CMaps including each other.
  static constexpr std::int32_t kMaxIncludeDepth = 16;
  // Most CMaps one load reads through its includes, however they nest: a
  // few CMaps naming each other would otherwise be read once per path.
  static constexpr std::int32_t kMaxIncludedPerLoad = 64;

  // A name goes through the cache, a stream is read uncached. Empty, with a
  // report, when neither gives a map.
  static SharedRef<CodeToCidMap> LoadFromObject(CodeToCidMapCache& cache,
                                                const EngineString& collection,
                                                const PdfObject& object, std::int32_t depth = 0);
  // The named CMap: read from its file, else a built-in identity map; empty
  // with a report otherwise. Includes are resolved through the cache.
  static SharedRef<CodeToCidMap> Load(CodeToCidMapCache& cache, const EngineString& collection,
                                      const EngineString& name);
  // A new map read from a CMap stream, after the stream's "UseCMap" map.
  static SharedRef<CodeToCidMap> LoadFromStream(CodeToCidMapCache& cache,
                                                const EngineString& collection,
                                                CMapStreamSource& stream, std::int32_t depth = 0);

  // A new map read from CMap text (a map read from a stream has no name).
  static SharedRef<CodeToCidMap> Read(CodeToCidMapCache& cache, const EngineString& collection,
                                      std::optional<EngineString> name, CMapGetCharFunc getChar);
  static SharedRef<CodeToCidMap> CreateIdentity(const EngineString& collection,
                                                const EngineString& name, std::int32_t writingMode);

  // The CID of the code at the start of the bytes; code receives the code's
  // value and used the bytes it took (0 for a length below 1).
  std::int32_t LookupCid(const unsigned char* bytes, std::int32_t length, std::uint32_t& code,
                         std::int32_t& used) const;

  bool HasName(const EngineString& collection, const EngineString& name) const;
  std::int32_t WritingMode() const { return writingMode_; }
  bool IsIdentity() const { return identity_; }
  const EngineString& Collection() const { return collection_; }

 private:
  CodeToCidMap(EngineString collection, std::optional<EngineString> name);
  static SharedRef<CodeToCidMap> CreateEmpty(const EngineString& collection,
                                             std::optional<EngineString> name);
  void ReadBody(CodeToCidMapCache& cache, CMapGetCharFunc getChar);

  void ReadCidChars(CMapTokenizer& tokens, char* t1, char* t2);
  void ReadCidRanges(CMapTokenizer& tokens, char* t1, char* t2, char* t3);
  void IncludeByName(CodeToCidMapCache& cache, const char* name);
  void IncludeObject(CodeToCidMapCache& cache, const PdfObject& object, std::int32_t depth);
  void Include(SharedRef<CodeToCidMap> included);
  void AddCidRange(std::uint32_t low, std::uint32_t high, std::int32_t nBytes, std::int32_t cid);
  static void CopyTree(CidTreeNode& destination, const CidTreeNode& source);

  EngineString collection_;
  std::optional<EngineString> name_;
  bool identity_ = false;
  std::int32_t writingMode_ = 0;
  std::unique_ptr<CidTreeNode> tree_;
};

// The four file CMaps used last, most recent first, and the lock under
// which they are loaded. The lock is re-entrant: a CMap file that includes
// another loads it through the same cache while the lock is held.
class CodeToCidMapCache {
 public:
  static constexpr std::int32_t kSlots = 4;

  explicit CodeToCidMapCache(CMapFileOpener open);
  ~CodeToCidMapCache();
  CodeToCidMapCache(const CodeToCidMapCache&) = delete;
  CodeToCidMapCache& operator=(const CodeToCidMapCache&) = delete;

  // The map with one reference for the caller, loaded on a miss; empty when
  // it cannot be loaded (the cache is then unchanged), when the CMap is
  // already being loaded further up (it includes itself), when the chain
  // of includes passes CodeToCidMap::kMaxIncludeDepth or when the load it
  // is part of has read CodeToCidMap::kMaxIncludedPerLoad included CMaps.
  SharedRef<CodeToCidMap> Get(const EngineString& collection, const EngineString& name);

  FilePtr OpenCMapFile(const EngineString& collection, const EngineString& name) const;
  const CodeToCidMap* Slot(std::int32_t index) const;

 private:
  CMapFileOpener open_;
  mutable std::recursive_mutex lock_;
  std::array<SharedRef<CodeToCidMap>, kSlots> slots_;
  // The CMaps being loaded on this cache, outermost first.
  std::vector<std::pair<EngineString, EngineString>> loading_;
  // CMaps read through includes since the outermost load began.
  std::int32_t includedInLoad_ = 0;
};

}  // namespace tv
