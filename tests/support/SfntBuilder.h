// Font files made in a test: tables in, a valid sfnt (or a TrueType
// collection of several faces) out, and small TrueType and CFF faces
// described field by field. FreeType opens what comes out.
//
//   TestFace face;                       // three glyphs, 'A' and 'B' mapped
//   face.cmaps = {{3, 0, 4, {{0xF041, 1}}}};
//   SfntTables tables = TestFaceTables(face);
//   SetTable(tables, "hmtx", "");        // damage what the test is about
//   const std::string font = BuildSfnt(tables);
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tv::testing {

// Appends big-endian values to a byte string.
class BigEndianWriter {
 public:
  // Only the low eight bits are kept, so U16 and U32 can pass unmasked shifts: U16(0x1234) calls
  // U8(0x12), then U8(0x1234), which writes 0x34.
  BigEndianWriter& U8(std::uint32_t value) {
    bytes_ += static_cast<char>(value & 0xFF);
    return *this;
  }
  BigEndianWriter& U16(std::uint32_t value) { return U8(value >> 8).U8(value); }
  // Negative values go out in two's complement: -200 becomes 0xFFFFFF38, and U16 keeps 0xFF38.
  BigEndianWriter& I16(std::int32_t value) { return U16(static_cast<std::uint32_t>(value)); }
  BigEndianWriter& U32(std::uint32_t value) { return U16(value >> 16).U16(value & 0xFFFF); }
  BigEndianWriter& Tag(std::string_view tag) {
    // Short tags are padded with blanks and long ones are cut to four bytes, so "cvt" is written
    // as "cvt ".
    bytes_ += std::string(tag).append(4, ' ').substr(0, 4);
    return *this;
  }
  BigEndianWriter& Bytes(std::string_view bytes) {
    bytes_ += bytes;
    return *this;
  }
  BigEndianWriter& Zeros(std::size_t count) {
    bytes_.append(count, '\0');
    return *this;
  }
  // The padding runs from the current size to the next multiple of four: size 10 adds two zeros,
  // and size 12 adds none.
  BigEndianWriter& Pad4() { return Zeros((4 - bytes_.size() % 4) % 4); }
  std::size_t Size() const { return bytes_.size(); }
  const std::string& Text() const { return bytes_; }
  // The mutable overload lets callers patch bytes that were already written.
  std::string& Text() { return bytes_; }

 private:
  std::string bytes_;
};

struct SfntTable {
  std::string tag;  // four letters ("cvt " with its blank)
  std::string data;
};
using SfntTables = std::vector<SfntTable>;

// Returns the data of the first table with this tag, or nullptr. The pointer points into the
// vector, so adding tables can leave it dangling.
inline const std::string* FindTable(const SfntTables& tables, std::string_view tag) {
  for (const SfntTable& table : tables) {
    if (table.tag == tag) return &table.data;
  }
  return nullptr;
}

// Replaces (or adds) a table.
inline void SetTable(SfntTables& tables, std::string_view tag, std::string data) {
  // Only the first table with the tag is replaced; later duplicates stay. A new table goes at the
  // end, which is harmless because the builders sort by tag.
  for (SfntTable& table : tables) {
    if (table.tag == tag) {
      table.data = std::move(data);
      return;
    }
  }
  tables.push_back(SfntTable{std::string(tag), std::move(data)});
}

// Removes every table with the tag, duplicates included.
inline void RemoveTable(SfntTables& tables, std::string_view tag) {
  std::erase_if(tables, [&](const SfntTable& table) { return table.tag == tag; });
}

namespace sfnt_detail {

// Sums big-endian 32-bit words, wrapping modulo 2^32. A trailing partial word is zero-filled on
// the right, so "\x01\x02\x03" counts as 0x01020300, and padding never changes a table's sum.
inline std::uint32_t Checksum(std::string_view bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word = word << 8 | (i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0);
    }
    sum += word;
  }
  return sum;
}

// Throws std::out_of_range rather than reading past the end, so tests get an exception for a
// truncated directory.
inline std::uint32_t Read32(std::string_view bytes, std::size_t at) {
  if (at + 4 > bytes.size()) throw std::out_of_range("sfnt read past the end");
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<unsigned char>(bytes[at + 3]);
}

