// The fixed texts of the reader's font objects: the substitution table that
// maps common system font names to the fourteen standard fonts, the standard
// font names, and every dictionary key, compared name and message that the
// font classes read. All are compile-time constants; the readers take their
// texts from here by position (a text that two readers use stands twice).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/tables/TextSet.h"

namespace tv {

inline constexpr std::int32_t kBase14SubstitutionCount = 65;
inline constexpr std::int32_t kStandardFontNameCount = 14;

// The texts are laid out by hand: the substitution rows as rows, the other
// sets in the order their readers use them.
// clang-format off
// Alias and standard font of each substitution row, row by row. An alias is
// a BaseFont name as written, without its blanks; every standard name is
// also an alias of itself.
inline constexpr TextSet<2 * kBase14SubstitutionCount> FontSubstitutionTexts = {
    "Arial", "Helvetica",
    "Arial,Bold", "Helvetica-Bold",
    "Arial,BoldItalic", "Helvetica-BoldOblique",
    "Arial,Italic", "Helvetica-Oblique",
    "Arial-Bold", "Helvetica-Bold",
    "Arial-BoldItalic", "Helvetica-BoldOblique",
    "Arial-BoldItalicMT", "Helvetica-BoldOblique",
    "Arial-BoldMT", "Helvetica-Bold",
    "Arial-Italic", "Helvetica-Oblique",
    "Arial-ItalicMT", "Helvetica-Oblique",
    "ArialMT", "Helvetica",
    "Courier", "Courier",
    "Courier,Bold", "Courier-Bold",
    "Courier,BoldItalic", "Courier-BoldOblique",
    "Courier,Italic", "Courier-Oblique",
    "Courier-Bold", "Courier-Bold",
    "Courier-BoldOblique", "Courier-BoldOblique",
    "Courier-Oblique", "Courier-Oblique",
    "CourierNew", "Courier",
    "CourierNew,Bold", "Courier-Bold",
    "CourierNew,BoldItalic", "Courier-BoldOblique",
    "CourierNew,Italic", "Courier-Oblique",
    "CourierNew-Bold", "Courier-Bold",
    "CourierNew-BoldItalic", "Courier-BoldOblique",
    "CourierNew-Italic", "Courier-Oblique",
    "CourierNewPS-BoldItalicMT", "Courier-BoldOblique",
    "CourierNewPS-BoldMT", "Courier-Bold",
    "CourierNewPS-ItalicMT", "Courier-Oblique",
    "CourierNewPSMT", "Courier",
    "Helvetica", "Helvetica",
    "Helvetica,Bold", "Helvetica-Bold",
    "Helvetica,BoldItalic", "Helvetica-BoldOblique",
    "Helvetica,Italic", "Helvetica-Oblique",
    "Helvetica-Bold", "Helvetica-Bold",
    "Helvetica-BoldItalic", "Helvetica-BoldOblique",
    "Helvetica-BoldOblique", "Helvetica-BoldOblique",
    "Helvetica-Italic", "Helvetica-Oblique",
    "Helvetica-Oblique", "Helvetica-Oblique",
    "Symbol", "Symbol",
    "Symbol,Bold", "Symbol",
    "Symbol,BoldItalic", "Symbol",
    "Symbol,Italic", "Symbol",
    "Times-Bold", "Times-Bold",
    "Times-BoldItalic", "Times-BoldItalic",
    "Times-Italic", "Times-Italic",
    "Times-Roman", "Times-Roman",
    "TimesNewRoman", "Times-Roman",
    "TimesNewRoman,Bold", "Times-Bold",
    "TimesNewRoman,BoldItalic", "Times-BoldItalic",
    "TimesNewRoman,Italic", "Times-Italic",
    "TimesNewRoman-Bold", "Times-Bold",
    "TimesNewRoman-BoldItalic", "Times-BoldItalic",
    "TimesNewRoman-Italic", "Times-Italic",
    "TimesNewRomanPS", "Times-Roman",
    "TimesNewRomanPS-Bold", "Times-Bold",
    "TimesNewRomanPS-BoldItalic", "Times-BoldItalic",
    "TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic",
    "TimesNewRomanPS-BoldMT", "Times-Bold",
    "TimesNewRomanPS-Italic", "Times-Italic",
    "TimesNewRomanPS-ItalicMT", "Times-Italic",
    "TimesNewRomanPSMT", "Times-Roman",
    "TimesNewRomanPSMT,Bold", "Times-Bold",
    "TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic",
    "TimesNewRomanPSMT,Italic", "Times-Italic",
    "ZapfDingbats", "ZapfDingbats",
};

// The fourteen standard names by style: fixed pitch, sans serif, serif, each
// regular, italic, bold, bold italic, then the two symbol fonts. Nothing
// reads this list; the choice of a standard font by descriptor flags uses
// the same order through the standard-font tables.
inline constexpr TextSet<kStandardFontNameCount> StandardFontNames = {
    "Courier",     "Courier-Oblique",   "Courier-Bold",   "Courier-BoldOblique",
    "Helvetica",   "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Italic",      "Times-Bold",     "Times-BoldItalic",
    "Symbol",      "ZapfDingbats"};

// Classification of a font dictionary and the factory.
inline constexpr TextSet<30> FontTypeTexts = {
    "BaseFont", "Subtype", "Type1", "MMType1", "Type1C", "Type3", "TrueType", "Type0",
    "Unknown font type: '{0:s}'", "???", "DescendantFonts", "Empty DescendantFonts array in font",
    "Non-CID font with DescendantFonts array", "Subtype", "CIDFontType0", "CIDFontType2",
    "FontDescriptor", "FontFile", "FontFile2", "FontFile3", "Subtype", "Type1", "Type1C",
    "TrueType", "CIDFontType0C", "OpenType", "Unknown font type '{0:s}'", "???",
    "Embedded font file may be invalid", "Mismatch between font type and embedded font file"};

// The font descriptor and the ToUnicode stream.
inline constexpr TextSet<8> FontDescriptorTexts = {
    "FontDescriptor", "Flags", "FontName", "MissingWidth", "Ascent", "Descent", "FontBBox",
    "ToUnicode"};

// Messages that no operation reports.
inline constexpr TextSet<5> FontUnusedTexts = {
    "Embedded font object is wrong type", "Substituting font '{0:s}' for '{1:t}'",
    "Substituting font '{0:s}' for '{1:t}'", "Substituting font '{0:t}' for '{1:t}'",
    "Substituting font '{0:t}' for '{1:t}'"};

// Reading the embedded font program.
inline constexpr TextSet<2> FontEmbeddedFileTexts = {"Embedded font file is not a stream",
                                                     "Embedded font file is too large"};

// Simple fonts.
inline constexpr TextSet<25> SimpleFontTexts = {
    "FontMatrix", "FontBBox", "CharProcs", "Missing or invalid CharProcs dictionary in Type 3 font",
    "Resources", "Encoding", "BaseEncoding", "MacRomanEncoding", "MacExpertEncoding",
    "WinAnsiEncoding", "MacRomanEncoding", "MacExpertEncoding", "WinAnsiEncoding", "Differences",
    "Wrong type in font encoding resource differences ({0:s})", ".notdef", ".notdef", "%x", "%x",
    "%x", "FirstChar", "LastChar", "Widths", "space", "space"};

// Composite fonts.
inline constexpr TextSet<26> CompositeFontTexts = {
    "DescendantFonts", "Missing or empty DescendantFonts entry in Type 0 font",
    "Bad descendant font in Type 0 font", "CIDSystemInfo",
    "Missing CIDSystemInfo dictionary in Type 0 descendant font", "Registry", "Ordering",
    "Invalid CIDSystemInfo dictionary in Type 0 descendant font", "Adobe-Identity", "Adobe-UCS",
    "Unknown character collection '{0:t}'", "Encoding", "Missing Encoding entry in Type 0 font",
    "CIDToGIDMap", "Identity", "Invalid CIDToGIDMap entry in CID font", "DW", "W",
    "Bad widths array in Type 0 font", "Bad widths array in Type 0 font",
    "Bad widths array in Type 0 font", "DW2", "W2", "Bad widths (W2) array in Type 0 font",
    "Bad widths (W2) array in Type 0 font", "Bad widths (W2) array in Type 0 font"};

// Font resource sets.
inline constexpr TextSet<1> FontResourceTexts = {"font resource is not a dictionary"};
// clang-format on

// The whole block in storage order.
inline constexpr auto FontDictStrings = JoinTextSets(
    FontSubstitutionTexts, StandardFontNames, FontTypeTexts, FontDescriptorTexts, FontUnusedTexts,
    FontEmbeddedFileTexts, SimpleFontTexts, CompositeFontTexts, FontResourceTexts);

struct Base14Substitution {
  std::string_view alias;
  std::string_view standardName;
};

// The substitution rows in ascending byte order of the alias, each alias
// once: the lookup halves the range at every step and depends on both.
inline constexpr std::array<Base14Substitution, kBase14SubstitutionCount> Base14SubstitutionMap =
    [] {
      std::array<Base14Substitution, kBase14SubstitutionCount> rows{};
      for (std::size_t row = 0; row < rows.size(); ++row) {
        rows[row] = {FontSubstitutionTexts[2 * row], FontSubstitutionTexts[2 * row + 1]};
      }
      return rows;
    }();

static_assert(AllTextsPresent(FontDictStrings));
static_assert(std::adjacent_find(Base14SubstitutionMap.begin(), Base14SubstitutionMap.end(),
                                 [](const Base14Substitution& a, const Base14Substitution& b) {
                                   return !(a.alias < b.alias);
                                 }) == Base14SubstitutionMap.end(),
              "substitution rows must be sorted by alias, without repeats");

}  // namespace tv
