// The fonts of one document: a table of slots in the writer context, indexed
// by the font handle that the content writer and the resource writers pass
// around. Slots are filled by the loaders and turned into PDF objects when
// the document or update ends.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/writer/ObjectText.h"
#include "engine/writer/WriterFontHooks.h"
#include "engine/writer/fonts/FontResourceFile.h"
#include "engine/writer/fonts/WriterEncoding.h"

namespace tv {

struct PdfWriter;
struct HostFontData;

// Releases an installed font's tables (defined beside them).
struct HostFontDataDeleter {
  void operator()(HostFontData* data) const;
};

// Encoding values of a slot besides an index into the table's encodings.
inline constexpr std::int32_t kFontEncodingBuiltin = -1;  // the font's own ("builtin")
inline constexpr std::int32_t kFontEncodingCid = -2;      // CID font with a predefined CMap

enum WriterFontKind : std::int32_t {
  kFontKindType1 = 0,
  kFontKindOpenTypeCff = 1,
  kFontKindTrueType = 2,
  kFontKindMultipleMaster = 3,
  kFontKindCid = 6,
};

// FontDescriptor /Flags bits the loaders set.
inline constexpr std::uint32_t kDescriptorFixedPitch = 0x1;
inline constexpr std::uint32_t kDescriptorSymbolic = 0x4;
inline constexpr std::uint32_t kDescriptorNonsymbolic = 0x20;
inline constexpr std::uint32_t kDescriptorItalic = 0x40;
inline constexpr std::uint32_t kDescriptorSmallCap = 0x20000;
inline constexpr std::uint32_t kDescriptorForceBold = 0x40000;

inline constexpr std::int32_t kInitialFontSlots = 16;
// The working copy of a requested font name holds at most this many bytes.
inline constexpr std::size_t kFontNameMax = 63;

// A ligature of an AFM character: this glyph followed by `successor` is
// replaced by `ligature`.
struct AfmLigature {
  std::string successor;
  std::string ligature;
};

// One "C" entry of an AFM file's character metrics.
struct AfmCharMetric {
  std::int32_t code = 0;  // in the font's own encoding; -1: none
  std::int32_t wx = 0;    // advance, thousandths of the em
  std::int32_t wy = 0;
  std::string name;             // empty: no "N"
  std::array<float, 4> bbox{};  // llx, lly, urx, ury
  std::vector<AfmLigature> ligatures;
};

struct WriterFontSlot {
  std::string name;             // the requested name (see the loaders for the exceptions)
  std::int32_t encoding = 0;    // kFontEncodingBuiltin, kFontEncodingCid or an encodings index
  std::int32_t usedOnPage = 0;  // selected on the page being written
  std::int32_t embed = 0;
  const char* fontFile = nullptr;  // font program path; not owned
  std::int32_t objectNumber = 0;   // the font object, relative to the object-number base
  std::uint32_t flags = 0;         // FontDescriptor /Flags
  std::int32_t kind = kFontKindType1;
  std::string baseFont;         // /BaseFont of a TrueType or OpenType font
  std::string encodingName;     // "AdobeStandardEncoding", "FontSpecific", or the CMap name
  std::int32_t collection = 0;  // CidCollectionTable row of a CID font, else 5
  float italicAngle = 0;
  std::int32_t fixedPitch = 0;
  std::array<float, 4> bbox{};  // glyph units: left, bottom, right, top
  std::int32_t underlinePosition = 0;
  std::int32_t underlineThickness = 0;
  std::int32_t capHeight = 0;
  std::int32_t xHeight = 0;  // 0: not given
  std::int32_t ascender = 0;
  std::int32_t descender = 0;
  std::int32_t stemV = 0;
  std::int32_t stemH = 0;                  // 0: not given
  std::int32_t charMetricCount = 0;        // 256 for TrueType fonts, which have no rows
  std::vector<AfmCharMetric> charMetrics;  // AFM character metrics
  std::array<std::int32_t, 256> widths{};  // thousandths of the font size, by code
  std::vector<std::uint8_t> fontData;      // a whole font program held in memory
  std::int32_t cffOffset = 0;
  std::int32_t cffLength = 0;
  // The tables of an installed font, until its objects are written.
  std::unique_ptr<HostFontData, HostFontDataDeleter> hostFont;
  // The characters shown with an installed CJK font embedded as a subset:
  // row i of usedList holds the Unicode value that CID i shows (row 0 stays
  // .notdef); usedChars gives each character's row, 0 while it is unused,
  // and is allocated with the first character.
  std::vector<std::uint16_t> usedList;
  std::vector<std::uint16_t> usedChars;
  std::uint8_t charset = 0;  // Windows character set of an installed font
  // The codes an installed CJK font written with its code page's CMap has
  // shown or been given, each with the advance of the glyph it shows, in
  // thousandths of the font size: the widths its /W gives by CID.
  std::unordered_map<std::uint16_t, std::int32_t> codeWidths;
  // The name and encoding a font was loaded for, when a source changed
  // them (a font file's own name, a symbol font's own encoding): a second
  // request of the same font finds the slot by them.
  std::string requestName;
  std::int32_t requestEncoding = 0;
};

// The last merge of used fonts into resources that hold their /Font
// dictionary inline (or none): the pages of a run mostly inherit the same
// resources and use the same fonts, so the next page with the same text and
// the same font references takes its result without reading the text again.
struct FontMergeMemo {
  std::string given;       // the resources text merged into
  std::string references;  // the used fonts' "/F.. n 0 R " entries
  EditedText merged;       // the text it became, with its reading
};

struct WriterFontTable {
  std::vector<WriterFontSlot> slots;  // its size is the capacity
  std::int32_t count = 0;             // valid handles: 0 .. count - 1
  WriterEncodingTable encodings;
  // The font resource file's entries: read once per context, kept across
  // its documents.
  FontResourceLists resources;
  FontMergeMemo lastMerge;
};

// The document's font table, for callers that read its rows.
const WriterFontTable& pdfw_font_table(const PdfWriter* ctx);

// Doubles the slot array; handles keep their slots.
void pdfw_grow_font_table(PdfWriter* ctx);
// The defaults a format reader starts from.
void pdfw_init_font_slot(PdfWriter* ctx, WriterFontSlot& slot);
// Returns the slot to its cleared state.
void pdfw_free_font_slot(PdfWriter* ctx, WriterFontSlot& slot);
// The slot at index `count`, growing the table first when it is full.
WriterFontSlot& pdfw_next_font_slot(PdfWriter* ctx);
// Completes `flags` of a simple font from its other fields.
void pdfw_compute_font_flags(PdfWriter* ctx, WriterFontSlot& slot);
// The slot of a handle, or null (error 9 reported) outside 0 .. count - 1.
WriterFontSlot* pdfw_font_slot(PdfWriter* ctx, std::int32_t handle);
// The check behind the "font" and "fontsize" parameters: reports error 3 when
// the table is empty or no font is selected, and gives back `selected`.
std::int32_t pdfw_check_font_selected(PdfWriter* ctx, std::int32_t selected);

}  // namespace tv