inline std::uint32_t Read16(std::string_view bytes, std::size_t at) {
  if (at + 2 > bytes.size()) throw std::out_of_range("sfnt read past the end");
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 8 |
         static_cast<unsigned char>(bytes[at + 1]);
}

// Orders pointers by byte-wise tag, so capitals come first ("CFF " before "OS/2" before "cmap").
// The stable sort keeps duplicate tags in insertion order. The pointers stay valid only while
// `tables` is unchanged.
inline std::vector<const SfntTable*> Sorted(const SfntTables& tables) {
  std::vector<const SfntTable*> order;
  for (const SfntTable& table : tables) order.push_back(&table);
  std::stable_sort(order.begin(), order.end(),
                   [](const SfntTable* a, const SfntTable* b) { return a->tag < b->tag; });
  return order;
}

// `power` becomes the largest power of two not above count. With nine tables that is 8, giving
// searchRange 128, entrySelector 3 and rangeShift 9*16-128 = 16. With no tables all three fields
// are written as 0.
inline void OffsetTable(BigEndianWriter& out, std::uint32_t version, std::size_t count) {
  std::uint32_t power = 1;
  std::uint32_t selector = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++selector;
  }
  const auto n = static_cast<std::uint32_t>(count);
  out.U32(version)
      .U16(n)
      .U16(n ? power * 16 : 0)
      .U16(n ? selector : 0)
      .U16(n ? n * 16 - power * 16 : 0);
}

// The version a face's tables call for: "OTTO" with CFF outlines.
inline std::uint32_t VersionOf(const SfntTables& tables) {
  // 0x00010000 is the TrueType version; any table tagged "CFF " switches the result.
  return FindTable(tables, "CFF ") != nullptr ? 0x4F54544F : 0x00010000;
}

// Zeroes checkSumAdjustment (bytes 8 to 11), so the table checksum is taken with that field at 0.
// A head shorter than 12 bytes is returned unchanged.
inline std::string HeadWithoutAdjustment(std::string head) {
  if (head.size() >= 12) head.replace(8, 4, std::string(4, '\0'));
  return head;
}

}  // namespace sfnt_detail

// A single font file: directory sorted by tag, tables padded to four bytes,
// checksums and the head's checkSumAdjustment computed.
inline std::string BuildSfnt(const SfntTables& tables, std::uint32_t version = 0) {
  using namespace sfnt_detail;
  // A version of 0 means it is derived from the tables; any other value is written as given, even
  // if it contradicts the outlines.
  if (version == 0) version = VersionOf(tables);
  const std::vector<const SfntTable*> order = Sorted(tables);
  BigEndianWriter out;
  OffsetTable(out, version, order.size());
  // Table data starts after the 12-byte offset table and one 16-byte record per table; with three
  // tables the first data offset is 60.
  std::size_t offset = 12 + 16 * order.size();
  std::size_t headAt = 0;
  std::string body;
  for (const SfntTable* table : order) {
    std::string data = table->tag == "head" ? HeadWithoutAdjustment(table->data) : table->data;
    // Data offsets are never below 12, so headAt == 0 can mean that no head was seen. With
    // duplicate head tables the last one wins.
    if (table->tag == "head") headAt = offset;
    // The checksum and length describe the unpadded data; the zero padding added afterwards leaves
    // the checksum unchanged.
    out.Tag(table->tag).U32(Checksum(data)).U32(static_cast<std::uint32_t>(offset));
    out.U32(static_cast<std::uint32_t>(data.size()));
    data.append((4 - data.size() % 4) % 4, '\0');
    body += data;
    offset += data.size();
  }
  std::string font = out.Text() + body;
  // The adjustment is written only if the head is long enough to hold the field.
  if (headAt != 0 && font.size() >= headAt + 12) {
    // The sum of the whole file is taken with the adjustment still zero. Writing 0xB1B0AFBA minus
    // that sum makes the file's total wrap to exactly 0xB1B0AFBA, while head's directory checksum
    // stays computed with zero.
    const std::uint32_t adjustment = 0xB1B0AFBAu - Checksum(font);
    BigEndianWriter value;
    value.U32(adjustment);
    font.replace(headAt + 8, 4, value.Text());
  }
  return font;
}

