// The one-bit-per-pixel bitmaps of the JBIG2 decoder (page, regions, symbols,
// patterns, work images) and the stored segments that later segments refer
// to by number: bitmaps, symbol dictionaries, pattern dictionaries and code
// tables.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/decoders/MqDecoder.h"
#include "engine/decoders/jbig2/Jbig2Huffman.h"
#include "engine/reader/EngineMemory.h"

namespace tv {

// A bitmap larger than this (counting the padding of its rows) is an
// impossible size: 128 MiB of pixels is a 600-dpi poster, far beyond any page
// in a PDF.
inline constexpr std::int64_t kJbig2MaxBitmapPixels = std::int64_t{1} << 30;
// All bitmaps of one JBIG2 stream alive at once may hold at most this many
// bytes; a segment that would pass it is dropped.
inline constexpr std::int64_t kJbig2MaxStreamBitmapBytes = std::int64_t{1} << 30;

// Counts the bytes of the live bitmaps of one stream against its bound, and
// the bytes written into them: the work the stream's data made, which a few
// bytes of hostile data must not blow up.
class Jbig2BitmapBudget {
 public:
  explicit Jbig2BitmapBudget(std::int64_t limit = kJbig2MaxStreamBitmapBytes) : limit_(limit) {}
  // False (nothing charged) when the bytes would pass the bound.
  bool Charge(std::int64_t bytes);
  void Release(std::int64_t bytes) { used_ -= bytes; }
  std::int64_t Used() const { return used_; }
  void CountWritten(std::int64_t bytes) { written_ += bytes; }
  std::int64_t Written() const { return written_; }

 private:
  std::int64_t limit_;
  std::int64_t used_ = 0;
  std::int64_t written_ = 0;
};

// Bytes charged to a budget for as long as the charge lives (for working
// memory that grows with a bitmap's size).
class Jbig2BudgetCharge {
 public:
  Jbig2BudgetCharge(Jbig2BitmapBudget& budget, std::int64_t bytes)
      : budget_(budget), bytes_(budget.Charge(bytes) ? bytes : -1) {}
  ~Jbig2BudgetCharge() {
    if (bytes_ >= 0) budget_.Release(bytes_);
  }
  Jbig2BudgetCharge(const Jbig2BudgetCharge&) = delete;
  Jbig2BudgetCharge& operator=(const Jbig2BudgetCharge&) = delete;
  // False when the budget refused the bytes.
  bool Held() const { return bytes_ >= 0; }

 private:
  Jbig2BitmapBudget& budget_;
  std::int64_t bytes_;
};

enum Jbig2SegmentKind : int {
  kJbig2KindBitmap = 0,
  kJbig2KindSymbolSet = 1,
  kJbig2KindPatternSet = 2,
  kJbig2KindCodeTable = 3,
};

class Jbig2StoredSegment {
 public:
  explicit Jbig2StoredSegment(std::uint32_t segmentNumber) : segmentNumber_(segmentNumber) {}
  virtual ~Jbig2StoredSegment() = default;
  Jbig2StoredSegment(const Jbig2StoredSegment&) = delete;
  Jbig2StoredSegment& operator=(const Jbig2StoredSegment&) = delete;

  virtual Jbig2SegmentKind GetKind() const = 0;
  std::uint32_t SegmentNumber() const { return segmentNumber_; }
  void SetSegmentNumber(std::uint32_t number) { segmentNumber_ = number; }

 private:
  std::uint32_t segmentNumber_;
};

// Sequential reading along a row of a bitmap.
struct Jbig2PixelCursor {
  const std::uint8_t* pointer = nullptr;  // null: no more pixels
  int shift = 7;                          // 7 = the leftmost pixel of the byte
  std::int64_t x = 0;                     // negative before the left edge
};

// Combination operators of regions and symbols.
enum Jbig2Combination : int {
  kJbig2Or = 0,
  kJbig2And = 1,
  kJbig2Xor = 2,
  kJbig2Xnor = 3,
  kJbig2Replace = 4,
};

// Rows top to bottom, bytesPerRow each, the leftmost pixel in the most
// significant bit, 1 = black. One byte after the last row is always 0, so a
// row reader may look one byte ahead. Bitmaps the decoder makes keep the
// padding bits of every row at 0.
class Jbig2BitImage final : public Jbig2StoredSegment {
 public:
  // A blank bitmap (every pixel 0), whose fresh memory is not written to
  // clear it; null for an impossible size (width or height below 1, more
  // than kJbig2MaxBitmapPixels) or one the budget (when given) refuses.
  static std::unique_ptr<Jbig2BitImage> Create(std::uint32_t segmentNumber, std::int64_t width,
                                               std::int64_t height,
                                               Jbig2BitmapBudget* budget = nullptr);
  // A copy of other under a new number; null when the budget refuses it.
  static std::unique_ptr<Jbig2BitImage> CreateCopy(std::uint32_t segmentNumber,
                                                   const Jbig2BitImage& other);
  ~Jbig2BitImage() override;

