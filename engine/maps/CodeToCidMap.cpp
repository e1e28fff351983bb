/*
 * Builds CMaps that map character codes to CIDs as a byte trie, and caches named ones. ReadBody
 * reads CMap text through CMapTokenizer and adds cidchar and cidrange entries to the trie. It
 * merges included maps by copying their tries in: usecmap names come through the cache, and a
 * stream's UseCMap object through LoadFromObject. The cache stores loaded named maps in its slots.
 * Under a re-entrant lock it records the chain of maps being loaded, so self-inclusion, deep
 * chains and too many includes per load end with a report. LookupCid walks the trie byte by byte,
 * else falls back to identity or one unmapped byte.
 */
#include "engine/maps/CodeToCidMap.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/maps/HexScan.h"
#include "engine/maps/MapSlots.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfDict.h"

namespace tv {

namespace {

bool TokenIs(const char* token, const char* keyword) { return std::strcmp(token, keyword) == 0; }

// Reads a token into the buffer; false at the end of the input.
bool Next(CMapTokenizer& tokens, char* buffer) {
  std::int32_t length = 0;
  // The tokenizer is given the full fixed size, so every buffer passed here must be
  // kCMapTokenBufferSize bytes.
  return tokens.NextToken(buffer, kCMapTokenBufferSize, length);
}

// The code of a "<hex>" token, its last character (the ">") dropped.
bool ScanCodeToken(const char* token, std::size_t length, std::uint32_t& code) {
  // Skips the leading '<' and the trailing character, so "<0A1F>" scans "0A1F". Callers check the
  // opening bracket and the length before calling.
  return ScanHexPrefix(std::string_view(token + 1, length - 2), code);
}

// Removes its pair from the loading list when the load ends, however it ends.
class LoadingMark {
 public:
  explicit LoadingMark(std::vector<std::pair<EngineString, EngineString>>& list) : list_(list) {}
  // Pops the entry Get pushed just before building the mark, so a return or exception inside Load
  // still leaves loading_ as it was.
  ~LoadingMark() { list_.pop_back(); }
  LoadingMark(const LoadingMark&) = delete;
  LoadingMark& operator=(const LoadingMark&) = delete;

