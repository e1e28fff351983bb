// The bit reader and code lookup of MMR (two-dimensional fax, T.6) coded
// JBIG2 bitmaps.
#pragma once

#include <cstdint>

#include "engine/reader/streams/DataStream.h"

namespace tv {

class Jbig2MmrReader {
 public:
  // What GetTwoDimCode answers.
  enum Mode : int {
    kModePass = 0,
    kModeHorizontal = 1,
    kModeVertical0 = 2,
    kModeVerticalRight1 = 3,
    kModeVerticalLeft1 = 4,
    kModeVerticalRight2 = 5,
    kModeVerticalLeft2 = 6,
    kModeVerticalRight3 = 7,
    kModeVerticalLeft3 = 8,
    kModeError = -1,
  };
  // The value of the end-of-line code in the run tables.
  static constexpr int kEndOfLine = -2;

  // Empties the bit buffer and clears the per-bitmap byte count.
  void Reset() {
    bits_ = 0;
    bitCount_ = 0;
    bitmapByteCount_ = 0;
    fillBytes_ = 0;
  }
  // Whether so many bytes were read past the end of the data that every
  // buffered bit is fill (a one bit: past the end, every code is V0).
  bool Exhausted() const { return fillBytes_ > kMaxFillBytes; }
  int GetTwoDimCode();
  // Two-dimensional codes read since the reader was made (a measure of the
  // decoder's work).
  std::int64_t CodesRead() const { return codesRead_; }
  int GetWhiteRun();
  int GetBlackRun();
  // The next 24 bits, unconsumed.
  std::uint32_t PeekBits24();
  // Reads and drops bytes while fewer than length have been read for the bitmap.
  void SkipTo(std::int32_t length);

  DataStream* source = nullptr;  // not owned
  std::int32_t runningByteCount = 0;
  std::int32_t BitmapByteCount() const { return bitmapByteCount_; }

 private:
  void FetchByte();
  std::uint32_t Top(int count) const;  // the top count buffered bits, zero-padded
  void Consume(int count) { bitCount_ -= count; }
  int GetRun(bool black);

  std::uint64_t bits_ = 0;  // buffered bits in the low bitCount_ bits
  int bitCount_ = 0;
  std::int32_t bitmapByteCount_ = 0;
  static constexpr std::int32_t kMaxFillBytes = 8;
  std::int32_t fillBytes_ = 0;  // bytes read past the end of the data
  std::int64_t codesRead_ = 0;
};

}  // namespace tv
