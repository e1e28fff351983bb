/*
 * Builds a Type 0 font from its dictionary and decodes its text. Read takes the first descendant
 * and reads, in this order, the Registry-Ordering collection, the Unicode maps, the CMap named by
 * Encoding, the CIDToGIDMap of TrueType-based descendants, and the default and per-CID metrics.
 * The W and W2 arrays become ranges sorted by first CID, which NextChar searches by halving for
 * each decoded CID. NextChar runs the text's bytes through the CMap and returns the CID, its
 * Unicode values and its displacement. The tag-copy constructor passes the CMap and Unicode map to
 * the copy through ShareRef and copies the parsed metrics.
 */
#include "engine/fonts/CompositeFont.h"

#include <algorithm>
#include <array>

#include "engine/fonts/FontDictStrings.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/settings/EngineSettingsLease.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

namespace {

// Keys and messages are taken from CompositeFontTexts by position, so these indices must follow
// that table's order; entries 18 to 20 are one text, and so are 23 to 25.
constexpr std::string_view kDescendantFonts = CompositeFontTexts[0];
constexpr std::string_view kMissingDescendants = CompositeFontTexts[1];
constexpr std::string_view kBadDescendant = CompositeFontTexts[2];
constexpr std::string_view kCidSystemInfo = CompositeFontTexts[3];
constexpr std::string_view kMissingSystemInfo = CompositeFontTexts[4];
constexpr std::string_view kRegistry = CompositeFontTexts[5];
constexpr std::string_view kOrdering = CompositeFontTexts[6];
constexpr std::string_view kInvalidSystemInfo = CompositeFontTexts[7];
constexpr std::string_view kIdentityCollection = CompositeFontTexts[8];
constexpr std::string_view kUcsCollection = CompositeFontTexts[9];
constexpr std::string_view kUnknownCollection = CompositeFontTexts[10];
constexpr std::string_view kEncoding = CompositeFontTexts[11];
constexpr std::string_view kMissingEncoding = CompositeFontTexts[12];
constexpr std::string_view kCidToGidMap = CompositeFontTexts[13];
constexpr std::string_view kIdentity = CompositeFontTexts[14];
constexpr std::string_view kBadCidToGidMap = CompositeFontTexts[15];
constexpr std::string_view kDW = CompositeFontTexts[16];
constexpr std::string_view kW = CompositeFontTexts[17];
constexpr std::string_view kBadWidthRange = CompositeFontTexts[18];
constexpr std::string_view kBadWidthList = CompositeFontTexts[19];
constexpr std::string_view kBadWidthItem = CompositeFontTexts[20];
constexpr std::string_view kDW2 = CompositeFontTexts[21];
constexpr std::string_view kW2 = CompositeFontTexts[22];
constexpr std::string_view kBadVerticalRange = CompositeFontTexts[23];
constexpr std::string_view kBadVerticalList = CompositeFontTexts[24];
constexpr std::string_view kBadVerticalItem = CompositeFontTexts[25];

// The CMap of an Encoding value, through the settings' CMap cache. Without
// map services only the identity CMaps and embedded CMap streams load.
SharedRef<CodeToCidMap> LoadCMap(const EngineString& collection, const PdfObject& encoding) {
  EngineSettings* settings = CurrentEngineSettings();
  if (CodeToCidMapCache* cache = settings != nullptr ? settings->CMapCache() : nullptr) {
    return SharedRef<CodeToCidMap>(CodeToCidMap::LoadFromObject(*cache, collection, encoding));
  }
  // A cache built for this call alone, whose file opener returns an empty FilePtr for every
  // collection and name.
  CodeToCidMapCache withoutFiles(
      [](const EngineString&, const EngineString&) { return FilePtr(); });
  return SharedRef<CodeToCidMap>(CodeToCidMap::LoadFromObject(withoutFiles, collection, encoding));
}

// The last range whose first CID is at most cid, when it covers cid.
template <typename Range>
const Range* FindRange(std::span<const Range> ranges, std::uint32_t cid) {
  // Precondition: ranges sorted by first CID. The loop keeps ranges[lo].first <= cid and
  // ranges[hi].first > cid (or hi at the end), so lo ends on the last range starting at or before
  // cid, and only that range is tested. Example: {1-5}, {10-20}, {30-30} with cid 12 gives mid 1
  // (lo = 1), then mid 2 (hi = 2), so {10-20} is found; cid 25 ends on the same range and returns
  // null.
  if (ranges.empty() || cid < ranges.front().first) return nullptr;
  std::size_t lo = 0;
  std::size_t hi = ranges.size();
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (ranges[mid].first <= cid) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return cid <= ranges[lo].last ? &ranges[lo] : nullptr;
}

template <typename Range>
void SortByFirstCid(std::vector<Range>& ranges) {
  // std::sort is not stable: among ranges with equal first CIDs the order, and so the one
  // FindRange picks, is unspecified.
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.first < b.first; });
}

