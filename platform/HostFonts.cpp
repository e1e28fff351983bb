/*
 * Resolves font names to installed faces through fontconfig, opens faces with FreeType, and reads
 * their sfnt tables and raw bytes. FindHostFace and MatchHostFace both go through one process-wide
 * FaceFinder, which loads the fontconfig configuration on first use and caches each name's lookup
 * under its mutex. HostFace::Open creates a face from a file or from bytes in memory on the one
 * shared FreeType library, then reads the face's offset table and directory. Program returns a
 * standalone font for the face, rebuilding one with BuildSfntProgram when the face sits in a
 * collection. Charset picks a character set byte from the face's OS/2 code pages or its languages.
 */
#include "platform/HostFonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace tv::platform {

namespace {

// ---- FreeType -------------------------------------------------------------

// One FreeType library for the process. FreeType lets faces of one library
// be used on several threads, but creating and destroying them must not
// overlap: those calls take the lock.
struct FreeTypeLibrary {
  FT_Library handle = nullptr;
  std::mutex mutex;
  ~FreeTypeLibrary() {
    if (handle != nullptr) FT_Done_FreeType(handle);
  }
};

std::shared_ptr<FreeTypeLibrary> Library() {
  // Initialised once, on the first call. If FreeType fails to start, every call returns null and
  // no retry is made.
  static const std::shared_ptr<FreeTypeLibrary> library = [] {
    auto made = std::make_shared<FreeTypeLibrary>();
    if (FT_Init_FreeType(&made->handle) != 0) made->handle = nullptr;
    return made;
  }();
  return library->handle != nullptr ? library : nullptr;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value >> 16);
  Put16(out, value & 0xFFFF);
}

// Sums the bytes as big-endian 32-bit words modulo 2^32, padding a short last word with zeros. For
// example, bytes {1,2,3,4,5} give 0x01020304 + 0x05000000.
std::uint32_t Checksum(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < size; i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word = word << 8 | (i + k < size ? bytes[i + k] : 0);
    }
    sum += word;
  }
  return sum;
}

// ---- fontconfig -----------------------------------------------------------

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct ConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

bool SameName(const FcChar8* a, std::string_view b) {
  // The view is copied into a std::string to get the terminating null that fontconfig needs; the
  // comparison ignores case.
  return FcStrCmpIgnoreCase(a, reinterpret_cast<const FcChar8*>(std::string(b).c_str())) == 0;
}

struct Family {
  std::string name;
  bool strong = false;  // bound strongly or as the same family, not as a weak preference
};

// The families fontconfig's rules put into a request, in order.
std::vector<Family> SubstitutedFamilies(FcPattern* pattern) {
  std::vector<Family> families;
  FcValue value;
  FcValueBinding binding;
  // Index i walks the family values until fontconfig reports no more; values that are not strings
  // are skipped.
  for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch;
       ++i) {
    if (value.type != FcTypeString) continue;
    families.push_back(
        Family{reinterpret_cast<const char*>(value.u.s), binding != FcValueBindingWeak});
  }
  return families;
}

PatternPtr Request(FcConfig* config, std::string_view name) {
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return pattern;
  const std::string text(name);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(text.c_str()));
  // These are the same substitution steps a match goes through, so afterwards the family list
  // shows what the rules added to the name.
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  return pattern;
}

// A name no font has: what the rules add to it is the fallback for any name.
constexpr std::string_view kProbeName = "tv-no-such-face-0f3a";

std::string StringAt(FcPattern* pattern, const char* object, int index) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || value == nullptr) {
    return {};
  }
  return reinterpret_cast<const char*>(value);
}

bool IsSfntFormat(FcPattern* font) {
  const std::string format = StringAt(font, FC_FONTFORMAT, 0);
  // Only TrueType and CFF faces pass, since everything after a match reads the face as sfnt
  // tables.
  return format == "TrueType" || format == "CFF";
}

std::vector<std::string> CjkLanguages(FcPattern* font) {
  std::vector<std::string> found;
  FcLangSet* languages = nullptr;
  if (FcPatternGetLangSet(font, FC_LANG, 0, &languages) != FcResultMatch) return found;
  // FcLangEqual demands the exact language and territory, so a face tagged only zh-cn counts for
  // zh-cn and not for zh-tw.
  for (const char* language : {"ja", "ko", "zh-cn", "zh-tw"}) {
    if (FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language)) == FcLangEqual) {
      found.emplace_back(language);
    }
  }
  return found;
}

