// The code stream's marker segments: the main header, the tile-part
// headers, and the end of the code stream.
#include <algorithm>

#include "engine/decoders/jpx/Jpeg2000FilterStream.h"
#include "engine/decoders/jpx/Jpeg2000Messages.h"
#include "engine/decoders/jpx/Jpeg2000Segment.h"
#include "engine/reader/EngineError.h"

namespace tv {
namespace {

// Only the marker's second byte is kept: ReadMarkerHeader stores the byte that follows the 0xFF
// run, so these constants are compared with that byte alone.
constexpr std::uint32_t kSoc = 0x4F;
constexpr std::uint32_t kSiz = 0x51;
constexpr std::uint32_t kCod = 0x52;
constexpr std::uint32_t kCoc = 0x53;
constexpr std::uint32_t kTlm = 0x55;
constexpr std::uint32_t kPlm = 0x57;
constexpr std::uint32_t kPlt = 0x58;
constexpr std::uint32_t kQcd = 0x5C;
constexpr std::uint32_t kQcc = 0x5D;
constexpr std::uint32_t kRgn = 0x5E;
constexpr std::uint32_t kPoc = 0x5F;
constexpr std::uint32_t kPpm = 0x60;
constexpr std::uint32_t kPpt = 0x61;
constexpr std::uint32_t kCrg = 0x63;
constexpr std::uint32_t kCom = 0x64;
constexpr std::uint32_t kSot = 0x90;
constexpr std::uint32_t kEph = 0x92;
constexpr std::uint32_t kSod = 0x93;
constexpr std::uint32_t kEoc = 0xD9;

// Upper bound on the decomposition levels that ReadCodingValues accepts from a COD or COC segment.
constexpr std::uint32_t kMaxLevels = 32;
constexpr std::uint32_t kMaxCodeBlockValue = 8;  // coded exponent - 2
// ReadCod refuses a progression order byte above this, so orders 0 to 4 pass.
constexpr std::uint32_t kMaxProgressionOrder = 4;

// The coding parameters a COD or COC segment carries for a component.
struct CodingValues {
  std::uint32_t style = 0;
  std::uint32_t levels = 0;
  std::uint32_t cbWidth = 0;
  std::uint32_t cbHeight = 0;
  std::uint32_t cbStyle = 0;
  std::uint32_t transform = 0;
  std::vector<std::uint8_t> precinctSizes;
};

}  // namespace

// Scans forward to the next 0xFF and skips any further 0xFF fill bytes. The pair 0xFF 0x00 is not
// taken as a marker, so the scan starts again. Marker segment lengths count their own two length
// bytes, which is why every reader below bounds its body by length - 2. False means the data ended
// before a whole marker header.
bool Jpeg2000FilterStream::ReadMarkerHeader(std::uint32_t& marker, std::uint32_t& length) {
  int byte;
  for (;;) {
    do {
      byte = lookAhead_->GetChar();
      if (byte < 0) return false;
    } while (byte != 0xFF);
    do {
      byte = lookAhead_->GetChar();
      if (byte < 0) return false;
    } while (byte == 0xFF);
    if (byte != 0x00) break;
  }
  marker = static_cast<std::uint32_t>(byte);
  // These markers carry no length field, so length is set to 0. SkipSegment and the tile-part
  // budget depend on that 0.
  if ((marker >= 0x30 && marker <= 0x3F) || marker == kSoc || marker == kEph || marker == kSod ||
      marker == kEoc) {
    length = 0;
    return true;
  }
  return ReadU16(length);
}

// A length below 2 cannot cover its own length field and is refused. For example, length 10 skips
// the 8 body bytes that follow.
bool Jpeg2000FilterStream::SkipSegment(std::uint32_t length, std::string_view failText) {
  if (length < 2 || !SkipBytes(length - 2)) {
    Fail(failText);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- SIZ

bool Jpeg2000FilterStream::ReadSiz(std::uint32_t length) {
  if (haveSiz_) {
    Fail(kJpxMsgDuplicateSiz);
    return false;
  }
  // The length < 2 test comes first in the condition below, so a short length fails before any
  // field is read through the segment.
  Segment segment(*this, std::int64_t{length} - 2);
  std::uint32_t rsiz;
  if (length < 2 || !segment.U16(rsiz) || !segment.U32(xsiz_) || !segment.U32(ysiz_) ||
      !segment.U32(xosiz_) || !segment.U32(yosiz_) || !segment.U32(xtsiz_) ||
      !segment.U32(ytsiz_) || !segment.U32(xtosiz_) || !segment.U32(ytosiz_) ||
      !segment.U16(csiz_)) {
    Fail(kJpxMsgSiz);
    return false;
  }
  // When an image header box has already given a component count, SIZ must agree with it.
  if (haveImageHeader_ && csiz_ != imageComponents_) {
    Fail(kJpxMsgComponentCount);
    return false;
  }
  // The image area must be non-empty and start inside the tile grid. The grid origin must be at or
  // before the image origin, and the first tile must reach past the image origin.
  if (xsiz_ == 0 || ysiz_ == 0 || xosiz_ >= xsiz_ || yosiz_ >= ysiz_ || xtsiz_ == 0 ||
      ytsiz_ == 0 || xtosiz_ > xosiz_ || ytosiz_ > yosiz_ ||
      std::uint64_t{xtosiz_} + xtsiz_ <= xosiz_ || std::uint64_t{ytosiz_} + ytsiz_ <= yosiz_ ||
      csiz_ == 0) {
    Fail(kJpxMsgSiz);
    return false;
  }
  // Ceiling division gives the tile count. For example, xsiz 1000, xtosiz 0 and xtsiz 256 give
  // 1255 / 256 = 4 tiles across.
  const std::uint64_t across = (std::uint64_t{xtsiz_} + xsiz_ - xtosiz_ - 1) / xtsiz_;
  const std::uint64_t down = (std::uint64_t{ytsiz_} + ysiz_ - ytosiz_ - 1) / ytsiz_;
  // The product is compared through a quotient so that across * down cannot overflow, and the tile
  // count stays below 0x7FFFFFFF.
  if (across == 0 || down == 0 || across >= 0x7FFFFFFFu / down) {
    Fail(kJpxMsgBadTileCount);
    return false;
  }
  tilesAcross_ = static_cast<std::uint32_t>(across);
  tilesDown_ = static_cast<std::uint32_t>(down);

  // One default record per component. SIZ fills depth, sign and sub-sampling here; COD, COC, QCD
  // and QCC add the rest later.
  defaults_.components.assign(csiz_, {});
  std::uint64_t samples = 0;
  // Each decoded sample is held as a 32-bit value, so the byte limit divided by 4 caps the sample
  // total.
  constexpr std::uint64_t kMaxSamples = kJpxMaxDecodedBytes / sizeof(std::int32_t);
  for (Jpeg2000ComponentParams& component : defaults_.components) {
    std::uint32_t ssiz, xr, yr;
    if (!segment.U8(ssiz) || !segment.U8(xr) || !segment.U8(yr) || xr == 0 || yr == 0) {
      Fail(kJpxMsgSiz);
      return false;
    }
    // The top bit of the size byte marks signed samples, and the low 7 bits hold depth minus one.
    // For example, 0x07 is unsigned 8-bit and 0x8F is signed 16-bit.
    component.isSigned = (ssiz & 0x80) != 0;
    component.depth = (ssiz & 0x7F) + 1;
    component.xr = xr;
    component.yr = yr;
    // A component too deep for the 32-bit sample buffer is reported as unimplemented rather than
    // as a syntax error.
    if (component.depth > kJpxMaxDepth) {
      ReportEngineError(kErrUnimplemented, -1, kJpxMsgDeepComponent);
      return false;
    }
    // Gives the component's extent on its sub-sampled grid as ceil(end/step) - ceil(begin/step).
    // For example, begin 1, end 10, step 2 gives 5 - 1 = 4.
    const auto extent = [](std::uint32_t begin, std::uint32_t end, std::uint32_t step) {
      return (std::uint64_t{end} + step - 1) / step - (std::uint64_t{begin} + step - 1) / step;
    };
    const std::uint64_t width = extent(xosiz_, xsiz_, xr);
    const std::uint64_t height = extent(yosiz_, ysiz_, yr);
    // Checks width * height <= kMaxSamples - samples without multiplying past 64 bits. A zero
    // height adds nothing, so it skips the division.
    if (height != 0 && width > (kMaxSamples - samples) / height) {
      Fail(kJpxMsgImageTooLarge);
      return false;
    }
    samples += width * height;
  }
  // Every tile-component costs records, so there are no more of them than
  // samples.
  if (across * down * csiz_ > samples) {
    Fail(kJpxMsgBadTileCount);
    return false;
  }
  // Any bytes after the component records are skipped, so the next marker is read from the
  // segment's end.
  if (!segment.SkipRest()) {
    Fail(kJpxMsgSiz);
    return false;
  }
  // Set only after every check passes. COD, QCD and SOT test this flag.
  haveSiz_ = true;
  return true;
}

// ---------------------------------------------------------------- COD, COC

namespace {

template <typename Segment>
bool ReadCodingValues(Segment& segment, CodingValues& values) {
  if (!segment.U8(values.levels) || !segment.U8(values.cbWidth) || !segment.U8(values.cbHeight) ||
      !segment.U8(values.cbStyle) || !segment.U8(values.transform)) {
    return false;
  }
  if (values.levels > kMaxLevels || values.cbWidth > kMaxCodeBlockValue ||
      values.cbHeight > kMaxCodeBlockValue ||
      values.cbWidth + values.cbHeight + 4 > kJpxMaxCodeBlockExponentSum || values.transform > 1) {
    return false;
  }
  // One precinct byte per resolution, that is levels + 1. They are filled with 0xFF when the style
  // carries none.
  values.precinctSizes.assign(values.levels + 1, 0xFF);
  if ((values.style & kJpxCodingPrecincts) != 0) {
    for (std::uint8_t& size : values.precinctSizes) {
      std::uint32_t byte;
      if (!segment.U8(byte)) return false;
      size = static_cast<std::uint8_t>(byte);
    }
  }
  return true;
}

void ApplyCodingValues(const CodingValues& values, Jpeg2000ComponentParams& component) {
  component.levels = values.levels;
  // The 2 that the segment stores the exponents without is added back here, so a stored 4 becomes
  // exponent 6.
  component.cbWidthExp = values.cbWidth + 2;
  component.cbHeightExp = values.cbHeight + 2;
  component.cbStyle = static_cast<std::uint8_t>(values.cbStyle);
  component.transform = static_cast<std::uint8_t>(values.transform);
  component.precinctSizes = values.precinctSizes;
}

}  // namespace

// Used both for the main header, with defaults_, and for a tile's first tile-part, with
// tile->params. The progression order, layer count and multiple-component transform apply to the
// whole tile, and a layer count of 0 is refused.
bool Jpeg2000FilterStream::ReadCod(std::uint32_t length, Jpeg2000TileParams& params) {
  Segment segment(*this, std::int64_t{length} - 2);
  CodingValues values;
  std::uint32_t order, layers, transform;
  if (length < 2 || !segment.U8(values.style) || !segment.U8(order) || !segment.U16(layers) ||
      !segment.U8(transform) || order > kMaxProgressionOrder || layers == 0 ||
      !ReadCodingValues(segment, values) || !segment.SkipRest()) {
    Fail(kJpxMsgCod);
    return false;
  }
  params.progressionOrder = order;
  params.layers = layers;
  params.componentTransform = transform;
  // COD writes every component, so a COD read after a COC replaces what that COC set.
  for (Jpeg2000ComponentParams& component : params.components) {
    component.codingStyle = static_cast<std::uint8_t>(values.style);
    ApplyCodingValues(values, component);
  }
  return true;
}

bool Jpeg2000FilterStream::ReadCoc(std::uint32_t length, Jpeg2000TileParams& params) {
  Segment segment(*this, std::int64_t{length} - 2);
  CodingValues values;
  std::uint32_t index;
  // The component index takes one byte when there are fewer than 257 components, otherwise two.
  const bool indexRead = csiz_ < 257 ? segment.U8(index) : segment.U16(index);
  if (length < 2 || !indexRead || index >= csiz_ || !segment.U8(values.style) ||
      !ReadCodingValues(segment, values) || !segment.SkipRest()) {
    Fail(kJpxMsgCoc);
    return false;
  }
  Jpeg2000ComponentParams& component = params.components[index];
  // Only the precinct flag comes from the COC style byte. The other style bits stay as COD set
  // them.
  component.codingStyle = static_cast<std::uint8_t>((component.codingStyle & ~kJpxCodingPrecincts) |
                                                    (values.style & kJpxCodingPrecincts));
  ApplyCodingValues(values, component);
  return true;
}

// ---------------------------------------------------------------- QCD, QCC

namespace {

// The style byte and the step sizes of a QCD or QCC segment whose body has
// headerBytes before the steps.
template <typename Segment>
bool ReadQuantisation(Segment& segment, std::uint32_t length, std::uint32_t headerBytes,
                      std::uint8_t& style, std::vector<std::uint16_t>& steps) {
  // The header byte count covers the two length bytes, the optional component index and the style
  // byte. The low five style bits choose the step layout. Style 0 gives one byte per step, so a
  // QCD of length 19 holds 16 steps. Style 1 gives one 16-bit step. Style 2 gives 16-bit steps, so
  // length 35 gives 16 steps. Any other style fails.
  std::uint32_t byte;
  if (!segment.U8(byte)) return false;
  style = static_cast<std::uint8_t>(byte);
  std::uint32_t count;
  bool wide;
  switch (style & 0x1F) {
    case 0:
      if (length <= headerBytes) return false;
      count = length - headerBytes;
      wide = false;
      break;
    case 1:
      count = 1;
      wide = true;
      break;
    case 2:
      if (length < headerBytes + 2) return false;
      count = (length - headerBytes) / 2;
      wide = true;
      break;
    default:
      return false;
  }
  steps.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t step;
    // Each step is read within the segment's bounds, so a length that promises more steps than the
    // segment holds fails here.
    if (!(wide ? segment.U16(step) : segment.U8(step))) return false;
    steps.push_back(static_cast<std::uint16_t>(step));
  }
  // With style 2 and an odd remainder, the last byte is left over and is skipped here.
  return segment.SkipRest();
}

}  // namespace

// QCD's header is the two length bytes and the style byte. Its steps go to every component,
// replacing earlier QCC values.
bool Jpeg2000FilterStream::ReadQcd(std::uint32_t length, Jpeg2000TileParams& params) {
  Segment segment(*this, std::int64_t{length} - 2);
  std::uint8_t style = 0;
  std::vector<std::uint16_t> steps;
  if (length < 2 || !ReadQuantisation(segment, length, 3, style, steps)) {
    Fail(kJpxMsgQcd);
    return false;
  }
  for (Jpeg2000ComponentParams& component : params.components) {
    component.quantStyle = style;
    component.steps = steps;
  }
  return true;
}

bool Jpeg2000FilterStream::ReadQcc(std::uint32_t length, Jpeg2000TileParams& params) {
  Segment segment(*this, std::int64_t{length} - 2);
  std::uint32_t index;
  const bool indexRead = csiz_ < 257 ? segment.U8(index) : segment.U16(index);
  // QCC's header is two length bytes, a one- or two-byte index and the style byte.
  const std::uint32_t headerBytes = csiz_ > 256 ? 5 : 4;
  std::uint8_t style = 0;
  std::vector<std::uint16_t> steps;
  if (length < 2 || !indexRead || index >= csiz_ ||
      !ReadQuantisation(segment, length, headerBytes, style, steps)) {
    Fail(kJpxMsgQcc);
    return false;
  }
  params.components[index].quantStyle = style;
  params.components[index].steps = std::move(steps);
  return true;
}

// ---------------------------------------------------------------- main header

bool Jpeg2000FilterStream::ReadCodestream() {
  // The first marker is read before the loop. Each case consumes its own segment, and the bottom
  // of the loop reads the next marker. COD and QCD need SIZ, COC needs COD, QCC needs QCD, and SOT
  // needs all three. SOC is accepted wherever it appears.
  std::uint32_t marker, length;
  if (!ReadMarkerHeader(marker, length)) {
    Fail(kJpxMsgCodestream);
    return false;
  }
  for (;;) {
    switch (marker) {
      case kSoc:
        break;
      case kSiz:
        if (!ReadSiz(length)) return false;
        break;
      case kCod:
        if (!haveSiz_) {
          Fail(kJpxMsgCodBeforeSiz);
          return false;
        }
        if (!ReadCod(length, defaults_)) return false;
        haveCod_ = true;
        break;
      case kCoc:
        if (!haveCod_) {
          Fail(kJpxMsgCocBeforeCod);
          return false;
        }
        if (!ReadCoc(length, defaults_)) return false;
        break;
      case kQcd:
        if (!haveSiz_) {
          Fail(kJpxMsgQcdBeforeSiz);
          return false;
        }
        if (!ReadQcd(length, defaults_)) return false;
        haveQcd_ = true;
        break;
      case kQcc:
        if (!haveQcd_) {
          Fail(kJpxMsgQccBeforeQcd);
          return false;
        }
        if (!ReadQcc(length, defaults_)) return false;
        break;
      // Regions of interest, progression changes and packed packet headers
      // would decode wrongly here: such streams are refused.
      case kRgn:
        ReportEngineError(kErrUnimplemented, -1, kJpxMsgMainRgn);
        return false;
      case kPoc:
        ReportEngineError(kErrUnimplemented, -1, kJpxMsgMainPoc);
        return false;
      case kPpm:
        ReportEngineError(kErrUnimplemented, -1, kJpxMsgMainPpm);
        return false;
      // TLM, PLM, CRG and COM are not used, and are passed over by their lengths.
      case kTlm:
        if (!SkipSegment(length, kJpxMsgTlm)) return false;
        break;
      case kPlm:
        if (!SkipSegment(length, kJpxMsgPlm)) return false;
        break;
      case kCrg:
        if (!SkipSegment(length, kJpxMsgCrg)) return false;
        break;
      case kCom:
        if (!SkipSegment(length, kJpxMsgCom)) return false;
        break;
      case kSot: {
        if (!haveSiz_) {
          Fail(kJpxMsgMissingSiz);
          return false;
        }
        if (!haveCod_) {
          Fail(kJpxMsgMissingCod);
          return false;
        }
        if (!haveQcd_) {
          Fail(kJpxMsgMissingQcd);
          return false;
        }
        // Tile-parts are read back to back for as long as SOT follows. Each ReadTilePart leaves
        // the stream just after its own data.
        do {
          if (!ReadTilePart(length)) return false;
          if (!ReadMarkerHeader(marker, length)) {
            // A last tile-part without a length may end with the data.
            if (lastTilePartUnbounded_) return FinishCodestream();
            Fail(kJpxMsgCodestream);
            return false;
          }
        } while (marker == kSot);
        // After the tile-parts, only EOC is accepted; any other marker ends the decode with a
        // report.
        if (marker == kEoc) return FinishCodestream();
        Fail(kJpxMsgMissingEoc);
        return false;
      }
      default:
        // An unknown main-header marker is reported but does not stop decoding; its body is
        // skipped.
        ReportEngineError(kErrSyntaxError, GetPos(), kJpxMsgUnknownMarker, marker);
        // A marker without a length makes this run to the end of the data.
        SkipBytes(length >= 2 ? std::int64_t{length} - 2 : INT64_MAX);
        break;
    }
    if (!ReadMarkerHeader(marker, length)) {
      Fail(kJpxMsgCodestream);
      return false;
    }
  }
}

// ---------------------------------------------------------------- tile-parts

bool Jpeg2000FilterStream::ReadTilePart(std::uint32_t length) {
  // The SOT body holds a 16-bit tile index, a 32-bit tile-part length (Psot), and one byte each
  // for the tile-part number and the count of tile-parts.
  Segment segment(*this, std::int64_t{length} - 2);
  std::uint32_t index, tilePartLength, tilePart, tileParts;
  if (length < 2 || !segment.U16(index) || !segment.U32(tilePartLength) || !segment.U8(tilePart) ||
      !segment.U8(tileParts) || !segment.SkipRest()) {
    Fail(kJpxMsgSot);
    return false;
  }
  const auto found = tiles_.find(index);
  const bool exists = found != tiles_.end();
  // A later tile-part needs its tile's first one; a tile has one first one.
  if (index >= std::uint64_t{tilesAcross_} * tilesDown_ || (tilePart > 0 && !exists) ||
      (tilePart == 0 && exists)) {
    Fail(kJpxMsgWeirdTileIndex);
    return false;
  }
  // Psot counts the SOT segment (12 bytes) and at least the SOD marker.
  if (tilePartLength != 0 && tilePartLength < 14) {
    Fail(kJpxMsgSot);
    return false;
  }
  // A Psot of 0 lets the tile-part run to the end of the data. Marker costs are then not counted
  // against remaining.
  const bool runsToEnd = tilePartLength == 0;
  // Psot includes the 12 SOT bytes. For example, Psot 1000 leaves 988 bytes for the tile-part
  // header markers and the packet data.
  std::int64_t remaining = std::int64_t{tilePartLength} - 12;

  Jpeg2000Tile* tile;
  if (exists) {
    tile = found->second.get();
  } else {
    // The tile's records are charged before the tile is made, so an index the data name costs
    // memory only within kJpxMaxDecodedBytes.
    std::int64_t cost = sizeof(Jpeg2000Tile) + 64;
    for (const Jpeg2000ComponentParams& component : defaults_.components)
      cost += static_cast<std::int64_t>(sizeof(Jpeg2000TileComponent) + component.steps.size() * 2 +
                                        component.precinctSizes.size());
    if (!ChargeMemory(cost)) return false;
    auto created = std::make_unique<Jpeg2000Tile>();
    // The tile starts from a copy of the main-header defaults, so its own COD, COC, QCD and QCC
    // change only this tile.
    created->params = defaults_;
    tile = created.get();
    tiles_.emplace(index, std::move(created));
  }
  // The coding parameters are fixed once the tile is set up: later
  // tile-parts' COD, COC, QCD and QCC are ignored.
  const bool setUp = tile->initialised;

  // Reads tile-part header markers until SOD, which hands the rest of the tile-part to the packet
  // reader.
  for (;;) {
    std::uint32_t marker, markerLength;
    if (!ReadMarkerHeader(marker, markerLength)) {
      Fail(kJpxMsgTilePartCodestream);
      return false;
    }
    if (!runsToEnd) {
      // Each marker costs its length plus the two marker bytes, and a length-less marker costs 2.
      // For example, Psot 14 leaves 2, and SOD takes that to 0, so no data follow.
      remaining -= std::int64_t{markerLength} + 2;
      if (remaining < 0) {
        Fail(kJpxMsgTilePartCodestream);
        return false;
      }
    }
    bool ok = true;
    switch (marker) {
      case kCod:
        ok = setUp ? SkipSegment(markerLength, kJpxMsgCod) : ReadCod(markerLength, tile->params);
        break;
      case kCoc:
        ok = setUp ? SkipSegment(markerLength, kJpxMsgCoc) : ReadCoc(markerLength, tile->params);
        break;
      case kQcd:
        ok = setUp ? SkipSegment(markerLength, kJpxMsgQcd) : ReadQcd(markerLength, tile->params);
        break;
      case kQcc:
        ok = setUp ? SkipSegment(markerLength, kJpxMsgQcc) : ReadQcc(markerLength, tile->params);
        break;
      case kRgn:
        ReportEngineError(kErrUnimplemented, -1, kJpxMsgTileRgn);
        return false;
      case kPoc:
        ReportEngineError(kErrUnimplemented, -1, kJpxMsgTilePoc);
        return false;
      case kPpt:
        ReportEngineError(kErrUnimplemented, -1, kJpxMsgTilePpt);
        return false;
      case kPlt:
        ok = SkipSegment(markerLength, kJpxMsgPlt);
        break;
      case kCom:
        ok = SkipSegment(markerLength, kJpxMsgCom);
        break;
      case kSod:
        // A tile is set up at its first SOD, after the first tile-part's header has set its
        // parameters.
        if (!setUp && !SetUpTile(*tile, index)) return false;
        // Recorded so that ReadCodestream accepts the data ending right after an unbounded last
        // tile-part.
        lastTilePartUnbounded_ = runsToEnd;
        if (!ReadTilePartData(*tile, remaining, runsToEnd)) return false;
        // A tile whose packets are all read is made at once, so that its
        // code-blocks go before the next tile's come.
        if (tile->packetsRead >= tile->packetCount && !tile->reconstructed) {
          return ReconstructTile(*tile);
        }
        return true;
      default:
        // An unknown tile-part marker is skipped. One without a length consumes the rest of the
        // data, so the next marker read fails.
        ReportEngineError(kErrSyntaxError, GetPos(), kJpxMsgUnknownTileMarker, marker);
        SkipBytes(markerLength >= 2 ? std::int64_t{markerLength} - 2 : INT64_MAX);
        break;
    }
    if (!ok) return false;
  }
}

// ---------------------------------------------------------------- the end

bool Jpeg2000FilterStream::FinishCodestream() {
  // Every tile must have received at least one tile-part. Tiles not yet reconstructed, for example
  // those with unread packets, are made here. The grid is laid out by tile index, row by row,
  // which is how Sample and PackNextRow address it.
  const std::uint64_t count = std::uint64_t{tilesAcross_} * tilesDown_;
  if (tiles_.size() != count) {
    Fail(kJpxMsgUninitialisedTile);
    return false;
  }
  std::vector<Jpeg2000Tile*> grid(count);
  for (std::uint64_t t = 0; t < count; ++t) {
    Jpeg2000Tile& tile = *tiles_.at(static_cast<std::uint32_t>(t));
    if (!tile.reconstructed && !ReconstructTile(tile)) return false;
    grid[t] = &tile;
  }
  // The grid is only set once every tile has succeeded. Reset takes an empty grid as a failed
  // decode.
  tileGrid_ = std::move(grid);
  return true;
}

}  // namespace tv
