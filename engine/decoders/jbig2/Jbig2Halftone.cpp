// Pattern dictionaries and halftone regions: a grid of cells, each drawn
// with the pattern that a Gray-coded multi-level image selects.
#include <algorithm>
#include <bit>
#include <vector>

#include "engine/decoders/jbig2/Jbig2FilterStream.h"
#include "engine/decoders/jbig2/Jbig2Messages.h"
#include "engine/reader/EngineError.h"

namespace tv {
namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && a < 0); }
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// A run of grid cells along a row or a column, first to last (none when
// last < first).
struct CellRun {
  std::int64_t first = 0;
  std::int64_t last = -1;
};

// The t in [0, count) for which base + t * step lies in [low, high].
CellRun LinearRun(std::int64_t base, std::int64_t step, std::int64_t low, std::int64_t high,
                  std::int64_t count) {
  if (step == 0) return base >= low && base <= high ? CellRun{0, count - 1} : CellRun{};
  if (step < 0) {
    base = -base;
    step = -step;
    std::swap(low, high);
    low = -low;
    high = -high;
  }
  return {std::max<std::int64_t>(CeilDiv(low - base, step), 0),
          std::min(FloorDiv(high - base, step), count - 1)};
}

CellRun Intersect(CellRun a, CellRun b) {
  return {std::max(a.first, b.first), std::min(a.last, b.last)};
}

}  // namespace

void Jbig2FilterStream::DecodePatternDictionary(std::uint32_t number, std::uint32_t length) {
  std::uint32_t flags, patternWidth, patternHeight, largestGray;
  if (!ReadU8(flags) || !ReadU8(patternWidth) || !ReadU8(patternHeight) || !ReadU32(largestGray)) {
    Fail(kJbig2MsgUnexpectedEof);
    return;
  }
  const bool mmr = (flags & 1) != 0;
  const int templateId = static_cast<int>((flags >> 1) & 3);
  if (patternWidth == 0 || patternHeight == 0 || largestGray >= kJbig2MaxPatterns) {
    ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgBadPatternSize);
    return;
  }
  const std::uint32_t count = largestGray + 1;
  if (!mmr) {
    ResetGenericContexts(templateId, nullptr);
    arithmetic_.Start();
  }
  const std::array<int, 4> atX{-static_cast<int>(patternWidth), -3, 2, -2};
  const std::array<int, 4> atY{0, -1, -2, -2};
  Jbig2BitImagePtr collective =
      DecodeGenericBitmap(mmr, std::int64_t{count} * patternWidth, patternHeight, templateId, false,
                          false, nullptr, atX, atY, std::int64_t{length} - 7);
  if (!collective) return;
  auto set = std::make_unique<Jbig2PatternSet>(number, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    set->patterns[i] =
        collective->GetSlice(std::int64_t{i} * patternWidth, 0, patternWidth, patternHeight);
    if (!set->patterns[i]) return;  // reported: the budget is spent
  }
  StoreSegment(std::move(set));
}