// Whether the font is the one `name` means; its name's language into `language`.
bool NamesFace(FcPattern* font, std::string_view name, const std::vector<std::string>& aliases,
               std::string& language) {
  FcChar8* value = nullptr;
  // Family names are checked before full names. The language is read at the same index as the
  // matched name, so a font's second family name yields its second family language.
  for (const auto& [object, languageObject] :
       {std::pair{FC_FAMILY, FC_FAMILYLANG}, std::pair{FC_FULLNAME, FC_FULLNAMELANG}}) {
    for (int i = 0; FcPatternGetString(font, object, i, &value) == FcResultMatch; ++i) {
      if (SameName(value, name)) {
        language = StringAt(font, languageObject, i);
        return true;
      }
    }
  }
  // A PostScript name carries no language, and neither does a match through an alias, so both
  // clear it.
  if (FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &value) == FcResultMatch &&
      SameName(value, name)) {
    language.clear();
    return true;
  }
  // Aliases are compared only with family names, never with full or PostScript names.
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    for (const std::string& alias : aliases) {
      if (SameName(value, alias)) {
        language.clear();
        return true;
      }
    }
  }
  return false;
}

// What one name leads to: the face it means, and the face fontconfig matches
// best to it with the names that face goes by (family, full name, PostScript
// name).
struct NameLookup {
  std::optional<HostFaceSource> named;
  std::optional<HostFaceSource> best;
  std::vector<std::string> bestNames;
};

HostFaceSource SourceOf(FcPattern* font, const std::string& file, int index) {
  HostFaceSource source;
  source.file = file;
  source.index = index;
  source.languages = CjkLanguages(font);
  source.family = StringAt(font, FC_FAMILY, 0);
  return source;
}

