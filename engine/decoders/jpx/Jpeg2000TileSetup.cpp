// A tile's set-up at the SOD marker of its first tile-part: its bounds, and
// under each tile-component the resolution levels, the one precinct of
// each level, the subbands with their tag trees, and the code-blocks.
#include <algorithm>

#include "engine/decoders/jpx/Jpeg2000FilterStream.h"
#include "engine/decoders/jpx/Jpeg2000Messages.h"
#include "engine/reader/EngineError.h"

namespace tv {
namespace {

// ceil(value / 2^shift) for the 64-bit values of the set-up.
inline std::uint64_t CeilShift(std::uint64_t value, std::uint32_t shift) {
  // Rounds up by adding 2^shift - 1 before shifting; for example, value 5 with shift 1 gives (5 +
  // 1) >> 1 = 3.
  return (value + (std::uint64_t{1} << shift) - 1) >> shift;
}

// The divisor must be nonzero; for example, CeilDiv(7, 2) = (7 + 1) / 2 = 4.
inline std::uint64_t CeilDiv(std::uint64_t value, std::uint64_t divisor) {
  return (value + divisor - 1) / divisor;
}

// The number of bits of value (0 for 0).
inline std::uint32_t BitCount(std::uint64_t value) {
  // For example, 5 (binary 101) gives 3 and 4 gives 3.
  std::uint32_t bits = 0;
  for (; value != 0; value >>= 1) ++bits;
  return bits;
}

// Precincts across an extent [begin, end) of a resolution level.
inline std::uint64_t PrecinctsAcross(std::uint64_t begin, std::uint64_t end, std::uint32_t exp) {
  // Counts precincts on the grid of 2^exp cells that touch the extent. For example, [3, 10) with
  // exp 2 gives ceil(10 / 4) - (3 >> 2) = 3 - 0 = 3.
  if (end <= begin) return 0;
  return CeilShift(end, exp) - (begin >> exp);
}

}  // namespace

// Tiles are numbered row by row. Each tile's bounds are its nominal cell clipped to the image
// area. For example, with xtosiz_ 0, xtsiz_ 256 and xosiz_ 10, tile 0 starts at x0 = max(0, 10) =
// 10. The progression state and counts are reset, so packet reading starts at component 0,
// resolution 0, layer 0.
bool Jpeg2000FilterStream::SetUpTile(Jpeg2000Tile& tile, std::uint32_t index) {
  const std::uint64_t tx = index % tilesAcross_;
  const std::uint64_t ty = index / tilesAcross_;
  tile.x0 = static_cast<std::uint32_t>(std::max<std::uint64_t>(xtosiz_ + tx * xtsiz_, xosiz_));
  tile.y0 = static_cast<std::uint32_t>(std::max<std::uint64_t>(ytosiz_ + ty * ytsiz_, yosiz_));
  tile.x1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(xtosiz_ + (tx + 1) * xtsiz_, xsiz_));
  tile.y1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(ytosiz_ + (ty + 1) * ytsiz_, ysiz_));
  tile.maxLevels = 0;
  tile.component = tile.resolution = tile.layer = 0;
  tile.packetsRead = 0;
  tile.packetCount = 0;
  tile.components.assign(csiz_, {});
  const auto deep = [](const Jpeg2000ComponentParams& p) {
    return p.transform == 0 && p.depth > kJpxMaxNarrowIrreversibleDepth;
  };
  // The component transform works on the first three alike.
  bool transformedWide = false;
  // When the component transform is used, one deep irreversible component among the first three
  // makes all three irreversible ones wide. The transform then sees the same coefficient type in
  // each of them.
  if (tile.params.componentTransform == 1) {
    for (std::uint32_t c = 0; c < std::min<std::uint32_t>(csiz_, 3); ++c)
      transformedWide = transformedWide || deep(tile.params.components[c]);
  }
  for (std::uint32_t c = 0; c < csiz_; ++c) {
    Jpeg2000TileComponent& tc = tile.components[c];
    tc.params = tile.params.components[c];
    tc.wide = tc.params.transform == 0 && (deep(tc.params) || (c < 3 && transformedWide));
    // A failure here returns before initialised is set, so the tile stays not set up.
    if (!SetUpTileComponent(tile, tc)) return false;
    for (const Jpeg2000ResolutionLevel& level : tc.levels)
      tile.packetCount += level.HasPackets() ? tile.params.layers : 0;
  }
  tile.initialised = true;
  return true;
}