  Jbig2SegmentKind GetKind() const override { return kJbig2KindBitmap; }

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  std::int32_t BytesPerRow() const { return bytesPerRow_; }
  std::uint8_t* Data() { return data_.get(); }
  const std::uint8_t* Data() const { return data_.get(); }
  std::uint8_t* Row(std::int32_t y) {
    return data_.get() + static_cast<std::ptrdiff_t>(y) * bytesPerRow_;
  }
  const std::uint8_t* Row(std::int32_t y) const {
    return data_.get() + static_cast<std::ptrdiff_t>(y) * bytesPerRow_;
  }

  // A new cleared bitmap of width x height (same budget) into which every
  // pixel (x + j, y + i) of this bitmap that lies inside it is copied to
  // (j, i); null when it cannot be made.
  std::unique_ptr<Jbig2BitImage> GetSlice(std::int64_t x, std::int64_t y, std::int64_t width,
                                          std::int64_t height) const;
  // Grows the bitmap to newHeight rows, the new ones all pixel; nothing when
  // newHeight is not larger or the bitmap would pass its bounds.
  void ExpandHeight(std::int64_t newHeight, int pixel);
  void ClearToOne();
  void CopyRow(std::int32_t destinationRow, std::int32_t sourceRow);
  // Adds bytes a decoder wrote pixel by pixel to the budget's bytes written
  // (the operations here count their own).
  void CountWritten(std::int64_t bytes) {
    if (budget_ != nullptr) budget_->CountWritten(bytes);
  }

  void SetPixel(std::int32_t x, std::int32_t y) {
    Row(y)[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
  }
  void ClearPixel(std::int32_t x, std::int32_t y) {
    Row(y)[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
  }
  // 0 for any position outside the bitmap.
  int GetPixel(std::int64_t x, std::int64_t y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return 0;
    return (Row(static_cast<std::int32_t>(y))[x >> 3] >> (7 - (x & 7))) & 1;
  }

  void StartPixelRun(std::int64_t x, std::int64_t y, Jbig2PixelCursor& cursor) const;
  int NextPixel(Jbig2PixelCursor& cursor) const;

  // Combines source into this bitmap with its top-left corner at (x, y);
  // pixels outside the source's footprint never change. Unknown operators
  // change nothing.
  void Combine(const Jbig2BitImage& source, std::int64_t x, std::int64_t y, int combination);

 private:
  struct Freer {
    void operator()(std::uint8_t* block) const noexcept { FreeBytes(block); }
  };

  Jbig2BitImage(std::uint32_t segmentNumber, std::int32_t width, std::int32_t height,
                Jbig2BitmapBudget* budget);
  std::int64_t DataBytes() const { return static_cast<std::int64_t>(height_) * bytesPerRow_ + 1; }
  // Sets every pixel of the rows from firstRow on, keeping the padding bits 0.
  void FillRowsWithOne(std::int32_t firstRow);

  std::int32_t width_;
  std::int32_t height_;
  std::int32_t bytesPerRow_;
  std::unique_ptr<std::uint8_t, Freer> data_;
  Jbig2BitmapBudget* budget_;  // not owned; may be null
};

using Jbig2BitImagePtr = std::unique_ptr<Jbig2BitImage>;

class Jbig2SymbolSet final : public Jbig2StoredSegment {
 public:
  Jbig2SymbolSet(std::uint32_t segmentNumber, std::uint32_t count);
  Jbig2SegmentKind GetKind() const override { return kJbig2KindSymbolSet; }

  std::uint32_t Count() const { return static_cast<std::uint32_t>(symbols.size()); }

  std::vector<Jbig2BitImagePtr> symbols;               // null until filled
  std::unique_ptr<MqContextTable> genericContexts;     // retained, or null
  std::unique_ptr<MqContextTable> refinementContexts;  // retained, or null
};

class Jbig2PatternSet final : public Jbig2StoredSegment {
 public:
  Jbig2PatternSet(std::uint32_t segmentNumber, std::uint32_t count);
  Jbig2SegmentKind GetKind() const override { return kJbig2KindPatternSet; }

  std::uint32_t Count() const { return static_cast<std::uint32_t>(patterns.size()); }

  std::vector<Jbig2BitImagePtr> patterns;
};

class Jbig2HuffmanTableSegment final : public Jbig2StoredSegment {
 public:
  Jbig2HuffmanTableSegment(std::uint32_t segmentNumber, std::vector<Jbig2HuffmanLine> lines)
      : Jbig2StoredSegment(segmentNumber), lines_(std::move(lines)) {}
  Jbig2SegmentKind GetKind() const override { return kJbig2KindCodeTable; }

  const Jbig2HuffmanLine* Lines() const { return lines_.data(); }

 private:
  std::vector<Jbig2HuffmanLine> lines_;
};

}  // namespace tv