std::vector<std::string> NamesOf(FcPattern* font) {
  std::vector<std::string> names;
  for (const std::string& name : {StringAt(font, FC_FAMILY, 0), StringAt(font, FC_FULLNAME, 0),
                                  StringAt(font, FC_POSTSCRIPT_NAME, 0)}) {
    // Names keep the order family, full name, PostScript name, with empty and repeated ones
    // dropped.
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  return names;
}

// One mutex guards the configuration, the fallback list and the cache; Find and FindOrMatch hold
// it for the whole lookup, nested lookups included.
class FaceFinder {
 public:
  std::optional<HostFaceSource> Find(std::string_view name) {
    const std::lock_guard lock(mutex_);
    return Lookup(name).named;
  }

  std::optional<HostFaceSource> FindOrMatch(std::string_view name) {
    const std::lock_guard lock(mutex_);
    const NameLookup& found = Lookup(name);
    // A face the name means wins outright. With no acceptable font at all, the empty result is
    // returned.
    if (found.named || !found.best) return found.named;
    HostFaceSource source = *found.best;
    // The first of its names that leads back to the face.
    source.standInName = source.family;
    // Each candidate's own lookup may add cache entries while found is still in use; references
    // into an unordered_map stay valid across insertions. If no candidate leads back to the same
    // file and index, standInName stays the family name.
    for (const std::string& candidate : found.bestNames) {
      const std::optional<HostFaceSource>& back = Lookup(candidate).named;
      if (back && back->file == source.file && back->index == source.index) {
        source.standInName = candidate;
        break;
      }
    }
    return source;
  }

 private:
  bool Load() {
    // The configuration is loaded only once. If loading fails, the call returns false and a later
    // lookup of another name tries again.
    if (!config_) {
      config_.reset(FcInitLoadConfigAndFonts());
      if (!config_) return false;
      // The families the rules add to a name no font has make up the fallback list, which Aliases
      // leaves out unless strongly bound.
      const PatternPtr probe = Request(config_.get(), kProbeName);
      if (probe) {
        for (const Family& family : SubstitutedFamilies(probe.get())) {
          fallback_.push_back(family.name);
        }
      }
    }
    return true;
  }

  // Looked up once per name; the entries stay where they are.
  const NameLookup& Lookup(std::string_view name) {
    const std::string key(name);
    if (const auto cached = cache_.find(key); cached != cache_.end()) return cached->second;
    return cache_.emplace(key, Match(name)).first->second;
  }

  // Families an alias of the request leads to: bound strongly, or added by a
  // rule that a name no font has does not trigger.
  std::vector<std::string> Aliases(std::string_view name, const std::vector<Family>& families) {
    std::vector<std::string> aliases;
    for (const Family& family : families) {
      const FcChar8* text = reinterpret_cast<const FcChar8*>(family.name.c_str());
      if (SameName(text, name)) continue;
      const bool inFallback = std::any_of(fallback_.begin(), fallback_.end(),
                                          [&](const auto& f) { return SameName(text, f); });
      // A family added weakly that also follows the probe name is dropped, so the general fallback
      // is never taken as an alias of the requested name.
      if (family.strong || !inFallback) aliases.push_back(family.name);
    }
    return aliases;
  }

  NameLookup Match(std::string_view name) {
    NameLookup found;
    // Empty names and a failed configuration give an empty lookup, and Lookup caches that result
    // for the name like any other.
    if (name.empty() || !Load()) return found;
    const PatternPtr request = Request(config_.get(), name);
    if (!request) return found;
    const std::vector<std::string> aliases = Aliases(name, SubstitutedFamilies(request.get()));
    FcResult result = FcResultNoMatch;
    const std::unique_ptr<FcFontSet, FontSetDeleter> sorted(
        FcFontSort(config_.get(), request.get(), FcFalse, nullptr, &result));
    if (!sorted) return found;
    for (int i = 0; i < sorted->nfont; ++i) {
      FcPattern* font = sorted->fonts[i];
      int index = 0;
      FcPatternGetInteger(font, FC_INDEX, 0, &index);
      const std::string file = StringAt(font, FC_FILE, 0);
      // Named instances of variable fonts (index above 0xFFFF) are no faces of their own.
      if (file.empty() || index < 0 || index > 0xFFFF || !IsSfntFormat(font)) continue;
      // The fonts come best match first.
      if (!found.best) {
        // best is the first font that passes the checks above, whether or not it is also the named
        // face.
        found.best = SourceOf(font, file, index);
        found.bestNames = NamesOf(font);
      }
      std::string language;
      // The loop stops at the first acceptable font that NamesFace accepts; the fonts before it
      // still count for best.
      if (!NamesFace(font, name, aliases, language)) continue;
      found.named = SourceOf(font, file, index);
      found.named->nameLanguage = language;
      break;
    }
    return found;
  }

  std::mutex mutex_;
  std::unique_ptr<FcConfig, ConfigDeleter> config_;
  std::vector<std::string> fallback_;
  std::unordered_map<std::string, NameLookup> cache_;
};

FaceFinder& Finder() {
  static FaceFinder finder;
  return finder;
}

}  // namespace

std::optional<HostFaceSource> FindHostFace(std::string_view name) { return Finder().Find(name); }

std::optional<HostFaceSource> MatchHostFace(std::string_view name) {
  return Finder().FindOrMatch(name);
}

// ---- faces ----------------------------------------------------------------

std::unique_ptr<HostFace> HostFace::Open(HostFaceSource source) {
  // Indexes outside 0..0xFFFF are refused here, as they are in matching.
  if (source.index < 0 || source.index > 0xFFFF) return nullptr;
  std::shared_ptr<FreeTypeLibrary> library = Library();
  if (!library) return nullptr;
  std::unique_ptr<HostFace> face(new HostFace());
  face->source_ = std::move(source);
  {
    // Face creation takes the same library lock that FT_Done_Face takes in the destructor, so the
    // two never overlap.
    const std::lock_guard lock(library->mutex);
    const HostFaceSource& from = face->source_;
    const FT_Error error =
        from.bytes ? FT_New_Memory_Face(
                         library->handle, reinterpret_cast<const FT_Byte*>(from.bytes->data()),
                         static_cast<FT_Long>(from.bytes->size()), from.index, &face->face_)
                   : FT_New_Face(library->handle, from.file.c_str(), from.index, &face->face_);
    if (error != 0) face->face_ = nullptr;
  }
  // Set before the checks below. A face created and then rejected is still destroyed through the
  // destructor, which needs the library; holding the library also keeps it alive until every face
  // is done.
  face->library_ = library;
  if (face->face_ == nullptr || !FT_IS_SFNT(face->face_)) return nullptr;
  FT_ULong size = 0;
  // Tag 0 asks FreeType for the whole font file. fileSize_ is therefore the length of the file or
  // byte buffer (a whole collection included), and ReadFileBytes addresses it directly.
  if (FT_Load_Sfnt_Table(face->face_, 0, 0, nullptr, &size) != 0) return nullptr;
  face->fileSize_ = size;
  if (!face->ReadDirectory()) return nullptr;
  return face;
}