// A TrueType collection (version 1.0) of the faces, each with tables of its own.
inline std::string BuildCollection(const std::vector<SfntTables>& faces) {
  using namespace sfnt_detail;
  // The header is the tag, version and face count (12 bytes), plus one 4-byte offset per face.
  std::size_t headerSize = 12 + 4 * faces.size();
  std::vector<std::size_t> faceOffsets;
  std::size_t offset = headerSize;
  // First pass: every face's offset table and directory are laid out back to back before any table
  // data. `offset` then carries on into the data area, so table offsets count from the start of
  // the collection.
  for (const SfntTables& face : faces) {
    faceOffsets.push_back(offset);
    offset += 12 + 16 * face.size();
  }
  BigEndianWriter header;
  header.Tag("ttcf").U32(0x00010000).U32(static_cast<std::uint32_t>(faces.size()));
  for (const std::size_t at : faceOffsets) header.U32(static_cast<std::uint32_t>(at));
  std::string directories;
  std::string body;
  for (const SfntTables& face : faces) {
    BigEndianWriter out;
    // Each face gets its own directory with its own version, so TrueType and CFF faces can be
    // mixed.
    OffsetTable(out, VersionOf(face), face.size());
    for (const SfntTable* table : Sorted(face)) {
      // Tables are written once per face even if identical, and no checkSumAdjustment is computed
      // here, so each head keeps that field at zero.
      std::string data = table->tag == "head" ? HeadWithoutAdjustment(table->data) : table->data;
      out.Tag(table->tag).U32(Checksum(data)).U32(static_cast<std::uint32_t>(offset));
      out.U32(static_cast<std::uint32_t>(data.size()));
      data.append((4 - data.size() % 4) % 4, '\0');
      body += data;
      offset += data.size();
    }
    directories += out.Text();
  }
  return header.Text() + directories + body;
}

// The tables of a font file: a single sfnt, or face `index` of a collection.
inline SfntTables ReadSfntTables(std::string_view font, std::size_t index = 0) {
  using namespace sfnt_detail;
  std::size_t at = 0;
  // For a collection, the face's offset-table position is read from the header slot at 12 +
  // 4*index; Read32 throws when that slot lies beyond the data.
  if (font.substr(0, 4) == "ttcf") at = Read32(font, 12 + 4 * index);
  const std::uint32_t count = Read16(font, at + 4);
  SfntTables tables;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each directory record is 16 bytes: tag at +0, checksum at +4 (not checked here), offset at
    // +8 and length at +12.
    const std::size_t row = at + 12 + 16 * i;
    const std::uint32_t offset = Read32(font, row + 8);
    const std::uint32_t length = Read32(font, row + 12);
    // The sum is taken in size_t so that a large offset plus length cannot wrap in 32 bits and
    // slip past the check.
    if (offset + static_cast<std::size_t>(length) > font.size()) {
      throw std::out_of_range("sfnt table past the end");
    }
    // The recorded length is used, so the padding between tables is not part of the returned data.
    tables.push_back(
        SfntTable{std::string(font.substr(row, 4)), std::string(font.substr(offset, length))});
  }
  return tables;
}

// ---- small faces described field by field -------------------------------------

struct CmapSubtable {
  // Defaults describe a Windows Unicode BMP subtable.
  std::uint16_t platform = 3;
  std::uint16_t encoding = 1;
  // Any value other than 12 or 6 builds format 4.
  int format = 4;                                // 4, 12 or 6
  // The map is ordered, so codes are always emitted in ascending order.
  std::map<std::uint32_t, std::uint16_t> codes;  // character code to glyph
  // Format 4: one segment over all codes whose glyphs come from the glyph
  // index array (idRangeOffset not 0), instead of one segment per code.
  bool glyphIdArray = false;
};

