// The JP2/JPX box layer around the code stream, and the image parameters.
#include <algorithm>

#include "engine/decoders/jpx/Jpeg2000FilterStream.h"
#include "engine/decoders/jpx/Jpeg2000Messages.h"
#include "engine/decoders/jpx/Jpeg2000Segment.h"
#include "engine/reader/EngineError.h"

namespace tv {
namespace {

constexpr std::uint32_t BoxType(const char (&name)[5]) {
  return (static_cast<std::uint32_t>(name[0]) << 24) | (static_cast<std::uint32_t>(name[1]) << 16) |
         (static_cast<std::uint32_t>(name[2]) << 8) | static_cast<std::uint32_t>(name[3]);
}

constexpr std::uint32_t kBoxHeader = BoxType("jp2h");
constexpr std::uint32_t kBoxImageHeader = BoxType("ihdr");
constexpr std::uint32_t kBoxBitsPerComponent = BoxType("bpcc");
constexpr std::uint32_t kBoxColourSpec = BoxType("colr");
constexpr std::uint32_t kBoxPalette = BoxType("pclr");
constexpr std::uint32_t kBoxComponentMapping = BoxType("cmap");
constexpr std::uint32_t kBoxChannelDefinition = BoxType("cdef");
constexpr std::uint32_t kBoxCodestream = BoxType("jp2c");

// The enumerated colour spaces accepted: 0 to 24 without 2, 5 to 8, 10, 15, 19.
bool AcceptedColourSpace(std::uint32_t space) {
  if (space > 24) return false;
  switch (space) {
    case 2:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 15:
    case 19:
      return false;
    default:
      return true;
  }
}

constexpr std::uint32_t kCieLab = 14;

}  // namespace

// Reads one box header. A length of 1 means an 8-byte extended length follows, which counts the 16
// header bytes; 0 means the box runs to the end of the data; any other length counts the 8 header
// bytes. For example, a length of 20 gives 12 data bytes. kEnd means the header could not be read
// in full, and kBad means it was malformed.
Jpeg2000FilterStream::BoxHeader Jpeg2000FilterStream::ReadBoxHeader(std::uint32_t& type,
                                                                    std::int64_t& dataLength) {
  std::uint32_t length;
  if (!ReadU32(length) || !ReadU32(type)) return BoxHeader::kEnd;
  if (length == 1) {
    std::uint32_t high, low;
    if (!ReadU32(high) || !ReadU32(low)) return BoxHeader::kEnd;
    // An extended length is accepted only when its upper 32 bits are zero.
    if (high != 0) {
      Fail(kJpxMsgHugeBox);
      return BoxHeader::kBad;
    }
    // An extended length must at least cover its own 16 header bytes.
    if (low < 16) {
      Fail(kJpxMsgShortBox);
      return BoxHeader::kBad;
    }
    dataLength = std::int64_t{low} - 16;
  } else if (length == 0) {
    dataLength = -1;  // the box runs to the end of the data
  } else if (length < 8) {
    Fail(kJpxMsgShortBox);
    return BoxHeader::kBad;
  } else {
    dataLength = std::int64_t{length} - 8;
  }
  return BoxHeader::kBox;
}

// A leading 0xFF byte means the data has no boxes and is a code stream by itself. The image header
// values are then taken from the code stream's size fields. Otherwise the top-level boxes are
// walked until the first code stream box.
bool Jpeg2000FilterStream::ReadBoxes() {
  haveImageHeader_ = false;
  if (lookAhead_->PeekChar() == 0xFF) {
    ReportEngineError(kErrSyntaxWarning, GetPos(), kJpxMsgNakedCodestream);
    if (!ReadCodestream()) return false;
    imageComponents_ = csiz_;
    imageDepths_.clear();
    for (const Jpeg2000ComponentParams& component : defaults_.components)
      imageDepths_.push_back(component.depth);
    // The image size is the grid extent minus its offset. For example, xsiz 1024 and xosiz 24 give
    // a width of 1000.
    imageWidth_ = xsiz_ - xosiz_;
    imageHeight_ = ysiz_ - yosiz_;
    haveImageHeader_ = true;
    return true;
  }
  for (;;) {
    std::uint32_t type = 0;
    std::int64_t dataLength = 0;
    const BoxHeader header = ReadBoxHeader(type, dataLength);
    if (header == BoxHeader::kBad) return false;
    if (header == BoxHeader::kEnd) break;
    // The data of the header superbox is not skipped, so its child boxes are read in this same
    // loop as if they were top-level boxes.
    if (type == kBoxHeader) continue;  // a superbox: its boxes follow
    if (type == kBoxCodestream) {
      // A missing image header or colour specification is reported through Fail, but the code
      // stream is still read afterwards.
      if (!haveImageHeader_) Fail(kJpxMsgMissingIhdr);
      if (!haveColourSpec_) Fail(kJpxMsgNoColourSpec);
      // Only the first code stream is read; what follows it does not matter.
      return ReadCodestream();
    }
    // read stays true for boxes of unknown type. Those are skipped when their length is known. One
    // that runs to the end of the data is not skipped, and the loop stops below.
    bool read = true;
    if (type == kBoxImageHeader) {
      read = ReadImageHeaderBox(dataLength);
    } else if (type == kBoxBitsPerComponent) {
      read = ReadBitsPerComponentBox(dataLength);
    } else if (type == kBoxColourSpec) {
      read = ReadColourSpec(dataLength);
    } else if (type == kBoxPalette) {
      read = ReadPaletteBox(dataLength);
    } else if (type == kBoxComponentMapping) {
      read = ReadComponentMappingBox(dataLength);
    } else if (type == kBoxChannelDefinition) {
      read = ReadChannelDefinitionBox(dataLength);
    } else if (dataLength >= 0 && !SkipBytes(dataLength)) {
      Fail(kJpxMsgUnexpectedEof);
      return false;
    }
    if (!read) return false;
    // Nothing can follow such a box, so the loop ends and the missing code stream is reported.
    if (dataLength < 0) break;  // that box ran to the end of the data
  }
  Fail(kJpxMsgNoCodestream);
  return false;
}

// Reads the image header box: height, width, a 16-bit component count, a depth byte, the
// compression type and two more bytes. Only compression type 7 is accepted. Every component gets
// the raw depth byte, which a later bits-per-component box may replace.
bool Jpeg2000FilterStream::ReadImageHeaderBox(std::int64_t dataLength) {
  Segment box(*this, dataLength);
  std::uint32_t height, width, components, depth, compression, unknown, ipr;
  if (!box.U32(height) || !box.U32(width) || !box.U16(components) || !box.U8(depth) ||
      !box.U8(compression) || !box.U8(unknown) || !box.U8(ipr)) {
    Fail(kJpxMsgUnexpectedEof);
    return false;
  }
  if (compression != 7) {
    Fail(kJpxMsgUnknownCompression);
    return false;
  }
  imageHeight_ = height;
  imageWidth_ = width;
  imageComponents_ = components;
  imageDepths_.assign(components, depth);
  haveImageHeader_ = true;
  if (!box.SkipRest()) {
    Fail(kJpxMsgUnexpectedEof);
    return false;
  }
  return true;
}

// A bits-per-component box must follow the image header and hold exactly one depth byte per
// component, in component order.
bool Jpeg2000FilterStream::ReadBitsPerComponentBox(std::int64_t dataLength) {
  if (!haveImageHeader_) {
    Fail(kJpxMsgBpccBeforeIhdr);
    return false;
  }
  if (dataLength != imageComponents_) {
    Fail(kJpxMsgBadBpcc);
    return false;
  }
  Segment box(*this, dataLength);
  for (std::uint32_t& depth : imageDepths_) {
    if (!box.U8(depth)) {
      Fail(kJpxMsgUnexpectedEof);
      return false;
    }
  }
  return true;
}

// Reads a colour specification box: a method byte, a signed precedence and an approximation byte.
// Only method 1 carries an enumerated colour space, which is then read and checked.
bool Jpeg2000FilterStream::ReadColourSpec(std::int64_t dataLength) {
  Segment box(*this, dataLength);
  Jpeg2000ColourSpec spec;
  std::uint32_t approximation;
  bool ok = box.U8(spec.method) && box.S8(spec.precedence) && box.U8(approximation);
  if (ok && spec.method != 1) {
    // An ICC profile or another method: nothing of it is kept.
    if (box.SkipRest()) return true;
    ok = false;
  }
  if (ok) ok = box.U32(spec.enumerated) && AcceptedColourSpace(spec.enumerated);
  if (ok && spec.enumerated == kCieLab) {
    // 35 bytes hold the 3 leading bytes, the 4-byte space and seven 4-byte Lab parameters. 7 bytes
    // hold the space alone, so the default parameters are filled in.
    if (dataLength == 35) {
      ok = box.U32(spec.rl) && box.U32(spec.ol) && box.U32(spec.ra) && box.U32(spec.oa) &&
           box.U32(spec.rb) && box.U32(spec.ob) && box.U32(spec.il);
    } else if (dataLength == 7) {
      spec.rl = 100;
      spec.ol = 0;
      spec.ra = 255;
      spec.oa = 128;
      spec.rb = 255;
      spec.ob = 96;
      spec.il = 0x00443530;  // "D50"
    } else {
      ok = false;
    }
  }
  if (ok) ok = box.SkipRest();
  if (!ok) {
    Fail(kJpxMsgBadColourSpec);
    return false;
  }
  // A higher precedence wins; of equal ones the first stays.
  if (!haveColourSpec_ || spec.precedence > colourSpec_.precedence) colourSpec_ = spec;
  // haveColourSpec_ is set even when this spec loses on precedence.
  haveColourSpec_ = true;
  return true;
}

// Reads a palette box: an entry count, a column count, then one depth byte per column. The low 7
// bits of that byte hold depth minus one, and the top bit marks signed values. depths keeps the
// byte plus one.
bool Jpeg2000FilterStream::ReadPaletteBox(std::int64_t dataLength) {
  Segment box(*this, dataLength);
  Jpeg2000Palette palette;
  if (!box.U16(palette.entryCount) || !box.U8(palette.componentCount)) {
    Fail(kJpxMsgUnexpectedEof);
    return false;
  }
  std::uint64_t rowBytes = 0;
  for (std::uint32_t i = 0; i < palette.componentCount; ++i) {
    std::uint32_t depth;
    if (!box.U8(depth)) {
      Fail(kJpxMsgUnexpectedEof);
      return false;
    }
    palette.depths.push_back(depth + 1);
    // Bytes per value, rounded up. A byte of 7 gives 1 byte. A byte of 0x8F gives 0x90, whose low
    // bits are 16, so 2 signed bytes.
    const std::uint32_t bytes = (((depth + 1) & 0x7F) + 7) / 8;
    // A width of zero bytes (depth byte 0x7F or 0xFF) or more than four bytes is rejected.
    if (bytes == 0 || bytes > 4) {
      Fail(kJpxMsgBadPalette);
      return false;
    }
    rowBytes += bytes;
  }
  // The table must fit in the box before it is allocated.
  const std::uint64_t tableBytes = rowBytes * palette.entryCount;
  // For example, 256 entries of three one-byte columns need 768 bytes still left in the box.
  if (tableBytes > static_cast<std::uint64_t>(box.Left())) {
    Fail(kJpxMsgUnexpectedEof);
    return false;
  }
  // Values are stored entry by entry, so column c of entry e sits at e * componentCount + c.
  palette.values.reserve(static_cast<std::size_t>(palette.entryCount) * palette.componentCount);
  for (std::uint32_t entry = 0; entry < palette.entryCount; ++entry) {
    for (std::uint32_t c = 0; c < palette.componentCount; ++c) {
      const std::uint32_t depth = palette.depths[c];
      std::int32_t value;
      if (!box.NBytes(((depth & 0x7F) + 7) / 8, (depth & 0x80) != 0, value)) {
        Fail(kJpxMsgUnexpectedEof);
        return false;
      }
      palette.values.push_back(value);
    }
  }
  if (!box.SkipRest()) {
    Fail(kJpxMsgUnexpectedEof);
    return false;
  }
  // The palette replaces any earlier one only after the whole box has been read.
  palette_ = std::move(palette);
  havePalette_ = true;
  return true;
}

bool Jpeg2000FilterStream::ReadComponentMappingBox(std::int64_t dataLength) {
  Segment box(*this, dataLength);
  Jpeg2000ComponentMapping mapping;
  // Each mapping entry takes 4 bytes: a 16-bit component, a mapping type and a palette column.
  // Trailing bytes short of an entry are skipped. A box that runs to the end of the data yields no
  // entries.
  const std::int64_t channels = dataLength >= 0 ? dataLength / 4 : 0;
  for (std::int64_t i = 0; i < channels; ++i) {
    std::uint32_t component, type, column;
    if (!box.U16(component) || !box.U8(type) || !box.U8(column)) {
      Fail(kJpxMsgUnexpectedEof);
      return false;
    }
    mapping.component.push_back(component);
    mapping.mappingType.push_back(type);
    mapping.paletteColumn.push_back(column);
  }
  if (!box.SkipRest()) {
    Fail(kJpxMsgUnexpectedEof);
    return false;
  }
  mapping_ = std::move(mapping);
  haveMapping_ = true;
  return true;
}

bool Jpeg2000FilterStream::ReadChannelDefinitionBox(std::int64_t dataLength) {
  Segment box(*this, dataLength);
  Jpeg2000ChannelDefinition channels;
  std::uint32_t count;
  // Each channel definition takes 6 bytes, so the count is checked against the bytes left before
  // any entry is read.
  if (!box.U16(count) || std::int64_t{count} * 6 > box.Left()) {
    Fail(kJpxMsgUnexpectedEof);
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t index, type, association;
    if (!box.U16(index) || !box.U16(type) || !box.U16(association)) {
      Fail(kJpxMsgUnexpectedEof);
      return false;
    }
    channels.index.push_back(index);
    channels.type.push_back(type);
    channels.association.push_back(association);
  }
  if (!box.SkipRest()) {
    Fail(kJpxMsgUnexpectedEof);
    return false;
  }
  channels_ = std::move(channels);
  haveChannels_ = true;
  return true;
}

// ---------------------------------------------------------------- parameters

void Jpeg2000FilterStream::GetImageParams(int& bitsPerComponent, int& colourMode) {
  // Rewinds the look-ahead and scans the boxes again leniently. A malformed header ends the scan
  // and keeps what was found; nothing is reported through Fail. The look-ahead is closed on both
  // return paths.
  lookAhead_->Reset();
  if (lookAhead_->PeekChar() == 0xFF) {
    GetImageParamsFromCodestream(bitsPerComponent, colourMode);
    lookAhead_->Close();
    return;
  }
  bool haveDepth = false;
  bool haveMode = false;
  std::int32_t bestPrecedence = 0;
  // A palette with a component mapping that applies gives the samples the
  // depth of its first column.
  int paletteDepth = 0;
  bool haveMapping = false;
  for (;;) {
    std::uint32_t length, type;
    if (!ReadU32(length) || !ReadU32(type)) break;
    std::int64_t dataLength;
    if (length == 1) {
      std::uint32_t high, low;
      if (!ReadU32(high) || !ReadU32(low) || high != 0 || low < 16) break;
      dataLength = std::int64_t{low} - 16;
    } else if (length == 0) {
      dataLength = -1;
    } else if (length < 8) {
      break;
    } else {
      dataLength = std::int64_t{length} - 8;
    }
    if (type == kBoxHeader) continue;
    if (type == kBoxCodestream) {
      // The code stream is consulted only when the boxes left the depth or the colour mode unset.
      if (!haveDepth || !haveMode) GetImageParamsFromCodestream(bitsPerComponent, colourMode);
      break;
    }
    if (type == kBoxComponentMapping) haveMapping = true;
    Segment box(*this, dataLength);
    if (type == kBoxImageHeader) {
      std::uint32_t height, width, components, depth, compression, unknown, ipr;
      if (box.U32(height) && box.U32(width) && box.U16(components) && box.U8(depth) &&
          box.U8(compression) && box.U8(unknown) && box.U8(ipr) && depth != 0xFF) {
        // 255: the depths differ; the code stream says the first one.
        bitsPerComponent = static_cast<int>((depth & 0x7F) + 1);
        haveDepth = true;
      }
    } else if (type == kBoxPalette) {
      std::uint32_t entries, columns, depth;
      if (box.U16(entries) && box.U8(columns) && columns > 0 && box.U8(depth)) {
        paletteDepth = static_cast<int>((depth & 0x7F) + 1);
      }
    } else if (type == kBoxColourSpec) {
      std::int32_t method, precedence, approximation;
      std::uint32_t space;
      if (box.S8(method) && box.S8(precedence) && box.S8(approximation) && method == 1 &&
          box.U32(space)) {
        int mode = 0;
        // Only these enumerated values set a mode. Any other value leaves mode 0, and the box is
        // ignored. Of equal precedences the first mode stays, since the comparison is strict.
        if (space == 0 || space == 17) mode = kJpxColourGray;
        if (space == 16 || space == 20 || space == 21) mode = kJpxColourRgb;
        if (space == 12) mode = kJpxColourCmyk;
        if (mode != 0 && (!haveMode || precedence > bestPrecedence)) {
          colourMode = mode;
          bestPrecedence = precedence;
          haveMode = true;
        }
      }
    }
    // A box of length 0 runs to the end of the data, so nothing follows it. The scan stops once a
    // box segment is not Bounded.
    if (!box.Bounded()) break;
    box.SkipRest();
  }
  // The depth of the palette's first column is used only if a component mapping box was seen and
  // PaletteApplies agrees.
  if (paletteDepth != 0 && haveMapping && PaletteApplies()) bitsPerComponent = paletteDepth;
  lookAhead_->Close();
}

// Walks marker segments until the image size segment (marker 0x51), skipping each other segment by
// its length minus the 2 length bytes. The loop ends without a result when no marker header can be
// read.
void Jpeg2000FilterStream::GetImageParamsFromCodestream(int& bitsPerComponent, int& colourMode) {
  std::uint32_t marker, length;
  while (ReadMarkerHeader(marker, length)) {
    if (marker != 0x51) {
      if (length > 2) SkipBytes(length - 2);
      continue;
    }
    std::uint32_t value, components, ssiz;
    // Skips the 16-bit capabilities field and the eight 32-bit size, offset and tile fields to
    // reach the component count and the first component's depth byte.
    if (!ReadU16(value)) return;
    for (int i = 0; i < 8; ++i) {
      if (!ReadU32(value)) return;
    }
    if (!ReadU16(components) || !ReadU8(ssiz)) return;
    bitsPerComponent = static_cast<int>((ssiz & 0x7F) + 1);
    // Component counts other than 1, 3 and 4 leave colourMode unchanged.
    if (components == 1) colourMode = kJpxColourGray;
    if (components == 3) colourMode = kJpxColourRgb;
    if (components == 4) colourMode = kJpxColourCmyk;
    return;
  }
}

}  // namespace tv
