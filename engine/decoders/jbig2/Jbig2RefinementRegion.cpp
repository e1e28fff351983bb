// Generic refinement decoding: a bitmap coded in contexts that mix its own
// decoded pixels with those of a reference bitmap at an offset.
#include <algorithm>

#include "engine/decoders/jbig2/Jbig2FilterStream.h"
#include "engine/decoders/jbig2/Jbig2Messages.h"
#include "engine/reader/EngineError.h"

namespace tv {
namespace {

// The context of the typical-prediction bit: only the reference pixel under
// the pixel being decoded set, in the bit order of each template.
constexpr std::uint32_t kRefinementTypicalContext[2] = {0x0040, 0x0008};

// Three horizontally adjacent pixels of one row, read left to right: bit 2
// is the pixel left of the centre, bit 0 the one right of it.
class RowWindow {
 public:
  // Reads pixels centre-1 and centre into bits 1 and 0, then Advance brings in centre+1, so the
  // window starts complete.
  RowWindow(const Jbig2BitImage& bitmap, std::int64_t centre, std::int64_t y) : bitmap_(bitmap) {
    bitmap.StartPixelRun(centre - 1, y, cursor_);
    bits_ = static_cast<std::uint32_t>(bitmap.NextPixel(cursor_)) << 1;
    bits_ |= static_cast<std::uint32_t>(bitmap.NextPixel(cursor_));
    Advance();
  }
  // Moves the centre one pixel right.
  void Advance() {
    // Shifts in the next pixel of the run and keeps the three newest.
    bits_ = ((bits_ << 1) | static_cast<std::uint32_t>(bitmap_.NextPixel(cursor_))) & 7;
  }
  std::uint32_t Bits() const { return bits_; }