struct TestFace {
  // The default unitsPerEm is 1000.
  std::uint16_t unitsPerEm = 1000;
  std::array<std::int16_t, 4> bbox{0, -200, 1000, 800};  // xMin, yMin, xMax, yMax
  // The number of advances sets the glyph count in maxp, hmtx, loca and the CFF CharStrings.
  std::vector<std::uint16_t> advances{500, 600, 700};    // one per glyph; glyph 0 is .notdef
  // With a value below the glyph count, the remaining glyphs get only a left side bearing in hmtx.
  std::int32_t numberOfHMetrics = -1;                    // -1: one long metric per glyph
  std::vector<CmapSubtable> cmaps{{3, 1, 4, {{'A', 1}, {'B', 2}}}};
  // The version also decides which optional OS/2 fields are appended.
  int os2Version = 3;  // -1: no OS/2 table
  std::uint16_t weightClass = 400;
  std::uint16_t firstCharIndex = 0x20;
  std::uint32_t codePageRange1 = 1;  // Latin 1
  std::int16_t typoAscender = 800;
  std::int16_t typoDescender = -200;
  std::int16_t xHeight = 500;
  std::int16_t capHeight = 700;
  std::uint16_t fsType = 0;
  // The angle is fixed 16.16, so -12.5 degrees is -819200, written as 0xFFF38000.
  std::int32_t italicAngle = 0;  // 16.16
  std::int16_t underlinePosition = -100;
  std::int16_t underlineThickness = 50;
  std::uint32_t isFixedPitch = 0;
  std::string family = "Test Sans";
  std::string fullName = "Test Sans";
  std::string postScriptName = "TestSans";
  // Halving is exact only while every glyph's length is even, which box and composite glyphs are.
  bool shortLoca = false;  // TrueType: loca in the short (halved) form
  bool cff = false;        // CFF outlines ("OTTO", maxp 0.5, no glyf or loca)
  // Hinting tables, left out when empty.
  std::string fpgm;
  std::string cvt;
  std::string prep;
  // Composite glyphs: the glyph at the key is made of the glyphs listed,
  // the n-th of them shifted 100 units right per place.
  std::map<std::uint16_t, std::vector<std::uint16_t>> composites;
  // Glyphs given as bytes, in place of their box or composite.
  std::map<std::uint16_t, std::string> glyphBytes;
};

namespace sfnt_detail {

// A box glyph for every advance (glyph 0 too), each of even length.
inline std::string BoxGlyph(std::uint16_t advance) {
  // The right edge is advance-50 but at least 60: an advance of 500 gives 450, and an advance of
  // 80 gives 60.
  const std::int32_t right = std::max<std::int32_t>(advance - 50, 60);
  BigEndianWriter g;
  // One contour, with bounding box (50, 0) to (right, 700).
  g.I16(1).I16(50).I16(0).I16(right).I16(700);
  g.U16(3).U16(0);                                   // end point of the contour; no instructions
  // Flag 1 is on-curve with the short-vector and same bits clear, so every coordinate is a signed
  // 16-bit delta.
  g.U8(1).U8(1).U8(1).U8(1);                         // four on-curve points, long coordinates
  // Together with the y deltas, the points walk (50,0), (right,0), (right,700), (50,700), which is
  // 34 bytes in all.
  g.I16(50).I16(right - 50).I16(0).I16(50 - right);  // x deltas
  g.I16(0).I16(0).I16(700).I16(0);                   // y deltas
  return g.Text();
}

// A composite glyph: each component placed by x and y offsets in words.
inline std::string CompositeGlyph(const std::vector<std::uint16_t>& components) {
  BigEndianWriter g;
  // -1 contours marks a composite. The box width is 100 per component plus 500 whatever the parts
  // are; no components leaves only this 10-byte header.
  g.I16(-1).I16(0).I16(0).I16(100 * static_cast<std::int32_t>(components.size()) + 500).I16(700);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool more = i + 1 < components.size();
    // Arguments are words and are x/y offsets; MORE_COMPONENTS (0x20) is set on all but the last.
    g.U16(0x0001 | 0x0002 | (more ? 0x0020 : 0));  // words, x and y values
    // Component i is shifted 100*i units right, with no y shift; each record is 8 bytes.
    g.U16(components[i]).I16(100 * static_cast<std::int32_t>(i)).I16(0);
  }
  return g.Text();
}

