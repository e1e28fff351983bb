// Generic region decoding: context-modelled arithmetic coding with templates
// 0 to 3, typical prediction and adaptive pixels, or MMR (two-dimensional
// fax coding).
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/decoders/jbig2/Jbig2FilterStream.h"
#include "engine/decoders/jbig2/Jbig2Messages.h"
#include "engine/reader/EngineError.h"

namespace tv {
namespace {

constexpr int kGenericContextBits[4] = {16, 13, 10, 10};
// The context of the typical-prediction bit of each template.
constexpr std::uint32_t kTypicalPredictionContext[4] = {0x3953, 0x079A, 0x0E3, 0x18A};

// Where an adaptive pixel is read from while a row is decoded.
enum class AtSource { kZero, kRowAbove, kTwoRowsAbove, kThisRow, kBitmap };

struct AtPixel {
  AtSource source = AtSource::kZero;
  int dx = 0;
  int dy = 0;
};

AtPixel ClassifyAt(int dx, int dy) {
  const bool near = dx >= -8 && dx <= 8;
  if (dy > 0 || (dy == 0 && dx >= 0)) return {AtSource::kZero, dx, dy};
  if (near && dy == -1) return {AtSource::kRowAbove, dx, dy};
  if (near && dy == -2) return {AtSource::kTwoRowsAbove, dx, dy};
  if (near && dy == 0) return {AtSource::kThisRow, dx, dy};
  return {AtSource::kBitmap, dx, dy};
}

inline std::uint32_t RowByte(const std::uint8_t* row, std::int64_t index,
                             std::int32_t bytesPerRow) {
  return row != nullptr && index >= 0 && index < bytesPerRow ? row[index] : 0;
}

}  // namespace

void Jbig2FilterStream::ResetGenericContexts(int templateId, const MqContextTable* retained) {
  const std::int32_t size = std::int32_t{1} << kGenericContextBits[templateId & 3];
  if (retained != nullptr && retained->Size() == size) {
    if (genericContexts_->Size() == size) {
      genericContexts_->CopyFrom(*retained);
    } else {
      genericContexts_ = retained->Copy();
    }
  } else if (genericContexts_->Size() == size) {
    genericContexts_->Reset();
  } else {
    genericContexts_ = std::make_unique<MqContextTable>(size);
  }
}

Jbig2BitImagePtr Jbig2FilterStream::DecodeGenericBitmap(
    bool mmr, std::int64_t width, std::int64_t height, int templateId, bool typicalPrediction,
    bool useSkip, const Jbig2BitImage* skip, const std::array<int, 4>& atX,
    const std::array<int, 4>& atY, std::int64_t mmrDataLength) {
  Jbig2BitImagePtr bitmap = NewBitmap(width, height);
  if (!bitmap) return nullptr;
  if (mmr) {
    // The two lines of changing elements take 8 bytes a column, as much as
    // 64 rows of the bitmap: a wide bitmap of a row or two must not get
    // them beside the stream's budget.
    const Jbig2BudgetCharge lines(
        budget_, (std::int64_t{bitmap->Width()} * 2 + 6) * std::int64_t{sizeof(std::int32_t)});
    if (!lines.Held()) {
      ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgBitmapTooLarge);
      return nullptr;
    }
    DecodeMmr(*bitmap, mmrDataLength);
  } else {
    DecodeGenericArithmetic(*bitmap, templateId & 3, typicalPrediction, useSkip ? skip : nullptr,
                            atX, atY);
  }
  return bitmap;
}

void Jbig2FilterStream::DecodeGenericArithmetic(Jbig2BitImage& bitmap, int templateId,
                                                bool typicalPrediction, const Jbig2BitImage* skip,
                                                const std::array<int, 4>& atX,
                                                const std::array<int, 4>& atY) {
  const bool nominal =
      atX == std::array<int, 4>{3, -3, 2, -2} && atY == std::array<int, 4>{-1, -1, -2, -2};
  switch (templateId) {
    case 0:
      if (nominal) {
        DecodeGenericRows<0, true>(bitmap, typicalPrediction, skip, atX, atY);
      } else {
        DecodeGenericRows<0>(bitmap, typicalPrediction, skip, atX, atY);
      }
      break;
    case 1:
      DecodeGenericRows<1>(bitmap, typicalPrediction, skip, atX, atY);
      break;
    case 2:
      DecodeGenericRows<2>(bitmap, typicalPrediction, skip, atX, atY);
      break;
    default:
      DecodeGenericRows<3>(bitmap, typicalPrediction, skip, atX, atY);
      break;
  }
}

