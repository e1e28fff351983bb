/*
 * Lists installed font files and family names through fontconfig and answers file-name lookups.
 * ListInstalledFonts loads a configuration of its own and asks for every pattern with its file,
 * index, names and format. It groups the faces by file and then by index, and joins each file's
 * face names into one entry. IndexFontFileNames then maps bare file names to full paths.
 * InstalledFonts keeps the first listing for the whole process, while ListFontFamilies and
 * MatchFontFamily go to fontconfig on each call.
 */
#include "platform/InstalledFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/HostFonts.h"

namespace tv::platform {

namespace {

// These deleters let each unique_ptr release its fontconfig object on every early return below.
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct ConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct StrListDeleter {
  void operator()(FcStrList* list) const { FcStrListDone(list); }
};

// Copies the first value of a string object; empty when the pattern has none.
std::string StringOf(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) {
    return {};
  }
  return reinterpret_cast<const char*>(value);
}

// The face's full name, else its family and style.
std::string FaceName(FcPattern* pattern) {
  std::string name = StringOf(pattern, FC_FULLNAME);
  if (!name.empty()) return name;
  name = StringOf(pattern, FC_FAMILY);
  const std::string style = StringOf(pattern, FC_STYLE);
  // With no full name, family "DejaVu Sans" and style "Bold" give "DejaVu Sans Bold"; an empty
  // family gives just "Bold".
  if (!style.empty()) name += (name.empty() ? "" : " ") + style;
  return name;
}

struct Face {
  std::string name;
  bool trueType = false;
};

// The first folder in the configuration's font-folder list, or empty. The name is copied into the
// returned string before the list is released.
std::string FirstFontFolder(FcConfig* config) {
  std::unique_ptr<FcStrList, StrListDeleter> folders(FcConfigGetFontDirs(config));
  if (!folders) return {};
  const FcChar8* folder = FcStrListNext(folders.get());
  return folder ? reinterpret_cast<const char*>(folder) : "";
}

}  // namespace

std::optional<std::string> InstalledFontCatalog::FindFile(std::string_view fileName) const {
  // An exact, case-sensitive match on the bare file name that IndexFontFileNames built.
  const auto found = pathOfFileName.find(std::string(fileName));
  if (found == pathOfFileName.end()) return std::nullopt;
  return found->second;
}

void IndexFontFileNames(InstalledFontCatalog& catalog) {
  catalog.pathOfFileName.clear();
  for (const InstalledFontEntry& font : catalog.fonts) {
    // Takes the part after the last '/', so "/a/x.ttf" and "/b/x.ttf" both index as "x.ttf". The
    // fonts are in path order, so "/a/x.ttf" is the one kept.
    const std::size_t slash = font.file.rfind('/');
    const std::string base = slash == std::string::npos ? font.file : font.file.substr(slash + 1);
    catalog.pathOfFileName.emplace(base, font.file);  // keeps the first
  }
}

InstalledFontCatalog ListInstalledFonts() {
  InstalledFontCatalog catalog;
  // A configuration of our own, destroyed after the listing: the library's
  // default one would stay allocated for the rest of the process.
  std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  if (!config) return catalog;
  catalog.fontsFolder = FirstFontFolder(config.get());

  // An empty pattern matches every font; the object set limits each listed pattern to these six
  // objects.
  std::unique_ptr<FcPattern, PatternDeleter> all(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(
      FC_FILE, FC_INDEX, FC_FULLNAME, FC_FAMILY, FC_STYLE, FC_FONTFORMAT, nullptr));
  if (!all || !objects) return catalog;
  std::unique_ptr<FcFontSet, FontSetDeleter> set(
      FcFontList(config.get(), all.get(), objects.get()));
  if (!set) return catalog;

  // Faces by file, then by face index. Named instances of variable fonts
  // (index above 0xFFFF) are not faces of their own.
  std::map<std::string, std::map<int, Face>> files;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* pattern = set->fonts[i];
    const std::string file = StringOf(pattern, FC_FILE);
    if (file.empty()) continue;
    // A pattern without an index keeps 0, the single-font case.
    int index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    if (index < 0 || index > 0xFFFF) continue;
    // emplace keeps the first pattern when two of them list the same file and index.
    files[file].emplace(index,
                        Face{FaceName(pattern), StringOf(pattern, FC_FONTFORMAT) == "TrueType"});
  }
  for (const auto& [file, faces] : files) {
    std::string name;
    bool trueType = false;
    // The inner map runs by index, so a collection with faces 0 "A" and 1 "B", either of them
    // TrueType, becomes "A & B (TrueType)". The outer map gives path order.
    for (const auto& [index, face] : faces) {
      if (!name.empty()) name += " & ";
      name += face.name;
      trueType = trueType || face.trueType;
    }
    if (trueType) name += " (TrueType)";
    catalog.fonts.push_back(InstalledFontEntry{std::move(name), file});
  }
  IndexFontFileNames(catalog);
  return catalog;
}

std::vector<std::string> SortedUniqueFamilies(std::vector<std::string> families) {
  // Empty names are dropped first; sorting strings gives byte order, and unique then removes the
  // now adjacent duplicates.
  std::erase_if(families, [](const std::string& family) { return family.empty(); });
  std::sort(families.begin(), families.end());
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}

std::vector<std::string> ListFontFamilies() {
  std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  if (!config) return {};
  std::unique_ptr<FcPattern, PatternDeleter> all(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!all || !objects) return {};
  std::unique_ptr<FcFontSet, FontSetDeleter> set(
      FcFontList(config.get(), all.get(), objects.get()));
  if (!set) return {};
  std::vector<std::string> families;
  families.reserve(static_cast<std::size_t>(set->nfont));
  // StringOf takes only the first family value of each pattern.
  for (int i = 0; i < set->nfont; ++i) families.push_back(StringOf(set->fonts[i], FC_FAMILY));
  return SortedUniqueFamilies(std::move(families));
}

std::string MatchFontFamily(std::string_view family) {
  const std::optional<HostFaceSource> face = MatchHostFace(family);
  // Empty when MatchHostFace finds nothing, which includes an empty name.
  return face ? face->family : std::string();
}

const InstalledFontCatalog& InstalledFonts() {
  // A function-local static: the listing runs once, on first use, and concurrent first callers
  // wait for it.
  static const InstalledFontCatalog catalog = ListInstalledFonts();
  return catalog;
}

}  // namespace tv::platform