void Jbig2FilterStream::DecodeHalftoneRegion(std::uint32_t number, bool immediate,
                                             const ReferredList& referred) {
  std::uint32_t width, height, x, y, regionFlags, flags, gridWidth, gridHeight, vectorX, vectorY;
  std::int32_t gridX, gridY;
  if (!ReadU32(width) || !ReadU32(height) || !ReadU32(x) || !ReadU32(y) || !ReadU8(regionFlags) ||
      !ReadU8(flags) || !ReadU32(gridWidth) || !ReadU32(gridHeight) || !ReadS32(gridX) ||
      !ReadS32(gridY) || !ReadU16(vectorX) || !ReadU16(vectorY)) {
    Fail(kJbig2MsgUnexpectedEof);
    return;
  }
  const bool mmr = (flags & 1) != 0;
  const int templateId = static_cast<int>((flags >> 1) & 3);
  const bool skipEnabled = (flags & 8) != 0;
  const int combination = static_cast<int>((flags >> 4) & 7);
  const int defaultPixel = static_cast<int>((flags >> 7) & 1);

  if (width == 0 || height == 0 || width >= 0x7FFFFFFFu / height) {
    ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgBadHalftoneSize);
    return;
  }
  if (gridWidth == 0 || gridHeight == 0 || gridWidth >= 0x7FFFFFFFu / gridHeight ||
      std::int64_t{gridWidth} * gridHeight > kJbig2MaxGridCells) {
    ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgBadGridSize);
    return;
  }
  const Jbig2StoredSegment* segment = referred.size() == 1 ? FindSegment(referred[0]) : nullptr;
  if (segment == nullptr || segment->GetKind() != kJbig2KindPatternSet) {
    ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgBadPatternReference);
    return;
  }
  const auto& patterns = static_cast<const Jbig2PatternSet&>(*segment);
  const std::uint32_t patternCount = patterns.Count();
  const int bitsPerGray = patternCount > 1 ? std::bit_width(patternCount - 1u) : 0;
  const std::int64_t patternWidth = patterns.patterns[0]->Width();
  const std::int64_t patternHeight = patterns.patterns[0]->Height();

  if (!mmr) {
    ResetGenericContexts(templateId, nullptr);
    arithmetic_.Start();
  }
  Jbig2BitImagePtr region = NewBitmap(width, height);
  if (!region) return;
  if (defaultPixel) region->ClearToOne();

  // Cell (n, m) sits at these pixel positions; positions are in 1/256 pixel.
  auto cellX = [&](std::int64_t m, std::int64_t n) {
    return (gridX + m * vectorY + n * vectorX) >> 8;
  };
  auto cellY = [&](std::int64_t m, std::int64_t n) {
    return (gridY + m * vectorX - n * vectorY) >> 8;
  };

  // Only the cells whose pattern meets the region draw anything: in each
  // row and each column of the grid they are one run, found without
  // visiting the others. Their box bounds the work: a grid of millions of
  // cells of which few or none meet the region costs what those few do,
  // and a grid whose cells would touch far more than the region holds
  // (patterns piled on each other) is refused.
  const std::int64_t xLow = 256 * (1 - patternWidth), xHigh = 256 * std::int64_t{width} - 1;
  const std::int64_t yLow = 256 * (1 - patternHeight), yHigh = 256 * std::int64_t{height} - 1;
  auto rowRun = [&](std::int64_t m) {
    return Intersect(
        LinearRun(gridX + m * vectorY, vectorX, xLow, xHigh, gridWidth),
        LinearRun(gridY + m * vectorX, -std::int64_t{vectorY}, yLow, yHigh, gridWidth));
  };
  auto columnRun = [&](std::int64_t n) {
    return Intersect(LinearRun(gridX + n * vectorX, vectorY, xLow, xHigh, gridHeight),
                     LinearRun(gridY - n * vectorY, vectorX, yLow, yHigh, gridHeight));
  };
  const std::int64_t cellWork = patternHeight * ((patternWidth + 7) / 8 + 1);
  const std::int64_t workLimit =
      kJbig2MaxHalftoneOverdraw * std::int64_t{height} * ((width + 7) / 8) + kJbig2HalftoneSlack;
  std::int64_t work = 0;
  std::int64_t mLo = gridHeight, mHi = -1, nLo = gridWidth, nHi = -1;
  // Along the shorter side: each of its lines gives the run across it.
  const bool byRows = gridHeight <= gridWidth;
  for (std::int64_t line = 0; line < (byRows ? gridHeight : gridWidth); ++line) {
    const CellRun run = byRows ? rowRun(line) : columnRun(line);
    if (run.last < run.first) continue;
    std::int64_t& lineLo = byRows ? mLo : nLo;
    std::int64_t& lineHi = byRows ? mHi : nHi;
    std::int64_t& runLo = byRows ? nLo : mLo;
    std::int64_t& runHi = byRows ? nHi : mHi;
    lineLo = std::min(lineLo, line);
    lineHi = std::max(lineHi, line);
    runLo = std::min(runLo, run.first);
    runHi = std::max(runHi, run.last);
    work += (run.last - run.first + 1) * cellWork;
  }
  if (work > workLimit) {
    ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgBadGridSize);
    return;
  }

  // The gray values are decoded over the whole grid, or with skipping over
  // the box alone: the cells around it are skipped in every plane, so they
  // take no data and read as 0 where they would be context, as pixels
  // outside a bitmap do.
  const bool boxOnly = skipEnabled && !mmr;
  if (boxOnly && mHi < 0) {
    DrawHalftoneRegion(std::move(region), number, immediate, x, y, regionFlags);
    return;
  }
  const std::int64_t m0 = boxOnly ? mLo : 0;
  const std::int64_t n0 = boxOnly ? nLo : 0;
  const std::int64_t decodedWidth = boxOnly ? nHi - nLo + 1 : gridWidth;
  const std::int64_t decodedHeight = boxOnly ? mHi - mLo + 1 : gridHeight;

  Jbig2BitImagePtr skip;
  if (skipEnabled) {
    skip = NewBitmap(decodedWidth, decodedHeight);
    if (!skip) return;
    for (std::int32_t m = 0; m < decodedHeight; ++m) {
      const CellRun run = rowRun(m0 + m);
      for (std::int32_t n = 0; n < decodedWidth; ++n) {
        if (n0 + n < run.first || n0 + n > run.last) skip->SetPixel(n, m);
      }
      skip->CountWritten(skip->BytesPerRow());
    }
  }

  std::vector<std::uint32_t> gray(static_cast<std::size_t>(decodedWidth * decodedHeight), 0);
  const std::array<int, 4> atX{templateId <= 1 ? 3 : 2, -3, 2, -2};
  const std::array<int, 4> atY{-1, -1, -2, -2};
  for (int plane = bitsPerGray - 1; plane >= 0; --plane) {
    if (!mmr && ArithmeticExhausted()) return;
    Jbig2BitImagePtr bits = DecodeGenericBitmap(mmr, decodedWidth, decodedHeight, templateId, false,
                                                skipEnabled, skip.get(), atX, atY, -1);
    if (!bits) return;
    std::size_t cell = 0;
    for (std::int32_t m = 0; m < bits->Height(); ++m) {
      for (std::int32_t n = 0; n < bits->Width(); ++n, ++cell) {
        const auto bit = static_cast<std::uint32_t>(bits->GetPixel(n, m));
        gray[cell] = (gray[cell] << 1) | (bit ^ (gray[cell] & 1));
      }
    }
  }

  // Only the cells of each row's run draw.
  for (std::int64_t m = mLo; m <= mHi; ++m) {
    const CellRun run = rowRun(m);
    for (std::int64_t n = run.first; n <= run.last; ++n) {
      // A gray value past the patterns (their count need not be a power of
      // two) draws nothing.
      const std::uint32_t value =
          gray[static_cast<std::size_t>((m - m0) * decodedWidth + (n - n0))];
      if (value >= patternCount) continue;
      region->Combine(*patterns.patterns[value], cellX(m, n), cellY(m, n), combination);
    }
  }

  DrawHalftoneRegion(std::move(region), number, immediate, x, y, regionFlags);
}

void Jbig2FilterStream::DrawHalftoneRegion(Jbig2BitImagePtr region, std::uint32_t number,
                                           bool immediate, std::uint32_t x, std::uint32_t y,
                                           std::uint32_t regionFlags) {
  if (immediate) {
    DrawOnPage(*region, x, y, static_cast<int>(regionFlags & 7));
  } else {
    region->SetSegmentNumber(number);
    StoreSegment(std::move(region));
  }
}

}  // namespace tv
