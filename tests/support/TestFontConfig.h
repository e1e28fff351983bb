// Points fontconfig at the tests' own configuration (tests/fixtures/fonts):
// DejaVu, IPAGothic, WenQuanYi Micro Hei and the URW OpenType faces, the
// aliases "Arial" for DejaVu Sans and "Helvetica" for Nimbus Sans, and a
// fallback (DejaVu Sans) that no name is found as, but that stands in for
// names no face has ("Verdana"). Call it before the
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
// The URW faces of Helvetica (fonts-urw-base35): OpenType with CFF outlines,
// Type 1 in PFB form, and its metrics.
inline constexpr const char* kNimbusSansOtf =
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
inline constexpr const char* kNimbusSansPfb = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
inline constexpr const char* kNimbusSansAfm =
    "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";

}  // namespace tv::testing
