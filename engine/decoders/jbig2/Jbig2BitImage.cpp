/*
 * Keeps JBIG2 bitmaps as rows of packed bits, most significant bit first, each row padded to whole
 * bytes. One spare byte follows the last row so that reading a row's following byte stays in the
 * block. A bitmap charges its bytes to an optional shared budget when made or grown, and releases
 * them when destroyed. A cursor that StartPixelRun sets and NextPixel advances reads a bitmap
 * pixel by pixel. Combine draws one bitmap onto another with one of five operators.
 */
#include "engine/decoders/jbig2/Jbig2BitImage.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tv {

// Compared against limit_ - used_ so that no sum can overflow; a refused charge leaves used_
// unchanged.
bool Jbig2BitmapBudget::Charge(std::int64_t bytes) {
  if (bytes > limit_ - used_) return false;
  used_ += bytes;
  return true;
}

namespace {

// Bounds the bytes by division rather than multiplication: width 9 gives 2 bytes per row, so
// height may be at most kJbig2MaxBitmapPixels / 16.
bool FitsBitmap(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1 || width > kJbig2MaxBitmapPixels) return false;
  const std::int64_t bytesPerRow = (width + 7) / 8;
  return height <= kJbig2MaxBitmapPixels / 8 / bytesPerRow;
}

}  // namespace

std::unique_ptr<Jbig2BitImage> Jbig2BitImage::Create(std::uint32_t segmentNumber,
                                                     std::int64_t width, std::int64_t height,
                                                     Jbig2BitmapBudget* budget) {
  if (!FitsBitmap(width, height)) return nullptr;
  // Width 10 and height 3 make 3 * 2 + 1 = 7 bytes, the last one being the spare.
  const std::int64_t bytes = height * ((width + 7) / 8) + 1;
  if (budget != nullptr && !budget->Charge(bytes)) return nullptr;
  return std::unique_ptr<Jbig2BitImage>(new Jbig2BitImage(
      segmentNumber, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), budget));
}

Jbig2BitImage::Jbig2BitImage(std::uint32_t segmentNumber, std::int32_t width, std::int32_t height,
                             Jbig2BitmapBudget* budget)
    : Jbig2StoredSegment(segmentNumber),
      width_(width),
      height_(height),
      bytesPerRow_((width + 7) / 8),
      budget_(budget) {
  // A throw here (no memory) leaves the charge in place: nothing catches it
  // below the stamp job, which drops the whole document anyway.
  data_.reset(
      static_cast<std::uint8_t*>(AllocZeroedBytes(static_cast<std::int32_t>(DataBytes()))));
}

// The copy is charged to other's budget and is null if that budget refuses it.
std::unique_ptr<Jbig2BitImage> Jbig2BitImage::CreateCopy(std::uint32_t segmentNumber,
                                                         const Jbig2BitImage& other) {
  auto copy = Create(segmentNumber, other.width_, other.height_, other.budget_);
  if (copy) {
    std::memcpy(copy->Data(), other.Data(), static_cast<std::size_t>(other.DataBytes()));
    copy->CountWritten(other.DataBytes());
  }
  return copy;
}

Jbig2BitImage::~Jbig2BitImage() {
  if (budget_ != nullptr) budget_->Release(DataBytes());
}

std::unique_ptr<Jbig2BitImage> Jbig2BitImage::GetSlice(std::int64_t x, std::int64_t y,
                                                       std::int64_t width,
                                                       std::int64_t height) const {
  auto slice = Create(0, width, height, budget_);
  if (!slice) return nullptr;
  // Parts of the slice outside this bitmap stay 0. The check keeps -x and -y from overflowing; if
  // it fails, the slice stays all 0.
  if (x > std::numeric_limits<std::int64_t>::min() / 2 &&
      y > std::numeric_limits<std::int64_t>::min() / 2) {
    slice->Combine(*this, -x, -y, kJbig2Replace);
  }
  return slice;
}

void Jbig2BitImage::ExpandHeight(std::int64_t newHeight, int pixel) {
  // A height that is not taller, a size past the limits, or a refused charge leaves the bitmap as
  // it was. Only the new bytes are charged.
  if (newHeight <= height_ || !FitsBitmap(width_, newHeight)) return;
  const std::int64_t oldBytes = DataBytes();
  const std::int64_t newBytes = newHeight * bytesPerRow_ + 1;
  if (budget_ != nullptr && !budget_->Charge(newBytes - oldBytes)) return;
  auto* grown =
      static_cast<std::uint8_t*>(ReallocBytes(data_.get(), static_cast<std::int32_t>(newBytes)));
  (void)data_.release();
  data_.reset(grown);
  const std::int32_t oldHeight = height_;
  height_ = static_cast<std::int32_t>(newHeight);
  if (pixel) {
    FillRowsWithOne(oldHeight);
  } else {
    std::memset(Row(oldHeight), 0, static_cast<std::size_t>(newBytes - oldBytes));
    CountWritten(newBytes - oldBytes);
  }
  // Zeroes the spare byte after the new last row, whichever way the rows were filled.
  grown[newBytes - 1] = 0;
}

