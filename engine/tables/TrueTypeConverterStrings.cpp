#include "engine/tables/TrueTypeConverterStrings.h"

#include <string_view>

#include "engine/tables/MacGlyphOrderData.h"

namespace tv {

using namespace std::string_view_literals;

namespace {

// clang-format off
constexpr TextSet<kType42TableCount> kTableTags = {
    "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep", "vhea", "vmtx",
};

constexpr TextSet<2> kFurtherTags = {"CFF ", "OS/2"};

// An 8-bit Type 42 font.
constexpr TextSet<9> kType42Header = {
    "%!PS-TrueTypeFont-{0:2g}\n",
    "10 dict begin\n",
    "/FontName /",
    " def\n",
    "/FontType 42 def\n",
    "/FontMatrix [1 0 0 1 0 0] def\n",
    "/FontBBox [{0:d} {1:d} {2:d} {3:d}] def\n",
    "/PaintType 0 def\n",
    "FontName currentdict end definefont pop\n",
};

// A CIDFontType 2 font with its four ways of writing the CIDMap.
constexpr TextSet<47> kCidFontType2 = {
    "%!PS-TrueTypeFont-{0:2g}\n",
    "20 dict begin\n",
    "/CIDFontName /",
    " def\n",
    "/CIDFontType 2 def\n",
    "/FontType 42 def\n",
    "/CIDSystemInfo 3 dict dup begin\n",
    "  /Registry (Adobe) def\n",
    "  /Ordering (Identity) def\n",
    "  /Supplement 0 def\n",
    "  end def\n",
    "/GDBytes 2 def\n",
    // an array of hexadecimal strings, one glyph index of two bytes per CID
    "/CIDCount {0:d} def\n",
    "/CIDMap [",
    "<\n",
    "  ",
    "{0:02x}{1:02x}",
    "\n",
    "  >",
    "\n",
    "] def\n",
    // one hexadecimal string
    "/CIDMap <\n",
    "  ",
    "{0:02x}{1:02x}",
    "\n",
    "> def\n",
    // an array of strings filled by a loop with glyph indexes from a start on
    "/CIDCount {0:d} def\n",
    "/CIDMap [\n",
    "  {0:d} string 0 1 {1:d} {{\n",
    "    2 copy dup 2 mul exch {0:d} add -8 bitshift put\n",
    "    1 index exch dup 2 mul 1 add exch {0:d} add 255 and put\n",
    "  } for\n",
    "] def\n",
    // one string filled by the same kind of loop from glyph index 0 on
    "/CIDMap {0:d} string\n",
    "  0 1 {0:d} {{\n",
    "    2 copy dup 2 mul exch -8 bitshift put\n",
    "    1 index exch dup 2 mul 1 add exch 255 and put\n",
    "  } for\n",
    "def\n",
    "/FontMatrix [1 0 0 1 0 0] def\n",
    "/FontBBox [{0:d} {1:d} {2:d} {3:d}] def\n",
    "/PaintType 0 def\n",
    "/Encoding [] readonly def\n",
    "/CharStrings 1 dict dup begin\n",
    "  /.notdef 0 def\n",
    "  end readonly def\n",
    "CIDFontName currentdict end /CIDFont defineresource pop\n",
};

// A Type 0 font over 8-bit Type 42 parts that share one sfnts array.
constexpr TextSet<32> kType0Composite = {
    "_sfnts",
    // one part
    "10 dict begin\n",
    "/FontName /",
    "_{0:02x} def\n",
    "/FontType 42 def\n",
    "/FontMatrix [1 0 0 1 0 0] def\n",
    "/FontBBox [{0:d} {1:d} {2:d} {3:d}] def\n",
    "/PaintType 0 def\n",
    "/sfnts ",
    "_sfnts def\n",
    "/Encoding 256 array\n",
    "dup {0:d} /c{1:02x} put\n",
    "readonly def\n",
    "/CharStrings 257 dict dup begin\n",
    "/.notdef 0 def\n",
    "/c{0:02x} {1:d} def\n",
    "end readonly def\n",
    "FontName currentdict end definefont pop\n",
    // the composite font
    "16 dict begin\n",
    "/FontName /",
    " def\n",
    "/FontType 0 def\n",
    "/FontMatrix [1 0 0 1 0 0] def\n",
    "/FMapType 2 def\n",
    "/Encoding [\n",
    "{0:d}\n",
    "] def\n",
    "/FDepVector [\n",
    "/",
    "_{0:02x} findfont\n",
    "] def\n",
    "FontName currentdict end definefont pop\n",
};

// Tables the converter completes or adds: tags, "Regular" in UTF-16BE, and
// runs of zero bytes.
constexpr TextSet<16> kTableCompletion = {
    "cmap", "name", "post", "OS/2", "loca", "hhea", "glyf",
    "\0R\0e\0g\0u\0l\0a\0r"sv,
    "hhea", "hmtx", "\0"sv, "glyf", "\0"sv, "\0\0\0\0"sv, "\0"sv, "\0\0\0"sv,
};

constexpr TextSet<13> kEncodingAndCharStrings = {
    "/Encoding 256 array\n",
    ".notdef",
    "dup {0:d} /",
    " put\n",
    "dup {0:d} /c{1:02x} put\n",
    "readonly def\n",
    "/CharStrings 256 dict dup begin\n",
    "/.notdef 0 def\n",
    "c%02x",
    ".notdef",
    "/",
    " {0:d} def\n",
    "end readonly def\n",
};

constexpr TextSet<18> kSfntsArray = {
    "head", "loca", "glyf", "vhea", "vmtx", "head", "glyf", "/", " [\n", "/sfnts [\n", "glyf",
    "] def\n", "<", "{0:02x}", ">\n<", "\n", "00", "00>\n",
};

constexpr TextSet<12> kClosingTags = {
    "head", "hhea", "maxp", "hmtx", "loca", "glyf", "CFF ", "cmap", "maxp", "head", "loca", "post",
};
// clang-format on

template <std::size_t N>
constexpr void PutBigEndian(std::array<std::uint8_t, N>& table, std::size_t at, std::uint32_t value,
                            std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    table[at + i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
  }
}

}  // namespace

constexpr TextSet<kTrueTypeConverterStringCount> TrueTypeConverterStrings = JoinTextSets(
    kTableTags, detail::kMacGlyphOrderTexts, kFurtherTags, kType42Header, kCidFontType2,
    kType0Composite, kTableCompletion, kEncodingAndCharStrings, kSfntsArray, kClosingTags);

static_assert(AllTextsPresent(TrueTypeConverterStrings));

constexpr std::array<Type42TableEntry, kType42TableCount> Type42TableList = [] {
  std::array<Type42TableEntry, kType42TableCount> list{};
  for (std::size_t i = 0; i < kType42TableCount; ++i) {
    const bool verticalMetrics = i + 2 >= kType42TableCount;  // "vhea", "vmtx"
    list[i] = {TrueTypeConverterStrings[i].data(), verticalMetrics ? 0 : 1};
  }
  return list;
}();

constexpr std::array<const char*, kMacGlyphCount> MacGlyphOrderNames = [] {
  std::array<const char*, kMacGlyphCount> names{};
  for (std::size_t i = 0; i < kMacGlyphCount; ++i) {
    names[i] = TrueTypeConverterStrings[kMacGlyphFirstText + i].data();
  }
  return names;
}();

constexpr std::array<std::uint8_t, 44> CmapTableTemplate = [] {
  std::array<std::uint8_t, 44> table{};
  PutBigEndian(table, 0, 0, 2);  // version
  PutBigEndian(table, 2, 2, 2);  // two encoding records
  PutBigEndian(table, 4, 1, 2);  // Macintosh, Roman
  PutBigEndian(table, 6, 0, 2);
  PutBigEndian(table, 8, 20, 4);  // subtable offset
  PutBigEndian(table, 12, 3, 2);  // Windows, Unicode BMP
  PutBigEndian(table, 14, 1, 2);
  PutBigEndian(table, 16, 20, 4);
  PutBigEndian(table, 20, 4, 2);       // format 4
  PutBigEndian(table, 22, 24, 2);      // length
  PutBigEndian(table, 24, 0, 2);       // language
  PutBigEndian(table, 26, 2, 2);       // segCountX2
  PutBigEndian(table, 28, 2, 2);       // searchRange
  PutBigEndian(table, 30, 0, 2);       // entrySelector
  PutBigEndian(table, 32, 0, 2);       // rangeShift
  PutBigEndian(table, 34, 0xFFFF, 2);  // endCode
  PutBigEndian(table, 36, 0, 2);       // reservedPad
  PutBigEndian(table, 38, 0xFFFF, 2);  // startCode
  PutBigEndian(table, 40, 1, 2);       // idDelta
  PutBigEndian(table, 42, 0, 2);       // idRangeOffset
  return table;
}();

// A name table without records: format 0, count 0, stringOffset 6.
constexpr std::array<std::uint8_t, 6> NameTableTemplate = {0, 0, 0, 0, 0, 6};

constexpr std::array<std::uint8_t, 32> PostTableTemplate = [] {
  std::array<std::uint8_t, 32> table{};
  PutBigEndian(table, 0, 0x00010000, 4);  // version 1.0; every other field 0
  return table;
}();

constexpr std::array<std::uint8_t, 86> Os2TableTemplate = [] {
  std::array<std::uint8_t, 86> table{};
  PutBigEndian(table, 0, 1, 2);        // version
  PutBigEndian(table, 2, 1, 2);        // xAvgCharWidth
  PutBigEndian(table, 4, 400, 2);      // usWeightClass
  PutBigEndian(table, 6, 5, 2);        // usWidthClass
  PutBigEndian(table, 74, 0x2000, 2);  // usWinAscent
  PutBigEndian(table, 76, 0x2000, 2);  // usWinDescent
  PutBigEndian(table, 78, 1, 4);       // ulCodePageRange1: bit 0
  return table;
}();

}  // namespace tv
