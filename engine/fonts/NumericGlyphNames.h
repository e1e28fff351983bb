// Unicode values for glyph names that the glyph-name table does not know but
// that spell a number: "uni20AC", hexadecimal names such as "Cf" or "g3A"
// used by some font makers for codes, and decimal ones such as "g41" or
// "cid123". The digits are read by our own readers, which never overflow: a
// value past 32 bits reads as 0xFFFFFFFF (and is then out of any range a
// caller takes).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tv {

// The value of the hexadecimal (or decimal) digits at the start of the
// text, up to the first other character; 0 when there is none.
std::uint32_t ReadHexDigits(std::string_view text);
std::uint32_t ReadDecimalDigits(std::string_view text);

// A name that marks a font as naming glyphs by hexadecimal codes: a letter
// and two hexadecimal digits, or two hexadecimal digits, at least one of the
// digits being a letter a-f or A-F.
bool IsHexLikeGlyphName(std::string_view name);

// The value of the first rule whose test the name passes, or none; the
// caller takes it only within 0..65535. With hexNamesInUse, a letter and two
// hexadecimal digits, or two hexadecimal digits, read as hexadecimal;
// without, a name of 2 to 4 characters that starts with two decimal digits
// reads as decimal; then two decimal digits at the second (for 3 to 5
// characters) or third character (4 to 6) read as decimal from there; then
// "uni" and four hexadecimal digits (7 characters or more) read as
// hexadecimal.
std::optional<std::uint32_t> NumericGlyphNameValue(std::string_view name, bool hexNamesInUse);

}  // namespace tv
