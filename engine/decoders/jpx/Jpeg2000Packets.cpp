// The packets of a tile-part: packet headers read bit by bit, the codeword
// bytes they announce gathered per code-block, and the progression from one
// packet to the next.
#include <algorithm>
#include <limits>

#include "engine/decoders/jpx/Jpeg2000FilterStream.h"
#include "engine/decoders/jpx/Jpeg2000Messages.h"
#include "engine/reader/EngineError.h"

namespace tv {
namespace {

constexpr std::uint32_t kMaxCodeBlockBytes = std::numeric_limits<std::int32_t>::max();

inline std::uint32_t FloorLog2(std::uint32_t value) {
  std::uint32_t log = 0;
  while (value > 1) {
    value >>= 1;
    ++log;
  }
  return log;
}

}  // namespace

// ---------------------------------------------------------------- bit reader

void Jpeg2000FilterStream::StartBitBuffer(std::int64_t budget) {
  bitBuffer_ = 0;
  bitsHeld_ = 0;
  skipFlag_ = false;
  byteBudget_ = budget;
}

bool Jpeg2000FilterStream::ReadBits(std::uint32_t n, std::uint32_t& value) {
  while (bitsHeld_ < n) {
    if (byteBudget_ <= 0) return false;
    const int byte = lookAhead_->GetChar();
    if (byte < 0) return false;
    --byteBudget_;
    if (skipFlag_) {
      bitBuffer_ = (bitBuffer_ << 7) | static_cast<std::uint64_t>(byte & 0x7F);
      bitsHeld_ += 7;
    } else {
      bitBuffer_ = (bitBuffer_ << 8) | static_cast<std::uint64_t>(byte);
      bitsHeld_ += 8;
    }
    skipFlag_ = byte == 0xFF;
  }
  bitsHeld_ -= n;
  value = static_cast<std::uint32_t>((bitBuffer_ >> bitsHeld_) & ((std::uint64_t{1} << n) - 1));
  return true;
}

void Jpeg2000FilterStream::SkipSop() {
  if (byteBudget_ > 5 && lookAhead_->PeekAt(0) == 0xFF && lookAhead_->PeekAt(1) == 0x91) {
    SkipBytes(6);
    bitsHeld_ = 0;
    skipFlag_ = false;
    byteBudget_ -= 6;
  }
}

void Jpeg2000FilterStream::SkipEph() {
  // After a header ending on 0xFF the stuffed byte that follows still
  // belongs to it; the marker comes after that.
  const std::int32_t k = skipFlag_ ? 1 : 0;
  if (byteBudget_ >= k + 2 && lookAhead_->PeekAt(k) == 0xFF && lookAhead_->PeekAt(k + 1) == 0x92) {
    SkipBytes(k + 2);
    bitsHeld_ = 0;
    skipFlag_ = false;
    byteBudget_ -= k + 2;
  }
}

std::int64_t Jpeg2000FilterStream::FinishBitBuffer() {
  if (skipFlag_) {
    lookAhead_->GetChar();
    --byteBudget_;
    skipFlag_ = false;
  }
  bitsHeld_ = 0;
  return byteBudget_;
}

// ---------------------------------------------------------------- progression

void Jpeg2000FilterStream::StepProgression(Jpeg2000Tile& tile) {
  const std::uint32_t layers = tile.params.layers;
  const std::uint32_t lastLevel = tile.maxLevels;
  const auto nextComponent = [&] {
    if (++tile.component < csiz_) return false;
    tile.component = 0;
    return true;
  };
  const auto nextResolution = [&] {
    if (++tile.resolution <= lastLevel) return false;
    tile.resolution = 0;
    return true;
  };
  const auto nextLayer = [&] {
    if (++tile.layer < layers) return false;
    tile.layer = 0;
    return true;
  };
  switch (tile.params.progressionOrder) {
    case 0:  // layer, resolution, component
      if (nextComponent() && nextResolution()) nextLayer();
      break;
    case 1:  // resolution, layer, component
      if (nextComponent() && nextLayer()) nextResolution();
      break;
    case 2:  // resolution, component, layer
      if (nextLayer() && nextComponent()) nextResolution();
      break;
    default:  // component, resolution, layer
      if (nextLayer() && nextResolution()) nextComponent();
      break;
  }
}

void Jpeg2000FilterStream::SkipAbsentPackets(Jpeg2000Tile& tile) {
  // A component with fewer levels than the tile's largest count has no
  // packets at the levels it lacks, nor at levels of no extent. Where the
  // layer is the innermost loop all the layers of such a level are passed
  // at once.
  const auto absent = [&tile] {
    const Jpeg2000TileComponent& tc = tile.components[tile.component];
    return tile.resolution > tc.params.levels || !tc.levels[tile.resolution].HasPackets();
  };
  while (absent()) {
    if (tile.params.progressionOrder >= 2) tile.layer = tile.params.layers - 1;
    StepProgression(tile);
  }
}

// ---------------------------------------------------------------- packets

bool Jpeg2000FilterStream::ReadTilePartData(Jpeg2000Tile& tile, std::int64_t remaining,
                                            bool runsToEnd) {
  while (runsToEnd || remaining != 0) {
    if (tile.packetsRead >= tile.packetCount) {
      // Every packet of the tile is read; what the tile-part still holds
      // belongs to no packet.
      if (!runsToEnd) SkipBytes(remaining);
      return true;
    }
    if (runsToEnd) {
      // Without a length the tile-part ends at the end of the data or of
      // the code stream.
      if (lookAhead_->PeekAt(0) < 0) return true;
      if (lookAhead_->PeekAt(0) == 0xFF && lookAhead_->PeekAt(1) == 0xD9) return true;
    }
    if (!ReadPacket(tile, remaining, runsToEnd)) return false;
  }
  return true;
}

bool Jpeg2000FilterStream::ReadPacket(Jpeg2000Tile& tile, std::int64_t& remaining, bool runsToEnd) {
  SkipAbsentPackets(tile);
  Jpeg2000TileComponent& tc = tile.components[tile.component];
  Jpeg2000Precinct& precinct = tc.levels[tile.resolution].precinct;
  // The header's reads are bounded by the tile-part's bytes, or by nothing
  // when the tile-part runs to the end.
  StartBitBuffer(runsToEnd ? std::numeric_limits<std::int64_t>::max() : remaining);
  if ((tc.params.codingStyle & kJpxCodingSop) != 0) SkipSop();
  if (!ReadPacketHeader(tile, precinct, tc)) {
    Fail(kJpxMsgStream);
    return false;
  }
  if ((tc.params.codingStyle & kJpxCodingEph) != 0) SkipEph();
  const std::int64_t left = FinishBitBuffer();
  if (!runsToEnd) remaining = left;
  for (Jpeg2000Subband& band : precinct.subbands) {
    for (Jpeg2000CodeBlock& cb : band.codeBlocks) {
      if (!cb.included) continue;
      if (!ReadCodeBlockData(cb, tc.params.cbStyle, remaining, runsToEnd)) return false;
      cb.seen = true;
    }
  }
  StepProgression(tile);
  ++tile.packetsRead;
  return true;
}

bool Jpeg2000FilterStream::ReadTagTree(std::vector<Jpeg2000TagTreeNode>& tree,
                                       const Jpeg2000Subband& band, std::uint32_t i,
                                       std::uint32_t j, std::uint32_t threshold, bool& reached,
                                       std::uint32_t& value) {
  std::uint64_t levelStart = 0;
  std::uint32_t v = 0;
  for (std::uint32_t l = band.treeDepth + 1; l-- > 0;) {
    const std::uint64_t across = (band.blocksAcross + (std::uint64_t{1} << l) - 1) >> l;
    const std::uint64_t down = (band.blocksDown + (std::uint64_t{1} << l) - 1) >> l;
    Jpeg2000TagTreeNode& node = tree[levelStart + (j >> l) * across + (i >> l)];
    if (!node.finished && node.value == 0) {
      node.value = v;  // never visited: it starts from its parent's value
    } else {
      v = node.value;
    }
    while (!node.finished && v <= threshold) {
      std::uint32_t bit;
      if (!ReadBits(1, bit)) return false;
      if (bit) {
        node.finished = true;
      } else {
        ++v;
      }
    }
    node.value = v;
    if (v > threshold) {
      reached = false;
      return true;
    }
    levelStart += across * down;
  }
  reached = true;
  value = v;
  return true;
}

bool Jpeg2000FilterStream::ReadCodeBlockHeader(Jpeg2000Subband& band, std::uint32_t i,
                                               std::uint32_t j, Jpeg2000CodeBlock& cb,
                                               std::uint32_t layer, std::uint8_t cbStyle) {
  cb.included = false;
  if (cb.Empty()) return true;
  bool included;
  std::uint32_t bit;
  if (!cb.seen) {
    std::uint32_t value;
    if (!ReadTagTree(band.inclusionTree, band, i, j, layer, included, value)) return false;
  } else {
    if (!ReadBits(1, bit)) return false;
    included = bit != 0;
  }
  if (!included) return true;
  if (!cb.seen) {
    bool reached;
    if (!ReadTagTree(band.zeroBitPlaneTree, band, i, j, std::numeric_limits<std::uint32_t>::max(),
                     reached, cb.zeroBitPlanes)) {
      return false;
    }
  }
  // The number of coding passes.
  std::uint32_t passes;
  if (!ReadBits(1, bit)) return false;
  if (bit == 0) {
    passes = 1;
  } else {
    if (!ReadBits(1, bit)) return false;
    if (bit == 0) {
      passes = 2;
    } else {
      if (!ReadBits(2, bit)) return false;
      if (bit < 3) {
        passes = 3 + bit;
      } else {
        if (!ReadBits(5, bit)) return false;
        if (bit <= 30) {
          passes = 6 + bit;
        } else {
          if (!ReadBits(7, bit)) return false;
          passes = 37 + bit;
        }
      }
    }
  }
  // Lblock grows by one for every 1 bit.
  for (;;) {
    if (!ReadBits(1, bit)) return false;
    if (bit == 0) break;
    if (++cb.lblock > kJpxMaxLengthBits) return false;
  }
  cb.packetLengths.clear();
  if ((cbStyle & kJpxStyleTerminateEachPass) != 0) {
    for (std::uint32_t p = 0; p < passes; ++p) {
      std::uint32_t length;
      if (!ReadBits(cb.lblock, length)) return false;
      cb.packetLengths.push_back(length);
    }
  } else {
    const std::uint32_t bits = cb.lblock + FloorLog2(passes);
    std::uint32_t length;
    if (bits > kJpxMaxLengthBits || !ReadBits(bits, length)) return false;
    cb.packetLengths.push_back(length);
  }
  cb.passesInPacket = passes;
  cb.included = true;
  return true;
}

bool Jpeg2000FilterStream::ReadPacketHeader(Jpeg2000Tile& tile, Jpeg2000Precinct& precinct,
                                            const Jpeg2000TileComponent& tc) {
  std::uint32_t present;
  if (!ReadBits(1, present)) return false;
  for (Jpeg2000Subband& band : precinct.subbands) {
    for (std::uint32_t j = 0; j < band.blocksDown; ++j) {
      for (std::uint32_t i = 0; i < band.blocksAcross; ++i) {
        Jpeg2000CodeBlock& cb =
            band.codeBlocks[static_cast<std::size_t>(j) * band.blocksAcross + i];
        if (present == 0) {
          cb.included = false;
        } else if (!ReadCodeBlockHeader(band, i, j, cb, tile.layer, tc.params.cbStyle)) {
          return false;
        }
      }
    }
  }
  return true;
}

bool Jpeg2000FilterStream::ReadCodeBlockData(Jpeg2000CodeBlock& cb, std::uint8_t cbStyle,
                                             std::int64_t& remaining, bool runsToEnd) {
  std::uint64_t total = 0;
  for (const std::uint32_t length : cb.packetLengths) total += length;
  if (!runsToEnd) {
    if (total > static_cast<std::uint64_t>(remaining)) {
      Fail(kJpxMsgStream);
      return false;
    }
    remaining -= static_cast<std::int64_t>(total);
  }
  // Passes past the bit-planes a code-block can have are read over, not
  // kept; bytes the data do not have are left out (the decoder reads fill).
  const auto append = [this, &cb](std::uint32_t length) {
    const std::uint32_t kept =
        std::min(length, kMaxCodeBlockBytes - static_cast<std::uint32_t>(cb.data.size()));
    // Read in pieces: the lengths are the data's claims, the data may be
    // far shorter.
    std::uint8_t piece[4096];
    for (std::uint32_t read = 0; read < kept;) {
      const auto wanted =
          static_cast<std::int32_t>(std::min<std::uint32_t>(kept - read, sizeof piece));
      const std::int32_t got = lookAhead_->ReadBlock(piece, wanted);
      cb.data.insert(cb.data.end(), piece, piece + got);
      if (got < wanted) return false;
      read += static_cast<std::uint32_t>(got);
    }
    return SkipBytes(length - kept);
  };
  if ((cbStyle & kJpxStyleTerminateEachPass) != 0) {
    for (const std::uint32_t length : cb.packetLengths) {
      if (cb.passes >= kJpxMaxCodingPasses) {
        SkipBytes(length);
        continue;
      }
      const bool complete = append(length);
      cb.segmentEnds.push_back(static_cast<std::uint32_t>(cb.data.size()));
      ++cb.passes;
      if (!complete) break;
    }
  } else if (cb.passes >= kJpxMaxCodingPasses) {
    SkipBytes(cb.packetLengths.front());
  } else {
    append(cb.packetLengths.front());
    cb.passes = std::min(kJpxMaxCodingPasses, cb.passes + cb.passesInPacket);
  }
  return true;
}

}  // namespace tv
