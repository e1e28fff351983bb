// The installed TrueType fonts as the engine records them: one record per
// face, built from font-registry-shaped (value name, file) pairs that the
// platform layer lists from fontconfig.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/reader/EngineString.h"
#include "platform/InstalledFonts.h"

namespace tv {

enum InstalledFontKind : std::int32_t {
  kInstalledTrueType = 2,
  kInstalledTrueTypeCollection = 3,
};

struct InstalledFont {
  EngineString name;  // face name without style words, spaces, commas, hyphens
  bool bold = false;
  bool italic = false;
  EngineString path;  // full path of the font file
  std::int32_t kind = kInstalledTrueType;
  std::int32_t index = 0;  // face position among the names of one value
};

class InstalledFontList {
 public:
  // Longest value name and file text taken, as in the font registry.
  static constexpr std::size_t kMaxValueLength = 1023;

  // Appends one record per face of each TrueType entry.
  void Scan(std::string_view fontsFolder, std::span<const platform::InstalledFontEntry> entries);
  // Appends the records of one value: name parts split at " & ", file the
  // full path or a name inside the fonts folder. Other than ".ttf" and ".ttc"
  // files, empty and overlong texts are skipped.
  void AddValue(std::string_view fontsFolder, std::string_view name, std::string_view file);
  // One record for a name part.
  static InstalledFont MakeFont(std::string_view namePart, std::int32_t index,
                                const EngineString& path);

  const std::vector<InstalledFont>& Fonts() const { return fonts_; }

 private:
  std::vector<InstalledFont> fonts_;
};

}  // namespace tv
