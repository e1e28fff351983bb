// The JPXDecode filter: reads a JP2/JPX box file or a bare JPEG 2000 code
// stream, decodes the whole image at Reset and serves its samples as bytes:
// rows from top to bottom, the components of a pixel interleaved, each
// sample taking its component's depth (rows of samples under 8 bits padded
// to whole bytes). A JP2 file with a palette and a component mapping is
// served as the channels the mapping makes, palette columns in their own
// depth, unless the image dictionary names a colour space: that one (an
// /Indexed space, say) then takes the decoded components as they are. A
// decoding error, or a feature this decoder does not have, leaves the stream
// without data.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/decoders/BigEndianFields.h"
#include "engine/decoders/jpx/Jpeg2000BlockDecoder.h"
#include "engine/decoders/jpx/Jpeg2000Tile.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/DecodeStream.h"

namespace tv {

// What a decode holds at once for coefficients and the records under the
// tiles stays within this many bytes.
inline constexpr std::int64_t kJpxMaxDecodedBytes = std::int64_t{1} << 30;
// Samples are delivered through a 32-bit buffer.
inline constexpr std::uint32_t kJpxMaxDepth = 25;
// A code-block holds at most 2^12 samples.
inline constexpr std::uint32_t kJpxMaxCodeBlockExponentSum = 12;
// Codeword segment lengths are read in at most this many bits.
inline constexpr std::uint32_t kJpxMaxLengthBits = 32;
// The window that lets the EPH test see past a stuffed byte.
inline constexpr std::int32_t kJpxLookAheadBytes = 4;

// Image parameter colour modes.
inline constexpr int kJpxColourGray = 1;
inline constexpr int kJpxColourRgb = 2;
inline constexpr int kJpxColourCmyk = 3;

struct Jpeg2000ColourSpec {
  std::uint32_t method = 0;
  std::int32_t precedence = 0;
  std::uint32_t enumerated = 0;
  // CIELab parameters.
  std::uint32_t rl = 0, ol = 0, ra = 0, oa = 0, rb = 0, ob = 0, il = 0;
};

struct Jpeg2000Palette {
  std::uint32_t entryCount = 0;
  std::uint32_t componentCount = 0;
  std::vector<std::uint32_t> depths;  // stored byte + 1; bit 7 signed
  std::vector<std::int32_t> values;   // a row per entry
};

struct Jpeg2000ComponentMapping {
  std::vector<std::uint32_t> component;
  std::vector<std::uint32_t> mappingType;
  std::vector<std::uint32_t> paletteColumn;
};

struct Jpeg2000ChannelDefinition {
  std::vector<std::uint32_t> index;
  std::vector<std::uint32_t> type;
  std::vector<std::uint32_t> association;
};

class Jpeg2000FilterStream final : public DecodeStream,
                                   private BigEndianFields<Jpeg2000FilterStream> {
 public:
  explicit Jpeg2000FilterStream(StreamPtr source);

  // The filter chain's factory; JPXDecode takes no parameters.
  static StreamPtr Create(StreamPtr source, const PdfObject& params);

  StreamKind GetKind() const override { return kStreamJpx; }
  // Decodes the whole image (a second call starts afresh).
  void Reset() override;
  // Frees the decoded image, then closes the source.
  void Close() override;
  int GetChar() override;
  int PeekChar() override;
  std::int32_t ReadBlock(std::uint8_t* buffer, std::int32_t count) override;
  std::optional<EngineString> GetPostScriptFilter(int, std::string_view) override {
    return std::nullopt;
  }
  bool MayHoldBinary(bool) override { return Source().MayHoldBinary(true); }
  // Bits per component and colour mode (kJpxColour...) from the header
  // boxes or the SIZ segment, without decoding; rewinds the source.
  void GetImageParams(int& bitsPerComponent, int& colourMode) override;
  DataStream* GetInnerStream() override { return lookAhead_->GetInnerStream(); }

  // What the last Reset read, for callers that look past the samples.
  std::uint32_t ImageWidth() const { return xsiz_ - xosiz_; }
  std::uint32_t ImageHeight() const { return ysiz_ - yosiz_; }
  std::uint32_t ComponentCount() const { return csiz_; }
  const std::vector<Jpeg2000ComponentParams>& Components() const { return defaults_.components; }
  bool Decoded() const { return decoded_; }
  const Jpeg2000ColourSpec* ColourSpec() const { return haveColourSpec_ ? &colourSpec_ : nullptr; }
  const Jpeg2000Palette* Palette() const { return havePalette_ ? &palette_ : nullptr; }
  const Jpeg2000ComponentMapping* ComponentMapping() const {
    return haveMapping_ ? &mapping_ : nullptr;
  }
  const Jpeg2000ChannelDefinition* ChannelDefinition() const {
    return haveChannels_ ? &channels_ : nullptr;
  }
  // The decoded sample of component c at reference-grid point (x, y), or
  // 0 outside the image or before a successful decode.
  std::int32_t Sample(std::uint32_t c, std::uint32_t x, std::uint32_t y) const;

 private:
  // A marker segment's body, read within its length.
  class Segment;
  enum class BoxHeader { kBox, kEnd, kBad };

  ~Jpeg2000FilterStream() override;

  void FreeWork();
  void Fail(std::string_view text);

  // A byte through the look-ahead window; false at the end of data,
  // leaving the output as it was. The wider fields are read through it
  // (BigEndianFields).
  friend class BigEndianFields<Jpeg2000FilterStream>;
  bool ReadU8(std::uint32_t& out);
  bool ReadNBytes(std::uint32_t n, bool signExtend, std::int32_t& out);
  // Skips n bytes; false when the data end first.
  bool SkipBytes(std::int64_t n);

  // Boxes and image parameters.
  bool ReadBoxes();
  BoxHeader ReadBoxHeader(std::uint32_t& type, std::int64_t& dataLength);
  bool ReadImageHeaderBox(std::int64_t dataLength);
  bool ReadBitsPerComponentBox(std::int64_t dataLength);
  bool ReadColourSpec(std::int64_t dataLength);
  bool ReadPaletteBox(std::int64_t dataLength);
  bool ReadComponentMappingBox(std::int64_t dataLength);
  bool ReadChannelDefinitionBox(std::int64_t dataLength);
  void GetImageParamsFromCodestream(int& bitsPerComponent, int& colourMode);

  // Code stream markers.
  bool ReadCodestream();
  bool ReadMarkerHeader(std::uint32_t& marker, std::uint32_t& length);
  bool ReadSiz(std::uint32_t length);
  bool ReadCod(std::uint32_t length, Jpeg2000TileParams& params);
  bool ReadCoc(std::uint32_t length, Jpeg2000TileParams& params);
  bool ReadQcd(std::uint32_t length, Jpeg2000TileParams& params);
  bool ReadQcc(std::uint32_t length, Jpeg2000TileParams& params);
  bool SkipSegment(std::uint32_t length, std::string_view failText);
  bool ReadTilePart(std::uint32_t length);
  bool FinishCodestream();

  // Tile set-up. What a decode holds is charged against kJpxMaxDecodedBytes
  // as it is made, and given back as it goes.
  bool ChargeMemory(std::int64_t bytes);
  void ReleaseMemory(std::int64_t bytes);
  bool SetUpTile(Jpeg2000Tile& tile, std::uint32_t index);
  bool SetUpTileComponent(Jpeg2000Tile& tile, Jpeg2000TileComponent& tc);
  bool SetUpSubband(Jpeg2000TileComponent& tc, Jpeg2000Subband& band);

  // Packets.
  bool ReadTilePartData(Jpeg2000Tile& tile, std::int64_t remaining, bool runsToEnd);
  bool ReadPacket(Jpeg2000Tile& tile, std::int64_t& remaining, bool runsToEnd);
  bool ReadPacketHeader(Jpeg2000Tile& tile, Jpeg2000Precinct& precinct,
                        const Jpeg2000TileComponent& tc);
  bool ReadCodeBlockHeader(Jpeg2000Subband& band, std::uint32_t i, std::uint32_t j,
                           Jpeg2000CodeBlock& cb, std::uint32_t layer, std::uint8_t cbStyle);
  bool ReadTagTree(std::vector<Jpeg2000TagTreeNode>& tree, const Jpeg2000Subband& band,
                   std::uint32_t i, std::uint32_t j, std::uint32_t threshold, bool& reached,
                   std::uint32_t& value);
  bool ReadCodeBlockData(Jpeg2000CodeBlock& cb, std::uint8_t cbStyle, std::int64_t& remaining,
                         bool runsToEnd);
  void SkipAbsentPackets(Jpeg2000Tile& tile);
  void StepProgression(Jpeg2000Tile& tile);
  void StartBitBuffer(std::int64_t budget);
  bool ReadBits(std::uint32_t n, std::uint32_t& value);
  void SkipSop();
  void SkipEph();
  std::int64_t FinishBitBuffer();

  // Reconstruction: a tile's samples made from its code-blocks, which then
  // go; false when its component transform cannot be applied.
  bool ReconstructTile(Jpeg2000Tile& tile);
  void DecodeCodeBlocks(Jpeg2000TileComponent& tc);
  void InverseTransform(Jpeg2000TileComponent& tc);
  bool InverseComponentTransform(Jpeg2000Tile& tile);

  // Output.
  // One channel of the output: a decoded component, as it is or through a
  // column of the palette.
  struct OutputChannel {
    std::uint32_t component = 0;
    std::int32_t paletteColumn = -1;  // -1: the component's own samples
    std::uint32_t depth = 0;
  };
  // Whether a palette with a component mapping gives the samples: not when
  // the image dictionary names a colour space, which overrides the colour
  // information inside the JPEG 2000 data.
  bool PaletteApplies();
  // The channels the component mapping makes of the decoded components
  // (when a palette comes with it and applies), else the components
  // themselves; false after a report for a mapping that names what the
  // image does not have.
  bool SetUpOutputChannels();
  void PackNextRow();
  bool FillOutput();

  LookAheadStream* lookAhead_;  // the source, owned through the base

  // Image header (from "ihdr", or from SIZ for a bare code stream).
  std::uint32_t imageComponents_ = 0;
  std::vector<std::uint32_t> imageDepths_;
  std::uint32_t imageWidth_ = 0;
  std::uint32_t imageHeight_ = 0;
  bool haveImageHeader_ = false;

  Jpeg2000ColourSpec colourSpec_;
  bool haveColourSpec_ = false;
  Jpeg2000Palette palette_;
  bool havePalette_ = false;
  Jpeg2000ComponentMapping mapping_;
  bool haveMapping_ = false;
  Jpeg2000ChannelDefinition channels_;
  bool haveChannels_ = false;

  // SIZ geometry and the tiles.
  std::uint32_t xsiz_ = 0, ysiz_ = 0, xosiz_ = 0, yosiz_ = 0;
  std::uint32_t xtsiz_ = 0, ytsiz_ = 0, xtosiz_ = 0, ytosiz_ = 0;
  std::uint32_t csiz_ = 0;
  std::uint32_t tilesAcross_ = 0, tilesDown_ = 0;
  bool haveSiz_ = false, haveCod_ = false, haveQcd_ = false;
  Jpeg2000TileParams defaults_;
  // Tiles are created by their first tile-part, so that their records cost
  // what the data pay for.
  std::unordered_map<std::uint32_t, std::unique_ptr<Jpeg2000Tile>> tiles_;
  std::vector<Jpeg2000Tile*> tileGrid_;  // row by row, once every tile is decoded
  std::int64_t decodedBytes_ = 0;
  bool lastTilePartUnbounded_ = false;
  bool decoded_ = false;

  // Packet header bit reader.
  std::uint64_t bitBuffer_ = 0;
  std::uint32_t bitsHeld_ = 0;
  bool skipFlag_ = false;
  std::int64_t byteBudget_ = 0;

  // Reconstruction work space.
  Jpeg2000BlockDecoder blockDecoder_;
  std::vector<std::int32_t> work32_;
  std::vector<double> work64_;

  // Output: the channels, the packed bytes of the current row, and the bits
  // that did not fill a byte at its end (rows of samples of 8 bits or more
  // are not padded).
  std::vector<OutputChannel> outputChannels_;
  std::uint32_t outputY_ = 0;
  std::vector<std::uint8_t> rowBytes_;
  std::size_t rowPosition_ = 0;
  std::uint64_t pendingBits_ = 0;
  std::uint32_t pendingCount_ = 0;
};

}  // namespace tv
