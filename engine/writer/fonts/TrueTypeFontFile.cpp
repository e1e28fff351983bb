/*
 * Loads a TrueType or OpenType font program, from a file or from an installed face, into a font
 * slot. pdfw_load_truetype_font puts the bytes into slot.fontData; pdfw_load_truetype_data then
 * parses them with a TrueTypeReader, whose SfntCursor does big-endian reads bounded by the data
 * and stays failed after the first overrun. The reader takes the directory and then the cmap,
 * head, hhea, maxp, hmtx, name, post and OS/2 tables in that order, reporting damage as an I/O
 * error. The slot then receives an encoding reconciled with the font's character maps, metrics
 * scaled to 1000 units per em, a width for each of the 256 codes and the program bytes.
 */
#include "engine/writer/fonts/TrueTypeFontFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "engine/reader/EngineError.h"
#include "engine/reader/FilePaths.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/fonts/HostFontData.h"
#include "engine/writer/fonts/WriterEncoding.h"
#include "engine/writer/fonts/WriterGlyphList.h"
#include "platform/HostFonts.h"

namespace tv {

using platform::SfntTag;

namespace {

// One 16-byte entry of the table directory; the offset and length are kept as read and are bounded
// only when a table is read.
struct SfntTableEntry {
  std::uint32_t tag = 0;
  std::uint32_t checksum = 0;
  std::uint32_t offset = 0;  // from the start of the font data
  std::uint32_t length = 0;
};

// The Windows subtable, format 4.
struct SfntCmapFormat4 {
  std::uint16_t encoding = 0;  // of the record that led to it: 0 symbol, 1 Unicode
  std::uint16_t format = 0;
  std::uint16_t length = 0;
  std::uint16_t language = 0;
  std::uint16_t segCountX2 = 0;
  std::uint16_t searchRange = 0;
  std::uint16_t entrySelector = 0;
  std::uint16_t rangeShift = 0;
  std::vector<std::uint16_t> endCode;
  std::vector<std::uint16_t> startCode;
  std::vector<std::uint16_t> idDelta;
  std::vector<std::uint16_t> idRangeOffset;
  // Not stored in the font: it is derived from the map's length and bounds the index computed in
  // Format4Glyph.
  std::int32_t glyphIdCount = 0;
  std::vector<std::uint16_t> glyphIdArray;
};

// The Macintosh subtable (format 0 or 6) as 8-bit glyph indices per code.
struct SfntCmapByteMap {
  std::uint16_t format = 0;
  std::uint16_t length = 0;
  std::uint16_t language = 0;
  std::uint16_t firstCode = 0;
  std::uint16_t entryCount = 0;
  // Glyph index per code; codes outside a format 6 range stay 0.
  std::array<std::uint8_t, 256> glyph{};
};

// Where the CFF table lies in the font data, checked to fit inside it and within int32 range.
struct SfntCffRange {
  std::int32_t offset = 0;
  std::int32_t length = 0;
};

inline constexpr int kNameIds = 7;  // 0 to 6; 4 the full name, 6 the PostScript name

// Big-endian reads from a position in the font data. A read or seek past the
// end fails, and every later read fails too; the bound is the end of the
// data, not of the table being read.
class SfntCursor {
 public:
  explicit SfntCursor(std::span<const std::uint8_t> data) : data_(data) {}