// Counts the items a metrics array reader examines; the first item past the
// bound is reported once and ends the reading.
class ItemBudget {
 public:
  explicit ItemBudget(std::string_view message) : message_(message) {}
  // The count is cumulative over all calls. With kMaxMetricsItems = 4194304, a total of exactly
  // 4194304 passes, and every Take after the total exceeds it returns false, with a single report.
  bool Take(std::int64_t items) {
    used_ += items;
    if (used_ <= CompositeFont::kMaxMetricsItems) return true;
    if (!reported_) ReportEngineError(kErrSyntaxError, -1, message_);
    reported_ = true;
    return false;
  }

 private:
  std::string_view message_;
  std::int64_t used_ = 0;
  bool reported_ = false;
};

}  // namespace

CompositeFont::CompositeFont(const CrossRefTable* /*xref*/, std::string_view tag, FontObjectRef id,
                             std::optional<EngineString> name, PdfFontType type,
                             FontObjectRef embeddedFileRef, const PdfDict& fontDict)
    : PdfFont(tag, id, std::move(name), type, embeddedFileRef) {
  // A failed Read leaves whatever members it had already set.
  ok_ = Read(fontDict);
}

CompositeFont::CompositeFont(const CompositeFont& other, std::string_view tag)
    : PdfFont(other, tag),
      collection_(other.collection_),
      cMap_(ShareRef(other.cMap_.get())),
      toUnicode_(ShareRef(other.toUnicode_.get())),
      toUnicodeByCode_(other.toUnicodeByCode_),
      mapUnknownCharNames_(other.mapUnknownCharNames_),
      defaultWidth_(other.defaultWidth_),
      defaultHeight_(other.defaultHeight_),
      defaultVy_(other.defaultVy_),
      widthRanges_(other.widthRanges_),
      verticalRanges_(other.verticalRanges_),
      cidToGid_(other.cidToGid_) {}

CompositeFont::~CompositeFont() = default;

std::unique_ptr<PdfFont> CompositeFont::CopyWithTag(std::string_view tag) const {
  return std::unique_ptr<PdfFont>(new CompositeFont(*this, tag));
}