std::unique_ptr<HostFace> HostFace::OpenBytes(std::vector<std::uint8_t> bytes, std::int32_t index) {
  HostFaceSource source;
  // The bytes live in a shared buffer inside source_, which the face owns, so the memory FreeType
  // reads stays valid for the face's whole life.
  source.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  source.index = index;
  return Open(std::move(source));
}

HostFace::~HostFace() {
  // face_ is null when Open could not create the face; then there is nothing to release.
  if (face_ == nullptr) return;
  auto* library = static_cast<FreeTypeLibrary*>(library_.get());
  const std::lock_guard lock(library->mutex);
  FT_Done_Face(face_);
}

std::optional<std::vector<std::uint8_t>> HostFace::ReadFileBytes(std::size_t offset,
                                                                 std::size_t count) const {
  // Written as two comparisons so that offset + count cannot overflow. With fileSize_ 100, offset
  // 90 and count 20 fail, while offset 90 and count 10 pass.
  if (offset > fileSize_ || count > fileSize_ - offset) return std::nullopt;
  std::vector<std::uint8_t> bytes(count);
  if (count == 0) return bytes;
  FT_ULong length = count;
  if (FT_Load_Sfnt_Table(face_, 0, static_cast<FT_Long>(offset), bytes.data(), &length) != 0) {
    return std::nullopt;
  }
  return bytes;
}

// The offset table of the face (inside a collection: the one its header
// points to) and its directory.
bool HostFace::ReadDirectory() {
  const auto head = ReadFileBytes(0, 12);
  if (!head) return false;
  std::size_t faceOffset = 0;
  // A collection header holds the face count at byte 8 and a table of 4-byte offsets from byte 12.
  // The face's entry in that table says where its own offset table starts.
  inCollection_ = BigEndian32(head->data()) == kSfntCollectionTag;
  if (inCollection_) {
    const std::uint32_t faces = BigEndian32(head->data() + 8);
    if (static_cast<std::uint32_t>(source_.index) >= faces) return false;
    const auto entry = ReadFileBytes(12 + 4 * static_cast<std::size_t>(source_.index), 4);
    if (!entry) return false;
    faceOffset = BigEndian32(entry->data());
  }
  const auto offsetTable = ReadFileBytes(faceOffset, 12);
  if (!offsetTable) return false;
  signature_ = BigEndian32(offsetTable->data());
  // numTables is the big-endian 16-bit value at bytes 4-5, and each directory row is 16 bytes of
  // four big-endian words. ReadFileBytes refuses rows that would run past the end of the file.
  const std::size_t tables = (*offsetTable)[4] << 8 | (*offsetTable)[5];
  const auto rows = ReadFileBytes(faceOffset + 12, tables * 16);
  if (!rows) return false;
  directory_.reserve(tables);
  for (std::size_t i = 0; i < tables; ++i) {
    const std::uint8_t* row = rows->data() + i * 16;
    directory_.push_back(SfntTableRecord{BigEndian32(row), BigEndian32(row + 4),
                                         BigEndian32(row + 8), BigEndian32(row + 12)});
  }
  return true;
}

std::optional<std::uint32_t> HostFace::TableLength(std::uint32_t tag) const {
  FT_ULong length = 0;
  // A null buffer makes FreeType report the table's length without copying anything.
  if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(length);
}