  // Seeking exactly to the end is allowed, but nothing more can then be read.
  bool Seek(std::uint64_t offset) {
    if (failed_ || offset > data_.size()) return Fail();
    position_ = static_cast<std::size_t>(offset);
    return true;
  }
  // Whether `count` more bytes lie before the end of the data.
  bool Has(std::uint64_t count) const { return !failed_ && count <= data_.size() - position_; }
  std::uint16_t U16() {
    if (!Take(2)) return 0;
    const std::size_t at = position_ - 2;
    return static_cast<std::uint16_t>(data_[at] << 8 | data_[at + 1]);
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  // The high half goes into its own variable so the two reads happen in order; inside one
  // expression their order would be unspecified.
  std::uint32_t U32() {
    const std::uint32_t high = U16();
    return high << 16 | U16();
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::uint8_t U8() { return Take(1) ? data_[position_ - 1] : 0; }
  // The whole array is checked before reserving, so a huge count taken from the font fails instead
  // of allocating.
  void U16Array(std::size_t count, std::vector<std::uint16_t>& out) {
    out.clear();
    if (!Has(2 * static_cast<std::uint64_t>(count))) {
      Fail();
      return;
    }
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(U16());
  }
  // On failure the span is empty; a count of zero also gives an empty span, but without failing.
  std::span<const std::uint8_t> Bytes(std::size_t count) {
    if (!Take(count)) return {};
    return data_.subspan(position_ - count, count);
  }
  bool Failed() const { return failed_; }

 private:
  // position_ never passes the end of the data, so the subtraction cannot wrap.
  bool Take(std::size_t count) {
    if (failed_ || count > data_.size() - position_) return Fail();
    position_ += count;
    return true;
  }
  bool Fail() {
    failed_ = true;
    return false;
  }

  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

// One load: the directory and the tables of the font data, read in the
// order the slot needs them.
class TrueTypeReader {
 public:
  // The reader keeps only a span over the data, so the bytes must outlive it.
  TrueTypeReader(PdfWriter* ctx, std::span<const std::uint8_t> data, const char* path)
      : ctx_(ctx), data_(data), cursor_(data), path_(path != nullptr ? path : "") {}

  bool ReadTables();

  // Reports a damaged font (code 2, with the file's path) and fails.
  bool Damaged(const char* what) {
    pdfw_report(ctx_, kWriterErrIO, "font file '{0:s}': {1:s}", path_, what);
    return false;
  }
  // A read past the end of the data is damage too.
  bool Checked() { return !cursor_.Failed() || Damaged("a table lies past the end of the data"); }

  const SfntTableEntry* FindTable(std::uint32_t tag) const {
    for (const SfntTableEntry& entry : directory_) {
      if (entry.tag == tag) return &entry;
    }
    return nullptr;
  }
  // Both lookups report and return nothing when the map they need is missing or the code cannot be
  // mapped.
  std::optional<int> ByteMapGlyph(std::uint32_t code) const;
  std::optional<int> Format4Glyph(std::uint32_t code);
  int GlyphWidth(int glyph) const;

  // Filled by ReadTables and meaningful only after it has returned true.
  HostHead head;
  HostHhea hhea;
  HostMaxp maxp;
  HostHmtx hmtx;
  std::array<std::optional<std::string>, kNameIds> names;
  HostPost post;
  HostOs2 os2;
  std::optional<SfntCffRange> cff;
  std::optional<SfntCmapFormat4> windowsMap;
  std::optional<SfntCmapByteMap> byteMap;

 private:
  bool ReadDirectory();
  bool ReadCmap(const SfntTableEntry& table);
  bool ReadByteMap(std::uint16_t format);
  bool ReadFormat4(std::uint16_t encoding);
  bool ReadHead(const SfntTableEntry& table);
  void ReadHhea(const SfntTableEntry& table);
  void ReadMaxp(const SfntTableEntry& table);
  bool ReadHmtx(const SfntTableEntry& table);
  bool ReadName(const SfntTableEntry& table);
  void ReadPost(const SfntTableEntry& table);
  void ReadOs2(const SfntTableEntry& table);

  PdfWriter* ctx_;  // gets the reports
  std::span<const std::uint8_t> data_;
  SfntCursor cursor_;
  std::string path_;
  std::vector<SfntTableEntry> directory_;
};

bool TrueTypeReader::ReadDirectory() {
  // A collection is not read: its first bytes are no offset table.
  if (data_.size() >= 4 &&
      SfntTag("ttcf") ==
          (static_cast<std::uint32_t>(data_[0]) << 24 | static_cast<std::uint32_t>(data_[1]) << 16 |
           static_cast<std::uint32_t>(data_[2]) << 8 | data_[3])) {
    // Declined without a report, unlike damage.
    return false;
  }
  // Bytes 4 and 5 hold the table count; a file too short for them fails here, and the sticky
  // failure makes the Seek below fail too.
  cursor_.U32();  // the sfnt version is not looked at
  const std::uint16_t count = cursor_.U16();
  // The directory starts at byte 12 with 16 bytes per table, so for 10 tables 160 bytes must lie
  // before the end.
  if (!cursor_.Seek(12) || !cursor_.Has(16 * static_cast<std::uint64_t>(count))) {
    return Damaged("the table directory lies past the end of the data");
  }
  directory_.resize(count);
  for (SfntTableEntry& entry : directory_) {
    entry.tag = cursor_.U32();
    entry.checksum = cursor_.U32();
    entry.offset = cursor_.U32();
    entry.length = cursor_.U32();
  }
  return Checked();
}

bool TrueTypeReader::ReadByteMap(std::uint16_t format) {
  SfntCmapByteMap map;
  map.format = format;
  map.length = cursor_.U16();
  map.language = cursor_.U16();
  // Format 0 holds one glyph byte for each of the 256 codes; a short read leaves the span empty,
  // and Checked below reports it.
  if (format == 0) {
    map.firstCode = 0;
    map.entryCount = 256;
    const std::span<const std::uint8_t> glyphs = cursor_.Bytes(256);
    if (!glyphs.empty()) std::copy(glyphs.begin(), glyphs.end(), map.glyph.begin());
  } else {
    map.firstCode = cursor_.U16();
    map.entryCount = cursor_.U16();
    // The end is computed in 16 bits, as the fields are.
    const auto end = static_cast<std::uint16_t>(map.firstCode + map.entryCount);
    // With firstCode 32 and entryCount 224 the end is 256, so codes 32 to 255 are read; each
    // 16-bit glyph index keeps only its low byte.
    if (end > 256) return Damaged("a format 6 map reaches past code 255");
    for (std::uint32_t code = map.firstCode; code < end; ++code) {
      map.glyph[code] = static_cast<std::uint8_t>(cursor_.U16() & 0xFF);
    }
  }
  if (!Checked()) return false;
  // The map is stored only after it has been read without a failure.
  byteMap = map;
  return true;
}

bool TrueTypeReader::ReadFormat4(std::uint16_t encoding) {
  SfntCmapFormat4 map;
  map.encoding = encoding;
  map.format = 4;
  map.length = cursor_.U16();
  map.language = cursor_.U16();
  map.segCountX2 = cursor_.U16();
  map.searchRange = cursor_.U16();
  map.entrySelector = cursor_.U16();
  map.rangeShift = cursor_.U16();
  if (!Checked()) return false;
  const std::size_t segments = map.segCountX2 / 2u;
  // The header with the reserved pad takes 16 bytes and the four segment arrays 8 bytes per
  // segment; the rest is the glyph array. A length of 56 with 2 segments leaves (56 - 16 - 16) / 2
  // = 12 entries.
  map.glyphIdCount =
      (static_cast<std::int32_t>(map.length) - 16 - 8 * static_cast<std::int32_t>(segments)) / 2;
  if (map.glyphIdCount < 0 || map.glyphIdCount >= map.length) {
    return Damaged("a format 4 map's glyph index array has a bad size");
  }
  // The arrays must be there before anything is allocated for them.
  if (!cursor_.Has(8 * static_cast<std::uint64_t>(segments) + 2 +
                   2 * static_cast<std::uint64_t>(map.glyphIdCount))) {
    return Damaged("a format 4 map lies past the end of the data");
  }
  cursor_.U16Array(segments, map.endCode);
  // The zero test comes first so back() is never called on an empty array; the 0xFFFF end means a
  // search for any 16-bit code stops at some segment.
  if (segments == 0 || map.endCode.back() != 0xFFFF) {
    return Damaged("a format 4 map does not end at 0xFFFF");
  }
  cursor_.U16();  // reserved
  cursor_.U16Array(segments, map.startCode);
  cursor_.U16Array(segments, map.idDelta);
  cursor_.U16Array(segments, map.idRangeOffset);
  cursor_.U16Array(static_cast<std::size_t>(map.glyphIdCount), map.glyphIdArray);
  if (!Checked()) return false;
  windowsMap = std::move(map);
  return true;
}

bool TrueTypeReader::ReadCmap(const SfntTableEntry& table) {
  // A failed seek here is sticky: it stops the loop, and the final Checked reports it.
  cursor_.Seek(table.offset);
  cursor_.U16();  // version
  const std::uint16_t records = cursor_.U16();
  for (std::uint32_t i = 0; i < records && !cursor_.Failed(); ++i) {
    // Records start 4 bytes into the table and take 8 bytes each; each one is sought again by
    // index because reading a subtable moves the cursor away.
    cursor_.Seek(std::uint64_t{table.offset} + 4 + 8 * std::uint64_t{i});
    const std::uint16_t platform = cursor_.U16();
    const std::uint16_t encoding = cursor_.U16();
    const std::uint64_t subtable = std::uint64_t{table.offset} + cursor_.U32();
    if (platform == 1 && encoding == 0) {
      cursor_.Seek(subtable);
      const std::uint16_t format = cursor_.U16();
      // Only the first Macintosh Roman map in format 0 or 6 is kept; later ones and other formats
      // are skipped.
      if ((format == 0 || format == 6) && !byteMap && !ReadByteMap(format)) return false;
    } else if (platform == 3 && (encoding == 0 || encoding == 1)) {
      // At most one Windows symbol or Unicode map may exist, and it must be in format 4; anything
      // else fails the whole load.
      if (windowsMap) return Damaged("a second Windows character map");
      cursor_.Seek(subtable);
      const std::uint16_t format = cursor_.U16();
      if (!Checked()) return false;
      if (format != 4) return Damaged("the Windows character map is not in format 4");
      if (!ReadFormat4(encoding)) return false;
    }
  }
  return Checked();
}

bool TrueTypeReader::ReadHead(const SfntTableEntry& table) {
  cursor_.Seek(table.offset);
  head.version = cursor_.U32();
  head.fontRevision = cursor_.U32();
  head.checkSumAdjustment = cursor_.U32();
  head.magicNumber = cursor_.U32();
  head.flags = cursor_.U16();
  head.unitsPerEm = cursor_.U16();
  head.created = {cursor_.U32(), cursor_.U32()};
  head.modified = {cursor_.U32(), cursor_.U32()};
  head.xMin = cursor_.I16();
  head.yMin = cursor_.I16();
  head.xMax = cursor_.I16();
  head.yMax = cursor_.I16();
  head.macStyle = cursor_.I16();
  head.lowestRecPPEM = cursor_.I16();
  head.fontDirectionHint = cursor_.I16();
  head.indexToLocFormat = cursor_.I16();
  head.glyphDataFormat = cursor_.I16();
  if (!Checked()) return false;
  // Every scaled value divides by it.
  return head.unitsPerEm != 0 || Damaged("unitsPerEm is 0");
}

// Failures in this and the other void readers surface through Checked in ReadTables.
void TrueTypeReader::ReadHhea(const SfntTableEntry& table) {
  cursor_.Seek(table.offset);
  hhea.version = cursor_.U32();
  hhea.ascender = cursor_.I16();
  hhea.descender = cursor_.I16();
  hhea.lineGap = cursor_.I16();
  hhea.advanceWidthMax = cursor_.U16();
  hhea.minLeftSideBearing = cursor_.I16();
  hhea.minRightSideBearing = cursor_.I16();
  hhea.xMaxExtent = cursor_.I16();
  hhea.caretSlopeRise = cursor_.I16();
  hhea.caretSlopeRun = cursor_.I16();
  hhea.caretOffset = cursor_.I16();
  for (std::int16_t& reserved : hhea.reserved) reserved = cursor_.I16();
  hhea.metricDataFormat = cursor_.I16();
  hhea.numberOfHMetrics = cursor_.U16();
}

// All 32 bytes of a version 1.0 table, whatever the version says.
void TrueTypeReader::ReadMaxp(const SfntTableEntry& table) {
  cursor_.Seek(table.offset);
  maxp.version = cursor_.U32();
  maxp.numGlyphs = cursor_.U16();
  for (std::uint16_t& value : maxp.maxima) value = cursor_.U16();
}

bool TrueTypeReader::ReadHmtx(const SfntTableEntry& table) {
  const std::uint16_t longCount = hhea.numberOfHMetrics;
  // At least one long metric is required, since GlyphWidth falls back to the last one.
  if (longCount == 0) return Damaged("numberOfHMetrics is 0");
  if (maxp.numGlyphs < longCount) return Damaged("numberOfHMetrics is above numGlyphs");
  // With 300 glyphs and 250 long metrics, 50 bearings follow, so 1000 + 100 bytes must be present.
  const std::size_t bearings = maxp.numGlyphs - longCount;
  cursor_.Seek(table.offset);
  if (!cursor_.Has(4 * std::uint64_t{longCount} + 2 * std::uint64_t{bearings})) {
    return Damaged("the horizontal metrics lie past the end of the data");
  }
  hmtx.longMetrics.resize(longCount);
  for (HostLongMetric& metric : hmtx.longMetrics) {
    metric.advanceWidth = cursor_.U16();
    metric.leftSideBearing = cursor_.I16();
  }
  hmtx.leftSideBearings.resize(bearings);
  for (std::int16_t& bearing : hmtx.leftSideBearings) bearing = cursor_.I16();
  return Checked();
}

// Name IDs 0 to 6: per ID the first Macintosh record (any language) or
// Windows record in US English with some text. A Windows text keeps the low
// byte of each UTF-16 unit; a text ends at its first zero byte.
bool TrueTypeReader::ReadName(const SfntTableEntry& table) {
  struct Chosen {
    std::uint16_t platform = 0;
    std::uint16_t length = 0;
    std::uint16_t offset = 0;
  };
  std::array<std::optional<Chosen>, kNameIds> chosen;
  cursor_.Seek(table.offset);
  const std::uint16_t format = cursor_.U16();
  const std::uint16_t count = cursor_.U16();
  const std::uint16_t stringOffset = cursor_.U16();
  if (!Checked()) return false;
  if (format != 0) return Damaged("the name table is not in format 0");
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint16_t platform = cursor_.U16();
    cursor_.U16();  // encoding
    const std::uint16_t language = cursor_.U16();
    const std::uint16_t id = cursor_.U16();
    const std::uint16_t length = cursor_.U16();
    const std::uint16_t offset = cursor_.U16();
    if (!Checked()) return false;
    // The first qualifying record per ID wins; empty records and IDs above 6 are skipped.
    if (id >= kNameIds || chosen[id] || length == 0) continue;
    if (platform != 1 && !(platform == 3 && language == 0x0409)) continue;
    // An odd Windows length would split a UTF-16 unit.
    if (platform == 3 && length % 2 != 0) return Damaged("a Windows name of odd length");
    chosen[id] = Chosen{platform, length, offset};
  }
  for (int id = 0; id < kNameIds; ++id) {
    if (!chosen[id]) continue;
    // String offsets are relative to the storage area that begins stringOffset bytes into the
    // table.
    cursor_.Seek(std::uint64_t{table.offset} + stringOffset + chosen[id]->offset);
    const std::span<const std::uint8_t> bytes = cursor_.Bytes(chosen[id]->length);
    if (!Checked()) return false;
    std::string text;
    if (chosen[id]->platform == 3) {
      // The text is read as big-endian UTF-16 units whose second byte is the low one, so 0x00 0x41
      // gives 'A'.
      for (std::size_t k = 1; k < bytes.size(); k += 2) text += static_cast<char>(bytes[k]);
    } else {
      text.assign(bytes.begin(), bytes.end());
    }
    // find returns npos when there is no zero byte, so min keeps the full text.
    text.resize(std::min(text.size(), text.find('\0')));
    // A name that holds nothing is none: a font is not written without a name.
    if (!text.empty()) names[static_cast<std::size_t>(id)] = std::move(text);
  }
  // Later code reads names[4] without a check, so a font without a full name fails here.
  return names[4] || Damaged("the font has no full name");
}

void TrueTypeReader::ReadPost(const SfntTableEntry& table) {
  cursor_.Seek(table.offset);
  post.version = cursor_.U32();
  post.italicAngle = static_cast<float>(cursor_.I32()) * (1.0f / 65536.0f);
  post.underlinePosition = cursor_.I16();
  post.underlineThickness = cursor_.I16();
  post.isFixedPitch = cursor_.U32();
  post.minMemType42 = cursor_.U32();
  post.maxMemType42 = cursor_.U32();
  post.minMemType1 = cursor_.U32();
  post.maxMemType1 = cursor_.U32();
}

void TrueTypeReader::ReadOs2(const SfntTableEntry& table) {
  cursor_.Seek(table.offset);
  os2.version = cursor_.U16();
  os2.xAvgCharWidth = cursor_.I16();
  os2.usWeightClass = cursor_.U16();
  os2.usWidthClass = cursor_.U16();
  os2.fsType = cursor_.U16();
  for (std::int16_t& value : os2.subscriptSuperscriptStrikeout) value = cursor_.I16();
  os2.sFamilyClass = cursor_.I16();
  for (std::uint8_t& value : os2.panose) value = cursor_.U8();
  for (std::uint32_t& value : os2.ulUnicodeRange) value = cursor_.U32();
  for (std::uint8_t& value : os2.achVendID) value = cursor_.U8();
  os2.fsSelection = cursor_.U16();
  os2.usFirstCharIndex = cursor_.U16();
  os2.usLastCharIndex = cursor_.U16();
  os2.sTypoAscender = cursor_.I16();
  os2.sTypoDescender = cursor_.I16();
  os2.sTypoLineGap = cursor_.I16();
  os2.usWinAscent = cursor_.U16();
  os2.usWinDescent = cursor_.U16();
  // Version 0 stops before the code page ranges and version 1 before the x-height and cap height,
  // which then keep whatever the struct already held.
  if (os2.version >= 1) {
    os2.ulCodePageRange1 = cursor_.U32();
    os2.ulCodePageRange2 = cursor_.U32();
  }
  if (os2.version >= 2) {
    os2.sxHeight = cursor_.I16();
    os2.sCapHeight = cursor_.I16();
    os2.usDefaultChar = cursor_.U16();
    os2.usBreakChar = cursor_.U16();
    os2.usMaxContext = cursor_.U16();
  }
}

bool TrueTypeReader::ReadTables() {
  if (!ReadDirectory()) return false;
  // Without these three the font is silently passed over.
  const SfntTableEntry* cmap = FindTable(SfntTag("cmap"));
  const SfntTableEntry* headTable = FindTable(SfntTag("head"));
  const SfntTableEntry* hheaTable = FindTable(SfntTag("hhea"));
  if (cmap == nullptr || !ReadCmap(*cmap)) return false;
  if (headTable == nullptr || !ReadHead(*headTable)) return false;
  if (hheaTable == nullptr) return false;
  ReadHhea(*hheaTable);
  if (!Checked()) return false;
  // hmtx needs hhea's metric count and maxp's glyph count, so both are read before it.
  const SfntTableEntry* maxpTable = FindTable(SfntTag("maxp"));
  if (maxpTable == nullptr) return Damaged("no maxp table");
  ReadMaxp(*maxpTable);
  if (!Checked()) return false;
  const SfntTableEntry* hmtxTable = FindTable(SfntTag("hmtx"));
  if (hmtxTable == nullptr) return Damaged("no hmtx table");
  if (!ReadHmtx(*hmtxTable)) return false;
  const SfntTableEntry* nameTable = FindTable(SfntTag("name"));
  if (nameTable == nullptr) return Damaged("no name table");
  if (!ReadName(*nameTable)) return false;
  const SfntTableEntry* postTable = FindTable(SfntTag("post"));
  if (postTable == nullptr) return Damaged("no post table");
  ReadPost(*postTable);
  if (!Checked()) return false;
  const SfntTableEntry* os2Table = FindTable(SfntTag("OS/2"));
  if (os2Table == nullptr) return Damaged("no OS/2 table");
  ReadOs2(*os2Table);
  if (!Checked()) return false;
  // Optional: its presence makes the font OpenType CFF. The length is compared with the bytes left
  // after the offset, so no sum can overflow.
  if (const SfntTableEntry* cffTable = FindTable(SfntTag("CFF "))) {
    // The writer copies the table from the data: it must lie inside it.
    if (cffTable->offset > data_.size() || cffTable->length > data_.size() - cffTable->offset ||
        cffTable->length > INT32_MAX) {
      return Damaged("the CFF table lies past the end of the data");
    }
    cff = SfntCffRange{static_cast<std::int32_t>(cffTable->offset),
                       static_cast<std::int32_t>(cffTable->length)};
  }
  return true;
}

std::optional<int> TrueTypeReader::ByteMapGlyph(std::uint32_t code) const {
  if (!byteMap || code > 255) {
    pdfw_report(ctx_, kWriterErrInternal, "font file '{0:s}': no byte map for a code", path_);
    return std::nullopt;
  }
  return byteMap->glyph[code];
}

std::optional<int> TrueTypeReader::Format4Glyph(std::uint32_t code) {
  if (!windowsMap) {
    pdfw_report(ctx_, kWriterErrInternal, "font file '{0:s}': no format 4 map", path_);
    return std::nullopt;
  }
  const SfntCmapFormat4& map = *windowsMap;
  const std::size_t segments = map.endCode.size();
  std::size_t i = 0;
  while (i < segments && map.endCode[i] < code) ++i;
  // The first segment whose end is at or above the code is found by a linear search; since the
  // last segment ends at 0xFFFF, only a code above 0xFFFF gets past them all.
  if (i == segments) {
    Damaged("a code past the last segment");
    return std::nullopt;
  }
  // A code that falls in the gap before the segment's start maps to glyph 0.
  if (code < map.startCode[i]) return 0;
  // Without a range offset the glyph is the code plus idDelta modulo 65536: code 0x41 with delta
  // 0xFFE3 gives 0x10024, kept as 0x24.
  if (map.idRangeOffset[i] == 0) return static_cast<int>((code + map.idDelta[i]) & 0xFFFF);
  // idRangeOffset counts bytes from the segment's own slot, and the glyph array follows the last
  // slot, hence the halving and the step back of segments - i slots. With 2 segments, i 0, offset
  // 4 and a code 3 past the start, j is 2 - 2 + 0 + 3 = 3.
  const std::int64_t j = map.idRangeOffset[i] / 2 - static_cast<std::int64_t>(segments) +
                         static_cast<std::int64_t>(i) + (code - map.startCode[i]);
  if (j < 0 || j >= map.glyphIdCount) {
    Damaged("a glyph index array entry out of range");
    return std::nullopt;
  }
  const std::uint16_t entry = map.glyphIdArray[static_cast<std::size_t>(j)];
  // A zero entry means there is no glyph; it is returned as 0 without adding the delta.
  if (entry == 0) return 0;
  return static_cast<int>((entry + map.idDelta[i]) & 0xFFFF);
}

// Every glyph from numberOfHMetrics on takes the last advance.
int TrueTypeReader::GlyphWidth(int glyph) const {
  // The advance is scaled to 1000 units per em and truncated: an advance of 1229 at 2048 units
  // gives 600.
  const std::size_t row = std::min(static_cast<std::size_t>(glyph), hmtx.longMetrics.size() - 1);
  return static_cast<int>(hmtx.longMetrics[row].advanceWidth * 1000 / head.unitsPerEm);
}

// The requested encoding against the font's maps; nothing when the font
// cannot serve it (reported).
std::optional<std::int32_t> Reconcile(PdfWriter* ctx, const TrueTypeReader& reader,
                                      std::int32_t requested, const char* name, bool& symbolic) {
  const bool format4 = reader.windowsMap.has_value();
  const bool symbolMap = format4 && reader.windowsMap->encoding == 0;
  const auto changed = [&](std::int32_t to) {
    pdfw_report(ctx, kWriterErrRange, "font '{0:s}' takes encoding {1:d}", name, to);
    return to;
  };
  const auto refused = [&]() -> std::optional<std::int32_t> {
    pdfw_report(ctx, kWriterErrNesting, "font '{0:s}' cannot serve encoding {1:d}", name,
                requested);
    return std::nullopt;
  };
  // A request for the font's own encoding is kept only with a Windows symbol map; otherwise it
  // becomes 0 when there is a format 4 map or 1 when there is only a byte map, and the change is
  // reported.
  symbolic = false;
  if (requested == kFontEncodingBuiltin) {
    if (symbolMap) {
      symbolic = true;
      return kFontEncodingBuiltin;
    }
    return changed(format4 ? 0 : 1);
  }
  // Encoding 0 needs a format 4 map; with a symbol map it turns into the font's own encoding,
  // which is reported.
  if (requested == 0) {
    if (!format4) return refused();
    if (symbolMap) {
      symbolic = true;
      return changed(kFontEncodingBuiltin);
    }
    return 0;
  }
  // Encoding 1 is served from the Macintosh byte map alone.
  if (requested == 1) {
    if (!reader.byteMap) return refused();
    return 1;
  }
  // Any other encoding needs a format 4 map and is kept as requested.
  if (!format4) return refused();
  return requested;
}

// (usWeightClass / 65)^2 + 50 with 1/65 in single precision, truncated:
// weight 400 gives 87, 700 gives 165.
std::int32_t StemOfWeight(std::uint16_t weight) {
  const double scaled = weight * static_cast<double>(1.0f / 65.0f);
  return static_cast<std::int32_t>(scaled * scaled + 50);
}

// An encoding of glyph names gets its Unicode values from the writer's glyph
// list the first time a font asks for them; every later slot shares them.
const WriterEncoding* EncodingWithUnicode(PdfWriter* ctx, std::int32_t index) {
  const WriterEncoding* encoding = pdfw_encoding_at(ctx, index);
  // A Unicode table of 256 entries marks an encoding that is already filled. An encoding without a
  // loaded entry is returned unchanged, and the caller then treats its codes as unknown.
  if (encoding == nullptr || encoding->unicode.size() == 256) return encoding;
  WriterEncoding* loaded = ctx->fonts->encodings.loaded[static_cast<std::size_t>(index)].get();
  if (loaded == nullptr) return encoding;
  loaded->unicode.assign(256, 0);
  for (std::size_t code = 0; code < 256; ++code) {
    // Codes without a glyph name keep Unicode 0.
    if (!loaded->glyphs[code].empty()) {
      loaded->unicode[code] = GlyphNameToUnicode(loaded->glyphs[code].c_str());
    }
  }
  return loaded;
}

bool ReadWholeFile(PdfWriter* ctx, const char* path, std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  // A failed size query is not an error, because the open file is measured below anyway.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > static_cast<std::uintmax_t>(kFontFileMax)) {
    pdfw_report(ctx, kWriterErrIO, "font file '{0:s}' is too large", path);
    return false;
  }
  const FilePtr file = OpenFileUtf8(path, "rb");
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) {
    pdfw_report(ctx, kWriterErrIO, "font file '{0:s}' cannot be opened", path);
    return false;
  }
  const long length = std::ftell(file.get());
  // Measured again on the open file: it may have changed since.
  if (length <= 0 || length > kFontFileMax || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    pdfw_report(ctx, kWriterErrIO, "font file '{0:s}' is empty or too large", path);
    return false;
  }
  bytes.resize(static_cast<std::size_t>(length));
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    pdfw_report(ctx, kWriterErrIO, "font file '{0:s}' reads short", path);
    // A failed read leaves no partial program behind.
    bytes = {};
    return false;
  }
  return true;
}

bool IsSingleFontSignature(std::span<const std::uint8_t> program) {
  // The first four bytes must be one of the two single-font versions, so a collection is refused.
  if (program.size() < 10) return false;
  const std::uint32_t signature = static_cast<std::uint32_t>(program[0]) << 24 |
                                  static_cast<std::uint32_t>(program[1]) << 16 |
                                  static_cast<std::uint32_t>(program[2]) << 8 | program[3];
  return signature == platform::kSfntVersionTrueType || signature == platform::kSfntVersionCff;
}

}  // namespace

