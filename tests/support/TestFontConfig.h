// Points fontconfig at the tests' own configuration (tests/fixtures/fonts):
// DejaVu, IPAGothic and WenQuanYi Micro Hei, the alias "Arial" for DejaVu
// Sans and a fallback that no name may be taken for. Call it before the
// process's first face lookup: lookups are kept for the process.
#pragma once

#include <cstdlib>
#include <string>

namespace tv::testing {

inline constexpr const char* kTestFontConfig = TV_FIXTURES_DIR "/fonts/fonts.conf";

inline void UseTestFontConfig() {
  static const bool set = [] { return ::setenv("FONTCONFIG_FILE", kTestFontConfig, 1) == 0; }();
  (void)set;
}

// Font files the configuration names (fonts-dejavu-core, fonts-ipafont-gothic,
// fonts-wqy-microhei).
inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuSansBold =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr const char* kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
inline constexpr const char* kWenQuanYi = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

}  // namespace tv::testing
