#include "engine/decoders/jbig2/Jbig2BitImage.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tv {

bool Jbig2BitmapBudget::Charge(std::int64_t bytes) {
  if (bytes > limit_ - used_) return false;
  used_ += bytes;
  return true;
}

namespace {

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
  data_.reset(static_cast<std::uint8_t*>(AllocBytes(static_cast<std::int32_t>(DataBytes()))));
  data_.get()[DataBytes() - 1] = 0;
}

std::unique_ptr<Jbig2BitImage> Jbig2BitImage::CreateCopy(std::uint32_t segmentNumber,
                                                         const Jbig2BitImage& other) {
  auto copy = Create(segmentNumber, other.width_, other.height_, other.budget_);
  if (copy) std::memcpy(copy->Data(), other.Data(), static_cast<std::size_t>(other.DataBytes()));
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
  slice->ClearToZero();
  if (x > std::numeric_limits<std::int64_t>::min() / 2 &&
      y > std::numeric_limits<std::int64_t>::min() / 2) {
    slice->Combine(*this, -x, -y, kJbig2Replace);
  }
  return slice;
}

void Jbig2BitImage::ExpandHeight(std::int64_t newHeight, int pixel) {
  if (newHeight <= height_ || !FitsBitmap(width_, newHeight)) return;
  const std::int64_t oldBytes = DataBytes();
  const std::int64_t newBytes = newHeight * bytesPerRow_ + 1;
  if (budget_ != nullptr && !budget_->Charge(newBytes - oldBytes)) return;
  auto* grown =
      static_cast<std::uint8_t*>(ReallocBytes(data_.get(), static_cast<std::int32_t>(newBytes)));
  (void)data_.release();
  data_.reset(grown);
  std::memset(grown + oldBytes - 1, pixel ? 0xFF : 0x00,
              static_cast<std::size_t>(newBytes - oldBytes));
  height_ = static_cast<std::int32_t>(newHeight);
  grown[newBytes - 1] = 0;
  if (pixel && (width_ & 7) != 0) {
    // Keep the padding bits of the new rows at 0.
    const auto pad = static_cast<std::uint8_t>(0xFF << (8 - (width_ & 7)));
    for (std::int64_t row = (oldBytes - 1) / bytesPerRow_; row < height_; ++row) {
      Row(static_cast<std::int32_t>(row))[bytesPerRow_ - 1] &= pad;
    }
  }
}

void Jbig2BitImage::ClearToZero() {
  std::memset(data_.get(), 0, static_cast<std::size_t>(DataBytes() - 1));
}

void Jbig2BitImage::ClearToOne() {
  std::memset(data_.get(), 0xFF, static_cast<std::size_t>(DataBytes() - 1));
  if ((width_ & 7) != 0) {
    const auto pad = static_cast<std::uint8_t>(0xFF << (8 - (width_ & 7)));
    for (std::int32_t row = 0; row < height_; ++row) Row(row)[bytesPerRow_ - 1] = pad;
  }
}

void Jbig2BitImage::CopyRow(std::int32_t destinationRow, std::int32_t sourceRow) {
  std::memcpy(Row(destinationRow), Row(sourceRow), static_cast<std::size_t>(bytesPerRow_));
}

void Jbig2BitImage::StartPixelRun(std::int64_t x, std::int64_t y, Jbig2PixelCursor& cursor) const {
  cursor.x = x;
  cursor.shift = 7;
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

void Jbig2BitImage::Combine(const Jbig2BitImage& source, std::int64_t x, std::int64_t y,
                            int combination) {
  if (combination < kJbig2Or || combination > kJbig2Replace) return;
  if (y == std::numeric_limits<std::int32_t>::min()) return;
  const std::int64_t rowStart = std::max<std::int64_t>(0, -y);
  const std::int64_t rowEnd = std::min<std::int64_t>(source.height_, height_ - y);
  const std::int64_t columnStart = std::max<std::int64_t>(0, x);
  const std::int64_t columnEnd = std::min<std::int64_t>(width_, x + source.width_);
  if (rowStart >= rowEnd || columnStart >= columnEnd) return;

  const std::int64_t firstByte = columnStart >> 3;
  const std::int64_t lastByte = (columnEnd - 1) >> 3;
  const auto firstMask = static_cast<std::uint8_t>(0xFF >> (columnStart & 7));
  const auto lastMask = static_cast<std::uint8_t>(0xFF << (7 - ((columnEnd - 1) & 7)));
  for (std::int64_t i = rowStart; i < rowEnd; ++i) {
    std::uint8_t* destination = Row(static_cast<std::int32_t>(y + i));
    const std::uint8_t* from = source.Row(static_cast<std::int32_t>(i));
    for (std::int64_t byte = firstByte; byte <= lastByte; ++byte) {
      // The source column under the first pixel of this destination byte.
      const std::int64_t sourceBit = byte * 8 - x;
      std::uint32_t value;
      if (sourceBit >= 0) {
        const std::uint8_t* at = from + (sourceBit >> 3);
        const int shift = static_cast<int>(sourceBit & 7);
        value = shift == 0 ? at[0] : (static_cast<std::uint32_t>(at[0]) << shift) | (at[1] >> (8 - shift));
      } else {
        value = static_cast<std::uint32_t>(from[0]) >> (-sourceBit);
      }
      std::uint8_t mask = 0xFF;
      if (byte == firstByte) mask &= firstMask;
      if (byte == lastByte) mask &= lastMask;
      const auto s = static_cast<std::uint8_t>(value);
      std::uint8_t& d = destination[byte];
      switch (combination) {
        case kJbig2Or: d = static_cast<std::uint8_t>(d | (s & mask)); break;
        case kJbig2And: d = static_cast<std::uint8_t>(d & (s | ~mask)); break;
        case kJbig2Xor: d = static_cast<std::uint8_t>(d ^ (s & mask)); break;
        case kJbig2Xnor: d = static_cast<std::uint8_t>(d ^ (~s & mask)); break;
        default: d = static_cast<std::uint8_t>((d & ~mask) | (s & mask)); break;
      }
    }
  }
}

Jbig2SymbolSet::Jbig2SymbolSet(std::uint32_t segmentNumber, std::uint32_t count)
    : Jbig2StoredSegment(segmentNumber) {
  CheckArraySize(count, sizeof(Jbig2BitImagePtr));
  symbols.resize(count);
}

Jbig2PatternSet::Jbig2PatternSet(std::uint32_t segmentNumber, std::uint32_t count)
    : Jbig2StoredSegment(segmentNumber) {
  CheckArraySize(count, sizeof(Jbig2BitImagePtr));
  patterns.resize(count);
}

}  // namespace tv