int pdfw_read_windows_font_file(PdfWriter* /*ctx*/, const char* face, WriterFontSlot& slot) {
  // Cleared first so a failed lookup leaves no program from an earlier load; each failure returns
  // 0 without a report.
  slot.fontData = {};
  const std::optional<platform::HostFaceSource> source = platform::FindHostFace(face);
  if (!source) return 0;
  const std::unique_ptr<platform::HostFace> hostFace = platform::HostFace::Open(*source);
  if (!hostFace || hostFace->FileSize() > static_cast<std::uint64_t>(kFontFileMax)) return 0;
  std::optional<std::vector<std::uint8_t>> program = hostFace->Program();
  if (!program || !IsSingleFontSignature(*program)) return 0;
  slot.fontData = std::move(*program);
  return 1;
}

int pdfw_load_truetype_font(PdfWriter* ctx, WriterFontSlot& slot, const char* name,
                            std::int32_t encoding, const char* file, std::int32_t embed) {
  // Either way the program ends up in slot.fontData, which pdfw_load_truetype_data takes as its
  // only input.
  pdfw_init_font_slot(ctx, slot);
  if (file == nullptr) {
    if (pdfw_read_windows_font_file(ctx, name, slot) == 0) return 0;
  } else if (!ReadWholeFile(ctx, file, slot.fontData)) {
    return 0;
  }
  return pdfw_load_truetype_data(ctx, slot, name, encoding, file, embed);
}

