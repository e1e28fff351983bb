/*
 * Serves a JPEG 2000 image decoded in full at Reset. Reset clears everything through FreeWork,
 * rewinds the look-ahead source, reads the boxes and code stream, and chooses the output channels;
 * decoded_ is set only when all of that succeeds. GetChar, PeekChar and ReadBlock then pull bytes
 * through FillOutput. FillOutput packs one image row at a time with PackNextRow, reading each
 * sample through ChannelRow from the tile grid and, for mapped channels, from the palette.
 * ChargeMemory and ReleaseMemory keep the decode's holdings in decodedBytes_ under
 * kJpxMaxDecodedBytes.
 */
#include "engine/decoders/jpx/Jpeg2000FilterStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/decoders/jpx/Jpeg2000Messages.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfDict.h"

namespace tv {

// The base owns the look-ahead stream built here, and lookAhead_ points at that same object
// through Source().
Jpeg2000FilterStream::Jpeg2000FilterStream(StreamPtr source)
    : DecodeStream(MakeStream<LookAheadStream>(std::move(source), kJpxLookAheadBytes)),
      lookAhead_(static_cast<LookAheadStream*>(&Source())) {}

Jpeg2000FilterStream::~Jpeg2000FilterStream() { FreeWork(); }

StreamPtr Jpeg2000FilterStream::Create(StreamPtr source, const PdfObject& /*params*/) {
  return MakeStream<Jpeg2000FilterStream>(std::move(source));
}

// Puts the image, box, geometry, tile and output state back to their starting values so that a
// second Reset starts afresh. It is called from the destructor, from Close and from Reset.
void Jpeg2000FilterStream::FreeWork() {
  imageComponents_ = imageWidth_ = imageHeight_ = 0;
  imageDepths_.clear();
  haveImageHeader_ = false;
  colourSpec_ = {};
  haveColourSpec_ = false;
  palette_ = {};
  havePalette_ = false;
  mapping_ = {};
  haveMapping_ = false;
  channels_ = {};
  haveChannels_ = false;
  xsiz_ = ysiz_ = xosiz_ = yosiz_ = xtsiz_ = ytsiz_ = xtosiz_ = ytosiz_ = 0;
  csiz_ = tilesAcross_ = tilesDown_ = 0;
  haveSiz_ = haveCod_ = haveQcd_ = false;
  defaults_ = {};
  tiles_.clear();
  tileGrid_.clear();
  decodedBytes_ = 0;
  lastTilePartUnbounded_ = false;
  decoded_ = false;
  work32_ = {};
  work64_ = {};
  outputChannels_ = {};
  outputY_ = 0;
  rowBytes_ = {};
  rowPosition_ = 0;
  pendingBits_ = 0;
  pendingCount_ = 0;
}

void Jpeg2000FilterStream::Close() {
  FreeWork();
  DecodeStream::Close();
}

void Jpeg2000FilterStream::Reset() {
  FreeWork();
  lookAhead_->Reset();
  // The decode counts as done only when the boxes were read, a tile grid was built and the output
  // channels were set up.
  decoded_ = ReadBoxes() && !tileGrid_.empty() && SetUpOutputChannels();
  if (!decoded_) {
    // Nothing is delivered, whatever was read before the failure.
    tiles_.clear();
    tileGrid_.clear();
  }
  // Rows start at the image's top edge yosiz_. A failed decode starts at ysiz_, so FillOutput has
  // no rows to give.
  outputY_ = decoded_ ? yosiz_ : ysiz_;
}

void Jpeg2000FilterStream::Fail(std::string_view text) {
  ReportEngineError(kErrSyntaxError, GetPos(), text);
}

bool Jpeg2000FilterStream::ChargeMemory(std::int64_t bytes) {
  // The limit is compared against what remains, so bytes + decodedBytes_ is never computed and
  // cannot overflow. A negative charge is refused.
  if (bytes < 0 || bytes > kJpxMaxDecodedBytes - decodedBytes_) {
    Fail(kJpxMsgImageTooLarge);
    return false;
  }
  decodedBytes_ += bytes;
  return true;
}

void Jpeg2000FilterStream::ReleaseMemory(std::int64_t bytes) {
  // Clamped at 0 so that releasing more than was charged leaves no negative total.
  decodedBytes_ = std::max<std::int64_t>(decodedBytes_ - bytes, 0);
}

// ---------------------------------------------------------------- bytes

bool Jpeg2000FilterStream::ReadU8(std::uint32_t& out) {
  const int byte = lookAhead_->GetChar();
  if (byte < 0) return false;
  out = static_cast<std::uint32_t>(byte);
  return true;
}

// Reads 1 to 4 bytes big-endian. For example, n = 2 with bytes 0xFF 0xFE and sign extension gives
// 0xFFFE, whose bit 15 is set, so the result is -2. The bits < 32 test avoids shifting a 32-bit
// value by 32.
bool Jpeg2000FilterStream::ReadNBytes(std::uint32_t n, bool signExtend, std::int32_t& out) {
  if (n == 0 || n > 4) return false;
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t byte;
    if (!ReadU8(byte)) return false;
    value = (value << 8) | byte;
  }
  const std::uint32_t bits = 8 * n;
  if (signExtend && bits < 32 && (value & (1u << (bits - 1))) != 0) value |= ~0u << bits;
  out = static_cast<std::int32_t>(value);
  return true;
}

