// The records a JPEG 2000 code stream is decoded into: the coding parameters
// the marker segments set, and under each tile its tile-components,
// resolution levels, the one precinct of each level, subbands and
// code-blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tv {

// Code-block style bits (COD/COC SPcod).
inline constexpr std::uint8_t kJpxStyleBypass = 0x01;
inline constexpr std::uint8_t kJpxStyleResetContexts = 0x02;
inline constexpr std::uint8_t kJpxStyleTerminateEachPass = 0x04;
inline constexpr std::uint8_t kJpxStyleVerticallyCausal = 0x08;
inline constexpr std::uint8_t kJpxStyleSegmentationSymbols = 0x20;

// Irreversible coefficients of components up to this depth fit 32 bits with
// their 16 fractional bits: a sample's range, the high-pass bands' gain of
// at most 4 and what the lifting steps add on the way stay below 2^30.
inline constexpr std::uint32_t kJpxMaxNarrowIrreversibleDepth = 10;

// Coding style bits (Scod).
inline constexpr std::uint8_t kJpxCodingPrecincts = 0x01;
inline constexpr std::uint8_t kJpxCodingSop = 0x02;
inline constexpr std::uint8_t kJpxCodingEph = 0x04;

// What SIZ, COD/COC and QCD/QCC say about one component.
struct Jpeg2000ComponentParams {
  bool isSigned = false;
  std::uint32_t depth = 0;  // bits per sample, 1 to 38 as coded
  std::uint32_t xr = 1;     // horizontal sub-sampling XRsiz
  std::uint32_t yr = 1;     // vertical sub-sampling YRsiz

  std::uint8_t codingStyle = 0;
  std::uint32_t levels = 0;      // decomposition levels, 0 to 32
  std::uint32_t cbWidthExp = 0;  // code-block width exponent (coded value + 2)
  std::uint32_t cbHeightExp = 0;
  std::uint8_t cbStyle = 0;
  std::uint8_t transform = 0;  // 0: 9-7 irreversible, 1: 5-3 reversible
  // One byte per resolution level: low nibble the precinct width exponent,
  // high nibble the height exponent (0xFF: 2^15 x 2^15, none signalled).
  std::vector<std::uint8_t> precinctSizes;

  std::uint8_t quantStyle = 0;       // low 5 bits: style, top 3 bits: guard bits
  std::vector<std::uint16_t> steps;  // raw byte (style 0) or 16-bit value
};

// What the main header (or a tile's first tile-part header) sets for a tile.
struct Jpeg2000TileParams {
  std::uint32_t progressionOrder = 0;
  std::uint32_t layers = 0;
  std::uint32_t componentTransform = 0;  // the COD's multiple component transform byte
  std::vector<Jpeg2000ComponentParams> components;
};

struct Jpeg2000TagTreeNode {
  std::uint32_t value = 0;
  bool finished = false;
};

struct Jpeg2000CodeBlock {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // component samples, clipped to the band
  bool seen = false;
  bool included = false;
  std::uint32_t lblock = 3;
  std::uint32_t zeroBitPlanes = 0;
  std::uint32_t passesInPacket = 0;
  std::vector<std::uint32_t> packetLengths;  // this packet's segment lengths

  // Gathered from every packet for decoding once the code stream is read:
  // the codeword bytes, and with a segment per pass where each kept pass's
  // segment ends in them.
  std::vector<std::uint8_t> data;
  std::vector<std::uint32_t> segmentEnds;
  std::uint32_t passes = 0;  // coding passes kept for decoding

  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

struct Jpeg2000Subband {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::uint32_t orientation = 1;  // 0 HL, 1 LL or LH, 2 HH: the context-table column
  std::uint32_t stepIndex = 0;    // its quantisation step
  std::uint32_t gain = 0;         // log2 of the band's nominal gain: 0 LL, 1 HL/LH, 2 HH
  std::uint32_t originX = 0;      // where the band lies in the coefficient array
  std::uint32_t originY = 0;
  std::uint32_t cbWidthExp = 0;  // code-block exponents after the precinct bound
  std::uint32_t cbHeightExp = 0;
  std::uint32_t blocksAcross = 0;
  std::uint32_t blocksDown = 0;
  std::uint32_t treeDepth = 0;
  std::vector<Jpeg2000TagTreeNode> inclusionTree;
  std::vector<Jpeg2000TagTreeNode> zeroBitPlaneTree;
  std::vector<Jpeg2000CodeBlock> codeBlocks;
};

struct Jpeg2000Precinct {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<Jpeg2000Subband> subbands;  // 1 at level 0, 3 above
};

struct Jpeg2000ResolutionLevel {
  std::uint32_t precinctWidthExp = 15;
  std::uint32_t precinctHeightExp = 15;
  // The level's own extent (r = 0: the LL band; r >= 1: low part plus bands).
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The bounds of the level below (its low part); for r = 0 the LL band.
  std::uint32_t lowX0 = 0, lowY0 = 0, lowX1 = 0, lowY1 = 0;
  Jpeg2000Precinct precinct;

  // A level of no extent has no precinct, and so no packets.
  bool HasPackets() const { return x1 > x0 && y1 > y0; }
};

struct Jpeg2000TileComponent {
  Jpeg2000ComponentParams params;
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // in component samples
  std::uint32_t Width() const { return x1 - x0; }
  std::uint32_t Height() const { return y1 - y0; }
  std::vector<Jpeg2000ResolutionLevel> levels;
  // What the decoding records under the levels were charged, given back to
  // the budget when they go.
  std::int64_t recordBytes = 0;
  // The reversible transform keeps integer coefficients in 32 bits; the
  // irreversible one carries 16 fractional bits until the level shift, in
  // 32 bits too up to kJpxMaxNarrowIrreversibleDepth, as integral doubles
  // beyond. After reconstruction samples holds the final values.
  std::vector<std::int32_t> samples;
  std::vector<double> fixedPoint;

  // Irreversible coefficients held as doubles: those of a component deeper
  // than kJpxMaxNarrowIrreversibleDepth, and those that go through the
  // component transform with such a component (set up with the tile).
  bool wide = false;
  bool Wide() const { return wide; }
};

struct Jpeg2000Tile {
  Jpeg2000TileParams params;
  bool initialised = false;  // set up at the SOD of its first tile-part
  // Its samples made, and its decoding records gone: once every packet is
  // read, or at the end of the code stream.
  bool reconstructed = false;
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // on the reference grid
  std::uint32_t maxLevels = 0;
  // Progression state: the next packet's component, resolution and layer.
  std::uint32_t component = 0;
  std::uint32_t resolution = 0;
  std::uint32_t layer = 0;
  std::uint64_t packetsRead = 0;
  std::uint64_t packetCount = 0;
  std::vector<Jpeg2000TileComponent> components;
};

}  // namespace tv
