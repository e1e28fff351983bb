// The seven built-in 8-bit encodings: each maps a character code 0..255 to a
// PostScript glyph name, or to null where the encoding has no glyph. The
// tables and their names are constant for the life of the process; users may
// keep pointers to the names.
#pragma once

namespace tv {

extern const char* const MacRomanEncodingTable[256];
extern const char* const MacExpertEncodingTable[256];
extern const char* const WinAnsiEncodingTable[256];
extern const char* const StandardEncodingTable[256];
extern const char* const ExpertEncodingTable[256];
extern const char* const SymbolEncodingTable[256];
extern const char* const ZapfDingbatsEncodingTable[256];

}  // namespace tv