// The rows above are read through 40-bit windows holding the bytes k - 2 to
// k + 2 around the byte k being decoded, so the pixel at column 8k + j + d
// sits at bit 23 - j - d; the pixels of this row decoded so far shift through
// `recent`, the one left of x in bit 0.
template <int Template, bool NominalAt>
void Jbig2FilterStream::DecodeGenericRows(Jbig2BitImage& bitmap, bool typicalPrediction,
                                          const Jbig2BitImage* skip, const std::array<int, 4>& atX,
                                          const std::array<int, 4>& atY) {
  constexpr int kAtCount = Template == 0 ? 4 : 1;
  MqContextTable& contexts = *genericContexts_;
  const std::int32_t width = bitmap.Width();
  const std::int32_t height = bitmap.Height();
  const std::int32_t bytesPerRow = bitmap.BytesPerRow();
  AtPixel at[kAtCount];
  for (int i = 0; i < kAtCount; ++i) at[i] = ClassifyAt(atX[i], atY[i]);

  int ltp = 0;
  // The rows start blank: a row typically predicted from a blank row above
  // stays as it is.
  bool aboveBlank = true;
  for (std::int32_t y = 0; y < height; ++y) {
    if (ArithmeticExhausted()) return;
    if (typicalPrediction) {
      if (arithmetic_.DecodeBit(kTypicalPredictionContext[Template], contexts)) ltp ^= 1;
      if (ltp) {
        if (!aboveBlank) bitmap.CopyRow(y, y - 1);
        continue;
      }
    }
    std::uint8_t* row = bitmap.Row(y);
    aboveBlank = true;
    const std::uint8_t* above = y >= 1 ? bitmap.Row(y - 1) : nullptr;
    const std::uint8_t* twoAbove = y >= 2 ? bitmap.Row(y - 2) : nullptr;
    std::uint64_t w1 = (RowByte(above, 0, bytesPerRow) << 16) |
                       (RowByte(above, 1, bytesPerRow) << 8) | RowByte(above, 2, bytesPerRow);
    std::uint64_t w2 = (RowByte(twoAbove, 0, bytesPerRow) << 16) |
                       (RowByte(twoAbove, 1, bytesPerRow) << 8) | RowByte(twoAbove, 2, bytesPerRow);
    std::uint32_t recent = 0;
    for (std::int32_t k = 0; k < bytesPerRow; ++k) {
      if (k > 0 && k % (kJbig2ExhaustionCheckPixels / 8) == 0 && ArithmeticExhausted()) {
        bitmap.CountWritten(k);
        return;
      }
      if (k > 0) {
        w1 = ((w1 << 8) | RowByte(above, k + 2, bytesPerRow)) & 0xFFFFFFFFFFull;
        w2 = ((w2 << 8) | RowByte(twoAbove, k + 2, bytesPerRow)) & 0xFFFFFFFFFFull;
      }
      const int pixels = std::min(8, width - k * 8);
      for (int j = 0; j < pixels; ++j) {
        const std::int32_t x = k * 8 + j;
        if (skip != nullptr && skip->GetPixel(x, y)) {
          recent <<= 1;
          continue;
        }
        std::uint32_t context;
        if constexpr (Template == 0) {
          context = static_cast<std::uint32_t>(((w2 >> (22 - j)) & 0x07) << 13 |
                                               ((w1 >> (21 - j)) & 0x1F) << 8) |
                    (recent & 0x0F) << 4;
        } else if constexpr (Template == 1) {
          context = static_cast<std::uint32_t>(((w2 >> (21 - j)) & 0x0F) << 9 |
                                               ((w1 >> (21 - j)) & 0x1F) << 4) |
                    (recent & 0x07) << 1;
        } else if constexpr (Template == 2) {
          context = static_cast<std::uint32_t>(((w2 >> (22 - j)) & 0x07) << 7 |
                                               ((w1 >> (22 - j)) & 0x0F) << 3) |
                    (recent & 0x03) << 1;
        } else {
          context = static_cast<std::uint32_t>(((w1 >> (22 - j)) & 0x1F) << 5) | (recent & 0x0F)
                                                                                     << 1;
        }
        if constexpr (NominalAt) {
          // (3, -1), (-3, -1), (2, -2), (-2, -2)
          context |=
              static_cast<std::uint32_t>(((w1 >> (20 - j)) & 1) << 3 | ((w1 >> (26 - j)) & 1) << 2 |
                                         ((w2 >> (21 - j)) & 1) << 1 | ((w2 >> (25 - j)) & 1));
        } else {
          for (int i = 0; i < kAtCount; ++i) {
            std::uint32_t bit = 0;
            switch (at[i].source) {
              case AtSource::kZero:
                break;
              case AtSource::kRowAbove:
                bit = static_cast<std::uint32_t>(w1 >> (23 - j - at[i].dx)) & 1;
                break;
              case AtSource::kTwoRowsAbove:
                bit = static_cast<std::uint32_t>(w2 >> (23 - j - at[i].dx)) & 1;
                break;
              case AtSource::kThisRow:
                bit = (recent >> (-at[i].dx - 1)) & 1;
                break;
              case AtSource::kBitmap:
                bit = static_cast<std::uint32_t>(
                    bitmap.GetPixel(std::int64_t{x} + at[i].dx, std::int64_t{y} + at[i].dy));
                break;
            }
            context |= bit << (kAtCount - 1 - i);
          }
        }
        const int pixel = arithmetic_.DecodeBit(context, contexts);
        recent = (recent << 1) | static_cast<std::uint32_t>(pixel);
        if (pixel) {
          row[k] |= static_cast<std::uint8_t>(0x80 >> j);
          aboveBlank = false;
        }
      }
    }
    bitmap.CountWritten(bytesPerRow);
  }
}