std::optional<std::vector<std::uint8_t>> HostFace::TablePart(std::uint32_t tag, std::size_t offset,
                                                             std::size_t limit) const {
  const std::optional<std::uint32_t> length = TableLength(tag);
  // A table cannot be longer than the file: a directory that says so lies,
  // and nothing is allocated for it.
  if (!length || *length > fileSize_) return std::nullopt;
  // For example, a 100-byte table read at offset 90 with limit 64 yields 10 bytes, while an offset
  // of 100 or more yields an empty vector.
  if (offset >= *length) return std::vector<std::uint8_t>{};
  std::vector<std::uint8_t> bytes(std::min<std::size_t>(*length - offset, limit));
  if (bytes.empty()) return bytes;
  FT_ULong count = bytes.size();
  if (FT_Load_Sfnt_Table(face_, tag, static_cast<FT_Long>(offset), bytes.data(), &count) != 0) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::vector<std::uint8_t>> HostFace::Program() const {
  // A face alone in its file is returned byte for byte. A collection member has its tables copied
  // out and packed into a new file, since its directory's offsets point into the collection.
  if (!inCollection_) return ReadFileBytes(0, fileSize_);
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> tables;
  for (const SfntTableRecord& row : directory_) {
    std::optional<std::vector<std::uint8_t>> bytes = ReadFileBytes(row.offset, row.length);
    if (!bytes) return std::nullopt;
    tables.emplace_back(row.tag, std::move(*bytes));
  }
  return BuildSfntProgram(signature_, tables);
}

std::uint8_t HostFace::Charset() const {
  std::optional<std::uint32_t> codePages;
  // Code pages are read only from OS/2 version 1 or later, and only when at least 82 bytes came
  // back, since the word sits at bytes 78-81.
  if (const auto os2 = Table(SfntTag("OS/2"), 82); os2 && os2->size() >= 82) {
    const std::uint32_t version = (*os2)[0] << 8 | (*os2)[1];
    if (version >= 1) codePages = BigEndian32(os2->data() + 78);
  }
  // Without code pages, the face's languages from fontconfig decide instead.
  return CharsetOfFace(codePages, source_.languages, source_.nameLanguage, LocaleLanguage());
}

// ---- character sets -------------------------------------------------------

std::uint8_t CharsetOfLanguage(std::string_view language) {
  std::string lower;
  for (const char c : language) {
    // Stops at an encoding or modifier suffix and normalises case and separators, so zh_TW.UTF-8
    // becomes zh-tw and maps to Big5.
    if (c == '.' || c == '@') break;
    lower += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const auto is = [&](std::string_view prefix) {
    // A prefix matches only whole subtags: ja and ja-jp match ja, but jam does not.
    return lower == prefix || lower.starts_with(std::string(prefix) + "-");
  };
  if (is("ja")) return kCharsetShiftJis;
  if (is("ko")) return kCharsetHangul;
  if (is("zh-tw") || is("zh-hk") || is("zh-mo") || is("zh-hant")) return kCharsetChineseBig5;
  if (is("zh")) return kCharsetGb2312;
  return kCharsetAnsi;
}

std::string LocaleLanguage() {
  // The first of these variables that is set and non-empty decides. For example, ja_JP.UTF-8
  // yields ja-jp, and none set yields an empty string.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      std::string language;
      for (const char* c = value; *c != '\0' && *c != '.' && *c != '@'; ++c) {
        language +=
            *c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
      }
      return language;
    }
  }
  return {};
}