inline std::string Cmap(const std::vector<CmapSubtable>& subtables) {
  std::vector<std::string> bodies;
  for (const CmapSubtable& table : subtables) {
    BigEndianWriter body;
    if (table.format == 12) {
      // Format 12 header: length is 16 plus 12 per group, language 0, then one single-code group
      // per mapping.
      body.U16(12).U16(0).U32(16 + 12 * static_cast<std::uint32_t>(table.codes.size())).U32(0);
      body.U32(static_cast<std::uint32_t>(table.codes.size()));
      for (const auto& [code, glyph] : table.codes) body.U32(code).U32(code).U32(glyph);
    } else if (table.format == 6) {
      // Format 6 covers first..last contiguously with gaps mapped to glyph 0: {'A':1, 'C':3} gives
      // firstCode 0x41, count 3, glyphs 1, 0, 3.
      const std::uint32_t first = table.codes.empty() ? 0 : table.codes.begin()->first;
      const std::uint32_t last = table.codes.empty() ? 0 : table.codes.rbegin()->first;
      const std::uint32_t count = table.codes.empty() ? 0 : last - first + 1;
      body.U16(6).U16(10 + 2 * count).U16(0).U16(first).U16(count);
      for (std::uint32_t c = first; c < first + count; ++c) {
        const auto found = table.codes.find(c);
        body.U16(found == table.codes.end() ? 0 : found->second);
      }
    } else {
      struct Segment {
        std::uint16_t start, end, delta, rangeOffset;
      };
      std::vector<Segment> segments;
      std::vector<std::uint16_t> glyphIds;
      // A single segment over first..last is flagged by a nonzero rangeOffset, and its glyph ids
      // are listed with 0 for gaps.
      if (table.glyphIdArray && !table.codes.empty()) {
        const auto first = static_cast<std::uint16_t>(table.codes.begin()->first);
        const auto last = static_cast<std::uint16_t>(table.codes.rbegin()->first);
        segments.push_back({first, last, 0, 1});  // range offset fixed below
        for (std::uint32_t c = first; c <= last; ++c) {
          const auto found = table.codes.find(c);
          glyphIds.push_back(found == table.codes.end() ? 0 : found->second);
        }
      } else {
        // idDelta wraps modulo 65536: 'A' (65) to glyph 1 stores 0xFFC0, and 65+0xFFC0 wraps back
        // to 1.
        for (const auto& [code, glyph] : table.codes) {
          segments.push_back({static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(code),
                              static_cast<std::uint16_t>(glyph - code), 0});
        }
      }
      // The closing 0xFFFF segment uses delta 1, so code 0xFFFF maps to glyph 0.
      segments.push_back({0xFFFF, 0xFFFF, 1, 0});
      const auto segCount = static_cast<std::uint32_t>(segments.size());
      // These are the same binary-search fields as in the offset table, but counted in 2-byte
      // units.
      std::uint32_t power = 1;
      std::uint32_t selector = 0;
      while (power * 2 <= segCount) {
        power *= 2;
        ++selector;
      }
      // The 14-byte header plus reservedPad makes 16; the four segment arrays take 8 bytes per
      // segment, then the glyph ids follow.
      const std::uint32_t length =
          16 + 8 * segCount + 2 * static_cast<std::uint32_t>(glyphIds.size());
      body.U16(4).U16(length).U16(0).U16(2 * segCount).U16(2 * power).U16(selector);
      body.U16(2 * segCount - 2 * power);
      for (const Segment& s : segments) body.U16(s.end);
      // reservedPad sits between endCode and startCode.
      body.U16(0);
      for (const Segment& s : segments) body.U16(s.start);
      for (const Segment& s : segments) body.U16(s.delta);
      // idRangeOffset counts from its own slot: with two segments, segment 0 stores 4, skipping
      // its own slot and the closing one to reach the first glyph id.
      for (std::uint32_t i = 0; i < segCount; ++i) {
        // The glyph index array starts right after the range offsets.
        body.U16(segments[i].rangeOffset != 0 ? 2 * (segCount - i) : 0);
      }
      for (const std::uint16_t glyph : glyphIds) body.U16(glyph);
    }
    bodies.push_back(body.Text());
  }
  BigEndianWriter cmap;
  // Version 0 and the subtable count; subtable offsets count from the start of cmap, after the
  // 4-byte header and 8 bytes per encoding record.
  cmap.U16(0).U16(static_cast<std::uint32_t>(subtables.size()));
  std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(subtables.size());
  for (std::size_t i = 0; i < subtables.size(); ++i) {
    cmap.U16(subtables[i].platform).U16(subtables[i].encoding).U32(offset);
    offset += static_cast<std::uint32_t>(bodies[i].size());
  }
  for (const std::string& body : bodies) cmap.Bytes(body);
  return cmap.Text();
}