// ---------------------------------------------------------------- MMR

void Jbig2FilterStream::DecodeMmr(Jbig2BitImage& bitmap, std::int64_t mmrDataLength) {
  mmr_.Reset();
  const std::int32_t width = bitmap.Width();
  // Changing elements: even entries start black runs, odd ones end them.
  // Only the entries a row codes are ever written or read (past them the
  // reference line reads as the width, however far b1 goes), so the lines
  // are left uninitialised: a row costs what it codes, not the width.
  const auto coding = std::make_unique_for_overwrite<std::int32_t[]>(
      static_cast<std::size_t>(width) + 2);
  const auto reference = std::make_unique_for_overwrite<std::int32_t[]>(
      static_cast<std::size_t>(width) + 2);
  coding[0] = width;
  // A code the reader cannot read ends the rows: the bitmap below stays white.
  bool stuck = false;
  // The row above has no black pixel (the rows start blank).
  bool aboveBlank = true;

  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    if (stuck) break;
    // Past the end of the data every code is V0, which copies the row
    // above: the rows left are copies of the last one, made at once (and
    // blank rows are blank already).
    if (mmr_.Exhausted()) {
      for (std::int32_t rest = y; !aboveBlank && rest < bitmap.Height(); ++rest) {
        bitmap.CopyRow(rest, y - 1);
      }
      break;
    }
    // The reference line: the row above's entries before the width.
    std::int32_t count = 0;
    while (coding[static_cast<std::size_t>(count)] < width) {
      reference[static_cast<std::size_t>(count)] = coding[static_cast<std::size_t>(count)];
      ++count;
    }
    coding[0] = 0;
    std::int32_t a0 = 0;
    std::int32_t b1 = 0;
    int colour = 0;

    auto at = [&](std::int32_t index) -> std::int32_t& {
      return coding[static_cast<std::size_t>(index)];
    };
    auto ref = [&](std::int32_t index) {
      return index < count ? reference[static_cast<std::size_t>(index)] : width;
    };
    auto add = [&](std::int32_t a1, int addColour) {
      if (a1 <= at(a0)) return;
      if (a1 > width) {
        ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgMmrRowLength, a1);
        a1 = width;
      }
      if ((a0 & 1) != addColour) ++a0;
      at(a0) = a1;
    };
    auto addBackwards = [&](std::int32_t a1, int addColour) {
      if (a1 > at(a0)) {
        add(a1, addColour);
        return;
      }
      if (a1 < at(a0)) {
        if (a1 < 0) {
          ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgInvalidMmrCode);
          a1 = 0;
        }
        while (a0 > 0 && at(a0 - 1) >= a1) --a0;
        at(a0) = a1;
      }
    };
    auto advanceB1 = [&] {
      while (ref(b1) <= at(a0) && ref(b1) < width) b1 += 2;
    };
    auto readRun = [&](bool black) {
      std::int64_t run = 0;
      for (;;) {
        const int code = black ? mmr_.GetBlackRun() : mmr_.GetWhiteRun();
        if (code < 0) break;  // end of line: no run
        run += code;
        if (code < 64 || run > width) break;
      }
      return static_cast<std::int32_t>(std::min<std::int64_t>(run, width));
    };

    while (at(a0) < width) {
      const int mode = mmr_.GetTwoDimCode();
      switch (mode) {
        case Jbig2MmrReader::kModePass:
          add(ref(b1 + 1), colour);
          if (ref(b1 + 1) < width) b1 += 2;
          break;
        case Jbig2MmrReader::kModeHorizontal: {
          const std::int32_t first = readRun(colour != 0);
          const std::int32_t second = readRun(colour == 0);
          add(std::min<std::int64_t>(std::int64_t{at(a0)} + first, std::int64_t{width} + 1),
              colour);
          if (at(a0) < width) {
            add(std::min<std::int64_t>(std::int64_t{at(a0)} + second, std::int64_t{width} + 1),
                colour ^ 1);
          }
          advanceB1();
          break;
        }
        case Jbig2MmrReader::kModeVertical0:
        case Jbig2MmrReader::kModeVerticalRight1:
        case Jbig2MmrReader::kModeVerticalRight2:
        case Jbig2MmrReader::kModeVerticalRight3: {
          const int delta = mode == Jbig2MmrReader::kModeVertical0        ? 0
                            : mode == Jbig2MmrReader::kModeVerticalRight1 ? 1
                            : mode == Jbig2MmrReader::kModeVerticalRight2 ? 2
                                                                          : 3;
          add(ref(b1) + delta, colour);
          colour ^= 1;
          if (at(a0) < width) {
            ++b1;
            advanceB1();
          }
          break;
        }
        case Jbig2MmrReader::kModeVerticalLeft1:
        case Jbig2MmrReader::kModeVerticalLeft2:
        case Jbig2MmrReader::kModeVerticalLeft3: {
          const int delta = mode == Jbig2MmrReader::kModeVerticalLeft1   ? 1
                            : mode == Jbig2MmrReader::kModeVerticalLeft2 ? 2
                                                                         : 3;
          addBackwards(ref(b1) - delta, colour);
          colour ^= 1;
          if (at(a0) < width) {
            if (b1 > 0) {
              --b1;
            } else {
              ++b1;
            }
            advanceB1();
          }
          break;
        }
        case Jbig2MmrReader::kModeError:
          // The reader consumed nothing: every row from here on meets the
          // same bits and ends at once, white.
          add(width, 0);
          stuck = true;
          break;
        default:
          ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgIllegalMmrCode);
          add(width, 0);
          break;
      }
    }

    // Paint the black runs: entry a0 is the first at or past the width, so
    // the pairs before it are the runs of this row (later entries are stale).
    std::uint8_t* row = bitmap.Row(y);
    aboveBlank = true;
    for (std::int32_t i = 0; i + 1 <= a0; i += 2) {
      const std::int32_t end = std::min(at(i + 1), width);
      if (at(i) < end) aboveBlank = false;
      for (std::int32_t x = at(i); x < end;) {
        if ((x & 7) == 0 && end - x >= 8) {
          const std::int32_t bytes = (end - x) / 8;
          std::memset(row + (x >> 3), 0xFF, static_cast<std::size_t>(bytes));
          x += bytes * 8;
        } else {
          row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
          ++x;
        }
      }
    }
    if (!aboveBlank) bitmap.CountWritten(bitmap.BytesPerRow());
  }

  if (mmrDataLength >= 0) {
    mmr_.SkipTo(static_cast<std::int32_t>(std::min<std::int64_t>(mmrDataLength, INT32_MAX)));
  } else if (mmr_.PeekBits24() != 0x001001) {
    ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgMissingEofb);
  }
}