bool Jpeg2000FilterStream::SetUpTileComponent(Jpeg2000Tile& tile, Jpeg2000TileComponent& tc) {
  const Jpeg2000ComponentParams& p = tc.params;
  if ((p.cbStyle & kJpxStyleBypass) != 0) {
    ReportEngineError(kErrUnimplemented, -1, kJpxMsgBypass);
    return false;
  }
  const std::uint32_t style = p.quantStyle & 0x1F;
  // Style 1 derives every band's step from a single value. The other styles need one step per
  // subband, which is 3 * levels + 1; for example, 5 levels need 16.
  if ((style == 1 && p.steps.empty()) || (style != 1 && p.steps.size() < 3 * p.levels + 1)) {
    Fail(kJpxMsgTooFewSteps);
    return false;
  }
  // Component bounds are the tile's reference-grid bounds divided by the sub-sampling and rounded
  // up.
  tc.x0 = static_cast<std::uint32_t>(CeilDiv(tile.x0, p.xr));
  tc.y0 = static_cast<std::uint32_t>(CeilDiv(tile.y0, p.yr));
  tc.x1 = static_cast<std::uint32_t>(CeilDiv(tile.x1, p.xr));
  tc.y1 = static_cast<std::uint32_t>(CeilDiv(tile.y1, p.yr));
  tile.maxLevels = std::max(tile.maxLevels, p.levels);

  // 32-bit coefficients become the samples in place; doubles are made into
  // samples beside them.
  const std::int64_t coefficientSize = tc.Wide() ? 8 + 4 : 4;
  const auto levelBytes =
      static_cast<std::int64_t>((p.levels + 1) * sizeof(Jpeg2000ResolutionLevel));
  // The coefficient array is charged here along with the level records, but only the level records
  // go into recordBytes, the part handed back when the decoding records go.
  if (!ChargeMemory(std::int64_t{tc.Width()} * tc.Height() * coefficientSize + levelBytes)) {
    return false;
  }
  tc.recordBytes = levelBytes;
  const std::uint32_t n = p.levels;
  tc.levels.assign(n + 1, {});
  for (std::uint32_t r = 0; r <= n; ++r) {
    Jpeg2000ResolutionLevel& level = tc.levels[r];
    level.precinctWidthExp = p.precinctSizes[r] & 0x0F;
    level.precinctHeightExp = p.precinctSizes[r] >> 4;
    // Level r is the component extent divided by 2^(n - r), rounded up. For example, x0 = 3, x1 =
    // 100, n = 2, r = 1 gives [2, 50).
    const std::uint32_t levelShift = n - r;
    level.x0 = static_cast<std::uint32_t>(CeilShift(tc.x0, levelShift));
    level.y0 = static_cast<std::uint32_t>(CeilShift(tc.y0, levelShift));
    level.x1 = static_cast<std::uint32_t>(CeilShift(tc.x1, levelShift));
    level.y1 = static_cast<std::uint32_t>(CeilShift(tc.y1, levelShift));
    // One precinct per level: a level that its precinct size divides, or
    // whose high-pass precincts would be empty, is refused.
    if (PrecinctsAcross(level.x0, level.x1, level.precinctWidthExp) > 1 ||
        PrecinctsAcross(level.y0, level.y1, level.precinctHeightExp) > 1 ||
        (r > 0 && (level.precinctWidthExp == 0 || level.precinctHeightExp == 0))) {
      ReportEngineError(kErrUnimplemented, -1, kJpxMsgPrecincts);
      return false;
    }
    // The low part of level r is level r - 1, at shift n - r + 1; level 0 has no level below, so
    // it uses its own LL shift n. For example, with n = 2: r = 0 gives k = 2, r = 1 gives k = 2, r
    // = 2 gives k = 1.
    const std::uint32_t k = r == 0 ? n : n - r + 1;
    level.lowX0 = static_cast<std::uint32_t>(CeilShift(tc.x0, k));
    level.lowY0 = static_cast<std::uint32_t>(CeilShift(tc.y0, k));
    level.lowX1 = static_cast<std::uint32_t>(CeilShift(tc.x1, k));
    level.lowY1 = static_cast<std::uint32_t>(CeilShift(tc.y1, k));
    Jpeg2000Precinct& precinct = level.precinct;
    precinct.x0 = level.lowX0;
    precinct.y0 = level.lowY0;
    precinct.x1 = level.lowX1;
    precinct.y1 = level.lowY1;
    precinct.subbands.assign(r == 0 ? 1 : 3, {});
    for (std::uint32_t b = 0; b < precinct.subbands.size(); ++b) {
      Jpeg2000Subband& band = precinct.subbands[b];
      if (r == 0) {
        band.x0 = level.lowX0;
        band.y0 = level.lowY0;
        band.x1 = level.lowX1;
        band.y1 = level.lowY1;
        band.orientation = 1;
        band.gain = 0;
        band.stepIndex = 0;
      } else {
        // (c + 2^(k-1) - 1) >> k is ceil((c - 2^(k-1)) / 2^k).
        const std::uint64_t g = (std::uint64_t{1} << (k - 1)) - 1;
        const auto high = [g, k](std::uint32_t c) {
          return static_cast<std::uint32_t>((std::uint64_t{c} + g) >> k);
        };
        // b indexes the bands as 0 HL, 1 LH, 2 HH, which is also their orientation value.
        const bool highX = b != 1;  // HL and HH are high-pass across
        const bool highY = b != 0;  // LH and HH are high-pass down
        band.x0 = highX ? high(tc.x0) : level.lowX0;
        band.x1 = highX ? high(tc.x1) : level.lowX1;
        band.y0 = highY ? high(tc.y0) : level.lowY0;
        band.y1 = highY ? high(tc.y1) : level.lowY1;
        band.orientation = b;
        band.gain = b == 2 ? 2 : 1;
        // LL takes step 0, and each level above takes the next three steps. For example, r = 1
        // gives 1, 2, 3 and r = 2 gives 4, 5, 6.
        band.stepIndex = 3 * r - 2 + b;
        // A high-pass band sits after the low part's width (or height) in the level's coefficient
        // array.
        band.originX = highX ? level.lowX1 - level.lowX0 : 0;
        band.originY = highY ? level.lowY1 - level.lowY0 : 0;
      }
      // Code-blocks never reach past their precinct (half the level's
      // precinct size in the high-pass bands).
      const std::uint32_t precinctBandWidth = level.precinctWidthExp - (r > 0 ? 1 : 0);
      const std::uint32_t precinctBandHeight = level.precinctHeightExp - (r > 0 ? 1 : 0);
      band.cbWidthExp = std::min(p.cbWidthExp, precinctBandWidth);
      band.cbHeightExp = std::min(p.cbHeightExp, precinctBandHeight);
      if (!SetUpSubband(tc, band)) return false;
    }
  }
  return true;
}