// Name ids 1, 2, 4 and 6; id 2 is always "Regular". An empty family, full name or PostScript name
// drops that record.
inline std::string Name(const TestFace& face) {
  const std::pair<int, const std::string*> names[] = {
      {1, &face.family}, {2, nullptr}, {4, &face.fullName}, {6, &face.postScriptName}};
  std::vector<std::pair<int, std::string>> strings;
  for (const auto& [id, text] : names) {
    const std::string value = text ? *text : "Regular";
    if (value.empty()) continue;
    std::string wide;
    // A zero is put before each byte, which yields UTF-16BE only for ASCII text.
    for (const char c : value) wide += std::string(1, '\0') + c;
    strings.emplace_back(id, wide);
  }
  BigEndianWriter name;
  const auto count = static_cast<std::uint32_t>(strings.size());
  // The string storage begins after the 6-byte header and 12 bytes per record.
  name.U16(0).U16(count).U16(6 + 12 * count);
  std::uint32_t offset = 0;
  for (const auto& [id, text] : strings) {
    // Windows platform, Unicode BMP, US English. The records stay in ascending name-id order
    // because `names` is listed that way.
    name.U16(3).U16(1).U16(0x409).U16(static_cast<std::uint32_t>(id));
    name.U16(static_cast<std::uint32_t>(text.size())).U16(offset);
    offset += static_cast<std::uint32_t>(text.size());
  }
  for (const auto& [id, text] : strings) name.Bytes(text);
  return name.Text();
}

inline std::string Os2(const TestFace& face) {
  BigEndianWriter os2;
  // Version, xAvgCharWidth 500, weight, and width class 5.
  os2.U16(static_cast<std::uint32_t>(face.os2Version)).I16(500).U16(face.weightClass).U16(5);
  os2.U16(face.fsType);
  for (int i = 0; i < 10; ++i) os2.I16(100);  // subscript, superscript, strikeout
  os2.I16(0).Zeros(10);                       // family class, panose
  // Unicode range bit 0, vendor tag, and fsSelection 0x40.
  os2.U32(1).U32(0).U32(0).U32(0).Tag("TEST").U16(0x40);
  os2.U16(face.firstCharIndex).U16(0xFFFF);
  // Typo ascender and descender, line gap 0, win ascent 900, win descent 250; this ends the
  // 78-byte version 0 layout.
  os2.I16(face.typoAscender).I16(face.typoDescender).I16(0).U16(900).U16(250);
  if (face.os2Version >= 1) os2.U32(face.codePageRange1).U32(0);
  // xHeight, capHeight, defaultChar 0, breakChar 32, maxContext 2; versions 3 and 4 add nothing
  // beyond this.
  if (face.os2Version >= 2) os2.I16(face.xHeight).I16(face.capHeight).U16(0).U16(32).U16(2);
  // Version 5 adds the lower and upper optical point sizes.
  if (face.os2Version >= 5) os2.U16(0).U16(0xFFFF);
  return os2.Text();
}