// ---------------------------------------------------------------- segment

void Jbig2FilterStream::DecodeGenericRegion(std::uint32_t number, bool immediate,
                                            std::uint32_t length) {
  std::uint32_t width, height, x, y, regionFlags, flags;
  if (!ReadU32(width) || !ReadU32(height) || !ReadU32(x) || !ReadU32(y) || !ReadU8(regionFlags) ||
      !ReadU8(flags)) {
    Fail(kJbig2MsgUnexpectedEof);
    return;
  }
  const bool mmr = (flags & 1) != 0;
  const int templateId = static_cast<int>((flags >> 1) & 3);
  const bool typicalPrediction = (flags & 8) != 0;
  std::array<int, 4> atX{}, atY{};
  std::int64_t mmrDataLength = 0;
  if (!mmr) {
    const int count = templateId == 0 ? 4 : 1;
    for (int i = 0; i < count; ++i) {
      if (!ReadS8(atX[i]) || !ReadS8(atY[i])) {
        Fail(kJbig2MsgUnexpectedEof);
        return;
      }
    }
    ResetGenericContexts(templateId, nullptr);
    arithmetic_.Start();
  } else {
    // Unknown length: the MMR data end with an end-of-block code.
    mmrDataLength = length == 0xFFFFFFFF ? -1 : std::int64_t{length} - 18;
  }
  Jbig2BitImagePtr bitmap = DecodeGenericBitmap(mmr, width, height, templateId, typicalPrediction,
                                                false, nullptr, atX, atY, mmrDataLength);
  if (!bitmap) return;
  if (immediate) {
    DrawOnPage(*bitmap, x, y, static_cast<int>(regionFlags & 7));
    if (length == 0xFFFFFFFF) {
      std::uint32_t rowCount;
      ReadU32(rowCount);
    }
  } else {
    bitmap->SetSegmentNumber(number);
    StoreSegment(std::move(bitmap));
  }
}

}  // namespace tv