int pdfw_load_truetype_data(PdfWriter* ctx, WriterFontSlot& slot, const char* name,
                            std::int32_t encoding, const char* file, std::int32_t embed) {
  // The program is moved out before the slot is re-initialised. It is moved back only at the end,
  // after the last read through the reader's span.
  std::vector<std::uint8_t> program = std::move(slot.fontData);
  pdfw_init_font_slot(ctx, slot);
  TrueTypeReader reader(ctx, program, file);
  if (!reader.ReadTables()) return 0;
  // A CFF table makes the font OpenType CFF, kept as a range into the program; otherwise TrueType
  // outlines need both glyf and loca.
  if (reader.cff) {
    slot.kind = kFontKindOpenTypeCff;
    slot.cffOffset = reader.cff->offset;
    slot.cffLength = reader.cff->length;
  } else {
    slot.kind = kFontKindTrueType;
    if (reader.FindTable(SfntTag("glyf")) == nullptr ||
        reader.FindTable(SfntTag("loca")) == nullptr) {
      reader.Damaged("a TrueType font without glyf or loca");
      return 0;
    }
  }
  slot.charMetricCount = 256;
  if (!reader.windowsMap && !reader.byteMap) {
    pdfw_report(ctx, kWriterErrIO, "font '{0:s}' has no usable character map", name);
    return 0;
  }
  bool symbolic = false;
  const std::optional<std::int32_t> reconciled = Reconcile(ctx, reader, encoding, name, symbolic);
  if (!reconciled) return 0;
  // Only a restricted licence, exactly, forbids embedding.
  if (embed != 0 && reader.os2.fsType == 2) {
    pdfw_report(ctx, kWriterErrNesting, "font '{0:s}' may not be embedded", name);
    return 0;
  }
  if (symbolic) slot.flags |= kDescriptorSymbolic;
  slot.encoding = *reconciled;
  // A font loaded from a file is named by its full name, a host font by the face asked for. The
  // base font prefers the PostScript name, and ReadName has guaranteed the full name.
  slot.name = file != nullptr ? *reader.names[4] : std::string(name);
  slot.baseFont = reader.names[6] ? *reader.names[6] : *reader.names[4];
  slot.stemV = StemOfWeight(reader.os2.usWeightClass);
  slot.italicAngle = reader.post.italicAngle;
  slot.fixedPitch = static_cast<std::int32_t>(reader.post.isFixedPitch);
  const std::uint16_t em = reader.head.unitsPerEm;
  slot.bbox = {static_cast<float>(HostScale(reader.head.xMin, em)),
               static_cast<float>(HostScale(reader.head.yMin, em)),
               static_cast<float>(HostScale(reader.head.xMax, em)),
               static_cast<float>(HostScale(reader.head.yMax, em))};
  slot.underlinePosition = HostScale(reader.post.underlinePosition, em);
  slot.underlineThickness = HostScale(reader.post.underlineThickness, em);
  // A cap height of zero falls back to 666.
  slot.capHeight = reader.os2.sCapHeight != 0 ? HostScale(reader.os2.sCapHeight, em) : 666;
  slot.xHeight = HostScale(reader.os2.sxHeight, em);
  slot.ascender = HostScale(reader.os2.sTypoAscender, em);
  slot.descender = HostScale(reader.os2.sTypoDescender, em);
  // A Windows Unicode map gives AdobeStandardEncoding; a symbol map, or a byte map alone, gives
  // FontSpecific.
  slot.encodingName = reader.windowsMap && reader.windowsMap->encoding == 1
                          ? "AdobeStandardEncoding"
                          : "FontSpecific";
  const WriterEncoding* unicode = nullptr;
  // Symbolic fonts and negative encodings look up no Unicode values.
  if (slot.encoding >= 0 && !symbolic) unicode = EncodingWithUnicode(ctx, slot.encoding);
  std::array<std::int32_t, 256> widths{};
  for (std::uint32_t code = 0; code < 256; ++code) {
    std::optional<int> glyph;
    // Encoding 1 takes the glyph from the byte map. A symbolic font looks up the high byte of the
    // first character index plus the code, so with a first index of 0xF020 code 0x41 looks up
    // 0xF041. Otherwise the lookup uses the Unicode value of the code's glyph name, or 0 when the
    // encoding has none.
    if (slot.encoding == 1) {
      glyph = reader.ByteMapGlyph(code);
    } else if (symbolic) {
      glyph = reader.Format4Glyph((reader.os2.usFirstCharIndex & 0xFF00u) + code);
    } else {
      const bool known = unicode != nullptr && unicode->unicode.size() == 256;
      glyph = reader.Format4Glyph(known ? unicode->unicode[code] : 0);
    }
    // A single failed lookup fails the whole load.
    if (!glyph) return 0;
    widths[code] = reader.GlyphWidth(*glyph);
  }
  slot.widths = widths;
  slot.fontData = std::move(program);
  pdfw_compute_font_flags(ctx, slot);
  return 1;
}

}  // namespace tv