bool CompositeFont::Read(const PdfDict& fontDict) {
  const PdfObject descendants = fontDict.Lookup(kDescendantFonts);
  if (!descendants.IsArray() || descendants.GetArray()->Count() < 1) {
    ReportEngineError(kErrSyntaxError, -1, kMissingDescendants);
    return false;
  }
  // Only the first descendant counts.
  const PdfObject descendantObject = descendants.GetArray()->Get(0);
  if (!descendantObject.IsDict()) {
    ReportEngineError(kErrSyntaxError, -1, kBadDescendant);
    return false;
  }
  const PdfDict& descendant = *descendantObject.GetDict();
  ReadDescriptor(descendant);
  // collection_ must be set before ReadUnicodeMaps and LoadCMap, which dereference it.
  if (!ReadCollection(descendant)) return false;
  ReadUnicodeMaps(fontDict);

  const PdfObject encoding = fontDict.Lookup(kEncoding);
  if (encoding.IsNull()) {
    ReportEngineError(kErrSyntaxError, -1, kMissingEncoding);
    return false;
  }
  // An empty result makes the font not Ok, and no metrics are read.
  cMap_ = LoadCMap(*collection_, encoding);
  if (!cMap_) return false;  // the loader has reported

  if (Type() == kFontCidType2 || Type() == kFontCidType2OpenType) ReadCidToGidMap(descendant);
  if (const PdfObject width = descendant.Lookup(kDW); width.IsInt()) {
    // Only an integer DW is used, in thousandths of a text space unit: 1000 gives 1.0. Otherwise
    // the default 1.0 stays.
    defaultWidth_ = width.GetInt() * 0.001;
  }
  if (const PdfObject widths = descendant.Lookup(kW); widths.IsArray()) {
    ReadWidths(*widths.GetArray());
  }
  // DW2 counts only with exactly two entries, each taken if numeric: [880 -1000] gives vy 0.88 and
  // height -1.0.
  if (const PdfObject metrics = descendant.Lookup(kDW2);
      metrics.IsArray() && metrics.GetArray()->Count() == 2) {
    if (const PdfObject vy = metrics.GetArray()->Get(0); vy.IsNum()) {
      defaultVy_ = vy.GetNum() * 0.001;
    }
    if (const PdfObject height = metrics.GetArray()->Get(1); height.IsNum()) {
      defaultHeight_ = height.GetNum() * 0.001;
    }
  }
  if (const PdfObject metrics = descendant.Lookup(kW2); metrics.IsArray()) {
    ReadVerticalMetrics(*metrics.GetArray());
  }
  return true;
}

bool CompositeFont::ReadCollection(const PdfDict& descendant) {
  const PdfObject info = descendant.Lookup(kCidSystemInfo);
  if (!info.IsDict()) {
    ReportEngineError(kErrSyntaxError, -1, kMissingSystemInfo);
    return false;
  }
  const PdfObject registry = info.GetDict()->Lookup(kRegistry);
  const PdfObject ordering = info.GetDict()->Lookup(kOrdering);
  if (!registry.IsString() || !ordering.IsString()) {
    ReportEngineError(kErrSyntaxError, -1, kInvalidSystemInfo);
    return false;
  }
  // Registry and Ordering joined by a hyphen, e.g. Adobe and Japan1 give Adobe-Japan1; this is the
  // text ReadUnicodeMaps compares with Adobe-Identity and Adobe-UCS.
  collection_ = *registry.GetString();
  collection_->AppendChar('-').Append(*ordering.GetString());
  return true;
}

void CompositeFont::ReadUnicodeMaps(const PdfDict& fontDict) {
  EngineSettings* settings = CurrentEngineSettings();
  mapUnknownCharNames_ = settings != nullptr && settings->MapsUnknownCharNames();

  toUnicode_ = ReadToUnicode(fontDict, 16, nullptr);
  // Without a ToUnicode stream the map comes from the collection and is keyed by CID, hence
  // toUnicodeByCode_ false. Identity and UCS collections get an identity map; others go through
  // the settings, and a missing map is reported.
  if (!toUnicode_) {
    toUnicodeByCode_ = false;
    if (collection_->View() == kIdentityCollection || collection_->View() == kUcsCollection) {
      toUnicode_ = FontUnicodeMap(CodeToUnicodeMap::CreateIdentity());
    } else if (settings != nullptr) {
      toUnicode_ = FontUnicodeMap(settings->LoadCidToUnicode(*collection_));
    }
    if (!toUnicode_) ReportEngineError(kErrSyntaxError, -1, kUnknownCollection, *collection_);
  }

  // A configured map for this font name rewrites each code's first value.
  if (Name() == nullptr || settings == nullptr) return;
  FontUnicodeMap loaded(settings->LoadUnicodeToUnicode(*Name()));
  if (!loaded) return;
  if (!toUnicode_) {
    toUnicode_ = std::move(loaded);
    return;
  }
  // A collection's map is shared through the settings' cache with every
  // other font and thread that uses it: only a copy of it is changed.
  if (toUnicode_->IsShared()) toUnicode_ = FontUnicodeMap(toUnicode_->Copy());
  for (std::uint32_t code = 0; code < toUnicode_->MapLength(); ++code) {
    std::array<std::uint32_t, CodeToUnicodeEntry::kMaxValues> current{};
    std::array<std::uint32_t, CodeToUnicodeEntry::kMaxValues> mapped{};
    // Codes with no value are skipped, and an entry is kept as it was when the loaded map has
    // nothing for its first value.
    if (toUnicode_->Lookup(code, current.data(), 1) < 1) continue;
    const std::int32_t count =
        loaded->Lookup(current[0], mapped.data(), static_cast<std::int32_t>(mapped.size()));
    if (count > 0) toUnicode_->SetEntry(code, mapped.data(), count);
  }
}