 private:
  const Jbig2BitImage& bitmap_;
  Jbig2PixelCursor cursor_;
  std::uint32_t bits_ = 0;
};

// The window before the first pixel: its bits are those of centre - 1.
RowWindow WindowBefore(const Jbig2BitImage& bitmap, std::int64_t centre, std::int64_t y) {
  // Centred one pixel left of centre, so the first Advance in the decode loop centres it on pixel
  // 0, or on -dx for reference rows.
  return RowWindow(bitmap, centre - 1, y);
}

}  // namespace

void Jbig2FilterStream::ResetRefinementContexts(int templateId, const MqContextTable* retained) {
  // Template 0 contexts are 13 bits wide and template 1 contexts 10, matching the context words
  // built in DecodeRefinementBitmap.
  const std::int32_t size = templateId == 0 ? 1 << 13 : 1 << 10;
  // A retained table of the right size is copied in, reusing the current storage when it already
  // has that size. Otherwise, current storage of the right size is reset, and only a size change
  // allocates.
  if (retained != nullptr && retained->Size() == size) {
    if (refinementContexts_->Size() == size) {
      refinementContexts_->CopyFrom(*retained);
    } else {
      refinementContexts_ = retained->Copy();
    }
  } else if (refinementContexts_->Size() == size) {
    refinementContexts_->Reset();
  } else {
    refinementContexts_ = std::make_unique<MqContextTable>(size);
  }
}

Jbig2BitImagePtr Jbig2FilterStream::DecodeRefinementBitmap(std::int64_t width, std::int64_t height,
                                                           int templateId, bool typicalPrediction,
                                                           const Jbig2BitImage& reference,
                                                           std::int64_t dx, std::int64_t dy,
                                                           const std::array<int, 2>& atX,
                                                           const std::array<int, 2>& atY) {
  Jbig2BitImagePtr bitmap = NewBitmap(width, height);
  // NewBitmap gives nullptr for sizes it refuses, and the caller then gets nullptr too.
  if (!bitmap) return nullptr;
  MqContextTable& contexts = *refinementContexts_;
  const bool template0 = templateId == 0;
  int ltp = 0;
  for (std::int32_t y = 0; y < bitmap->Height(); ++y) {
    // Running out of data ends decoding early, returning the rows decoded so far.
    if (ArithmeticExhausted()) return bitmap;
    // Each row may toggle ltp, the typical-prediction state, by decoding one bit in its fixed
    // context.
    if (typicalPrediction &&
        arithmetic_.DecodeBit(kRefinementTypicalContext[template0 ? 0 : 1], contexts)) {
      ltp ^= 1;
    }
    const std::int64_t refY = y - dy;
    // Windows centred on x - 1 (new rows) and x' - 1 (reference rows); each
    // step moves them to the pixel being decoded.
    RowWindow above = WindowBefore(*bitmap, 0, y - 1);
    // Reference windows sit at x - dx on rows y - dy - 1, y - dy and y - dy + 1.
    RowWindow refAbove = WindowBefore(reference, -dx, refY - 1);
    RowWindow refRow = WindowBefore(reference, -dx, refY);
    RowWindow refBelow = WindowBefore(reference, -dx, refY + 1);
    std::uint32_t left = 0;  // the pixel decoded last on this row
    std::uint8_t* row = bitmap->Row(y);
    for (std::int32_t x = 0; x < bitmap->Width(); ++x) {
      // Checked every kJbig2ExhaustionCheckPixels pixels. A row cut short counts only x/8 bytes as
      // written.
      if (x > 0 && x % kJbig2ExhaustionCheckPixels == 0 && ArithmeticExhausted()) {
        bitmap->CountWritten(x / 8);
        return bitmap;
      }
      // All windows advance first, so each is centred on the current pixel before the context is
      // formed.
      above.Advance();
      refAbove.Advance();
      refRow.Advance();
      refBelow.Advance();
      const std::int64_t refX = x - dx;
      int pixel;
      // With ltp set and all nine reference pixels around refX equal, the pixel is copied from the
      // reference without decoding.
      if (ltp && typicalPrediction &&
          ((refAbove.Bits() == 0 && refRow.Bits() == 0 && refBelow.Bits() == 0) ||
           (refAbove.Bits() == 7 && refRow.Bits() == 7 && refBelow.Bits() == 7))) {
        pixel = refRow.Bits() == 7 ? 1 : 0;
      } else {
        std::uint32_t context;
        if (template0) {
          // Template 0 context, 13 bits: two pixels above (bits 12-11), left (10), two reference
          // pixels above (9-8), three on the reference row (7-5), three below (4-2), then the two
          // adaptive pixels.
          context = (above.Bits() & 3) << 11 | left << 10 | (refAbove.Bits() & 3) << 8 |
                    refRow.Bits() << 5 | refBelow.Bits() << 2 |
                    static_cast<std::uint32_t>(bitmap->GetPixel(x + atX[0], y + atY[0])) << 1 |
                    static_cast<std::uint32_t>(reference.GetPixel(refX + atX[1], refY + atY[1]));
        } else {
          // Template 1 context, 10 bits: three above (9-7), left (6), the reference pixel above
          // (5), three on the reference row (4-2) and two below (1-0).
          context = above.Bits() << 7 | left << 6 | ((refAbove.Bits() >> 1) & 1) << 5 |
                    refRow.Bits() << 2 | (refBelow.Bits() & 3);
        }
        pixel = arithmetic_.DecodeBit(context, contexts);
      }
      left = static_cast<std::uint32_t>(pixel);
      // Pixels are packed most significant bit first: x = 10 sets 0x20 in byte 1.
      if (pixel) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    bitmap->CountWritten(bitmap->BytesPerRow());
  }
  return bitmap;
}

void Jbig2FilterStream::DecodeRefinementRegion(std::uint32_t number, bool immediate,
                                               const ReferredList& referred) {
  std::uint32_t width, height, x, y, regionFlags, flags;
  // Region header: width, height, x and y as 32-bit values, then the region flags byte (its low 3
  // bits go to DrawOnPage) and the refinement flags byte.
  if (!ReadU32(width) || !ReadU32(height) || !ReadU32(x) || !ReadU32(y) || !ReadU8(regionFlags) ||
      !ReadU8(flags)) {
    Fail(kJbig2MsgUnexpectedEof);
    return;
  }
  // Bit 0 picks the template; bit 1 turns on typical prediction.
  const int templateId = static_cast<int>(flags & 1);
  const bool typicalPrediction = (flags & 2) != 0;
  std::array<int, 2> atX{}, atY{};
  // Only template 0 carries adaptive pixels: two pairs of signed-byte x and y offsets.
  if (templateId == 0) {
    for (int i = 0; i < 2; ++i) {
      if (!ReadS8(atX[i]) || !ReadS8(atY[i])) {
        Fail(kJbig2MsgUnexpectedEof);
        return;
      }
    }
  }
  // Summed in 64 bits, so y + height cannot wrap before the page grows.
  if (referred.empty() || immediate) GrowPage(std::int64_t{y} + height);

  Jbig2BitImagePtr pageSlice;
  const Jbig2BitImage* reference = nullptr;
  // At most one referred segment is allowed.
  if (referred.size() > 1) {
    ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgBadRefinementReference);
    return;
  }
  if (referred.size() == 1) {
    Jbig2StoredSegment* segment = FindSegment(referred[0]);
    if (segment == nullptr || segment->GetKind() != kJbig2KindBitmap) {
      ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgBadRefinementBitmap);
      return;
    }
    // The kind check above makes this cast to a bitmap valid.
    reference = static_cast<const Jbig2BitImage*>(segment);
  } else {
    // Without a referred segment, the reference is the page area the region covers; pageSlice
    // keeps it alive until decoding ends.
    pageSlice = page_->GetSlice(x, y, width, height);
    if (!pageSlice) {
      ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgBitmapTooLarge);
      return;
    }
    reference = pageSlice.get();
  }

  // Fresh contexts and a fresh arithmetic decode; the offsets dx and dy are 0 here.
  ResetRefinementContexts(templateId, nullptr);
  arithmetic_.Start();
  Jbig2BitImagePtr bitmap = DecodeRefinementBitmap(width, height, templateId, typicalPrediction,
                                                   *reference, 0, 0, atX, atY);
  if (bitmap) {
    if (immediate) {
      // Immediate regions are drawn at x, y; otherwise the bitmap is stored under this segment's
      // number.
      DrawOnPage(*bitmap, x, y, static_cast<int>(regionFlags & 7));
    } else {
      bitmap->SetSegmentNumber(number);
      StoreSegment(std::move(bitmap));
    }
  }
  // The referred bitmap is discarded after use, whether or not decoding produced a bitmap.
  if (referred.size() == 1) DiscardSegment(referred[0]);
}

void Jbig2FilterStream::StartHuffmanRefinementData(std::int32_t size) {
  // Drops any partial Huffman byte so the arithmetic data starts on a byte boundary, then limits
  // the arithmetic decoder to size bytes, with a negative size treated as 0.
  huffman_.Reset();
  arithmetic_.limited = true;
  arithmetic_.markerEndsRange = true;
  arithmetic_.remainingLength = std::max(size, 0);
  arithmetic_.Start();
}

void Jbig2FilterStream::EndHuffmanRefinementData() {
  // Pairs with StartHuffmanRefinementData: clears the limits so later arithmetic decoding runs
  // unrestricted.
  arithmetic_.Finish();
  arithmetic_.limited = false;
  arithmetic_.markerEndsRange = false;
  arithmetic_.remainingLength = 0;
}

}  // namespace tv
