// The fonts installed on this machine, as fontconfig knows them. They are
// listed once per process and the listing is reused: a batch builds the
// engine settings for every file, and a fontconfig scan each time would cost
// far more than the file's own work.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tv::platform {

// One installed font file in the shape of a font registry value: the face
// names of the file joined with " & " in face order, with " (TrueType)"
// after a TrueType file's names, and the full path of the file.
struct InstalledFontEntry {
  std::string name;
  std::string file;
};

struct InstalledFontCatalog {
  // The main fonts folder fontconfig names; empty when it names none.
  std::string fontsFolder;
  // Every font file fontconfig lists, one entry per file, in path order.
  std::vector<InstalledFontEntry> fonts;
  // File name (without folder) to full path; the first path in path order
  // wins when several folders hold the same name.
  std::unordered_map<std::string, std::string> pathOfFileName;

  // The full path of a listed font file of that name, if any.
  std::optional<std::string> FindFile(std::string_view fileName) const;
};

// The catalog of this process: listed on the first call (thread-safe), the
// same object afterwards.
const InstalledFontCatalog& InstalledFonts();

// A fresh listing from fontconfig; what InstalledFonts() keeps.
InstalledFontCatalog ListInstalledFonts();

// Builds the file-name index of a catalog from its fonts.
void IndexFontFileNames(InstalledFontCatalog& catalog);

// The family names of every installed font, each once, sorted by byte
// value. A font with names in several languages counts under its first.
std::vector<std::string> ListFontFamilies();

// The family of the face that installed-font text in that family is drawn
// with: the face of that name, else the one fontconfig matches best to it
// (MatchHostFace); empty when there is none.
std::string MatchFontFamily(std::string_view family);

// Sorts and removes duplicates (for the family list; exposed for tests).
std::vector<std::string> SortedUniqueFamilies(std::vector<std::string> families);

}  // namespace tv::platform
