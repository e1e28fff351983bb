// Every test of this program finds installed faces through the tests' own
// fontconfig configuration, whatever else the machine has installed: set
// before main, ahead of the first lookup.
#include "tests/support/TestFontConfig.h"

namespace {

const bool kUsesTestFonts = [] {
  tv::testing::UseTestFontConfig();
  return true;
}();

}  // namespace
