/*
 * Builds the per-code tables of a single-byte font in one fixed order at construction. It first
 * takes standard-font metrics found through a blank-free alias lookup, then the descriptor, the
 * font matrix and the Type 3 entries. After those come the encoding, the Unicode map and the
 * widths, each reading what the earlier steps left in encoding_, flags_ and the metric fields.
 * Glyph names come from the dictionary's base encoding, from an embedded Type 1 or CFF program
 * parsed here, or from built-in tables, and Differences are applied last. Names that must outlive
 * their source are copied into ownedNames_, and encoding_ points at those copies.
 */
#include "engine/fonts/SimpleFont.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/fonts/FontDictStrings.h"
#include "engine/fonts/NumericGlyphNames.h"
#include "engine/fonts/files/CffFontFile.h"
#include "engine/fonts/files/Type1FontFile.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/settings/EngineSettingsLease.h"
#include "engine/tables/BuiltinEncodingTables.h"
#include "engine/tables/StandardFontTable.h"

namespace tv {

namespace {

// Keys and message texts are taken by position from SimpleFontTexts, so each index must stay in
// step with that table.
constexpr std::string_view kFontMatrixKey = SimpleFontTexts[0];
constexpr std::string_view kFontBBox = SimpleFontTexts[1];
constexpr std::string_view kCharProcs = SimpleFontTexts[2];
constexpr std::string_view kBadCharProcs = SimpleFontTexts[3];
constexpr std::string_view kResources = SimpleFontTexts[4];
constexpr std::string_view kEncoding = SimpleFontTexts[5];
constexpr std::string_view kBaseEncoding = SimpleFontTexts[6];
constexpr std::string_view kDifferences = SimpleFontTexts[13];
constexpr std::string_view kBadDifference = SimpleFontTexts[14];
constexpr std::string_view kNotdef = SimpleFontTexts[15];
constexpr std::string_view kFirstChar = SimpleFontTexts[20];
constexpr std::string_view kLastChar = SimpleFontTexts[21];
constexpr std::string_view kWidths = SimpleFontTexts[22];
constexpr std::string_view kSpace = SimpleFontTexts[23];

// TakeStandardWidths gives this code the standard font's space width before the per-code loop,
// whatever name the encoding puts there.
constexpr std::int32_t kSpaceCode = 32;
// The largest difference from the first code's width at which BuildWidths still treats a width as
// equal when deciding fixed pitch.
constexpr double kWidthTolerance = 0.00001;

// Signed byte comparison, as the substitution table is ordered.
int CompareSignedBytes(std::string_view a, std::string_view b) {
  // Bytes compare as signed char, so a byte of 0x80 or above sorts before ASCII; on a shared
  // prefix the shorter string is less, e.g. "Arial" against "ArialBold" gives -1.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<signed char>(a[i]);
    const auto y = static_cast<signed char>(b[i]);
    if (x != y) return x - y;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The built-in table that an encoding name selects as a base encoding.
const char* const* BaseEncodingOfName(const PdfObject& name) {
  // Each table is selected by either of two names; any other name, or an object that is not a
  // name, gives null so the caller falls back to another source.
  if (name.IsName(SimpleFontTexts[7]) || name.IsName(SimpleFontTexts[10])) {
    return MacRomanEncodingTable;
  }
  if (name.IsName(SimpleFontTexts[8]) || name.IsName(SimpleFontTexts[11])) {
    return MacExpertEncodingTable;
  }
  if (name.IsName(SimpleFontTexts[9]) || name.IsName(SimpleFontTexts[12])) {
    return WinAnsiEncodingTable;
  }
  return nullptr;
}

// The terminator is copied too; the name must not be null.
std::unique_ptr<char[]> DuplicateName(const char* name) {
  const std::size_t length = std::strlen(name);
  auto copy = std::make_unique<char[]>(length + 1);
  std::memcpy(copy.get(), name, length + 1);
  return copy;
}

// The name and the 256 glyph names of an embedded program; both null when
// the program could not be parsed, the names also when it has none. The
// parser owns what it gives: it must outlive every use of the names.
struct ProgramEncoding {
  bool parsed = false;
  const char* name = nullptr;
  const char* const* names = nullptr;
  std::unique_ptr<Type1FontFile> type1;
  std::unique_ptr<CffFontFile> cff;
};

// Type 1 goes to the Type 1 loader and every other type to the CFF loader; parsed stays false only
// when the CFF loader returns null.
ProgramEncoding ParseProgram(PdfFontType type, const std::vector<std::uint8_t>& bytes) {
  ProgramEncoding program;
  const auto length = static_cast<std::int32_t>(bytes.size());
  if (type == kFontType1) {
    program.type1 = Type1FontFile::Load(bytes.data(), length);
    // A text-form program is read in place: both accessors run while the
    // bytes are still there.
    program.name = program.type1->GetName();
    program.names = program.type1->GetEncoding();
    program.parsed = true;
  } else if ((program.cff = CffFontFile::Load(bytes.data(), length))) {
    program.name = program.cff->GetFontName();
    program.names = program.cff->GetEncodingNames();
    program.parsed = true;
  }
  return program;
}

// Numeric-name mapping is on when no settings exist, while unknown-name mapping below is off in
// that case.
bool MapsNumericCharNames(const EngineSettings* settings) {
  return settings == nullptr || settings->MapsNumericCharNames();
}

bool MapsUnknownCharNames(const EngineSettings* settings) {
  return settings != nullptr && settings->MapsUnknownCharNames();
}

}  // namespace

// Only blanks are removed, so "Arial, Bold" is searched as "Arial,Bold" with its comma kept.
std::optional<std::int32_t> FindStandardFontAlias(const EngineString& name) {
  EngineString squeezed;
  for (const char c : name.View()) {
    if (c != ' ') squeezed.AppendChar(c);
  }
  std::size_t lo = 0;
  std::size_t hi = Base14SubstitutionMap.size();
  // The search keeps the entry at lo not greater than the key, so it ends on the last such entry;
  // a key that sorts before entry 0 leaves lo at 0 and the exact check below rejects it.
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (CompareSignedBytes(squeezed.View(), Base14SubstitutionMap[mid].alias) < 0) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  if (squeezed.View() != Base14SubstitutionMap[lo].alias) return std::nullopt;
  // The alias's standard name is turned into its StandardFontTable row by a linear scan; a name
  // with no row gives none.
  for (std::int32_t row = 0; row < kStandardFontCount; ++row) {
    if (Base14SubstitutionMap[lo].standardName == StandardFontTable[row].name) return row;
  }
  return std::nullopt;
}

SimpleFont::SimpleFont(const CrossRefTable* xref, std::string_view tag, FontObjectRef id,
                       std::optional<EngineString> name, PdfFontType type,
                       FontObjectRef embeddedFileRef, const PdfDict& fontDict)
    : PdfFont(tag, id, std::move(name), type, embeddedFileRef) {
  const std::optional<std::int32_t> standardFont =
      Name() != nullptr ? FindStandardFontAlias(*Name()) : std::nullopt;
  // Table metrics are in thousandths, e.g. an ascent of 718 becomes 0.718.
  const auto takeStandardMetrics = [this](const StandardFontRecord& font) {
    ascent_ = font.ascent * 0.001;
    descent_ = font.descent * 0.001;
    for (std::size_t i = 0; i < bbox_.size(); ++i) bbox_[i] = font.bbox[i] * 0.001;
  };
  // These first values are only defaults that ReadDescriptor may overwrite.
  if (standardFont) takeStandardMetrics(StandardFontTable[*standardFont]);
  ReadDescriptor(fontDict);
  // A stand-in without a program of its own is drawn with the standard
  // font, so the standard font's metrics win over the descriptor's.
  if (standardFont && !EmbeddedFileRef().IsSet()) {
    takeStandardMetrics(StandardFontTable[*standardFont]);
  }

  // At most six numeric entries are taken; non-numbers and missing positions keep the earlier
  // values of fontMatrix_.
  if (const PdfObject matrix = fontDict.Lookup(kFontMatrixKey); matrix.IsArray()) {
    const PdfArray& values = *matrix.GetArray();
    for (std::int32_t i = 0; i < 6 && i < values.Count(); ++i) {
      if (const PdfObject value = values.Get(i); value.IsNum()) {
        fontMatrix_[static_cast<std::size_t>(i)] = value.GetNum();
      }
    }
  }
  if (Type() == kFontType3) ReadType3Entries(fontDict);

  // The order matters: the Unicode map looks up the names in encoding_, and the widths use those
  // names and the flags_ set by ReadDescriptor.
  BuildEncoding(xref, fontDict, standardFont);
  BuildUnicodeMap(fontDict);
  BuildWidths(fontDict, standardFont);
  ok_ = true;
}

SimpleFont::SimpleFont(const SimpleFont& other, std::string_view tag)
    : PdfFont(other, tag),
      encoding_(other.encoding_),
      toUnicode_(ShareRef(other.toUnicode_.get())),
      widths_(other.widths_),
      charProcs_(other.charProcs_),
      resources_(other.resources_) {
  // encoding_ was copied as pointers; each owned name is copied again so the new font's pointers
  // refer to its own storage, not to the source font's.
  for (std::size_t code = 0; code < encoding_.size(); ++code) {
    if (other.ownedNames_[code]) SetOwnedName(code, other.ownedNames_[code].get());
  }
}

SimpleFont::~SimpleFont() = default;

std::unique_ptr<PdfFont> SimpleFont::CopyWithTag(std::string_view tag) const {
  return std::unique_ptr<PdfFont>(new SimpleFont(*this, tag));
}

void SimpleFont::ReadType3Entries(const PdfDict& fontDict) {
  // For Type 3 the font's own FontBBox overrides the box taken from the standard font or the
  // descriptor.
  if (const PdfObject box = fontDict.Lookup(kFontBBox); box.IsArray()) {
    const PdfArray& values = *box.GetArray();
    for (std::int32_t i = 0; i < 4 && i < values.Count(); ++i) {
      if (const PdfObject value = values.Get(i); value.IsNum()) {
        bbox_[static_cast<std::size_t>(i)] = value.GetNum();
      }
    }
  }
  // A CharProcs that is not a dictionary is reported and released, so GetCharProc then returns the
  // null object for every code.
  charProcs_ = fontDict.Lookup(kCharProcs);
  if (!charProcs_.IsDict()) {
    ReportEngineError(kErrSyntaxError, -1, kBadCharProcs);
    charProcs_.Release();
  }
  resources_ = fontDict.Lookup(kResources);
  if (!resources_.IsDict()) resources_.Release();
}

// Replacing an earlier owned copy frees it; encoding_ then points into the new copy.
void SimpleFont::SetOwnedName(std::size_t code, const char* name) {
  ownedNames_[code] = DuplicateName(name);
  encoding_[code] = ownedNames_[code].get();
}

void SimpleFont::BuildEncoding(const CrossRefTable* xref, const PdfDict& fontDict,
                               std::optional<std::int32_t> standardFont) {
  const PdfObject encoding = fontDict.Lookup(kEncoding);
  // Encoding may be a name or a dictionary; for a dictionary, its BaseEncoding entry picks the
  // table.
  const char* const* base =
      BaseEncodingOfName(encoding.IsDict() ? encoding.GetDict()->Lookup(kBaseEncoding) : encoding);

  // An embedded Type 1 or Type 1C program gives its name and, when the
  // dictionary chose no base encoding, its own encoding.
  bool fromProgram = false;
  ProgramEncoding program;
  if ((Type() == kFontType1 || Type() == kFontType1C) && EmbeddedFileRef().IsSet()) {
    const std::vector<std::uint8_t> bytes = ReadEmbeddedFile(xref);
    if (!bytes.empty()) program = ParseProgram(Type(), bytes);
    if (program.parsed) {
      if (program.name != nullptr) SetEmbeddedName(EngineString(program.name));
      // Program names are used only when the dictionary picked no table; fromProgram marks that
      // they must be copied, because program and its parser are destroyed when this method
      // returns.
      if (base == nullptr) {
        base = program.names;
        fromProgram = true;
      }
    }
  }
  // Fallback order: an unembedded alias of a standard font uses that font's built-in encoding;
  // otherwise TrueType uses WinAnsi and every other type uses Standard.
  if (base == nullptr) {
    if (standardFont && !EmbeddedFileRef().IsSet()) {
      base = StandardFontTable[*standardFont].builtinEncoding;
    } else {
      base = Type() == kFontTrueType ? WinAnsiEncodingTable : StandardEncodingTable;
    }
  }

  for (std::size_t code = 0; code < encoding_.size(); ++code) {
    encoding_[code] = base != nullptr ? base[code] : nullptr;
    if (fromProgram && encoding_[code] != nullptr) SetOwnedName(code, encoding_[code]);
  }
  // A CFF program's encoding leaves gaps that Standard fills.
  if (Type() == kFontType1C && EmbeddedFileRef().IsSet() && fromProgram) {
    for (std::size_t code = 0; code < encoding_.size(); ++code) {
      if (encoding_[code] == nullptr) encoding_[code] = StandardEncodingTable[code];
    }
  }
  // Differences run last so they override whatever base was chosen.
  if (encoding.IsDict()) ApplyDifferences(*encoding.GetDict());
}

void SimpleFont::ApplyDifferences(const PdfDict& encodingDict) {
  const PdfObject differences = encodingDict.Lookup(kDifferences);
  if (!differences.IsArray()) return;
  const PdfArray& items = *differences.GetArray();
  // A name before any number applies to code 0. For example, [32 /space /exclam 65 /A] sets codes
  // 32, 33 and 65. A name whose code falls outside 0..255 is skipped but still advances the code.
  // Items that are neither a number nor a name are reported and leave the code unchanged.
  std::int64_t code = 0;
  for (std::int32_t i = 0; i < items.Count(); ++i) {
    const PdfObject item = items.Get(i);
    if (item.IsInt()) {
      code = item.GetInt();
    } else if (item.IsName()) {
      if (code >= 0 && code <= 255) SetOwnedName(static_cast<std::size_t>(code), item.GetName());
      ++code;
    } else {
      ReportEngineError(kErrSyntaxError, -1, kBadDifference, item.TypeName());
    }
  }
}

void SimpleFont::BuildUnicodeMap(const PdfDict& fontDict) {
  EngineSettings* settings = CurrentEngineSettings();
  std::array<std::uint32_t, 256> values = {};
  bool missing = false;
  bool hexNames = false;
  for (std::size_t code = 0; code < encoding_.size(); ++code) {
    const char* name = encoding_[code];
    if (name == nullptr) continue;
    // Without settings every name gets 0 and counts as missing.
    values[code] = settings != nullptr ? settings->LookupGlyphNameUnicode(name) : 0;
    if (values[code] == 0 && name != kNotdef) {
      missing = true;
      // Whether any unresolved name looks hex-like decides how NumericGlyphNameValue reads every
      // unresolved name in the next pass.
      hexNames = hexNames || IsHexLikeGlyphName(name);
    }
  }
  // Numeric mapping takes precedence: when it is on, unknown-name mapping is never tried, even for
  // names it leaves unresolved.
  if (missing && MapsNumericCharNames(settings)) {
    for (std::size_t code = 0; code < encoding_.size(); ++code) {
      const char* name = encoding_[code];
      if (name == nullptr || name == kNotdef || values[code] != 0) continue;
      const std::optional<std::uint32_t> value = NumericGlyphNameValue(name, hexNames);
      // Values above 0xFFFF are dropped and leave the code at 0.
      if (value && *value <= 0xFFFF) values[code] = *value;
    }
  } else if (missing && MapsUnknownCharNames(settings)) {
    // Every code still at 0, including codes with no name, maps to itself, e.g. code 65 gives
    // 0x41.
    for (std::size_t code = 0; code < values.size(); ++code) {
      if (values[code] == 0) values[code] = static_cast<std::uint32_t>(code);
    }
  }
  toUnicode_ = FontUnicodeMap(CodeToUnicodeMap::Create8Bit(values));
  // The font's ToUnicode entry is read as an 8-bit map, with the map built above passed in.
  toUnicode_ = ReadToUnicode(fontDict, 8, std::move(toUnicode_));

  // A configured map for this font name rewrites each code's first value.
  if (Name() == nullptr || settings == nullptr) return;
  const FontUnicodeMap loaded(settings->LoadUnicodeToUnicode(*Name()));
  if (!loaded) return;
  values.fill(0);
  FontUnicodeMap remapped(CodeToUnicodeMap::Create8Bit(values));
  // Each code's first value is looked up in the loaded map. A code with no value, or whose value
  // the loaded map lacks, keeps what the zero-filled remapped map gives it.
  for (std::uint32_t code = 0; code < 256; ++code) {
    std::array<std::uint32_t, CodeToUnicodeEntry::kMaxValues> current{};
    std::array<std::uint32_t, CodeToUnicodeEntry::kMaxValues> mapped{};
    if (toUnicode_->Lookup(code, current.data(), 1) < 1) continue;
    const std::int32_t count =
        loaded->Lookup(current[0], mapped.data(), static_cast<std::int32_t>(mapped.size()));
    if (count > 0) remapped->SetEntry(code, mapped.data(), count);
  }
  toUnicode_ = std::move(remapped);
}

void SimpleFont::TakeStandardWidths(std::int32_t standardFont) {
  const StandardFontWidthHash& widths = StandardFontWidths(standardFont);
  std::uint16_t width = 0;
  // Code 32 gets the space width first; the loop below overwrites it when the name at 32 has its
  // own entry. Codes whose names have no entry keep the missing width set before.
  if (widths.Lookup(kSpace.data(), width)) widths_[kSpaceCode] = width * 0.001;
  for (std::size_t code = 0; code < encoding_.size(); ++code) {
    if (encoding_[code] != nullptr && widths.Lookup(encoding_[code], width)) {
      widths_[code] = width * 0.001;
    }
  }
}

void SimpleFont::BuildWidths(const PdfDict& fontDict, std::optional<std::int32_t> standardFont) {
  // Every code starts at the descriptor's missing width, in thousandths.
  widths_.fill(missingWidth_ * 0.001);
  std::int32_t first = 0;
  if (const PdfObject value = fontDict.Lookup(kFirstChar); value.IsInt()) first = value.GetInt();
  // An out-of-range FirstChar falls back to 0 and an out-of-range LastChar to 255.
  if (first < 0 || first > 255) first = 0;
  std::int32_t last = 255;
  if (const PdfObject value = fontDict.Lookup(kLastChar); value.IsInt()) last = value.GetInt();
  if (last < 0 || last > 255) last = 255;
  // Type 3 widths are in glyph space and scale by the matrix's first entry; the others are
  // thousandths, e.g. 500 gives 0.5.
  const double factor = Type() == kFontType3 ? fontMatrix_[0] : 0.001;

  const PdfObject widths = fontDict.Lookup(kWidths);
  if (widths.IsArray()) {
    // Fixed pitch exactly when every width given equals the first code's.
    flags_ |= static_cast<std::int32_t>(kFontFlagFixedPitch);
    const PdfArray& items = *widths.GetArray();
    // A short array pulls last in: FirstChar 32, LastChar 126 and 10 entries give last 41. An
    // empty array makes last first - 1, so no width is read and the fixed-pitch flag stays set.
    if (items.Count() < last - first + 1) last = first + items.Count() - 1;
    for (std::int32_t code = first; code <= last; ++code) {
      const PdfObject item = items.Get(code - first);
      if (!item.IsNum()) continue;
      const auto at = static_cast<std::size_t>(code);
      widths_[at] = item.GetNum() * factor;
      // Compared with widths_[first], which is the missing width when the first entry is not a
      // number.
      if (std::abs(widths_[at] - widths_[static_cast<std::size_t>(first)]) > kWidthTolerance) {
        flags_ &= ~static_cast<std::int32_t>(kFontFlagFixedPitch);
      }
    }
  } else if (standardFont) {
    TakeStandardWidths(*standardFont);
  } else {
    // Without Widths or a standard alias, the widths come from a standard font chosen from the
    // style bits in flags_.
    const std::int32_t style = StandardFontFallbackIndex(static_cast<std::uint32_t>(flags_));
    TakeStandardWidths(StandardFontFallbackTable[style]);
  }
}

std::int32_t SimpleFont::NextChar(const std::uint8_t* text, std::int32_t length,
                                  std::uint32_t& code, std::uint32_t* unicode,
                                  std::int32_t capacity, std::int32_t& unicodeCount, double& dx,
                                  double& dy, double& ox, double& oy) const {
  dy = ox = oy = 0;
  if (length < 1) {
    code = 0;
    unicodeCount = 0;
    dx = 0;
    return 0;
  }
  // A byte is below 256, so it indexes the 256-entry tables directly.
  code = text[0];
  unicodeCount = toUnicode_->Lookup(code, unicode, capacity);
  dx = widths_[code];
  return 1;
}

PdfObject SimpleFont::GetCharProc(std::uint32_t code) const {
  // The code is range-checked before it indexes encoding_; the glyph name is then the CharProcs
  // key.
  if (code > 255 || encoding_[code] == nullptr || !charProcs_.IsDict()) {
    return PdfObject::MakeNull();
  }
  return charProcs_.GetDict()->Lookup(encoding_[code]);
}

PdfDict* SimpleFont::GetType3Resources() const {
  return resources_.IsDict() ? resources_.GetDict() : nullptr;
}

}  // namespace tv
