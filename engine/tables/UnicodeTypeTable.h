// Writing direction of the 16-bit Unicode codes: "L" left-to-right, "R"
// right-to-left, "#" number, "N" neutral. Two levels: a row per high byte,
// and a page of 256 letters for the rows whose codes do not share one letter.
#pragma once

#include <cstdint>

namespace tv {

struct UnicodeTypeRow {
  const char* pageLetters;  // 256 letters by low byte, or null
  char rowLetter;           // 'X' when the row has a page, else the letter of all its codes
};

extern const UnicodeTypeRow UnicodeTypeTable[256];

// The direction letter of a code; 'N' for codes above U+FFFF, which the
// table does not cover.
char LookupUnicodeType(std::uint32_t code);

}  // namespace tv