std::uint8_t CharsetOfFace(std::optional<std::uint32_t> codePageRange1,
                           const std::vector<std::string>& languages, std::string_view nameLanguage,
                           std::string_view localeLanguage) {
  std::vector<std::uint8_t> candidates;
  if (codePageRange1) {
    // Bit 31 decides alone: when it is set, the symbol set is returned before any other bit is
    // looked at.
    if (*codePageRange1 & (1u << 31)) return kCharsetSymbol;
    // The list order fixes the candidate order: Shift-JIS, Hangul, GB2312, then Big5. The first
    // candidate is returned when no preferred language matches.
    const std::pair<int, std::uint8_t> bits[] = {{17, kCharsetShiftJis},
                                                 {19, kCharsetHangul},
                                                 {18, kCharsetGb2312},
                                                 {20, kCharsetChineseBig5}};
    for (const auto& [bit, charset] : bits) {
      if (*codePageRange1 & (1u << bit)) candidates.push_back(charset);
    }
  } else {
    for (const std::uint8_t charset :
         {kCharsetShiftJis, kCharsetHangul, kCharsetGb2312, kCharsetChineseBig5}) {
      const bool covered = std::any_of(languages.begin(), languages.end(), [&](const auto& l) {
        return CharsetOfLanguage(l) == charset;
      });
      if (covered) candidates.push_back(charset);
    }
  }
  if (candidates.empty()) return kCharsetAnsi;
  // The name's language is tried before the locale's. For example, with bits 17 and 18 set, no
  // name language and locale zh-cn, GB2312 is chosen; with locale en-us, Shift-JIS is chosen.
  for (const std::string_view language : {nameLanguage, localeLanguage}) {
    const std::uint8_t preferred = CharsetOfLanguage(language);
    if (std::find(candidates.begin(), candidates.end(), preferred) != candidates.end()) {
      return preferred;
    }
  }
  return candidates.front();
}

// ---- standalone programs --------------------------------------------------

std::vector<std::uint8_t> BuildSfntProgram(
    std::uint32_t version,
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& tables) {
  std::vector<const std::pair<std::uint32_t, std::vector<std::uint8_t>>*> order;
  for (const auto& table : tables) order.push_back(&table);
  // Tables are ordered by tag with a stable sort, so tables with the same tag keep their given
  // order; the input itself is left untouched.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto* a, const auto* b) { return a->first < b->first; });
  const std::uint32_t count = static_cast<std::uint32_t>(order.size());
  std::uint32_t power = 1;
  std::uint32_t selector = 0;
  // power becomes the largest power of two not above count, and selector its base-2 logarithm. For
  // example, 5 tables give power 4 and selector 2, so the header holds 64, 2 and 80 - 64 = 16.
  while (power * 2 <= count) {
    power *= 2;
    ++selector;
  }
  std::vector<std::uint8_t> out;
  Put32(out, version);
  Put16(out, count);
  Put16(out, count == 0 ? 0 : power * 16);
  Put16(out, count == 0 ? 0 : selector);
  Put16(out, count == 0 ? 0 : count * 16 - power * 16);
  // Table data starts after the 12-byte header and the 16-byte rows, each table at a 4-byte
  // boundary. For example, 2 tables of 5 and 8 bytes start at offsets 44 and 52.
  std::size_t offset = 12 + 16 * static_cast<std::size_t>(count);
  std::size_t headOffset = 0;
  for (const auto* table : order) {
    const std::vector<std::uint8_t>& bytes = table->second;
    Put32(out, table->first);
    std::vector<std::uint8_t> summed = bytes;
    // The head table's checksum is taken with its bytes 8-11 zeroed, and its data offset is kept
    // for the adjustment below. headOffset stays 0 when there is no head table, since no table can
    // start at 0.
    if (table->first == SfntTag("head") && summed.size() >= 12) {
      std::fill(summed.begin() + 8, summed.begin() + 12, 0);
      headOffset = offset;
    }
    Put32(out, Checksum(summed.data(), summed.size()));
    Put32(out, static_cast<std::uint32_t>(offset));
    Put32(out, static_cast<std::uint32_t>(bytes.size()));
    offset += (bytes.size() + 3) & ~std::size_t{3};
  }
  for (const auto* table : order) {
    std::vector<std::uint8_t> bytes = table->second;
    if (table->first == SfntTag("head") && bytes.size() >= 12) {
      std::fill(bytes.begin() + 8, bytes.begin() + 12, 0);
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.resize((out.size() + 3) & ~std::size_t{3}, 0);
  }
  if (headOffset != 0) {
    // Bytes 8-11 of head are zero and every table is 4-byte aligned, so writing the difference
    // into them makes the whole file's checksum equal the constant.
    const std::uint32_t adjustment = 0xB1B0AFBAu - Checksum(out.data(), out.size());
    for (int k = 0; k < 4; ++k) {
      out[headOffset + 8 + static_cast<std::size_t>(k)] =
          static_cast<std::uint8_t>(adjustment >> (24 - 8 * k));
    }
  }
  return out;
}

}  // namespace tv::platform