// A CFF program with a box for every advance.
inline std::string Cff(const TestFace& face) {
  // Operator 28 takes a 16-bit operand, which both charstrings and dictionaries accept.
  const auto number = [](std::int32_t value) {
    BigEndianWriter n;
    n.U8(28).I16(value);
    return n.Text();
  };
  std::vector<std::string> charStrings;
  for (const std::uint16_t advance : face.advances) {
    const std::int32_t right = std::max<std::int32_t>(advance - 50, 60);
    // The advance comes first as the width, since nominalWidthX is left at its default of 0. Then
    // rmoveto (21) and three rlinetos (5) trace the same box as BoxGlyph, and endchar (14) closes
    // it.
    charStrings.push_back(number(advance) + number(50) + number(0) + "\x15" +  // width rmoveto
                          number(right - 50) + number(0) + "\x05" +            // rlineto
                          number(0) + number(700) + "\x05" + number(50 - right) + number(0) +
                          "\x05" + "\x0e");  // endchar
  }
  // INDEX layout: the count, offSize 4, count+1 offsets starting at 1, then the data. An empty
  // INDEX is only the 2-byte count.
  const auto index = [](const std::vector<std::string>& items) {
    BigEndianWriter out;
    out.U16(static_cast<std::uint32_t>(items.size()));
    if (items.empty()) return out.Text();
    out.U8(4);
    std::uint32_t at = 1;
    out.U32(at);
    for (const std::string& item : items) out.U32(at += static_cast<std::uint32_t>(item.size()));
    for (const std::string& item : items) out.Bytes(item);
    return out.Text();
  };
  // Operator 29 always takes 5 bytes, which keeps the top dictionary's size independent of the
  // offsets in it.
  const auto offsetOperand = [](std::uint32_t value) {
    BigEndianWriter n;
    n.U8(29).U32(value);
    return n.Text();
  };
  const std::string privateDict = number(0) + "\x14";  // defaultWidthX 0
  const std::string header("\x01\x00\x04\x04", 4);
  // An empty PostScript name falls back to "Test".
  const std::string names = index({face.postScriptName.empty() ? "Test" : face.postScriptName});
  const std::string strings = index({});
  const std::string globalSubrs = index({});
  // The top dictionary has a fixed size, so the offsets it names are known first.
  const std::size_t topSize = 2 + 1 + 8 + (5 + 1) + (5 + 5 + 1);
  // The sum follows the concatenation order at the end; reordering that return means recomputing
  // these offsets.
  const std::size_t charStringsAt =
      header.size() + names.size() + topSize + strings.size() + globalSubrs.size();
  const std::string charStringIndex = index(charStrings);
  // The private dictionary is placed last, right after the CharStrings.
  const std::size_t privateAt = charStringsAt + charStringIndex.size();
  const std::string top = offsetOperand(static_cast<std::uint32_t>(charStringsAt)) + "\x11" +
                          offsetOperand(static_cast<std::uint32_t>(privateDict.size())) +
                          offsetOperand(static_cast<std::uint32_t>(privateAt)) + "\x12";
  const std::string topIndex = index({top});
  return header + names + topIndex + strings + globalSubrs + charStringIndex + privateDict;
}

}  // namespace sfnt_detail

