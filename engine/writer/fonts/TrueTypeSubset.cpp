#include "engine/writer/fonts/TrueTypeSubset.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "engine/writer/WriterErrors.h"
#include "platform/HostFonts.h"

namespace tv {

using platform::SfntTag;

namespace {

// Twelve tables, in the order of the directory and of the file.
constexpr std::uint16_t kSubsetTables = 12;
constexpr std::size_t kDirectoryEnd = 12 + 16 * kSubsetTables;  // where the first table starts
constexpr std::size_t kHeadLength = 56;                         // 54 bytes and 2 of padding
constexpr std::size_t kHheaLength = 36;
constexpr std::size_t kMaxpLength = 32;
constexpr std::size_t kPostLength = 32;
// The post table names no glyphs.
constexpr std::uint32_t kPostVersion3 = 0x00030000;
// The format 6 subtable's length is a 16-bit field: 10 bytes of header and
// two per entry.
constexpr std::size_t kCmapMaxEntries = (0xFFFF - 10) / 2;

// Composite glyph flags.
constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kHaveScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHaveXYScale = 0x0040;
constexpr std::uint16_t kHaveTwoByTwo = 0x0080;

constexpr std::size_t kGlyphHeader = 10;  // numberOfContours and the bounding box
constexpr std::uint16_t kNotPlaced = 0xFFFF;

std::size_t PadTo4(std::size_t length) { return (0 - length) & 3; }

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Big-endian values appended to the program held in memory.
class ProgramWriter {
 public:
  void Put16(std::uint32_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(value));
  }
  void Put32(std::uint32_t value) {
    Put16(value >> 16);
    Put16(value & 0xFFFF);
  }
  void PutTag(std::uint32_t tag) { Put32(tag); }
  void PutBytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  void PutZeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }
  void Reserve(std::size_t size) { bytes_.reserve(size); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The offsets of the glyph index fields of a composite glyph's components;
// none for a simple glyph, nothing when a component runs past the glyph.
std::optional<std::vector<std::size_t>> ComponentIndexFields(std::span<const std::uint8_t> glyph) {
  std::vector<std::size_t> fields;
  if (static_cast<std::int16_t>(Read16(glyph, 0)) >= 0) return fields;
  std::size_t at = kGlyphHeader;
  std::uint16_t flags = 0;
  do {
    if (glyph.size() - at < 4) return std::nullopt;
    flags = Read16(glyph, at);
    fields.push_back(at + 2);
    std::size_t size = 4 + ((flags & kArgsAreWords) != 0 ? 4 : 2);
    if ((flags & kHaveScale) != 0) {
      size += 2;
    } else if ((flags & kHaveXYScale) != 0) {
      size += 4;
    } else if ((flags & kHaveTwoByTwo) != 0) {
      size += 8;
    }
    if (glyph.size() - at < size) return std::nullopt;
    at += size;
  } while ((flags & kMoreComponents) != 0);
  return fields;
}

// The font's horizontal metrics of a glyph: its own pair, or past the long
// metrics the last advance with its own side bearing.
HostLongMetric SourceMetric(const HostFontData& data, std::uint16_t glyph) {
  if (!data.hmtx || data.hmtx->longMetrics.empty()) return {};
  const HostHmtx& hmtx = *data.hmtx;
  if (glyph < hmtx.longMetrics.size()) return hmtx.longMetrics[glyph];
  const std::size_t extra = glyph - hmtx.longMetrics.size();
  return {hmtx.longMetrics.back().advanceWidth,
          extra < hmtx.leftSideBearings.size() ? hmtx.leftSideBearings[extra] : std::int16_t{0}};
}

// The glyph outlines of the subset, copied from the face's glyf table, and
// the font glyph behind every subset glyph.
class GlyphCopier {
 public:
  GlyphCopier(const HostFontData& data, const platform::HostFace& face)
      : data_(data),
        face_(face),
        glyfLength_(face.TableLength(SfntTag("glyf")).value_or(0)),
        indexOf_(std::size_t{1} << 16, kNotPlaced) {}

  // Every glyph in turn, the rows' first (`subset.glyphs` holds them), with
  // the components each brings appended. False when a read fails or a
  // limit is crossed.
  bool Copy(TrueTypeSubset& subset) {
    depth_.assign(subset.glyphs.size(), 0);
    for (std::size_t i = subset.glyphs.size(); i-- > 0;) {
      indexOf_[subset.glyphs[i]] = static_cast<std::uint16_t>(i);
    }
    loca_.push_back(0);
    for (std::size_t i = 0; i < subset.glyphs.size(); ++i) {
      std::vector<std::uint8_t> bytes;
      if (!ReadGlyph(subset.glyphs[i], bytes, subset.error)) return false;
      Renumber(bytes, depth_[i], subset);
      if (glyf_.size() + bytes.size() > kSubsetMaxGlyphBytes) {
        pdfw_report(nullptr, kWriterErrInternal,
                    "font '{0:s}': the subset's glyphs pass {1:d} bytes", data_.face,
                    static_cast<long long>(kSubsetMaxGlyphBytes));
        subset.error = kWriterErrInternal;
        return false;
      }
      glyf_.insert(glyf_.end(), bytes.begin(), bytes.end());
      loca_.push_back(static_cast<std::uint32_t>(glyf_.size()));
    }
    return true;
  }

  const std::vector<std::uint8_t>& Glyf() const { return glyf_; }
  const std::vector<std::uint32_t>& Loca() const { return loca_; }

 private:
  // A component not placed yet, appended.
  std::uint16_t Place(std::uint16_t glyph, int depth, TrueTypeSubset& subset) {
    const auto index = static_cast<std::uint16_t>(subset.glyphs.size());
    subset.glyphs.push_back(glyph);
    depth_.push_back(depth);
    indexOf_[glyph] = index;
    return index;
  }

  // The glyph's bytes, empty when the font's locations put it outside glyf
  // (or backwards) or leave no room for its header. False when the face
  // does not give the bytes its directory promises.
  bool ReadGlyph(std::uint16_t glyph, std::vector<std::uint8_t>& bytes, int& error) const {
    const std::vector<std::uint32_t>& loca = data_.loca;
    if (static_cast<std::size_t>(glyph) + 1 >= loca.size()) return true;
    const std::uint32_t start = loca[glyph];
    const std::uint32_t end = loca[glyph + 1];
    if (end <= start || end > glyfLength_ || end - start < kGlyphHeader) return true;
    std::optional<std::vector<std::uint8_t>> read =
        face_.TablePart(SfntTag("glyf"), start, end - start);
    if (!read || read->size() != end - start) {
      pdfw_report(nullptr, kWriterErrIO, "font '{0:s}': glyph {1:d} cannot be read", data_.face,
                  glyph);
      error = kWriterErrIO;
      return false;
    }
    bytes = std::move(*read);
    return true;
  }

  // Points the components of a composite glyph at their subset glyphs,
  // placing those not placed yet. Each font glyph is placed once, so a
  // cycle of components ends; past the depth or glyph limit a component
  // becomes glyph 0. A composite whose components run past its end is
  // dropped (left empty).
  void Renumber(std::vector<std::uint8_t>& bytes, int depth, TrueTypeSubset& subset) {
    if (bytes.empty()) return;
    const std::optional<std::vector<std::size_t>> fields = ComponentIndexFields(bytes);
    if (!fields) {
      bytes.clear();
      return;
    }
    for (const std::size_t field : *fields) {
      const std::uint16_t component = Read16(bytes, field);
      std::uint16_t index = indexOf_[component];
      if (index == kNotPlaced) {
        const bool room =
            depth < kSubsetMaxComponentDepth && subset.glyphs.size() < kSubsetMaxGlyphs;
        index = room ? Place(component, depth + 1, subset) : 0;
      }
      bytes[field] = static_cast<std::uint8_t>(index >> 8);
      bytes[field + 1] = static_cast<std::uint8_t>(index);
    }
  }

  const HostFontData& data_;
  const platform::HostFace& face_;
  const std::uint32_t glyfLength_;
  std::vector<std::uint16_t> indexOf_;  // by font glyph: its subset glyph, or kNotPlaced
  std::vector<int> depth_;              // by subset glyph: how deep among components
  std::vector<std::uint8_t> glyf_;
  std::vector<std::uint32_t> loca_;
};

std::size_t Padded(std::size_t length) { return length + PadTo4(length); }

void WriteHead(ProgramWriter& out, const HostHead& head) {
  out.Put32(head.version);
  out.Put32(head.fontRevision);
  out.Put32(head.checkSumAdjustment);
  out.Put32(head.magicNumber);
  out.Put16(head.flags);
  out.Put16(head.unitsPerEm);
  for (const std::uint32_t half : head.created) out.Put32(half);
  for (const std::uint32_t half : head.modified) out.Put32(half);
  for (const std::int16_t value : {head.xMin, head.yMin, head.xMax, head.yMax, head.macStyle,
                                   head.lowestRecPPEM, head.fontDirectionHint}) {
    out.Put16(static_cast<std::uint16_t>(value));
  }
  out.Put16(1);  // long glyph locations
  out.Put16(static_cast<std::uint16_t>(head.glyphDataFormat));
  out.PutZeros(2);
}

void WriteHhea(ProgramWriter& out, const HostHhea& hhea, std::size_t glyphs) {
  out.Put32(hhea.version);
  for (const std::int16_t value : {hhea.ascender, hhea.descender, hhea.lineGap}) {
    out.Put16(static_cast<std::uint16_t>(value));
  }
  out.Put16(hhea.advanceWidthMax);
  for (const std::int16_t value :
       {hhea.minLeftSideBearing, hhea.minRightSideBearing, hhea.xMaxExtent, hhea.caretSlopeRise,
        hhea.caretSlopeRun, hhea.caretOffset}) {
    out.Put16(static_cast<std::uint16_t>(value));
  }
  for (const std::int16_t value : hhea.reserved) out.Put16(static_cast<std::uint16_t>(value));
  out.Put16(static_cast<std::uint16_t>(hhea.metricDataFormat));
  out.Put16(static_cast<std::uint32_t>(glyphs));
}

void WriteMaxp(ProgramWriter& out, const HostMaxp& maxp, std::size_t glyphs) {
  out.Put32(maxp.version);
  out.Put16(static_cast<std::uint32_t>(glyphs));
  for (const std::uint16_t value : maxp.maxima) out.Put16(value);
}

void WritePadded(ProgramWriter& out, std::span<const std::uint8_t> bytes) {
  out.PutBytes(bytes);
  out.PutZeros(PadTo4(bytes.size()));
}

void WritePost(ProgramWriter& out, const HostPost& post) {
  out.Put32(kPostVersion3);
  out.Put32(static_cast<std::uint32_t>(static_cast<std::int32_t>(post.italicAngle * 65536.0f)));
  out.Put16(static_cast<std::uint16_t>(post.underlinePosition));
  out.Put16(static_cast<std::uint16_t>(post.underlineThickness));
  for (const std::uint32_t value : {post.isFixedPitch, post.minMemType42, post.maxMemType42,
                                    post.minMemType1, post.maxMemType1}) {
    out.Put32(value);
  }
}

void WriteHmtx(ProgramWriter& out, const HostFontData& data,
               std::span<const std::uint16_t> glyphs) {
  for (const std::uint16_t glyph : glyphs) {
    const HostLongMetric metric = SourceMetric(data, glyph);
    out.Put16(metric.advanceWidth);
    out.Put16(static_cast<std::uint16_t>(metric.leftSideBearing));
  }
}

// One Macintosh Roman subtable in format 6: code i gives glyph i modulo 256.
void WriteCmap(ProgramWriter& out, std::size_t entries) {
  out.Put16(0);
  out.Put16(1);
  out.Put16(1);
  out.Put16(0);
  out.Put32(12);
  out.Put16(6);
  out.Put16(static_cast<std::uint32_t>(10 + 2 * entries));
  out.Put16(0);
  out.Put16(0);
  out.Put16(static_cast<std::uint32_t>(entries));
  for (std::size_t i = 0; i < entries; ++i) out.Put16(i % 256);
  out.PutZeros(PadTo4(22 + 2 * entries));
}

}  // namespace

std::vector<std::uint16_t> SubsetRowGlyphs(const HostFontData& data,
                                           std::span<const std::uint16_t> characters) {
  std::vector<std::uint16_t> glyphs;
  glyphs.reserve(characters.size());
  for (std::size_t row = 0; row < characters.size(); ++row) {
    glyphs.push_back(
        row == 0 || !data.unicodeCmap ? 0 : HostCmapLookup(*data.unicodeCmap, characters[row]));
  }
  return glyphs;
}

std::int32_t SubsetGlyphWidth(const HostFontData& data, std::uint16_t glyph) {
  if (!data.head || data.head->unitsPerEm == 0) return 0;
  return HostScale(SourceMetric(data, glyph).advanceWidth, data.head->unitsPerEm);
}

TrueTypeSubset BuildTrueTypeSubset(const HostFontData& data,
                                   std::span<const std::uint16_t> characters) {
  TrueTypeSubset subset;
  subset.glyphs = SubsetRowGlyphs(data, characters);
  // No font is without .notdef: a subset of no characters still has it.
  if (subset.glyphs.empty()) subset.glyphs.push_back(0);
  const std::size_t rowCount = subset.glyphs.size();
  const auto fail = [&](int error) {
    subset.error = error;
    subset.glyphs.resize(rowCount);
    return std::move(subset);
  };
  if (rowCount > kSubsetMaxGlyphs) {
    pdfw_report(nullptr, kWriterErrInternal,
                "font '{0:s}': {1:d} characters are more than a subset holds", data.face,
                static_cast<long long>(rowCount));
    return fail(kWriterErrInternal);
  }
  // The metrics tables were required when the font was loaded.
  if (!data.head || !data.hhea || !data.maxp || !data.post) return fail(kWriterErrIO);
  const std::unique_ptr<platform::HostFace> face = platform::HostFace::Open(data.source);
  if (!face) {
    pdfw_report(nullptr, kWriterErrIO, "font '{0:s}' cannot be opened again", data.face);
    return fail(kWriterErrIO);
  }
  GlyphCopier copier(data, *face);
  if (!copier.Copy(subset)) return fail(subset.error);
  // The whole name table as the face has it; a face without one gets none.
  std::vector<std::uint8_t> name;
  if (const std::optional<std::uint32_t> length = face->TableLength(SfntTag("name"))) {
    std::optional<std::vector<std::uint8_t>> read = face->Table(SfntTag("name"));
    if (!read || read->size() != *length) {
      pdfw_report(nullptr, kWriterErrIO, "font '{0:s}': its name table cannot be read", data.face);
      return fail(kWriterErrIO);
    }
    name = std::move(*read);
  }

  const std::size_t glyphs = subset.glyphs.size();
  const std::size_t cmapEntries = std::min(glyphs, kCmapMaxEntries);
  const std::size_t cvtLength = data.cvt.size() / 2 * 2;
  const std::array<std::pair<std::uint32_t, std::size_t>, kSubsetTables> rows{{
      {SfntTag("head"), kHeadLength},
      {SfntTag("hhea"), kHheaLength},
      {SfntTag("maxp"), kMaxpLength},
      {SfntTag("fpgm"), Padded(data.fpgm.size())},
      {SfntTag("cvt "), Padded(cvtLength)},
      {SfntTag("prep"), Padded(data.prep.size())},
      {SfntTag("post"), kPostLength},
      {SfntTag("loca"), 4 * (glyphs + 1)},
      {SfntTag("hmtx"), 4 * glyphs},
      {SfntTag("cmap"), Padded(22 + 2 * cmapEntries)},
      {SfntTag("name"), name.size()},
      {SfntTag("glyf"), copier.Glyf().size()},
  }};
  std::size_t total = kDirectoryEnd;
  for (const auto& row : rows) total += row.second;
  // Every offset and length is a 32-bit field.
  if (total > std::numeric_limits<std::uint32_t>::max()) {
    pdfw_report(nullptr, kWriterErrInternal, "font '{0:s}': the subset is too large", data.face);
    return fail(kWriterErrInternal);
  }

  ProgramWriter out;
  out.Reserve(total);
  out.Put32(data.sfntVersion);
  out.Put16(kSubsetTables);
  out.Put16(128);  // searchRange: 8 tables x 16
  out.Put16(3);    // entrySelector: log2(8)
  out.Put16(64);   // rangeShift: 12 x 16 - 128
  std::size_t offset = kDirectoryEnd;
  for (const auto& [tag, length] : rows) {
    out.PutTag(tag);
    out.Put32(0);  // checksum
    out.Put32(static_cast<std::uint32_t>(offset));
    out.Put32(static_cast<std::uint32_t>(length));
    offset += length;
  }
  WriteHead(out, *data.head);
  WriteHhea(out, *data.hhea, glyphs);
  WriteMaxp(out, *data.maxp, glyphs);
  WritePadded(out, data.fpgm);
  WritePadded(out, std::span<const std::uint8_t>(data.cvt).first(cvtLength));
  WritePadded(out, data.prep);
  WritePost(out, *data.post);
  for (const std::uint32_t location : copier.Loca()) out.Put32(location);
  WriteHmtx(out, data, subset.glyphs);
  WriteCmap(out, cmapEntries);
  out.PutBytes(name);
  out.PutBytes(copier.Glyf());
  subset.program = out.Take();
  return subset;
}

}  // namespace tv