bool Jpeg2000FilterStream::SetUpSubband(Jpeg2000TileComponent& tc, Jpeg2000Subband& band) {
  const std::uint32_t xcb = band.cbWidthExp;
  const std::uint32_t ycb = band.cbHeightExp;
  // An empty band keeps zero block counts and empty trees and charges nothing.
  if (band.x1 <= band.x0 || band.y1 <= band.y0) return true;  // empty: no code-blocks
  // Blocks lie on a grid of 2^xcb cells in band coordinates. For example, x0 = 5, x1 = 70 and xcb
  // = 6 give ceil(70 / 64) - 0 = 2 across.
  const std::uint64_t across = CeilShift(band.x1, xcb) - (band.x0 >> xcb);
  const std::uint64_t down = CeilShift(band.y1, ycb) - (band.y0 >> ycb);
  // depth is the number of tree levels above the leaves. For example, 2 x 1 blocks give
  // BitCount(1) = 1, so levels 0 and 1 hold 2 + 1 = 3 nodes; a single block gives depth 0 and one
  // node.
  const std::uint32_t depth = BitCount(std::max(across, down) - 1);
  std::uint64_t nodes = 0;
  for (std::uint32_t l = 0; l <= depth; ++l) nodes += CeilShift(across, l) * CeilShift(down, l);
  const std::uint64_t blocks = across * down;
  // Capping the block count before anything is charged keeps the byte count below within range.
  if (blocks > static_cast<std::uint64_t>(kJpxMaxDecodedBytes)) {
    Fail(kJpxMsgImageTooLarge);
    return false;
  }
  // Each tag tree (inclusion and zero bit-plane) gets one node per counted position.
  const auto recordBytes = static_cast<std::int64_t>(blocks * sizeof(Jpeg2000CodeBlock) +
                                                     2 * nodes * sizeof(Jpeg2000TagTreeNode));
  if (!ChargeMemory(recordBytes)) return false;
  tc.recordBytes += recordBytes;
  band.blocksAcross = static_cast<std::uint32_t>(across);
  band.blocksDown = static_cast<std::uint32_t>(down);
  band.treeDepth = depth;
  band.inclusionTree.assign(nodes, {});
  band.zeroBitPlaneTree.assign(nodes, {});
  band.codeBlocks.assign(blocks, {});
  // The first and last blocks are clipped to the band. For example, x0 = 5, x1 = 70 and xcb = 6
  // give blocks [5, 64) and [64, 70).
  const std::uint64_t firstX = band.x0 >> xcb;
  const std::uint64_t firstY = band.y0 >> ycb;
  for (std::uint64_t j = 0; j < down; ++j) {
    for (std::uint64_t i = 0; i < across; ++i) {
      Jpeg2000CodeBlock& cb = band.codeBlocks[j * across + i];
      const std::uint64_t nominalX = (firstX + i) << xcb;
      const std::uint64_t nominalY = (firstY + j) << ycb;
      cb.x0 = static_cast<std::uint32_t>(std::max<std::uint64_t>(nominalX, band.x0));
      cb.y0 = static_cast<std::uint32_t>(std::max<std::uint64_t>(nominalY, band.y0));
      cb.x1 =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(nominalX + (1ull << xcb), band.x1));
      cb.y1 =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(nominalY + (1ull << ycb), band.y1));
    }
  }
  return true;
}

}  // namespace tv
