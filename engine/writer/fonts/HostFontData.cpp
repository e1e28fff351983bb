/*
 * Reads the tables of an installed sfnt face into a HostFontData and fills a writer font slot from
 * them. pdfw_open_host_font matches a name to a face and hands it to pdfw_open_host_face, which
 * loads the program only when it will be embedded whole, reads the tables with HostReadTables,
 * rejects a face that lacks a table the metrics need, then sets the kind, CFF range, encoding,
 * descriptor metrics and the 256 code widths. Metrics are scaled to thousandths of an em. The
 * parsed data is owned by a unique_ptr until the last step moves it into slot.hostFont, so any
 * failure frees it and clears slot.fontData.
 */
#include "engine/writer/fonts/HostFontData.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/reader/EngineError.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/fonts/HostFontWriter.h"
#include "engine/writer/fonts/WriterEncoding.h"

namespace tv {

using platform::SfntTag;

// The slot's hostFont pointer frees its data through this, as pdfw_free_host_font_data's reset
// does.
void HostFontDataDeleter::operator()(HostFontData* data) const { delete data; }

namespace {

// Big-endian reads within one table: a read past its end fails, so no value
// ever comes from the bytes that follow the table in the file.
class TableReader {
 public:
  explicit TableReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Checks offset first so size - offset cannot wrap, and never adds offset and count: size 10,
  // offset 8 allows count 2 but not 3.
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  // U8, U16, I16 and U32 check no bounds: a caller must first prove the range with Has, U16Array
  // or a known size.
  std::uint16_t U16(std::size_t offset) const {
    return static_cast<std::uint16_t>(bytes_[offset] << 8 | bytes_[offset + 1]);
  }
  std::int16_t I16(std::size_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
  std::uint32_t U32(std::size_t offset) const {
    return static_cast<std::uint32_t>(U16(offset)) << 16 | U16(offset + 2);
  }
  std::uint8_t U8(std::size_t offset) const { return bytes_[offset]; }
  std::size_t Size() const { return bytes_.size(); }

  // `count` 16-bit values from `offset`; false when they pass the end.
  template <typename T>
  bool U16Array(std::size_t offset, std::size_t count, std::vector<T>& out) const {
    // count > size / 2 rejects counts whose byte length count * 2 could overflow; out is left
    // untouched on failure.
    if (count > bytes_.size() / 2 || !Has(offset, count * 2)) return false;
    out.clear();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<T>(U16(offset + 2 * i)));
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Which encoding record of the cmap a map is read from.
enum class CmapRecord {
  kFirstWindows,        // the first with platform 3, whatever its encoding
  kLastWindowsUnicode,  // the last with platform 3 and encoding 1 (Unicode) or 0 (symbol)
};

// The format 4 subtable of the chosen encoding record. Only the records and
// that subtable are read, not the other maps.
std::optional<HostCmapFormat4> ReadCmap(const platform::HostFace& face, CmapRecord which) {
  // The cmap header holds the version, then the number of encoding records at offset 2; each
  // record is 8 bytes of platform, encoding and a 32-bit subtable offset.
  const std::uint32_t tag = SfntTag("cmap");
  const std::optional<std::vector<std::uint8_t>> header = face.TablePart(tag, 0, 4);
  if (!header || header->size() < 4) return std::nullopt;
  const std::uint16_t records = TableReader(*header).U16(2);
  if (records > kHostCmapMaxRecords) return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> rowBytes =
      face.TablePart(tag, 4, 8 * static_cast<std::size_t>(records));
  if (!rowBytes || rowBytes->size() < 8 * static_cast<std::size_t>(records)) return std::nullopt;
  const TableReader rows(*rowBytes);
  std::optional<std::size_t> chosen;
  // kFirstWindows stops at the first platform 3 record; kLastWindowsUnicode never stops, so each
  // later match with encoding 0 or 1 replaces the earlier one.
  for (std::uint16_t i = 0; i < records; ++i) {
    const std::size_t row = 8 * static_cast<std::size_t>(i);
    if (rows.U16(row) != 3) continue;
    if (which == CmapRecord::kFirstWindows) {
      chosen = row;
      break;
    }
    if (rows.U16(row + 2) <= 1) chosen = row;
  }
  if (!chosen) return std::nullopt;
  const std::size_t row = *chosen;
  const std::uint32_t offset = rows.U32(row + 4);
  // An offset of 0 would point back to the cmap header, not to a subtable.
  if (offset == 0) return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> headBytes = face.TablePart(tag, offset, 14);
  if (!headBytes || headBytes->size() < 14) return std::nullopt;
  const TableReader head(*headBytes);
  HostCmapFormat4 map;
  // The encoding comes from the chosen record, not the subtable; encoding 0 later marks the font
  // as symbolic.
  map.encodingId = rows.U16(row + 2);
  map.format = head.U16(0);
  if (map.format != 4) return std::nullopt;
  map.length = head.U16(2);
  map.language = head.U16(4);
  map.segCountX2 = head.U16(6);
  map.searchRange = head.U16(8);
  map.entrySelector = head.U16(10);
  map.rangeShift = head.U16(12);
  // An odd count would put every array off its place.
  if (map.segCountX2 % 2 != 0) return std::nullopt;
  // The subtable lays out endCodes at 14, a pad of 2 bytes, then startCodes, idDeltas and
  // idRangeOffsets, each segCountX2 bytes: with segCountX2 4 they start at 14, 20, 24 and 28, and
  // the glyph index array at 32.
  const std::size_t segments = map.segCountX2 / 2;
  const std::size_t x2 = map.segCountX2;
  // The arrays, whatever the subtable's length says, and the glyph index
  // array up to that length: as far as the table holds them.
  const std::optional<std::vector<std::uint8_t>> bodyBytes =
      face.TablePart(tag, offset, std::max<std::size_t>(map.length, 16 + 4 * x2));
  if (!bodyBytes) return std::nullopt;
  const TableReader body(*bodyBytes);
  if (!body.U16Array(14, segments, map.endCodes) ||
      !body.U16Array(16 + x2, segments, map.startCodes) ||
      !body.U16Array(16 + 2 * x2, segments, map.idDeltas) ||
      !body.U16Array(16 + 3 * x2, segments, map.idRangeOffsets)) {
    return std::nullopt;
  }
  // The glyph array's size in 16-bit units from the declared length; 8 * segments is the four
  // arrays plus 16 header and pad bytes. Length 40 with 2 segments gives (40 - 16 - 16) / 2 = 4
  // glyph IDs.
  const std::int64_t declared =
      (static_cast<std::int64_t>(map.length) - 16 - 8 * static_cast<std::int64_t>(segments)) / 2;
  const std::size_t start = 16 + 4 * x2;
  // The idRangeOffsets read above ended at start, so Size() is at least start and this cannot
  // wrap.
  const std::size_t available = (body.Size() - start) / 2;
  const std::size_t count =
      declared > 0 ? std::min(static_cast<std::size_t>(declared), available) : 0;
  // count never exceeds what the body holds, so this read cannot fail; a declared count of 0 or
  // less leaves glyphIds empty.
  body.U16Array(start, count, map.glyphIds);
  // Decides whether HostCmapLookup may binary-search the end codes or must scan them.
  map.endCodesAscending = std::is_sorted(map.endCodes.begin(), map.endCodes.end());
  return map;
}

// All fields lie at fixed offsets within the first 54 bytes; a shorter table gives no head at all.
// The dates are stored as their two 32-bit halves.
std::optional<HostHead> ReadHead(const std::vector<std::uint8_t>& bytes) {
  const TableReader t(bytes);
  if (!t.Has(0, 54)) return std::nullopt;
  HostHead head;
  head.version = t.U32(0);
  head.fontRevision = t.U32(4);
  head.checkSumAdjustment = t.U32(8);
  head.magicNumber = t.U32(12);
  head.flags = t.U16(16);
  head.unitsPerEm = t.U16(18);
  head.created = {t.U32(20), t.U32(24)};
  head.modified = {t.U32(28), t.U32(32)};
  head.xMin = t.I16(36);
  head.yMin = t.I16(38);
  head.xMax = t.I16(40);
  head.yMax = t.I16(42);
  head.macStyle = t.I16(44);
  head.lowestRecPPEM = t.I16(46);
  head.fontDirectionHint = t.I16(48);
  head.indexToLocFormat = t.I16(50);
  head.glyphDataFormat = t.I16(52);
  return head;
}

std::optional<HostHhea> ReadHhea(const std::vector<std::uint8_t>& bytes) {
  const TableReader t(bytes);
  if (!t.Has(0, 36)) return std::nullopt;
  HostHhea hhea;
  hhea.version = t.U32(0);
  hhea.ascender = t.I16(4);
  hhea.descender = t.I16(6);
  hhea.lineGap = t.I16(8);
  hhea.advanceWidthMax = t.U16(10);
  hhea.minLeftSideBearing = t.I16(12);
  hhea.minRightSideBearing = t.I16(14);
  hhea.xMaxExtent = t.I16(16);
  hhea.caretSlopeRise = t.I16(18);
  hhea.caretSlopeRun = t.I16(20);
  hhea.caretOffset = t.I16(22);
  for (std::size_t i = 0; i < 4; ++i) hhea.reserved[i] = t.I16(24 + 2 * i);
  hhea.metricDataFormat = t.I16(32);
  hhea.numberOfHMetrics = t.U16(34);
  return hhea;
}

// Version 0.5 (CFF outlines) has the glyph count alone.
std::optional<HostMaxp> ReadMaxp(const std::vector<std::uint8_t>& bytes) {
  // Only the version and glyph count are required; each later maximum is read only where the table
  // still holds it, the rest keep their initial values.
  const TableReader t(bytes);
  if (!t.Has(0, 6)) return std::nullopt;
  HostMaxp maxp;
  maxp.version = t.U32(0);
  maxp.numGlyphs = t.U16(4);
  for (std::size_t i = 0; i < maxp.maxima.size() && t.Has(6 + 2 * i, 2); ++i) {
    maxp.maxima[i] = t.U16(6 + 2 * i);
  }
  return maxp;
}

std::optional<HostHmtx> ReadHmtx(const std::vector<std::uint8_t>& bytes, std::uint16_t longCount,
                                 std::uint16_t glyphs) {
  const TableReader t(bytes);
  // No long metrics is refused because HostGlyphWidth falls back to the last long metric for later
  // glyphs.
  if (longCount == 0 || !t.Has(0, 4 * static_cast<std::size_t>(longCount))) return std::nullopt;
  HostHmtx hmtx;
  hmtx.longMetrics.reserve(longCount);
  for (std::size_t i = 0; i < longCount; ++i) {
    hmtx.longMetrics.push_back(HostLongMetric{t.U16(4 * i), t.I16(4 * i + 2)});
  }
  // Glyphs past the long metrics have only a left side bearing each; if the table is too short for
  // all of them, U16Array fails and the vector stays empty.
  if (glyphs > longCount) {
    // Bearings cut short by the table's end are left out.
    t.U16Array(4 * static_cast<std::size_t>(longCount), glyphs - longCount, hmtx.leftSideBearings);
  }
  return hmtx;
}

// Long offsets whatever the face stores; empty when the table is short.
std::vector<std::uint32_t> ReadLoca(const std::vector<std::uint8_t>& bytes, HostHead& head,
                                    std::uint16_t glyphs) {
  const TableReader t(bytes);
  const std::size_t count = static_cast<std::size_t>(glyphs) + 1;
  std::vector<std::uint32_t> loca;
  const bool longOffsets = head.indexToLocFormat != 0;
  // Short offsets are stored halved, hence the doubling below; a table too short for glyphs + 1
  // entries gives an empty vector and leaves head unchanged.
  if (!t.Has(0, (longOffsets ? 4 : 2) * count)) return loca;
  loca.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    loca.push_back(longOffsets ? t.U32(4 * i) : 2u * t.U16(2 * i));
  }
  // The vector always holds long offsets, so head is changed to describe that format.
  head.indexToLocFormat = 1;
  return loca;
}

// Macintosh names in any language, Windows names in US English; Windows
// texts keep the low byte of each UTF-16 unit. Empty names count as none.
void ReadNames(const std::vector<std::uint8_t>& bytes,
               std::array<std::optional<std::string>, kHostNameStrings>& names) {
  const TableReader t(bytes);
  if (!t.Has(0, 6)) return;
  const std::uint16_t count = t.U16(2);
  // The storage offset, from the start of the table, that each record's own string offset is added
  // to.
  const std::size_t strings = t.U16(4);
  for (std::size_t i = 0; i < count; ++i) {
    // Records are 12 bytes after the 6-byte header: platform, encoding, language, name ID, length,
    // offset.
    const std::size_t row = 6 + 12 * i;
    if (!t.Has(row, 12)) return;
    const std::uint16_t platform = t.U16(row);
    const std::uint16_t language = t.U16(row + 4);
    const std::uint16_t id = t.U16(row + 6);
    const std::size_t length = t.U16(row + 8);
    const std::size_t offset = strings + t.U16(row + 10);
    // The first accepted record of each name ID wins; IDs at or beyond kHostNameStrings are
    // ignored.
    if (id >= kHostNameStrings || names[id] || length == 0) continue;
    if (platform != 1 && !(platform == 3 && language == 0x409)) continue;
    if (!t.Has(offset, length)) continue;
    std::string text;
    if (platform == 3) {
      // Windows strings are big-endian UTF-16, so the second byte of each unit is its low byte:
      // 0x00 0x41 gives "A". An odd trailing byte is dropped.
      for (std::size_t k = 0; k + 1 < length; k += 2) {
        text += static_cast<char>(t.U8(offset + k + 1));
      }
    } else {
      for (std::size_t k = 0; k < length; ++k) text += static_cast<char>(t.U8(offset + k));
    }
    // A name is a C text in the slot: it ends at its first zero.
    text.resize(std::min(text.size(), text.find('\0')));
    if (!text.empty()) names[id] = std::move(text);
  }
}

std::optional<HostPost> ReadPost(const std::vector<std::uint8_t>& bytes) {
  const TableReader t(bytes);
  if (!t.Has(0, 32)) return std::nullopt;
  HostPost post;
  post.version = t.U32(0);
  // The italic angle is signed 16.16 fixed point: 0xFFF40000 gives -12.0.
  post.italicAngle = static_cast<float>(static_cast<std::int32_t>(t.U32(4)) / 65536.0);
  post.underlinePosition = t.I16(8);
  post.underlineThickness = t.I16(10);
  post.isFixedPitch = t.U32(12);
  post.minMemType42 = t.U32(16);
  post.maxMemType42 = t.U32(20);
  post.minMemType1 = t.U32(24);
  post.maxMemType1 = t.U32(28);
  return post;
}

// The fields of version 0 must be there; later fields as far as the
// version has them and the table holds them.
std::optional<HostOs2> ReadOs2(const std::vector<std::uint8_t>& bytes) {
  const TableReader t(bytes);
  // 78 bytes cover every version 0 field, up to usWinDescent.
  if (!t.Has(0, 78)) return std::nullopt;
  HostOs2 os2;
  os2.version = t.U16(0);
  os2.xAvgCharWidth = t.I16(2);
  os2.usWeightClass = t.U16(4);
  os2.usWidthClass = t.U16(6);
  os2.fsType = t.U16(8);
  for (std::size_t i = 0; i < 10; ++i) os2.subscriptSuperscriptStrikeout[i] = t.I16(10 + 2 * i);
  os2.sFamilyClass = t.I16(30);
  for (std::size_t i = 0; i < 10; ++i) os2.panose[i] = t.U8(32 + i);
  for (std::size_t i = 0; i < 4; ++i) os2.ulUnicodeRange[i] = t.U32(42 + 4 * i);
  for (std::size_t i = 0; i < 4; ++i) os2.achVendID[i] = t.U8(58 + i);
  os2.fsSelection = t.U16(62);
  os2.usFirstCharIndex = t.U16(64);
  os2.usLastCharIndex = t.U16(66);
  os2.sTypoAscender = t.I16(68);
  os2.sTypoDescender = t.I16(70);
  os2.sTypoLineGap = t.I16(72);
  os2.usWinAscent = t.U16(74);
  os2.usWinDescent = t.U16(76);
  if (os2.version >= 1 && t.Has(78, 8)) {
    os2.ulCodePageRange1 = t.U32(78);
    os2.ulCodePageRange2 = t.U32(82);
  }
  if (os2.version >= 2 && t.Has(86, 10)) {
    os2.sxHeight = t.I16(86);
    os2.sCapHeight = t.I16(88);
    os2.usDefaultChar = t.U16(90);
    os2.usBreakChar = t.U16(92);
    os2.usMaxContext = t.U16(94);
  }
  return os2;
}

std::vector<std::uint8_t> ReadRaw(const platform::HostFace& face, const char (&tag)[5]) {
  return face.Table(SfntTag(tag)).value_or(std::vector<std::uint8_t>{});
}

bool IsProgramSignature(std::uint32_t signature) {
  return signature == platform::kSfntVersionTrueType || signature == platform::kSfntVersionCff;
}

// Where the CFF table lies in a program held in memory.
bool FindCffRange(std::span<const std::uint8_t> program, std::int32_t& offset,
                  std::int32_t& length) {
  // The sfnt header is 12 bytes with the table count at offset 4; each 16-byte record is tag,
  // checksum, offset and length.
  const TableReader t(program);
  if (!t.Has(0, 12)) return false;
  const std::size_t count = t.U16(4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row = 12 + 16 * i;
    if (!t.Has(row, 16)) return false;
    if (t.U32(row) != SfntTag("CFF ")) continue;
    const std::uint32_t at = t.U32(row + 8);
    const std::uint32_t size = t.U32(row + 12);
    // The range must lie inside the program and fit the slot's 32-bit fields.
    if (!t.Has(at, size) || size > INT32_MAX) return false;
    offset = static_cast<std::int32_t>(at);
    length = static_cast<std::int32_t>(size);
    return true;
  }
  return false;
}

// The tables without which no metric can be given.
bool HasRequiredTables(const HostFontData& data) {
  return data.head && data.head->unitsPerEm != 0 && data.hhea && data.maxp && data.hmtx &&
         data.post && data.os2;
}

}  // namespace

// Rounds half away from zero: 3 at 2000 units gives 1.5 and so 2, -3 gives -2. unitsPerEm must not
// be 0; pdfw_open_host_face checks that through HasRequiredTables before calling.
std::int32_t HostScale(std::int32_t value, std::uint16_t unitsPerEm) {
  const double scaled = static_cast<double>(value) * 1000.0 / unitsPerEm;
  return static_cast<std::int32_t>(scaled < 0 ? std::ceil(scaled - 0.5) : std::floor(scaled + 0.5));
}

// The index of the first directory entry with the tag, or -1.
int HostFindTable(const HostFontData& data, std::uint32_t tag) {
  for (std::size_t i = 0; i < data.directory.size(); ++i) {
    if (data.directory[i].tag == tag) return static_cast<int>(i);
  }
  return -1;
}

// Returns 0, the missing glyph, for codes beyond 16 bits, codes no segment covers and entries that
// fall outside the glyph array.
std::uint16_t HostCmapLookup(const HostCmapFormat4& map, std::uint32_t code) {
  if (code > 0xFFFF) return 0;
  const std::size_t segments = map.endCodes.size();
  std::size_t i = 0;
  if (map.endCodesAscending) {
    // The first segment whose end code is at or above the code; the scan below finds the same
    // segment when the ends are unsorted.
    i = static_cast<std::size_t>(std::lower_bound(map.endCodes.begin(), map.endCodes.end(), code) -
                                 map.endCodes.begin());
  } else {
    while (i < segments && map.endCodes[i] < code) ++i;
  }
  if (i >= segments || code < map.startCodes[i]) return 0;
  // The 16-bit cast wraps the sum: code 0x41 with delta 0xFFE3 gives 0x10024, that is glyph 0x24.
  if (map.idRangeOffsets[i] == 0) return static_cast<std::uint16_t>(code + map.idDeltas[i]);
  // idRangeOffset counts bytes from segment i's own idRangeOffsets entry; in units, segments - i
  // entries lie between it and the glyph array. With 2 segments, i = 1, offset 4 and code equal to
  // startCode, the index is 2 + 0 - 1 = 1.
  const std::int64_t index = map.idRangeOffsets[i] / 2 + static_cast<std::int64_t>(code) -
                             map.startCodes[i] + static_cast<std::int64_t>(i) -
                             static_cast<std::int64_t>(segments);
  if (index < 0 || index >= static_cast<std::int64_t>(map.glyphIds.size())) return 0;
  const std::uint16_t glyph = map.glyphIds[static_cast<std::size_t>(index)];
  // A 0 in the glyph array means missing and gets no delta.
  if (glyph == 0) return 0;
  return static_cast<std::uint16_t>(glyph + map.idDeltas[i]);
}

int HostCharToGlyph(const HostFontData& data, std::uint32_t code) {
  return data.cmap ? HostCmapLookup(*data.cmap, code) : 0;
}

// Glyphs past the long metrics share the last advance, and a negative glyph uses the first. Unlike
// HostScale this truncates: 1229 at 2048 units gives 600.
int HostGlyphWidth(const HostFontData& data, int glyph) {
  if (!data.hmtx || !data.head || data.head->unitsPerEm == 0) return 0;
  const std::vector<HostLongMetric>& metrics = data.hmtx->longMetrics;
  if (metrics.empty()) return 0;
  const std::size_t row =
      std::min(static_cast<std::size_t>(std::max(glyph, 0)), metrics.size() - 1);
  return static_cast<int>(metrics[row].advanceWidth * 1000 / data.head->unitsPerEm);
}

int HostReadTables(const platform::HostFace& hostFace, HostFontData& data) {
  data.sfntVersion = hostFace.Signature();
  data.directory = hostFace.Directory();
  data.numTables = static_cast<std::uint16_t>(data.directory.size());
  // Binary search fields of the table directory, from the largest power of two not above the
  // count: 11 tables give 8, selector 3, searchRange 128 and rangeShift 176 - 128 = 48.
  std::uint16_t power = 1;
  std::uint16_t selector = 0;
  while (power * 2 <= data.numTables) {
    power = static_cast<std::uint16_t>(power * 2);
    ++selector;
  }
  data.searchRange = data.numTables == 0 ? 0 : static_cast<std::uint16_t>(power * 16);
  data.entrySelector = data.numTables == 0 ? 0 : selector;
  data.rangeShift =
      data.numTables == 0 ? 0 : static_cast<std::uint16_t>(data.numTables * 16 - power * 16);

  // The readers in the order the face is read; a table that fails stays empty.
  data.cmap = ReadCmap(hostFace, CmapRecord::kFirstWindows);
  data.head = ReadHead(hostFace.Table(SfntTag("head"), 54).value_or(std::vector<std::uint8_t>{}));
  data.hhea = ReadHhea(hostFace.Table(SfntTag("hhea"), 36).value_or(std::vector<std::uint8_t>{}));
  data.maxp = ReadMaxp(hostFace.Table(SfntTag("maxp"), 32).value_or(std::vector<std::uint8_t>{}));
  const std::uint16_t glyphs = data.maxp ? data.maxp->numGlyphs : 0;
  if (data.head && data.maxp) data.loca = ReadLoca(ReadRaw(hostFace, "loca"), *data.head, glyphs);
  data.fpgm = ReadRaw(hostFace, "fpgm");
  data.cvt = ReadRaw(hostFace, "cvt ");
  data.prep = ReadRaw(hostFace, "prep");
  if (data.hhea) {
    data.hmtx = ReadHmtx(ReadRaw(hostFace, "hmtx"), data.hhea->numberOfHMetrics, glyphs);
  }
  ReadNames(ReadRaw(hostFace, "name"), data.names);
  data.post = ReadPost(hostFace.Table(SfntTag("post"), 32).value_or(std::vector<std::uint8_t>{}));
  data.os2 = ReadOs2(hostFace.Table(SfntTag("OS/2"), 96).value_or(std::vector<std::uint8_t>{}));
  // Always 1: the caller decides from the filled members whether the face can be used.
  return 1;
}

int HostReadFontData(const platform::HostFace& hostFace, WriterFontSlot& slot, std::int32_t embed) {
  // Cleared first, so a failed read leaves no program from an earlier font in the slot.
  slot.fontData.clear();
  // Without embedding nothing needs the program: its signature tells what it is.
  if (embed == 0) {
    // At least 10 bytes with a TrueType or CFF sfnt signature, judged from the face without
    // loading it.
    return hostFace.FileSize() > 9 && IsProgramSignature(hostFace.Signature()) ? 1 : 0;
  }
  std::optional<std::vector<std::uint8_t>> program = hostFace.Program();
  if (!program || program->size() <= 9) return 0;
  // The signature is checked again on the loaded bytes themselves.
  if (!IsProgramSignature(TableReader(*program).U32(0))) return 0;
  slot.fontData = std::move(*program);
  return 1;
}

// Only the parsed tables are freed; slot.fontData is left as it is.
void pdfw_free_host_font_data(PdfWriter* /*ctx*/, WriterFontSlot& slot) { slot.hostFont.reset(); }

int pdfw_open_host_font(PdfWriter* ctx, const char* face, WriterFontSlot& slot,
                        std::int32_t embed) {
  // A name that no face has gets the face fontconfig matches best to it, as
  // a font mapper gives one for any name; the slot then takes that face's name.
  const std::optional<platform::HostFaceSource> source = platform::MatchHostFace(face);
  if (!source) return 0;
  const std::unique_ptr<platform::HostFace> hostFace = platform::HostFace::Open(*source);
  if (!hostFace) return 0;
  // The match's own face name, when it has one, replaces the requested name.
  const std::string name = source->standInName.empty() ? face : source->standInName;
  return pdfw_open_host_face(ctx, name.c_str(), *hostFace, slot, embed);
}

int pdfw_open_host_face(PdfWriter* ctx, const char* face, const platform::HostFace& hostFace,
                        WriterFontSlot& slot, std::int32_t embed) {
  // Owned here until it moves into the slot; every early return frees it.
  auto data = std::make_unique<HostFontData>();
  data->face = face;
  data->source = hostFace.Source();
  // The slot is reset before anything is read, so a failure leaves it reset and without host data.
  pdfw_init_font_slot(ctx, slot);
  slot.hostFont.reset();
  slot.charset = hostFace.Charset();
  // An embedded CJK font carries a subset of its glyphs, which its writer
  // reads from the face itself: the whole program is not needed.
  const bool subset = embed != 0 && pdfw_is_cjk_charset(slot.charset);
  // A CJK subset passes 0, so no program is loaded, only the signature checked.
  if (HostReadFontData(hostFace, slot, subset ? 0 : embed) == 0) return 0;
  HostReadTables(hostFace, *data);
  // Every metric below divides by unitsPerEm and indexes the metrics.
  if (!HasRequiredTables(*data) || !data->cmap) {
    slot.fontData.clear();
    return 0;
  }
  slot.kind = kFontKindTrueType;
  // CFF outlines: embedded as FontFile3 with the CFF table alone.
  if (data->sfntVersion == platform::kSfntVersionCff ||
      HostFindTable(*data, SfntTag("CFF ")) >= 0) {
    slot.kind = kFontKindOpenTypeCff;
    if (!slot.fontData.empty()) {
      // With the program in memory, the CFF table is found inside those bytes; without it, the
      // face's directory gives its place in the file.
      if (!FindCffRange(slot.fontData, slot.cffOffset, slot.cffLength)) {
        slot.fontData.clear();
        return 0;
      }
    } else if (const int row = HostFindTable(*data, SfntTag("CFF ")); row >= 0) {
      slot.cffOffset = static_cast<std::int32_t>(data->directory[row].offset);
      slot.cffLength = static_cast<std::int32_t>(data->directory[row].length);
    }
  }
  // The subset copies TrueType outlines.
  if (subset && slot.kind == kFontKindOpenTypeCff) {
    pdfw_report(ctx, kWriterErrNesting,
                "font '{0:s}': a CJK font with CFF outlines cannot be embedded", face);
    slot.fontData.clear();
    return 0;
  }
  // CJK text finds its glyphs by character: a subset's rows, and the widths
  // of the codes a font written with its code page's CMap shows.
  if (pdfw_is_cjk_charset(slot.charset)) {
    data->unicodeCmap = ReadCmap(hostFace, CmapRecord::kLastWindowsUnicode);
  }
  const HostCmapFormat4& cmap = *data->cmap;
  // Encoding 0 in the Windows record is the symbol encoding: such a font keeps its built-in
  // encoding and is flagged symbolic.
  const bool symbolic = cmap.encodingId == 0;
  if (symbolic) {
    slot.flags |= kDescriptorSymbolic;
    slot.encoding = kFontEncodingBuiltin;
  } else {
    slot.encoding = 0;
  }
  slot.name = face;
  if (data->names[6]) {
    slot.baseFont = *data->names[6];
  } else if (data->names[4]) {
    slot.baseFont = *data->names[4];
  }
  const HostOs2& os2 = *data->os2;
  const HostPost& post = *data->post;
  const HostHead& head = *data->head;
  // (weight / 65)^2 + 50 with the constant in single precision: 400 gives 87, 700 gives 165.
  const double weight = os2.usWeightClass * static_cast<double>(0.015384615f);
  slot.stemV = static_cast<std::int32_t>(weight * weight + 50);
  slot.italicAngle = post.italicAngle;
  slot.fixedPitch = static_cast<std::int32_t>(post.isFixedPitch);
  const std::uint16_t em = head.unitsPerEm;
  slot.bbox = {
      static_cast<float>(HostScale(head.xMin, em)), static_cast<float>(HostScale(head.yMin, em)),
      static_cast<float>(HostScale(head.xMax, em)), static_cast<float>(HostScale(head.yMax, em))};
  slot.underlinePosition = HostScale(post.underlinePosition, em);
  slot.underlineThickness = HostScale(post.underlineThickness, em);
  // 666 stands in when the face gives no cap height.
  slot.capHeight = os2.sCapHeight != 0 ? HostScale(os2.sCapHeight, em) : 666;
  slot.xHeight = HostScale(os2.sxHeight, em);
  slot.ascender = HostScale(os2.sTypoAscender, em);
  slot.descender = HostScale(os2.sTypoDescender, em);
  slot.encodingName = cmap.encodingId == 1 ? "AdobeStandardEncoding" : "FontSpecific";
  const WriterEncoding* encoding = symbolic ? nullptr : pdfw_encoding_at(ctx, slot.encoding);
  // A symbolic font's code sits in the row of its first character: with usFirstCharIndex 0xF020,
  // code 0x41 looks up character 0xF041. Other fonts look up the encoding's Unicode value, and 0
  // when the encoding has no 256-entry table; an unmapped character measures glyph 0.
  for (std::uint32_t code = 0; code < 256; ++code) {
    std::uint32_t character = 0;
    if (symbolic) {
      character = (os2.usFirstCharIndex & 0xFF00u) + code;
    } else if (encoding != nullptr && encoding->unicode.size() == 256) {
      character = encoding->unicode[code];
    }
    slot.widths[code] = HostGlyphWidth(*data, HostCharToGlyph(*data, character));
  }
  // Ownership passes to the slot only now, after every check has passed.
  slot.hostFont.reset(data.release());
  return 1;
}

}  // namespace tv