 private:
  std::vector<std::pair<EngineString, EngineString>>& list_;
};

}  // namespace

CodeToCidMap::CodeToCidMap(EngineString collection, std::optional<EngineString> name)
    : collection_(std::move(collection)), name_(std::move(name)) {}

SharedRef<CodeToCidMap> CodeToCidMap::CreateEmpty(const EngineString& collection,
                                                  std::optional<EngineString> name) {
  SharedRef<CodeToCidMap> map = AdoptRef(new CodeToCidMap(collection, std::move(name)));
  // Readers add ranges into this root. Identity maps are made without one, so their lookups skip
  // the trie.
  map->tree_ = std::make_unique<CidTreeNode>();
  return map;
}

SharedRef<CodeToCidMap> CodeToCidMap::Read(CodeToCidMapCache& cache, const EngineString& collection,
                                           std::optional<EngineString> name,
                                           CMapGetCharFunc getChar) {
  SharedRef<CodeToCidMap> map = CreateEmpty(collection, std::move(name));
  map->ReadBody(cache, std::move(getChar));
  return map;
}

SharedRef<CodeToCidMap> CodeToCidMap::CreateIdentity(const EngineString& collection,
                                                     const EngineString& name,
                                                     std::int32_t writingMode) {
  SharedRef<CodeToCidMap> map = AdoptRef(new CodeToCidMap(collection, name));
  map->identity_ = true;
  map->writingMode_ = writingMode;
  return map;
}

SharedRef<CodeToCidMap> CodeToCidMap::LoadFromObject(CodeToCidMapCache& cache,
                                                     const EngineString& collection,
                                                     const PdfObject& object, std::int32_t depth) {
  if (object.IsName()) {
    const EngineString name(object.GetName());
    SharedRef<CodeToCidMap> map = cache.Get(collection, name);
    if (map == nullptr) {
      ReportEngineError(kErrSyntaxError, -1,
                        "Unknown CMap '{0:t}' for character collection '{1:t}'", name, collection);
    }
    return map;
  }
  if (object.IsStream()) {
    SharedRef<CodeToCidMap> map;
    // depth counts UseCMap streams nested in streams; LoadFromStream passes depth + 1 to each
    // include.
    if (depth > kMaxIncludeDepth) {
      ReportEngineError(kErrSyntaxError, -1, "CMap streams include each other too deeply");
    } else if (std::unique_ptr<CMapStreamSource> source =
                   MakeCMapStreamSource(*object.GetStream())) {
      map = LoadFromStream(cache, collection, *source, depth);
    }
    if (map == nullptr) ReportEngineError(kErrSyntaxError, -1, "Invalid CMap in Type 0 font");
    return map;
  }
  ReportEngineError(kErrSyntaxError, -1, "Invalid Encoding in Type 0 font");
  return nullptr;
}

SharedRef<CodeToCidMap> CodeToCidMap::Load(CodeToCidMapCache& cache, const EngineString& collection,
                                           const EngineString& name) {
  // A file found for the name takes precedence over the built-in identity names. file lives until
  // this return, so it stays open for the whole Read.
  if (FilePtr file = cache.OpenCMapFile(collection, name)) {
    std::FILE* input = file.get();
    return Read(cache, collection, name, [input] { return ReadFileByte(input); });
  }
  // Identity and Identity-H get writing mode 0 (horizontal); Identity-V gets 1 (vertical).
  if (name.CompareCString("Identity") == 0 || name.CompareCString("Identity-H") == 0) {
    return CreateIdentity(collection, name, 0);
  }
  if (name.CompareCString("Identity-V") == 0) return CreateIdentity(collection, name, 1);
  ReportEngineError(kErrSyntaxError, -1, "Couldn't find '{0:t}' CMap file for '{1:t}' collection",
                    name, collection);
  return nullptr;
}

SharedRef<CodeToCidMap> CodeToCidMap::LoadFromStream(CodeToCidMapCache& cache,
                                                     const EngineString& collection,
                                                     CMapStreamSource& stream, std::int32_t depth) {
  SharedRef<CodeToCidMap> map = CreateEmpty(collection, std::nullopt);
  if (const PdfDict* dict = stream.GetStreamDict()) {
    // The UseCMap map is merged before the body is read, so entries in this stream's own body
    // overwrite the CIDs it supplied.
    const PdfObject useCMap = dict->Lookup("UseCMap", 0);
    if (!useCMap.IsNull()) map->IncludeObject(cache, useCMap, depth + 1);
  }
  stream.Reset();
  map->ReadBody(cache, [&stream] { return stream.GetChar(); });
  stream.Close();
  return map;
}

// Includes by name are bounded by the cache, stream includes by the depth
// their loaders pass on.
void CodeToCidMap::ReadBody(CodeToCidMapCache& cache, CMapGetCharFunc getChar) {
  CMapTokenizer tokens(std::move(getChar));
  // t1 holds the previous token and t2 the current one, so an operator in t2 finds its operand in
  // t1. For example, "/Foo usecmap" includes Foo, and "/WMode 1" sets writing mode 1.
  char t1[kCMapTokenBufferSize], t2[kCMapTokenBufferSize], t3[kCMapTokenBufferSize];
  Next(tokens, t1);
  while (Next(tokens, t2)) {
    if (TokenIs(t2, "usecmap")) {
      if (t1[0] == '/') IncludeByName(cache, t1 + 1);
      // After an operator is handled, a fresh token goes into t1, so the operator is not taken as
      // the operand of the next one.
      Next(tokens, t1);
    } else if (TokenIs(t1, "/WMode")) {
      writingMode_ = ScanDecimalPrefix(t2);
      Next(tokens, t1);
    } else if (TokenIs(t2, "begincidchar")) {
      ReadCidChars(tokens, t1, t2);
      Next(tokens, t1);
    } else if (TokenIs(t2, "begincidrange")) {
      ReadCidRanges(tokens, t1, t2, t3);
      Next(tokens, t1);
    } else {
      // Otherwise the current token becomes the previous one; the copy includes its NUL.
      std::memcpy(t1, t2, std::strlen(t2) + 1);
    }
  }
}

void CodeToCidMap::ReadCidChars(CMapTokenizer& tokens, char* t1, char* t2) {
  if (!Next(tokens, t1)) return;
  while (!TokenIs(t1, "endcidchar")) {
    if (!Next(tokens, t2) || TokenIs(t2, "endcidchar")) {
      ReportEngineError(kErrSyntaxError, -1, "Illegal entry in cidchar block in CMap");
      return;
    }
    const std::size_t length = std::strlen(t1);
    // A token "<0102>" has length 6, so nBytes = (6 - 2) / 2 = 2.
    const std::int32_t nBytes = static_cast<std::int32_t>((length - 2) / 2);
    std::uint32_t code = 0;
    if (t1[0] != '<' || t1[length - 1] != '>' || length < 4 || length % 2 != 0 ||
        nBytes > kMaxCodeBytes || !ScanCodeToken(t1, length, code)) {
      ReportEngineError(kErrSyntaxError, -1, "Illegal entry in cidchar block in CMap");
    } else {
      // A cidchar entry is added as a range of one code.
      AddCidRange(code, code, nBytes, ScanDecimalPrefix(t2));
    }
    // Running out of input inside the block ends it without a report.
    if (!Next(tokens, t1)) return;
  }
}

void CodeToCidMap::ReadCidRanges(CMapTokenizer& tokens, char* t1, char* t2, char* t3) {
  if (!Next(tokens, t1)) return;
  while (!TokenIs(t1, "endcidrange")) {
    if (!Next(tokens, t2) || TokenIs(t2, "endcidrange") || !Next(tokens, t3) ||
        TokenIs(t3, "endcidrange")) {
      ReportEngineError(kErrSyntaxError, -1, "Illegal entry in cidrange block in CMap");
      return;
    }
    const std::size_t length = std::strlen(t1);
    const std::int32_t nBytes = static_cast<std::int32_t>((length - 2) / 2);
    std::uint32_t low = 0, high = 0;
    // Bounds of the wrong form, or longer than a code may be, are skipped.
    if (t1[0] == '<' && t2[0] == '<' && std::strlen(t2) == length && length >= 4 &&
        length % 2 == 0 && nBytes <= kMaxCodeBytes && ScanCodeToken(t1, length, low) &&
        ScanCodeToken(t2, length, high)) {
      AddCidRange(low, high, nBytes, ScanDecimalPrefix(t3));
    }
    if (!Next(tokens, t1)) return;
  }
}

// Walks or creates one trie level per leading byte of low, then sets the last-level entries from
// low's last byte to high's, each CID one more than the one before. For example, <0120> to <0122>
// with cid 10 maps 0x20, 0x21 and 0x22 under node 0x01 to 10, 11 and 12. high's leading bytes are
// not used, and a high last byte below low's sets nothing.
void CodeToCidMap::AddCidRange(std::uint32_t low, std::uint32_t high, std::int32_t nBytes,
                               std::int32_t cid) {
  CidTreeNode* node = tree_.get();
  for (std::int32_t k = 1; k < nBytes; ++k) {
    // The shift picks bytes from the most significant down. For nBytes 3 and low 0x0A0B0C, k = 1
    // gives 0x0A and k = 2 gives 0x0B.
    CidTreeEntry& entry = node->entries[(low >> (8 * (nBytes - k))) & 0xFF];
    if (!entry.subtree) {
      entry.subtree = std::make_unique<CidTreeNode>();  // a CID held here is dropped
      entry.cid = 0;
    }
    node = entry.subtree.get();
  }
  const std::uint32_t first = low & 0xFF, last = high & 0xFF;
  for (std::uint32_t byte = first; byte <= last; ++byte) {
    CidTreeEntry& entry = node->entries[byte];
    // A byte that already leads to longer codes cannot also end one, so it is reported and keeps
    // its subtree.
    if (entry.subtree) {
      ReportEngineError(kErrSyntaxError, -1, "Invalid CID ({0:x} - {1:x} [{2:d} bytes]) in CMap",
                        low, high, nBytes);
    } else {
      // The sum is formed unsigned, so a large cid plus the offset wraps modulo 2^32 instead of
      // overflowing a signed value.
      entry.cid = static_cast<std::int32_t>(static_cast<std::uint32_t>(cid) + (byte - first));
    }
  }
}

void CodeToCidMap::IncludeByName(CodeToCidMapCache& cache, const char* name) {
  Include(cache.Get(collection_, EngineString(name)));
}

void CodeToCidMap::IncludeObject(CodeToCidMapCache& cache, const PdfObject& object,
                                 std::int32_t depth) {
  Include(LoadFromObject(cache, collection_, object, depth));
}

void CodeToCidMap::Include(SharedRef<CodeToCidMap> included) {
  if (included == nullptr) return;  // the loader has reported
  // The included map's identity flag replaces this map's. Its entries are copied into the current
  // trie, so entries read later can override them.
  identity_ = included->identity_;
  if (included->tree_) CopyTree(*tree_, *included->tree_);
}

void CodeToCidMap::CopyTree(CidTreeNode& destination, const CidTreeNode& source) {
  // Subtrees are created as needed and recursed into. Single-byte CIDs are copied over, including
  // 0, so an unmapped source byte clears a CID already in the destination.
  for (std::size_t i = 0; i < source.entries.size(); ++i) {
    const CidTreeEntry& from = source.entries[i];
    CidTreeEntry& to = destination.entries[i];
    if (from.subtree) {
      if (!to.subtree) {
        to.subtree = std::make_unique<CidTreeNode>();
        to.cid = 0;
      }
      CopyTree(*to.subtree, *from.subtree);  // depth bounded by kMaxCodeBytes
    } else if (to.subtree) {
      // A destination byte with longer codes beneath it keeps them when the source maps that byte
      // alone.
      ReportEngineError(kErrSyntaxError, -1, "Collision in usecmap");
    } else {
      to.cid = from.cid;
    }
  }
}

std::int32_t CodeToCidMap::LookupCid(const unsigned char* bytes, std::int32_t length,
                                     std::uint32_t& code, std::int32_t& used) const {
  if (length < 1) {  // no code at all
    code = 0;
    used = 0;
    return 0;
  }
  if (tree_) {
    const CidTreeNode* node = tree_.get();
    std::uint32_t value = 0;
    for (std::int32_t i = 0; i < length; ++i) {
      // value gathers the bytes read so far, most significant first; 0x81 then 0x40 gives 0x8140.
      value = (value << 8) + bytes[i];
      const CidTreeEntry& entry = node->entries[bytes[i]];
      // The first byte with no subtree ends the code; its CID is 0 when the code is unmapped.
      if (!entry.subtree) {
        code = value;
        used = i + 1;
        return entry.cid;
      }
      node = entry.subtree.get();
    }
  }
  // Reached only when there is no trie or every byte led into a subtree. An identity map then
  // takes two bytes as the CID, so 0x12 0x34 gives 0x1234.
  if (identity_ && length >= 2) {
    used = 2;
    code = (static_cast<std::uint32_t>(bytes[0]) << 8) + bytes[1];
    return static_cast<std::int32_t>(code);
  }
  // Otherwise one byte is consumed with CID 0, so a caller always advances by at least one byte.
  used = 1;
  code = bytes[0];
  return 0;
}

bool CodeToCidMap::HasName(const EngineString& collection, const EngineString& name) const {
  // Maps read from streams have no name, so they never match a cache lookup.
  return name_.has_value() && collection_.Compare(collection) == 0 && name_->Compare(name) == 0;
}

CodeToCidMapCache::CodeToCidMapCache(CMapFileOpener open) : open_(std::move(open)) {}

CodeToCidMapCache::~CodeToCidMapCache() = default;

FilePtr CodeToCidMapCache::OpenCMapFile(const EngineString& collection,
                                        const EngineString& name) const {
  // Without an opener no file is ever found, which leaves only the identity names to Load.
  return open_ ? open_(collection, name) : nullptr;
}

const CodeToCidMap* CodeToCidMapCache::Slot(std::int32_t index) const {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  return slots_[static_cast<std::size_t>(index)].get();
}

SharedRef<CodeToCidMap> CodeToCidMapCache::Get(const EngineString& collection,
                                               const EngineString& name) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  // A hit returns before the loading bookkeeping, so cached maps count toward neither the depth
  // nor the per-load limit.
  if (SharedRef<CodeToCidMap> cached = TakeMatchingSlot(
          slots_, [&](const CodeToCidMap& map) { return map.HasName(collection, name); })) {
    return cached;
  }
  // loading_ holds the chain now being read. Finding the pair there means the map includes itself,
  // directly or through others.
  const bool cycle = std::any_of(loading_.begin(), loading_.end(), [&](const auto& entry) {
    return entry.first.Compare(collection) == 0 && entry.second.Compare(name) == 0;
  });
  if (cycle) {
    ReportEngineError(kErrSyntaxError, -1, "CMap '{0:t}' includes itself", name);
    return nullptr;
  }
  if (static_cast<std::int32_t>(loading_.size()) >= CodeToCidMap::kMaxIncludeDepth) {
    ReportEngineError(kErrSyntaxError, -1, "CMaps include each other too deeply at '{0:t}'", name);
    return nullptr;
  }
  // An empty chain marks an outermost load, which resets the count. The count is tested before it
  // grows, so the 65th included CMap read in one load is refused.
  if (loading_.empty()) {
    includedInLoad_ = 0;
  } else if (includedInLoad_++ >= CodeToCidMap::kMaxIncludedPerLoad) {
    ReportEngineError(kErrSyntaxError, -1, "CMaps include too many others at '{0:t}'", name);
    return nullptr;
  }
  loading_.emplace_back(collection, name);
  SharedRef<CodeToCidMap> map;
  {
    const LoadingMark mark(loading_);
    // The lock stays held, so a nested include re-enters Get on this thread through the recursive
    // mutex.
    map = CodeToCidMap::Load(*this, collection, name);
  }
  // A failed load stores nothing, so the next Get for the name tries the file again.
  if (map == nullptr) return nullptr;
  PushFrontSlot(slots_, map.get());  // the slot's reference; the caller keeps the load's
  return map;
}

}  // namespace tv