void CompositeFont::ReadCidToGidMap(const PdfDict& descendant) {
  const PdfObject map = descendant.Lookup(kCidToGidMap);
  if (map.IsStream()) {
    DataStream& stream = *map.GetStream();
    // high carries across blocks, so a pair split between two blocks still joins. Bytes 0x01 0x2C
    // make GID 300 at the index of the next CID; a trailing odd byte is dropped.
    std::int32_t high = -1;  // the first byte of a pair, while the second is awaited
    ReadWholeStream(stream, FontStreamByteCap(), [this, &high](auto block) {
      for (const std::uint8_t byte : block) {
        if (high < 0) {
          high = byte;
        } else {
          cidToGid_.push_back(static_cast<std::uint16_t>(high << 8 | byte));
          high = -1;
        }
      }
    });
    stream.Close();
  } else if (!map.IsName(kIdentity) && !map.IsNull()) {
    ReportEngineError(kErrSyntaxError, -1, kBadCidToGidMap);
  }
}

void CompositeFont::ReadWidths(const PdfArray& widths) {
  ItemBudget budget(kBadWidthItem);
  std::int32_t i = 0;
  // Each outer step costs two items. Example: [1 [500 600] 10 20 250] yields {1,1,0.5}, {2,2,0.6}
  // and {10,20,0.25}.
  while (i + 1 < widths.Count() && budget.Take(2)) {
    const PdfObject first = widths.Get(i);
    const PdfObject second = widths.Get(i + 1);
    if (first.IsInt() && second.IsInt()) {
      // c_first c_last w
      if (i + 2 >= widths.Count()) {
        ReportEngineError(kErrSyntaxError, -1, kBadWidthRange);
        // Moving on by one lets the second integer start a new item.
        i += 1;
        continue;
      }
      if (const PdfObject width = widths.Get(i + 2); width.IsNum()) {
        widthRanges_.push_back({static_cast<std::uint32_t>(first.GetInt()),
                                static_cast<std::uint32_t>(second.GetInt()),
                                width.GetNum() * 0.001});
      } else {
        ReportEngineError(kErrSyntaxError, -1, kBadWidthRange);
      }
      i += 3;
    } else if (first.IsInt() && second.IsArray()) {
      // c [w1 w2 ...]
      const PdfArray& list = *second.GetArray();
      auto cid = static_cast<std::uint32_t>(first.GetInt());
      // Each inner entry costs one item, so repeated references to one large inner array use up
      // the budget.
      for (std::int32_t j = 0; j < list.Count() && budget.Take(1); ++j) {
        if (const PdfObject width = list.Get(j); width.IsNum()) {
          widthRanges_.push_back({cid, cid, width.GetNum() * 0.001});
          ++cid;
        } else {
          ReportEngineError(kErrSyntaxError, -1, kBadWidthList);
        }
      }
      i += 2;
    } else {
      // An item of any other shape is reported and skipped by one position.
      ReportEngineError(kErrSyntaxError, -1, kBadWidthItem);
      i += 1;
    }
  }
  SortByFirstCid(widthRanges_);
}

