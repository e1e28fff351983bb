// The fixed data of the Type 1 and CFF formats that the font-program parsers
// take for granted: the two predefined encodings (character code to glyph
// name), the CFF standard strings (string identifier, SID, to text) and the
// three predefined CFF charsets (glyph index to SID). All are constant for the
// life of the process; a parser that adopts one keeps its address and never
// releases it.
#pragma once

#include <cstdint>

#include "engine/tables/BuiltinEncodingTables.h"

namespace tv {

// The Standard and Expert encodings of Type 1 and CFF fonts are the built-in
// encodings of the same names (149 and 165 codes carry a name; null entries
// are codes without a glyph).
inline constexpr const char* const (&Type1StandardEncoding)[256] = StandardEncodingTable;
inline constexpr const char* const (&Type1ExpertEncoding)[256] = ExpertEncodingTable;

inline constexpr std::int32_t kCffStandardStringCount = 391;
inline constexpr std::int32_t kCffIsoAdobeCharsetSize = 229;
inline constexpr std::int32_t kCffExpertCharsetSize = 166;
inline constexpr std::int32_t kCffExpertSubsetCharsetSize = 87;

// SID 0 ".notdef" to SID 390 "Semibold".
extern const char* const CffStandardStrings[kCffStandardStringCount];
// The predefined charsets ISOAdobe, Expert and ExpertSubset, each with glyph
// 0 (.notdef, SID 0) in front.
extern const std::uint16_t CffIsoAdobeCharset[kCffIsoAdobeCharsetSize];
extern const std::uint16_t CffExpertCharset[kCffExpertCharsetSize];
extern const std::uint16_t CffExpertSubsetCharset[kCffExpertSubsetCharsetSize];

}  // namespace tv
