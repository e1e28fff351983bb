// Reconstruction of a tile once the code stream is read: each code-block's
// passes decoded and dequantised into its tile-component's coefficients,
// the inverse wavelet transform level by level, the inverse component
// transform, the level shift and the clipping.
#include <algorithm>

#include "engine/decoders/jpx/Jpeg2000FilterStream.h"
#include "engine/decoders/jpx/Jpeg2000Transform.h"

namespace tv {
namespace {

// The mantissa is the 11-bit field masked with 0x7FF, so 1 + mantissa * 2^-11 lies in [1, 2). For
// example, a mantissa of 1024 gives a factor of 1.5.
constexpr double kStepUnit = 1.0 / 2048.0;  // 2^-11, the mantissa's scale

// The low five bits of quantStyle choose the quantisation style, and the bits above them give the
// guard-bit count. Both come from the component's parameters, with the band supplying its step
// index and gain.
Jpeg2000Dequantisation DequantisationFor(const Jpeg2000ComponentParams& p,
                                         const Jpeg2000Subband& band) {
  const std::uint32_t style = p.quantStyle & 0x1F;
  const std::int64_t guardBits = p.quantStyle >> 5;
  const bool irreversible = p.transform == 0;
  Jpeg2000Dequantisation q;
  // Style 0 uses only the exponent, taken from bits 3 to 7 of the band's step entry. For example,
  // 2 guard bits and exponent 8 give shiftBase 9. Only irreversible components drop the fraction.
  if (style == 0) {
    const std::int64_t exponent = (p.steps[band.stepIndex] >> 3) & 0x1F;
    q.shiftBase = guardBits + exponent - 1;
    q.dropFraction = irreversible;
  } else {
    // The step's exponent cancels against the band's number of magnitude
    // bit-planes; only its mantissa and the band's gain remain.
    const std::uint16_t step = p.steps[style == 1 ? 0 : band.stepIndex];
    // Style 1 derives every band from the first step entry, while other styles read the band's own
    // entry.
    q.factor = 1.0 + (step & 0x7FF) * kStepUnit;
    // For example, 2 guard bits, depth 8 and gain 1 give shiftBase 10 before the irreversible
    // adjustment.
    q.shiftBase = guardBits + p.depth - 1 + band.gain;
  }
  // The irreversible case adds 16 to the shift in either style.
  if (irreversible) q.shiftBase += 16;
  return q;
}

}  // namespace

// The tile is marked reconstructed before any work is done. Each component is decoded before it is
// transformed, because InverseTransform discards the levels that DecodeCodeBlocks reads. The
// result returned is the component transform's alone.
bool Jpeg2000FilterStream::ReconstructTile(Jpeg2000Tile& tile) {
  tile.reconstructed = true;
  for (Jpeg2000TileComponent& tc : tile.components) {
    DecodeCodeBlocks(tc);
    InverseTransform(tc);
  }
  return InverseComponentTransform(tile);
}

// The plane is allocated zeroed, as 64-bit fixedPoint when Wide() or as samples otherwise.
// Code-blocks that are skipped therefore leave zero coefficients.
void Jpeg2000FilterStream::DecodeCodeBlocks(Jpeg2000TileComponent& tc) {
  const std::size_t count = static_cast<std::size_t>(tc.Width()) * tc.Height();
  const bool wide = tc.Wide();
  if (wide) {
    tc.fixedPoint.assign(count, 0);
  } else {
    tc.samples.assign(count, 0);
  }
  const std::size_t stride = tc.Width();
  for (std::uint32_t r = 0; r < tc.levels.size(); ++r) {
    for (Jpeg2000Subband& band : tc.levels[r].precinct.subbands) {
      const Jpeg2000Dequantisation q = DequantisationFor(tc.params, band);
      for (Jpeg2000CodeBlock& cb : band.codeBlocks) {
        // A block with no passes read, or with no extent, keeps its zeros.
        if (cb.passes == 0 || cb.Empty()) continue;
        Jpeg2000BlockDecoder::Input input;
        input.data = cb.data.data();
        input.size = static_cast<std::uint32_t>(cb.data.size());
        const bool segmentPerPass = (tc.params.cbStyle & kJpxStyleTerminateEachPass) != 0;
        // Segment ends are passed only under per-pass termination, which is the only case in which
        // ReadCodeBlockData fills them.
        input.segmentEnds = segmentPerPass ? cb.segmentEnds.data() : nullptr;
        input.passes = cb.passes;
        input.width = cb.x1 - cb.x0;
        input.height = cb.y1 - cb.y0;
        input.orientation = band.orientation;
        input.style = tc.params.cbStyle;
        input.position = GetPos();
        blockDecoder_.Decode(input);
        // The block lands at the band's origin in the plane plus its offset inside the band. For
        // example, originX 32, band x0 10 and block x0 26 give column 48.
        const std::size_t offset = (std::size_t{band.originY} + (cb.y0 - band.y0)) * stride +
                                   band.originX + (cb.x0 - band.x0);
        if (wide) {
          blockDecoder_.Dequantise(tc.fixedPoint.data() + offset, stride, cb.zeroBitPlanes, q);
        } else {
          blockDecoder_.Dequantise(tc.samples.data() + offset, stride, cb.zeroBitPlanes, q);
        }
        // Assigning empty vectors releases the block's bytes as soon as it is decoded.
        cb.data = {};
        cb.segmentEnds = {};
      }
    }
  }
}

// The loop starts at r = 1 because level 0 holds only the lowest band and has nothing to merge.
// Low and high widths come from bands[1] and bands[0], and low and high heights from bands[0] and
// bands[1]. An odd level origin changes the phase of the split.
void Jpeg2000FilterStream::InverseTransform(Jpeg2000TileComponent& tc) {
  const std::size_t stride = tc.Width();
  for (std::uint32_t r = 1; r < tc.levels.size(); ++r) {
    const Jpeg2000ResolutionLevel& level = tc.levels[r];
    const std::vector<Jpeg2000Subband>& bands = level.precinct.subbands;
    Jpeg2000LevelShape shape;
    shape.nL = bands[1].x1 - bands[1].x0;
    shape.nH = bands[0].x1 - bands[0].x0;
    shape.mL = bands[0].y1 - bands[0].y0;
    shape.mH = bands[1].y1 - bands[1].y0;
    shape.xOdd = (level.x0 & 1) != 0;
    shape.yOdd = (level.y0 & 1) != 0;
    // Transform 1 always runs on samples with work32_. The other transform uses work64_ on
    // whichever plane holds the data.
    if (tc.params.transform == 1) {
      InverseTransformLevel(tc.samples.data(), stride, shape, work32_);
    } else if (tc.Wide()) {
      InverseTransformLevel(tc.fixedPoint.data(), stride, shape, work64_);
    } else {
      InverseTransformLevel(tc.samples.data(), stride, shape, work64_);
    }
  }
  // The decoding records are no longer read.
  tc.levels = {};
  // The record bytes are handed back once, and the count is zeroed so that a second call releases
  // nothing.
  ReleaseMemory(tc.recordBytes);
  tc.recordBytes = 0;
}

namespace {

// The level shift and clipping of the samples [start, start + count) of a
// tile-component, which become its final samples.
void ShiftSamples(Jpeg2000TileComponent& tc, std::size_t start, std::size_t count) {
  // There are three cases: reversible samples are shifted in place, wide fixedPoint values are
  // shifted into samples, and fixed-point values held in samples are shifted in place.
  if (tc.params.transform == 1) {
    LevelShift(tc.samples.data() + start, count, tc.params.depth, tc.params.isSigned);
  } else if (tc.Wide()) {
    LevelShift(tc.fixedPoint.data() + start, tc.samples.data() + start, count, tc.params.depth,
               tc.params.isSigned);
  } else {
    LevelShiftFixedPoint(tc.samples.data() + start, count, tc.params.depth, tc.params.isSigned);
  }
}

// Samples taken through the component transform and the level shift
// together, so that they are read while they are in the cache.
constexpr std::size_t kSampleRun = 4096;

}  // namespace

// All checks come before any plane is touched. If a check fails, the function returns false with
// no sample changed.
bool Jpeg2000FilterStream::InverseComponentTransform(Jpeg2000Tile& tile) {
  std::vector<Jpeg2000TileComponent>& components = tile.components;
  const bool transformed = tile.params.componentTransform == 1;
  if (transformed) {
    // Needs three components sampled alike and transformed alike.
    if (components.size() < 3) return false;
    for (int c = 1; c < 3; ++c) {
      if (components[c].params.xr != components[0].params.xr ||
          components[c].params.yr != components[0].params.yr ||
          components[c].params.transform != components[0].params.transform) {
        return false;
      }
    }
  }
  for (Jpeg2000TileComponent& tc : components) {
    // Wide components get a samples plane of matching size here, because ShiftSamples writes their
    // final values into it.
    if (tc.Wide()) tc.samples.assign(tc.fixedPoint.size(), 0);
  }
  std::size_t done = 0;  // components shifted with the transform
  if (transformed) {
    const std::size_t count =
        static_cast<std::size_t>(components[0].Width()) * components[0].Height();
    // For example, 10000 samples give runs of 4096, 4096 and 1808, each transformed and then
    // shifted at once.
    for (std::size_t start = 0; start < count; start += kSampleRun) {
      const std::size_t n = std::min(kSampleRun, count - start);
      if (components[0].params.transform == 1) {
        InverseRct(components[0].samples.data() + start, components[1].samples.data() + start,
                   components[2].samples.data() + start, n);
      } else if (components[0].Wide()) {
        InverseIct(components[0].fixedPoint.data() + start, components[1].fixedPoint.data() + start,
                   components[2].fixedPoint.data() + start, n);
      } else {
        InverseIct(components[0].samples.data() + start, components[1].samples.data() + start,
                   components[2].samples.data() + start, n);
      }
      for (int c = 0; c < 3; ++c) ShiftSamples(components[c], start, n);
    }
    // The first three components are final at this point. The loop below shifts the rest, or every
    // component when there was no component transform.
    done = 3;
  }
  for (std::size_t c = done; c < components.size(); ++c) {
    Jpeg2000TileComponent& tc = components[c];
    ShiftSamples(tc, 0, static_cast<std::size_t>(tc.Width()) * tc.Height());
  }
  // With the fixedPoint planes released, samples holds each component's final values.
  for (Jpeg2000TileComponent& tc : components) tc.fixedPoint = {};
  return true;
}

}  // namespace tv