void Jbig2BitImage::ClearToOne() { FillRowsWithOne(0); }

// One row is written and then copied in blocks that double each time: a
// tall narrow bitmap costs what its bytes do, not a step for every row.
void Jbig2BitImage::FillRowsWithOne(std::int32_t firstRow) {
  if (firstRow >= height_) return;
  std::uint8_t* start = Row(firstRow);
  std::memset(start, 0xFF, static_cast<std::size_t>(bytesPerRow_));
  // Bits past the width stay 0: width 10 keeps 0xFF << 6, that is 0xC0.
  if ((width_ & 7) != 0)
    start[bytesPerRow_ - 1] = static_cast<std::uint8_t>(0xFF << (8 - (width_ & 7)));
  const std::int64_t total = std::int64_t{height_ - firstRow} * bytesPerRow_;
  CountWritten(total);
  // Five rows of 2 bytes copy blocks of 2, 4 and then 2 bytes.
  for (std::int64_t done = bytesPerRow_; done < total;) {
    const std::int64_t block = std::min(done, total - done);
    std::memcpy(start + done, start, static_cast<std::size_t>(block));
    done += block;
  }
}

void Jbig2BitImage::CopyRow(std::int32_t destinationRow, std::int32_t sourceRow) {
  std::memcpy(Row(destinationRow), Row(sourceRow), static_cast<std::size_t>(bytesPerRow_));
  CountWritten(bytesPerRow_);
}

void Jbig2BitImage::StartPixelRun(std::int64_t x, std::int64_t y, Jbig2PixelCursor& cursor) const {
  cursor.x = x;
  cursor.shift = 7;
  // Outside the rows, or at or past the right edge, the cursor yields only 0. Left of the image,
  // it waits at the row's first byte: x -2 gives two 0s and then column 0.
  if (y < 0 || y >= height_ || x >= width_) {
    cursor.pointer = nullptr;
  } else if (x < 0) {
    cursor.pointer = Row(static_cast<std::int32_t>(y));
  } else {
    cursor.pointer = Row(static_cast<std::int32_t>(y)) + (x >> 3);
    cursor.shift = 7 - static_cast<int>(x & 7);
  }
}

int Jbig2BitImage::NextPixel(Jbig2PixelCursor& cursor) const {
  if (cursor.pointer == nullptr) return 0;
  if (cursor.x < 0) {
    ++cursor.x;
    return 0;
  }
  const int bit = (*cursor.pointer >> cursor.shift) & 1;
  // Reaching the width ends the run, so bits past the width are never read.
  if (++cursor.x >= width_) {
    cursor.pointer = nullptr;
  } else if (cursor.shift == 0) {
    ++cursor.pointer;
    cursor.shift = 7;
  } else {
    --cursor.shift;
  }
  return bit;
}

