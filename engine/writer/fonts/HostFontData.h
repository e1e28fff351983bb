// Installed fonts: the TrueType tables of a face found by its name, read into
// a record that hangs on the font slot, and the slot's metrics and widths
// derived from them. The record also keeps what embedding needs: where the
// face lives, its directory, glyph locations, hinting programs, metrics and
// its own character map.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/writer/fonts/WriterFontTable.h"
#include "platform/HostFonts.h"

namespace tv {

// A Windows (platform 3) subtable of the face's cmap, in format 4.
struct HostCmapFormat4 {
  std::uint16_t format = 0;
  std::uint16_t length = 0;
  std::uint16_t language = 0;
  std::uint16_t segCountX2 = 0;
  std::uint16_t searchRange = 0;
  std::uint16_t entrySelector = 0;
  std::uint16_t rangeShift = 0;
  std::vector<std::uint16_t> startCodes;
  std::vector<std::uint16_t> endCodes;
  std::vector<std::uint16_t> idDeltas;
  std::vector<std::uint16_t> idRangeOffsets;
  std::vector<std::uint16_t> glyphIds;  // as many as the subtable's length leaves room for
  std::uint16_t encodingId = 0;         // of the chosen record: 0 symbol, 1 Unicode
  bool endCodesAscending = true;        // lookups may search by halves
};

struct HostHead {
  std::uint32_t version = 0;
  std::uint32_t fontRevision = 0;
  std::uint32_t checkSumAdjustment = 0;
  std::uint32_t magicNumber = 0;
  std::uint16_t flags = 0;
  std::uint16_t unitsPerEm = 0;
  std::array<std::uint32_t, 2> created{};  // high and low halves
  std::array<std::uint32_t, 2> modified{};
  std::int16_t xMin = 0;
  std::int16_t yMin = 0;
  std::int16_t xMax = 0;
  std::int16_t yMax = 0;
  std::int16_t macStyle = 0;
  std::int16_t lowestRecPPEM = 0;
  std::int16_t fontDirectionHint = 0;
  std::int16_t indexToLocFormat = 0;  // 1 once loca is read: `loca` is always long
  std::int16_t glyphDataFormat = 0;
};

struct HostHhea {
  std::uint32_t version = 0;
  std::int16_t ascender = 0;
  std::int16_t descender = 0;
  std::int16_t lineGap = 0;
  std::uint16_t advanceWidthMax = 0;
  std::int16_t minLeftSideBearing = 0;
  std::int16_t minRightSideBearing = 0;
  std::int16_t xMaxExtent = 0;
  std::int16_t caretSlopeRise = 0;
  std::int16_t caretSlopeRun = 0;
  std::int16_t caretOffset = 0;
  std::array<std::int16_t, 4> reserved{};
  std::int16_t metricDataFormat = 0;
  std::uint16_t numberOfHMetrics = 0;
};

struct HostMaxp {
  std::uint32_t version = 0;
  std::uint16_t numGlyphs = 0;
  std::array<std::uint16_t, 13>
      maxima{};  // maxPoints .. maxComponentDepth; 0 in a version 0.5 table
};

struct HostLongMetric {
  std::uint16_t advanceWidth = 0;
  std::int16_t leftSideBearing = 0;
};

struct HostHmtx {
  std::vector<HostLongMetric> longMetrics;     // numberOfHMetrics of them
  std::vector<std::int16_t> leftSideBearings;  // of the glyphs after them
};

struct HostPost {
  std::uint32_t version = 0;
  float italicAngle = 0;  // degrees
  std::int16_t underlinePosition = 0;
  std::int16_t underlineThickness = 0;
  std::uint32_t isFixedPitch = 0;
  std::uint32_t minMemType42 = 0;
  std::uint32_t maxMemType42 = 0;
  std::uint32_t minMemType1 = 0;
  std::uint32_t maxMemType1 = 0;
};

// Fields the table's version does not have stay 0.
struct HostOs2 {
  std::uint16_t version = 0;
  std::int16_t xAvgCharWidth = 0;
  std::uint16_t usWeightClass = 0;
  std::uint16_t usWidthClass = 0;
  std::uint16_t fsType = 0;
  std::array<std::int16_t, 10> subscriptSuperscriptStrikeout{};
  std::int16_t sFamilyClass = 0;
  std::array<std::uint8_t, 10> panose{};
  std::array<std::uint32_t, 4> ulUnicodeRange{};
  std::array<std::uint8_t, 4> achVendID{};
  std::uint16_t fsSelection = 0;
  std::uint16_t usFirstCharIndex = 0;
  std::uint16_t usLastCharIndex = 0;
  std::int16_t sTypoAscender = 0;
  std::int16_t sTypoDescender = 0;
  std::int16_t sTypoLineGap = 0;
  std::uint16_t usWinAscent = 0;
  std::uint16_t usWinDescent = 0;
  std::uint32_t ulCodePageRange1 = 0;
  std::uint32_t ulCodePageRange2 = 0;
  std::int16_t sxHeight = 0;
  std::int16_t sCapHeight = 0;
  std::uint16_t usDefaultChar = 0;
  std::uint16_t usBreakChar = 0;
  std::uint16_t usMaxContext = 0;
};

// Name IDs 0 to 6; ID 4 is the full name, ID 6 the PostScript name.
inline constexpr int kHostNameStrings = 7;
// A cmap with more encoding records than this is not read.
inline constexpr std::uint16_t kHostCmapMaxRecords = 32;

struct HostFontData {
  std::string face;                 // the face name as requested
  platform::HostFaceSource source;  // where the embedding writers open the face again
  // The offset table and directory of the face.
  std::uint32_t sfntVersion = 0;
  std::uint16_t numTables = 0;
  std::uint16_t searchRange = 0;
  std::uint16_t entrySelector = 0;
  std::uint16_t rangeShift = 0;
  std::vector<platform::SfntTableRecord> directory;
  // A table the face lacks, or that is too short for its fixed part, is empty.
  std::optional<HostCmapFormat4> cmap;  // the first Windows subtable
  // The last Windows Unicode (or symbol) subtable, in which CJK text finds
  // the glyphs of its characters; read only for a font of a CJK character set.
  std::optional<HostCmapFormat4> unicodeCmap;
  std::optional<HostHead> head;
  std::optional<HostHhea> hhea;
  std::optional<HostMaxp> maxp;
  std::optional<HostHmtx> hmtx;
  std::array<std::optional<std::string>, kHostNameStrings> names;
  std::optional<HostPost> post;
  std::optional<HostOs2> os2;
  std::vector<std::uint32_t> loca;  // numGlyphs + 1 byte offsets into glyf; empty when unread
  std::vector<std::uint8_t> cvt;    // its count in 16-bit units is the size / 2
  std::vector<std::uint8_t> prep;
  std::vector<std::uint8_t> fpgm;
};

// The installed-font stage of the loaders: opens the face of that name, or
// the face that stands in for a name no face has (the slot is then named
// after it), and fills the slot (1); 0 when there is no usable face. With
// embed 0 only the program's signature is read; with embed 1 the whole
// program.
int pdfw_open_host_font(PdfWriter* ctx, const char* face, WriterFontSlot& slot, std::int32_t embed);
// The same for a face already opened (from a file or from bytes).
int pdfw_open_host_face(PdfWriter* ctx, const char* face, const platform::HostFace& hostFace,
                        WriterFontSlot& slot, std::int32_t embed);
// Releases the slot's installed-font record; nothing when it has none.
void pdfw_free_host_font_data(PdfWriter* ctx, WriterFontSlot& slot);

// The offset table, the directory and the twelve tables; always 1: a table
// that cannot be read is left empty, and the opening decides.
int HostReadTables(const platform::HostFace& hostFace, HostFontData& data);
// The program into the slot (embed 1) or its signature checked (embed 0).
int HostReadFontData(const platform::HostFace& hostFace, WriterFontSlot& slot, std::int32_t embed);
// The glyph of a character code through the format 4 map; 0 for none.
int HostCharToGlyph(const HostFontData& data, std::uint32_t code);
// The same in any format 4 map.
std::uint16_t HostCmapLookup(const HostCmapFormat4& map, std::uint32_t code);
// A glyph's advance in thousandths of the em, truncated.
int HostGlyphWidth(const HostFontData& data, int glyph);
// The directory row of a tag, or -1.
int HostFindTable(const HostFontData& data, std::uint32_t tag);
// v x 1000 / unitsPerEm, rounded half away from zero.
std::int32_t HostScale(std::int32_t value, std::uint16_t unitsPerEm);

}  // namespace tv