bool Jpeg2000FilterStream::SkipBytes(std::int64_t n) {
  for (; n > 0; --n) {
    if (lookAhead_->GetChar() < 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------- output

namespace {

// Where a reference-grid coordinate falls in a tile-component: measured from
// the tile-component's own origin, clamped to its extent.
inline std::uint32_t ComponentIndex(std::uint32_t reference, std::uint32_t subsampling,
                                    std::uint32_t origin, std::uint32_t extent) {
  // ceil(reference / subsampling) gives the component-grid position. For example, reference 7 with
  // sub-sampling 2 gives 4, and with origin 3 that is column 1. Positions at or before the origin
  // map to 0.
  const std::uint64_t position = (std::uint64_t{reference} + subsampling - 1) / subsampling;
  if (position <= origin) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(position - origin, extent - 1));
}

}  // namespace

std::int32_t Jpeg2000FilterStream::Sample(std::uint32_t c, std::uint32_t x, std::uint32_t y) const {
  if (!decoded_ || c >= csiz_ || x < xosiz_ || x >= xsiz_ || y < yosiz_ || y >= ysiz_) return 0;
  // Tiles are counted from the tile grid's origin, not the image's.
  const std::uint32_t tx = (x - xtosiz_) / xtsiz_;
  const std::uint32_t ty = (y - ytosiz_) / ytsiz_;
  const Jpeg2000TileComponent& tc =
      tileGrid_[static_cast<std::size_t>(ty) * tilesAcross_ + tx]->components[c];
  if (tc.Width() == 0 || tc.Height() == 0) return 0;
  const std::uint32_t column = ComponentIndex(x, tc.params.xr, tc.x0, tc.Width());
  const std::uint32_t row = ComponentIndex(y, tc.params.yr, tc.y0, tc.Height());
  return tc.samples[static_cast<std::size_t>(row) * tc.Width() + column];
}

bool Jpeg2000FilterStream::PaletteApplies() {
  const PdfDict* dict = GetStreamDict();
  // With no image dictionary, nothing overrides the palette.
  if (dict == nullptr) return true;
  // As the image reads it: the full key, and its abbreviation only when
  // that gives null.
  return dict->Lookup("ColorSpace").IsNull() && dict->Lookup("CS").IsNull();
}

bool Jpeg2000FilterStream::SetUpOutputChannels() {
  outputChannels_.clear();
  // Without both a palette and a mapping, or when the dictionary names a colour space, each
  // component becomes one channel, in order, at its own depth.
  if (!havePalette_ || !haveMapping_ || !PaletteApplies()) {
    for (std::uint32_t c = 0; c < csiz_; ++c)
      outputChannels_.push_back({c, -1, defaults_.components[c].depth});
    return true;
  }
  for (std::size_t i = 0; i < mapping_.component.size(); ++i) {
    const std::uint32_t component = mapping_.component[i];
    const std::uint32_t column = mapping_.paletteColumn[i];
    // Mapping type 0 takes the component directly and type 1 goes through a palette column; other
    // types are refused. An empty palette is refused too, since ChannelRow clamps indices to
    // entryCount - 1.
    if (component >= csiz_ || mapping_.mappingType[i] > 1 ||
        (mapping_.mappingType[i] == 1 &&
         (column >= palette_.componentCount || palette_.entryCount == 0))) {
      Fail(kJpxMsgBadComponentMapping);
      return false;
    }
    if (mapping_.mappingType[i] == 0) {
      outputChannels_.push_back({component, -1, defaults_.components[component].depth});
      continue;
    }
    // The mask drops the sign bit from the stored depth.
    const std::uint32_t depth = palette_.depths[column] & 0x7F;
    if (depth == 0 || depth > kJpxMaxDepth) {
      Fail(kJpxMsgBadPalette);
      return false;
    }
    outputChannels_.push_back({component, static_cast<std::int32_t>(column), depth});
  }
  if (outputChannels_.empty()) {
    Fail(kJpxMsgBadComponentMapping);
    return false;
  }
  return true;
}

namespace {

// One output channel's samples along a row of one tile.
class ChannelRow {
 public:
  // The component row is chosen once per output row and tile. An empty tile-component leaves row_
  // null, and At then reads 0.
  ChannelRow(const Jpeg2000TileComponent& tc, std::uint32_t y, const Jpeg2000Palette* palette,
             std::int32_t column)
      : tc_(tc), palette_(palette), column_(column) {
    // An empty tile-component reads as 0.
    if (tc.Width() != 0 && tc.Height() != 0) {
      row_ = tc.samples.data() +
             static_cast<std::size_t>(ComponentIndex(y, tc.params.yr, tc.y0, tc.Height())) *
                 tc.Width();
    }
  }

  std::int32_t At(std::uint32_t x) const {
    std::int32_t sample = 0;
    if (row_ != nullptr) {
      // Without sub-sampling a tile's columns are its tile-component's.
      sample = tc_.params.xr == 1 ? row_[x - tc_.x0]
                                  : row_[ComponentIndex(x, tc_.params.xr, tc_.x0, tc_.Width())];
    }
    if (column_ < 0) return sample;
    // An index past the palette takes its nearest entry.
    const auto entry = static_cast<std::size_t>(
        std::clamp<std::int64_t>(sample, 0, std::int64_t{palette_->entryCount} - 1));
    return palette_->values[entry * palette_->componentCount + static_cast<std::size_t>(column_)];
  }

 private:
  const Jpeg2000TileComponent& tc_;
  const Jpeg2000Palette* palette_;
  std::int32_t column_;
  const std::int32_t* row_ = nullptr;
};

}  // namespace

// Builds output row outputY_ across every tile of its tile row. When all channels are 8 bits and
// no bits carry over, bytes go straight to interleaved positions. Otherwise samples are packed
// high bit first. A row ending on a channel under 8 bits is padded to a byte. With deeper channels
// the leftover bits carry into the next row; for example, three 12-bit samples give 4 bytes and
// leave 4 bits pending.
void Jpeg2000FilterStream::PackNextRow() {
  rowBytes_.clear();
  rowPosition_ = 0;
  const std::uint32_t y = outputY_++;
  const std::uint32_t ty = (y - ytosiz_) / ytsiz_;
  const std::size_t channels = outputChannels_.size();
  bool allBytes = pendingCount_ == 0;
  for (const OutputChannel& channel : outputChannels_) allBytes = allBytes && channel.depth == 8;
  if (allBytes) rowBytes_.resize(std::size_t{xsiz_ - xosiz_} * channels);

  std::vector<ChannelRow> rows;
  rows.reserve(channels);
  for (std::uint32_t tx = 0; tx < tilesAcross_; ++tx) {
    const Jpeg2000Tile& tile = *tileGrid_[static_cast<std::size_t>(ty) * tilesAcross_ + tx];
    // Each tile's column range is clipped to the image area.
    const std::uint32_t xBegin = std::max(tile.x0, xosiz_);
    const std::uint32_t xEnd = std::min(tile.x1, xsiz_);
    rows.clear();
    for (const OutputChannel& channel : outputChannels_)
      rows.emplace_back(tile.components[channel.component], y, &palette_, channel.paletteColumn);
    if (allBytes) {
      for (std::size_t k = 0; k < channels; ++k) {
        const ChannelRow& row = rows[k];
        // Channel k of pixel x sits at (x - xosiz_) * channels + k.
        std::uint8_t* out = rowBytes_.data() + std::size_t{xBegin - xosiz_} * channels + k;
        for (std::uint32_t x = xBegin; x < xEnd; ++x, out += channels)
          *out = static_cast<std::uint8_t>(row.At(x));
      }
      continue;
    }
    for (std::uint32_t x = xBegin; x < xEnd; ++x) {
      for (std::size_t k = 0; k < channels; ++k) {
        const std::uint32_t depth = outputChannels_[k].depth;
        // Only the low depth bits are kept, so a negative sample contributes its two's-complement
        // low bits. At most 7 + 25 bits are pending before draining, which fits in 64 bits.
        pendingBits_ = (pendingBits_ << depth) | (static_cast<std::uint32_t>(rows[k].At(x)) &
                                                  ((std::uint64_t{1} << depth) - 1));
        pendingCount_ += depth;
        while (pendingCount_ >= 8) {
          pendingCount_ -= 8;
          rowBytes_.push_back(static_cast<std::uint8_t>(pendingBits_ >> pendingCount_));
        }
      }
    }
  }
  // Rows of samples under 8 bits start on a byte boundary.
  if (pendingCount_ > 0 && outputChannels_.back().depth < 8) {
    // The pending bits move to the top of the byte and zeros fill the rest. For example, 4 bits
    // 1010 become 0xA0.
    rowBytes_.push_back(static_cast<std::uint8_t>(pendingBits_ << (8 - pendingCount_)));
    pendingCount_ = 0;
  }
  // Bits already emitted are cleared, so only the pendingCount_ low bits remain.
  pendingBits_ &= (std::uint64_t{1} << pendingCount_) - 1;
}

bool Jpeg2000FilterStream::FillOutput() {
  // Loops until the current row has an unread byte. False means the image and any trailing bits
  // are done.
  while (rowPosition_ >= rowBytes_.size()) {
    if (decoded_ && outputY_ < ysiz_) {
      PackNextRow();
    } else if (pendingCount_ > 0) {
      // The image ends inside a byte: its bits come high, the rest zero.
      rowBytes_.assign(1, static_cast<std::uint8_t>(pendingBits_ << (8 - pendingCount_)));
      rowPosition_ = 0;
      pendingCount_ = 0;
    } else {
      return false;
    }
  }
  return true;
}

int Jpeg2000FilterStream::GetChar() {
  if (!FillOutput()) return -1;
  return rowBytes_[rowPosition_++];
}

int Jpeg2000FilterStream::PeekChar() {
  if (!FillOutput()) return -1;
  return rowBytes_[rowPosition_];
}

std::int32_t Jpeg2000FilterStream::ReadBlock(std::uint8_t* buffer, std::int32_t count) {
  std::int32_t read = 0;
  // Copies as much of the current row as fits each time, and returns fewer than count bytes once
  // the output ends.
  while (read < count && FillOutput()) {
    const std::size_t chunk = std::min<std::size_t>(rowBytes_.size() - rowPosition_,
                                                    static_cast<std::size_t>(count - read));
    std::memcpy(buffer + read, rowBytes_.data() + rowPosition_, chunk);
    rowPosition_ += chunk;
    read += static_cast<std::int32_t>(chunk);
  }
  return read;
}

}  // namespace tv