namespace {

template <int Combination>
inline void CombineByte(std::uint8_t& d, std::uint8_t s, std::uint8_t mask) {
  // Only bits inside mask change. And ORs ~mask into the source so that bits outside keep d.
  if constexpr (Combination == kJbig2Or) {
    d = static_cast<std::uint8_t>(d | (s & mask));
  } else if constexpr (Combination == kJbig2And) {
    d = static_cast<std::uint8_t>(d & (s | ~mask));
  } else if constexpr (Combination == kJbig2Xor) {
    d = static_cast<std::uint8_t>(d ^ (s & mask));
  } else if constexpr (Combination == kJbig2Xnor) {
    d = static_cast<std::uint8_t>(d ^ (~s & mask));
  } else {
    d = static_cast<std::uint8_t>((d & ~mask) | (s & mask));
  }
}

// The eight source pixels that fall on destination byte `byte` when the
// source's left edge is at column x (columns left of the source read 0; the
// byte after a row is always readable, its stray bits masked by the caller).
inline std::uint8_t SourceByte(const std::uint8_t* row, std::int64_t byte, std::int64_t x) {
  // A negative sourceBit means the source starts inside this byte: x 3 at byte 0 gives row[0] >>
  // 3. With x -5, byte 0 joins (row[0] << 5) | (row[1] >> 3).
  const std::int64_t sourceBit = byte * 8 - x;
  if (sourceBit < 0) return static_cast<std::uint8_t>(row[0] >> (-sourceBit));
  const std::uint8_t* at = row + (sourceBit >> 3);
  const int shift = static_cast<int>(sourceBit & 7);
  return shift == 0 ? at[0] : static_cast<std::uint8_t>((at[0] << shift) | (at[1] >> (8 - shift)));
}

// One row: masked bytes at both ends, whole bytes in between.
template <int Combination>
void CombineRow(std::uint8_t* destination, const std::uint8_t* source, std::int64_t firstByte,
                std::int64_t lastByte, std::int64_t x, std::uint8_t firstMask,
                std::uint8_t lastMask) {
  if (firstByte == lastByte) {
    CombineByte<Combination>(destination[firstByte], SourceByte(source, firstByte, x),
                             static_cast<std::uint8_t>(firstMask & lastMask));
    return;
  }
  CombineByte<Combination>(destination[firstByte], SourceByte(source, firstByte, x), firstMask);
  const std::int64_t sourceBit = (firstByte + 1) * 8 - x;  // >= 0 here
  const std::uint8_t* from = source + (sourceBit >> 3);
  const int shift = static_cast<int>(sourceBit & 7);
  if (shift == 0) {
    for (std::int64_t byte = firstByte + 1; byte < lastByte; ++byte, ++from) {
      CombineByte<Combination>(destination[byte], from[0], 0xFF);
    }
  } else {
    for (std::int64_t byte = firstByte + 1; byte < lastByte; ++byte, ++from) {
      CombineByte<Combination>(
          destination[byte],
          static_cast<std::uint8_t>((from[0] << shift) | (from[1] >> (8 - shift))), 0xFF);
    }
  }
  CombineByte<Combination>(destination[lastByte], SourceByte(source, lastByte, x), lastMask);
}

}  // namespace

void Jbig2BitImage::Combine(const Jbig2BitImage& source, std::int64_t x, std::int64_t y,
                            int combination) {
  // An unknown operator draws nothing. Rows and columns are clipped to both bitmaps.
  if (combination < kJbig2Or || combination > kJbig2Replace) return;
  if (y == std::numeric_limits<std::int32_t>::min()) return;
  const std::int64_t rowStart = std::max<std::int64_t>(0, -y);
  const std::int64_t rowEnd = std::min<std::int64_t>(source.height_, height_ - y);
  const std::int64_t columnStart = std::max<std::int64_t>(0, x);
  const std::int64_t columnEnd = std::min<std::int64_t>(width_, x + source.width_);
  if (rowStart >= rowEnd || columnStart >= columnEnd) return;

  const std::int64_t firstByte = columnStart >> 3;
  const std::int64_t lastByte = (columnEnd - 1) >> 3;
  // For example, columnStart 3 and columnEnd 13 give bytes 0 and 1 with masks 0x1F and 0xF8.
  const auto firstMask = static_cast<std::uint8_t>(0xFF >> (columnStart & 7));
  const auto lastMask = static_cast<std::uint8_t>(0xFF << (7 - ((columnEnd - 1) & 7)));
  CountWritten((rowEnd - rowStart) * (lastByte - firstByte + 1));
  auto rows = [&](auto combineRow) {
    for (std::int64_t i = rowStart; i < rowEnd; ++i) {
      combineRow(Row(static_cast<std::int32_t>(y + i)), source.Row(static_cast<std::int32_t>(i)),
                 firstByte, lastByte, x, firstMask, lastMask);
    }
  };
  // Choosing the operator once per call keeps the row loops free of a branch on it. The range
  // check above leaves Replace as the only default.
  switch (combination) {
    case kJbig2Or:
      rows(CombineRow<kJbig2Or>);
      break;
    case kJbig2And:
      rows(CombineRow<kJbig2And>);
      break;
    case kJbig2Xor:
      rows(CombineRow<kJbig2Xor>);
      break;
    case kJbig2Xnor:
      rows(CombineRow<kJbig2Xnor>);
      break;
    default:
      rows(CombineRow<kJbig2Replace>);
      break;
  }
}

Jbig2SymbolSet::Jbig2SymbolSet(std::uint32_t segmentNumber, std::uint32_t count)
    : Jbig2StoredSegment(segmentNumber) {
  // CheckArraySize runs before resize makes count default-constructed entries.
  CheckArraySize(count, sizeof(Jbig2BitImagePtr));
  symbols.resize(count);
}

Jbig2PatternSet::Jbig2PatternSet(std::uint32_t segmentNumber, std::uint32_t count)
    : Jbig2StoredSegment(segmentNumber) {
  CheckArraySize(count, sizeof(Jbig2BitImagePtr));
  patterns.resize(count);
}

}  // namespace tv
