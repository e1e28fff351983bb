// Font files behind the fourteen standard fonts, and the installed fonts.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "engine/reader/EngineError.h"
#include "engine/reader/settings/EngineSettings.h"
#include "platform/InstalledFonts.h"

namespace tv {

namespace {

// One row per standard font: a Type 1 file looked for in the given folder, and a TrueType file
// tried when that fails.
struct Base14FontFile {
  const char* fontName;
  const char* type1File;
  const char* trueTypeFile;  // null: no TrueType stand-in
};

constexpr Base14FontFile kBase14FontFileTable[] = {
    {"Courier", "n022003l.pfb", "cour.ttf"},
    {"Courier-Bold", "n022004l.pfb", "courbd.ttf"},
    {"Courier-BoldOblique", "n022024l.pfb", "courbi.ttf"},
    {"Courier-Oblique", "n022023l.pfb", "couri.ttf"},
    {"Helvetica", "n019003l.pfb", "arial.ttf"},
    {"Helvetica-Bold", "n019004l.pfb", "arialbd.ttf"},
    {"Helvetica-BoldOblique", "n019024l.pfb", "arialbi.ttf"},
    {"Helvetica-Oblique", "n019023l.pfb", "ariali.ttf"},
    {"Symbol", "s050000l.pfb", nullptr},
    {"Times-Bold", "n021004l.pfb", "timesbd.ttf"},
    {"Times-BoldItalic", "n021024l.pfb", "timesbi.ttf"},
    {"Times-Italic", "n021023l.pfb", "timesi.ttf"},
    {"Times-Roman", "n021003l.pfb", "times.ttf"},
    {"ZapfDingbats", "d050000l.pfb", nullptr},
};

// The full path of the file in the folder when it opens for reading.
std::optional<EngineString> TryFontFile(const char* folder, const char* fileName) {
  EngineString path(folder);
  AppendPathComponent(path, fileName);
  // A path that comes out empty counts as not found, as does one that does not open.
  if (path.Length() == 0 || !OpenFileUtf8(path.Text(), "rb")) return std::nullopt;
  return path;
}

// A listed font file of that name, when it still opens.
std::optional<EngineString> TryListedFontFile(const platform::InstalledFontCatalog& catalog,
                                              const char* fileName) {
  // The catalog gives a path by file name, and the path is kept only if it opens now.
  const std::optional<std::string> listed = catalog.FindFile(fileName);
  if (!listed) return std::nullopt;
  EngineString path(listed->c_str());
  if (!OpenFileUtf8(path.Text(), "rb")) return std::nullopt;
  return path;
}

// Compares the last suffix.size() bytes ignoring case, so "FONT.TTF" matches ".ttf".
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(),
                    text.end() - static_cast<std::ptrdiff_t>(suffix.size()), [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

// Drops the suffix when the text is longer than it and ends in it.
bool DropSuffix(std::string_view& text, std::string_view suffix) {
  // Requires the text to be strictly longer than the suffix, so " Bold" on its own is left whole.
  if (text.size() <= suffix.size() || !text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

}  // namespace

void EngineSettings::SetupBaseFonts(const char* folder) {
  SetupBaseFonts(folder, platform::InstalledFonts());
}

// The fonts folder of fontconfig stands for the Windows fonts folder, and
// every font file fontconfig lists for the fixed fallback folders, which do
// not exist here.
void EngineSettings::SetupBaseFonts(const char* folder,
                                    const platform::InstalledFontCatalog& catalog) {
  const std::string& fontsFolder = catalog.fontsFolder;
  for (const Base14FontFile& row : kBase14FontFileTable) {
    // A font that already has a file is left alone, so earlier settings win over this search.
    if (FontFileKnown(row.fontName)) continue;
    std::optional<EngineString> found;
    // The order is the Type 1 file in folder, then the TrueType file in the fonts folder, then
    // wherever the catalog lists it; rows with no TrueType file stop after the first step.
    if (folder != nullptr) found = TryFontFile(folder, row.type1File);
    if (!found && row.trueTypeFile != nullptr) {
      if (!fontsFolder.empty()) found = TryFontFile(fontsFolder.c_str(), row.trueTypeFile);
      if (!found) found = TryListedFontFile(catalog, row.trueTypeFile);
    }
    if (found) {
      AddFontFile(EngineString(row.fontName), std::move(*found));
    } else {
      // Reported and not fatal: the loop goes on to the next font.
      ReportEngineError(kErrConfig, -1, "No display font for '{0:s}'", row.fontName);
    }
  }
  // Without a fonts folder, the installed list is not scanned at all.
  if (!fontsFolder.empty()) installedFonts_.Scan(fontsFolder, catalog.fonts);
}

void InstalledFontList::Scan(std::string_view fontsFolder,
                             std::span<const platform::InstalledFontEntry> entries) {
  for (const platform::InstalledFontEntry& entry : entries) {
    AddValue(fontsFolder, entry.name, entry.file);
  }
}

void InstalledFontList::AddValue(std::string_view fontsFolder, std::string_view name,
                                 std::string_view file) {
  // Empty or overlong names and files are skipped, as is any file not ending in .ttf or .ttc in
  // any case.
  if (name.empty() || name.size() > kMaxValueLength || file.empty() ||
      file.size() > kMaxValueLength) {
    return;
  }
  if (!EndsWithNoCase(file, ".ttf") && !EndsWithNoCase(file, ".ttc")) return;
  // A full path stays as it is; a bare name lies in the fonts folder.
  const bool driveForm = file.size() >= 3 && file[1] == ':' && file[2] == '\\';
  EngineString path;
  if (file[0] == '/' || driveForm) {
    path.AppendBytes(file.data(), static_cast<std::int32_t>(file.size()));
  } else {
    path.AppendBytes(fontsFolder.data(), static_cast<std::int32_t>(fontsFolder.size()));
    path.AppendChar('/').AppendBytes(file.data(), static_cast<std::int32_t>(file.size()));
  }
  std::int32_t index = 0;
  while (true) {
    const std::size_t separator = name.find(" & ");
    // Each name separated by " & " shares the one file and takes the next index: "A & B Bold"
    // gives A at 0 and B at 1. Without a separator, substr takes the whole name.
    fonts_.push_back(MakeFont(name.substr(0, separator), index++, path));
    if (separator == std::string_view::npos) break;
    name.remove_prefix(separator + 3);
  }
}

InstalledFont InstalledFontList::MakeFont(std::string_view namePart, std::int32_t index,
                                          const EngineString& path) {
  InstalledFont font;
  // Suffixes are dropped only in this order, so "X Bold Italic" sets both flags, while "X Italic
  // Bold" sets bold only and leaves the name "XItalic".
  DropSuffix(namePart, " (TrueType)");
  font.italic = DropSuffix(namePart, " Italic");
  font.bold = DropSuffix(namePart, " Bold");
  DropSuffix(namePart, " Regular");
  // Spaces, commas and hyphens are removed: "Foo Sans-Light" becomes "FooSansLight".
  for (const char c : namePart) {
    if (c != ' ' && c != ',' && c != '-') font.name.AppendChar(c);
  }
  font.path = path;
  // A .ttc file is marked as a collection; the index from AddValue is stored with the font either
  // way.
  font.kind =
      EndsWithNoCase(path.View(), ".ttc") ? kInstalledTrueTypeCollection : kInstalledTrueType;
  font.index = index;
  return font;
}

}  // namespace tv