// The tables of a small face: every glyph a box as wide as its advance
// allows, names on the Windows platform in English, OS/2 of the version
// asked for (left out at -1).
inline SfntTables TestFaceTables(const TestFace& face) {
  using namespace sfnt_detail;
  // Counts above 65535 would be cut by U16 in maxp.
  const auto glyphs = static_cast<std::uint32_t>(face.advances.size());
  const std::uint32_t longMetrics =
      face.numberOfHMetrics < 0 ? glyphs : static_cast<std::uint32_t>(face.numberOfHMetrics);
  SfntTables tables;

  BigEndianWriter head;
  // Version and fontRevision are 1.0; checkSumAdjustment stays 0 for BuildSfnt to fill in; then
  // the magic number, flags 0x000B and unitsPerEm.
  head.U32(0x00010000).U32(0x00010000).U32(0).U32(0x5F0F3CF5).U16(0x000B).U16(face.unitsPerEm);
  head.Zeros(16);  // created, modified
  head.I16(face.bbox[0]).I16(face.bbox[1]).I16(face.bbox[2]).I16(face.bbox[3]);
  // macStyle 0, lowestRecPPEM 8, direction hint 2, indexToLocFormat (0 short, 1 long),
  // glyphDataFormat 0.
  head.U16(0).U16(8).I16(2).I16(face.shortLoca ? 0 : 1).I16(0);
  tables.push_back({"head", head.Text()});

  std::uint16_t widest = 0;
  for (const std::uint16_t advance : face.advances) widest = std::max(widest, advance);
  BigEndianWriter hhea;
  hhea.U32(0x00010000).I16(face.typoAscender).I16(face.typoDescender).I16(0).U16(widest);
  // minLSB and minRSB 50, xMaxExtent the widest advance, a vertical caret, 8 reserved bytes,
  // metric format 0, then numberOfHMetrics.
  hhea.I16(50).I16(50).I16(widest).I16(1).I16(0).I16(0).Zeros(8).I16(0).U16(longMetrics);
  tables.push_back({"hhea", hhea.Text()});

  BigEndianWriter maxp;
  if (face.cff) {
    // maxp 0.5 holds only the glyph count.
    maxp.U32(0x00005000).U16(glyphs);
  } else {
    // The fixed values (4 points, 1 contour, 2 zones, then eight zeros) do not follow composites
    // or hinting tables.
    maxp.U32(0x00010000).U16(glyphs).U16(4).U16(1).U16(0).U16(0).U16(2);
    for (int i = 0; i < 8; ++i) maxp.U16(0);
  }
  tables.push_back({"maxp", maxp.Text()});

  BigEndianWriter hmtx;
  // With three glyphs and numberOfHMetrics 1 the table is 4+2+2 = 8 bytes; every bearing is 50,
  // matching the box's xMin.
  for (std::uint32_t g = 0; g < glyphs; ++g) {
    if (g < longMetrics) hmtx.U16(face.advances[g]);
    hmtx.I16(50);
  }
  tables.push_back({"hmtx", hmtx.Text()});

  tables.push_back({"cmap", Cmap(face.cmaps)});
  tables.push_back({"name", Name(face)});
  if (face.os2Version >= 0) tables.push_back({"OS/2", Os2(face)});

  BigEndianWriter post;
  // post version 3.0 carries no glyph names; the 16 zero bytes are the memory-usage fields.
  post.U32(0x00030000).U32(static_cast<std::uint32_t>(face.italicAngle));
  post.I16(face.underlinePosition).I16(face.underlineThickness).U32(face.isFixedPitch);
  post.Zeros(16);
  tables.push_back({"post", post.Text()});

  // A CFF face returns before the hinting tables, glyf and loca, so fpgm, cvt, prep, composites
  // and glyphBytes are ignored for it.
  if (face.cff) {
    tables.push_back({"CFF ", Cff(face)});
    return tables;
  }
  if (!face.fpgm.empty()) tables.push_back({"fpgm", face.fpgm});
  if (!face.cvt.empty()) tables.push_back({"cvt ", face.cvt});
  if (!face.prep.empty()) tables.push_back({"prep", face.prep});
  BigEndianWriter glyf;
  BigEndianWriter loca;
  // The loop runs glyphs+1 times so that loca ends with the offset past the last glyph; that last
  // pass writes only that offset.
  for (std::uint32_t g = 0; g <= glyphs; ++g) {
    const auto offset = static_cast<std::uint32_t>(glyf.Size());
    if (face.shortLoca) {
      loca.U16(offset / 2);
    } else {
      loca.U32(offset);
    }
    if (g >= glyphs) continue;
    // Raw bytes take precedence over a composite, which takes precedence over the box.
    if (const auto bytes = face.glyphBytes.find(static_cast<std::uint16_t>(g));
        bytes != face.glyphBytes.end()) {
      glyf.Bytes(bytes->second);
    } else if (const auto parts = face.composites.find(static_cast<std::uint16_t>(g));
               parts != face.composites.end()) {
      glyf.Bytes(CompositeGlyph(parts->second));
    } else {
      glyf.Bytes(BoxGlyph(face.advances[g]));
    }
  }
  tables.push_back({"loca", loca.Text()});
  tables.push_back({"glyf", glyf.Text()});
  return tables;
}

inline std::string BuildTestFace(const TestFace& face) { return BuildSfnt(TestFaceTables(face)); }

// Copies the bytes unchanged, for APIs that take a byte vector.
inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace tv::testing