void CompositeFont::ReadVerticalMetrics(const PdfArray& metrics) {
  ItemBudget budget(kBadVerticalItem);
  std::int32_t i = 0;
  while (i + 1 < metrics.Count() && budget.Take(2)) {
    const PdfObject first = metrics.Get(i);
    const PdfObject second = metrics.Get(i + 1);
    if (first.IsInt() && second.IsInt()) {
      // c_first c_last w1y vx vy
      if (i + 4 >= metrics.Count()) {
        ReportEngineError(kErrSyntaxError, -1, kBadVerticalRange);
        i += 1;
        continue;
      }
      const PdfObject height = metrics.Get(i + 2);
      const PdfObject vx = metrics.Get(i + 3);
      const PdfObject vy = metrics.Get(i + 4);
      if (height.IsNum() && vx.IsNum() && vy.IsNum()) {
        verticalRanges_.push_back({static_cast<std::uint32_t>(first.GetInt()),
                                   static_cast<std::uint32_t>(second.GetInt()),
                                   height.GetNum() * 0.001, vx.GetNum() * 0.001,
                                   vy.GetNum() * 0.001});
      } else {
        ReportEngineError(kErrSyntaxError, -1, kBadVerticalRange);
      }
      i += 5;
    } else if (first.IsInt() && second.IsArray()) {
      // c [w1y vx vy ...], in triples
      const PdfArray& list = *second.GetArray();
      auto cid = static_cast<std::uint32_t>(first.GetInt());
      // Each triple costs three items; a trailing triple with fewer than three entries is
      // reported.
      for (std::int32_t j = 0; j < list.Count() && budget.Take(3); j += 3) {
        const PdfObject height = list.Get(j);
        const PdfObject vx = list.Get(j + 1);
        const PdfObject vy = list.Get(j + 2);
        if (j + 2 < list.Count() && height.IsNum() && vx.IsNum() && vy.IsNum()) {
          verticalRanges_.push_back(
              {cid, cid, height.GetNum() * 0.001, vx.GetNum() * 0.001, vy.GetNum() * 0.001});
          ++cid;
        } else {
          ReportEngineError(kErrSyntaxError, -1, kBadVerticalList);
        }
      }
      i += 2;
    } else {
      ReportEngineError(kErrSyntaxError, -1, kBadVerticalItem);
      i += 1;
    }
  }
  SortByFirstCid(verticalRanges_);
}

std::int32_t CompositeFont::GetWritingMode() const { return cMap_ ? cMap_->WritingMode() : 0; }

std::int32_t CompositeFont::NextChar(const std::uint8_t* text, std::int32_t length,
                                     std::uint32_t& code, std::uint32_t* unicode,
                                     std::int32_t capacity, std::int32_t& unicodeCount, double& dx,
                                     double& dy, double& ox, double& oy) const {
  // Every output is reset first, so early returns give zero code, no Unicode values and no
  // displacement.
  code = 0;
  unicodeCount = 0;
  dx = dy = ox = oy = 0;
  if (length < 1) return 0;
  // Without a CMap one byte is consumed so the caller still advances.
  if (!cMap_) return 1;

  std::uint32_t characterCode = 0;
  std::int32_t used = 0;
  // characterCode receives the code's value and used its byte count; code reports the CID, not the
  // character code.
  const auto cid = static_cast<std::uint32_t>(cMap_->LookupCid(text, length, characterCode, used));
  code = cid;
  if (toUnicode_) {
    // A ToUnicode stream is looked up by character code, a collection map by CID.
    unicodeCount = toUnicode_->Lookup(toUnicodeByCode_ ? characterCode : cid, unicode, capacity);
  }
  // With the setting on, a CID without Unicode value is given as its own value.
  if (unicodeCount == 0 && capacity >= 1 && mapUnknownCharNames_) {
    unicode[0] = cid;
    unicodeCount = 1;
  }

  if (cMap_->WritingMode() == 0) {
    dx = defaultWidth_;
    if (const CidWidthRange* range = FindRange<CidWidthRange>(widthRanges_, cid)) {
      dx = range->width;
    }
  } else {
    dy = defaultHeight_;
    // The default vertical origin is half the default width: DW 1000 gives ox 0.5.
    ox = defaultWidth_ / 2;
    oy = defaultVy_;
    if (const CidVerticalRange* range = FindRange<CidVerticalRange>(verticalRanges_, cid)) {
      dy = range->height;
      ox = range->vx;
      oy = range->vy;
    }
  }
  // Clamped so every call consumes at least one byte and never more than remain.
  return std::clamp(used, 1, length);
}

}  // namespace tv
