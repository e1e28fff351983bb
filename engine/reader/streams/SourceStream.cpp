/*
 * Implements three byte sources behind one interface. FileDataStream reads a range of a shared
 * file through a fixed buffer, refilling it by positioned reads. MemoryDataStream walks a caller's
 * buffer by pointer. SubDataStream forwards reads to another stream, optionally counting down a
 * byte budget. Offsets and lengths given to the file and memory streams are clamped with
 * ClampLength, so start plus length never overflows a signed 64-bit value. The file and memory
 * streams can open sibling ranges over the same data and move their start forward; the sub-range
 * stream does neither.
 */
#include "engine/reader/streams/SourceStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/reader/PdfDict.h"

namespace tv {
namespace {

constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int64_t>::max();

// A length that keeps start + length representable.
std::int64_t ClampLength(std::int64_t start, std::int64_t length) {
  // A negative length becomes an empty range. Otherwise the length is cut so start + length is at
  // most the int64 maximum, e.g. start = max - 3 with length 100 gives 3. A negative start counts
  // as 0 here.
  if (length < 0) return 0;
  return std::min(length, kMaxOffset - std::max<std::int64_t>(start, 0));
}

}  // namespace

// Null when the held object is not a dictionary, such as the null object given to streams without
// one.
PdfDict* SourceStream::GetStreamDict() { return dict_.IsDict() ? dict_.GetDict() : nullptr; }

// ---------------------------------------------------------------- file

FileDataStream::FileDataStream(std::shared_ptr<SharedFile> file, std::int64_t start, bool limited,
                               std::int64_t length, PdfObject dict)
    : SourceStream(std::move(dict)),
      file_(std::move(file)),
      start_(std::max<std::int64_t>(start, 0)),
      limited_(limited),
      length_(ClampLength(start_, length)),
      buffer_pos_(start_) {
  // The empty buffer makes the first read call Refill, which then adds 0 to buffer_pos_ and reads
  // from start_.
  SetBuffered(0, 0);
}

FileDataStream::~FileDataStream() { Close(); }

void FileDataStream::Reset() {
  SetBuffered(0, 0);
  buffer_pos_ = start_;
}

// Reads never move the file's own position: there is nothing to restore.
void FileDataStream::Close() {}

bool FileDataStream::Refill() {
  // buffer_pos_ is the file offset of buffer_[0], so adding the bytes the buffer held moves it to
  // the first unread offset. E.g. start 1000, length 300: a read of 256, then 44 at 1256, then at
  // 1300 nothing is left and Refill returns false.
  buffer_pos_ += EndIndex();
  SetBuffered(0, 0);
  std::int64_t count = kBufferSize;
  if (limited_) {
    const std::int64_t left = start_ + length_ - buffer_pos_;
    if (left <= 0) return false;
    count = std::min(count, left);
  }
  if (!file_) return false;
  SetBuffered(0, static_cast<std::int32_t>(file_->ReadAt(buffer_pos_, buffer_.data(),
                                                         static_cast<std::size_t>(count))));
  return EndIndex() > 0;
}

int FileDataStream::GetChar() {
  if (buffered_next_ >= buffered_end_ && !Refill()) return -1;
  return *buffered_next_++;
}

int FileDataStream::PeekChar() {
  if (buffered_next_ >= buffered_end_ && !Refill()) return -1;
  return *buffered_next_;
}

std::int32_t FileDataStream::ReadBlock(std::uint8_t* buffer, std::int32_t count) {
  std::int32_t read = 0;
  while (read < count) {
    // Stops early only at the end of data, so a return below count means the stream is exhausted.
    if (buffered_next_ >= buffered_end_ && !Refill()) break;
    const std::int32_t run =
        std::min(count - read, static_cast<std::int32_t>(buffered_end_ - buffered_next_));
    std::memcpy(buffer + read, buffered_next_, static_cast<std::size_t>(run));
    buffered_next_ += run;
    read += run;
  }
  return read;
}

std::int64_t FileDataStream::GetPos() { return buffer_pos_ + ReadIndex(); }

// Positions are file offsets, not offsets within the range. A negative direction counts back from
// the file end, e.g. with size 5000, position 100 gives 4900 and position 9000 gives 0.
void FileDataStream::SetPos(std::int64_t position, int direction) {
  if (direction >= 0) {
    position = std::max<std::int64_t>(position, 0);
  } else {
    const std::int64_t size = file_ ? std::max<std::int64_t>(file_->Size(), 0) : 0;
    position = size - std::clamp<std::int64_t>(position, 0, size);
  }
  buffer_pos_ = position;
  SetBuffered(0, 0);
}

StreamHolder<SourceStream> FileDataStream::OpenRange(std::int64_t start, bool limited,
                                                     std::int64_t length, PdfObject dict) {
  return MakeStream<FileDataStream>(file_, start, limited, length, std::move(dict));
}

void FileDataStream::AdvanceStart(std::int64_t delta) {
  // delta is clamped so start_ stays between 0 and the int64 maximum. length_ is only re-clamped,
  // not reduced, and reading restarts at the new start.
  start_ += std::clamp<std::int64_t>(delta, -start_, kMaxOffset - start_);
  length_ = ClampLength(start_, length_);
  SetBuffered(0, 0);
  buffer_pos_ = start_;
}

// ---------------------------------------------------------------- memory

MemoryDataStream::MemoryDataStream(const std::uint8_t* buffer, std::int64_t start,
                                   std::int64_t length, PdfObject dict)
    : SourceStream(std::move(dict)),
      buffer_(buffer),
      start_(std::max<std::int64_t>(start, 0)),
      length_(buffer == nullptr ? 0 : ClampLength(start_, length)),
      end_(start_ + length_) {
  SetRead(start_);
}

std::int32_t MemoryDataStream::ReadBlock(std::uint8_t* buffer, std::int32_t count) {
  if (count < 1) return 0;
  const std::int64_t run = std::min<std::int64_t>(count, end_ - Read());
  if (run <= 0) return 0;
  std::memcpy(buffer, buffered_next_, static_cast<std::size_t>(run));
  buffered_next_ += run;
  return static_cast<std::int32_t>(run);
}

void MemoryDataStream::SetPos(std::int64_t position, int direction) {
  // Positions are buffer indexes held inside start_..end_. E.g. with 100..200, position 50 becomes
  // 100, and 30 counted from the end becomes 170.
  if (direction < 0) position = end_ - std::clamp<std::int64_t>(position, 0, end_);
  SetRead(std::clamp(position, start_, end_));
}

StreamHolder<SourceStream> MemoryDataStream::OpenRange(std::int64_t start, bool limited,
                                                       std::int64_t length, PdfObject dict) {
  // The new range never reaches outside this one, also when it is asked to
  // start past its end (it is then empty).
  start = std::clamp(start, start_, end_);
  // Unlimited, negative or overlong lengths run to this range's end, e.g. in 100..200, start 150
  // with length 80 gives 150..200.
  if (!limited || length < 0 || length > end_ - start) length = end_ - start;
  return MakeStream<MemoryDataStream>(buffer_, start, length, std::move(dict));
}

void MemoryDataStream::AdvanceStart(std::int64_t delta) {
  // end_ stays fixed, so the range shrinks from the front: start 100, length 100 and delta 30 give
  // start 130 with 70 left. A negative delta is ignored.
  delta = std::clamp<std::int64_t>(delta, 0, length_);
  start_ += delta;
  length_ -= delta;
  SetRead(start_);
}

// ---------------------------------------------------------------- sub-range

SubDataStream::SubDataStream(DataStream* source, PdfObject dict, bool limited, std::int64_t length)
    : SourceStream(std::move(dict)),
      source_(source),
      limited_(limited),
      remaining_(std::max<std::int64_t>(length, 0)) {}

int SubDataStream::GetChar() {
  if (limited_) {
    // Only a limited stream counts bytes; it ends at zero even when the source has more.
    if (remaining_ == 0) return -1;
    --remaining_;
  }
  return source_->GetChar();
}

int SubDataStream::PeekChar() {
  if (limited_ && remaining_ == 0) return -1;
  return source_->PeekChar();
}

std::int32_t SubDataStream::ReadBlock(std::uint8_t* buffer, std::int32_t count) {
  if (count < 1) return 0;
  // The request is capped at the budget, and only the bytes the source actually delivered are
  // deducted.
  if (limited_) count = static_cast<std::int32_t>(std::min<std::int64_t>(count, remaining_));
  const std::int32_t read = source_->ReadBlock(buffer, count);
  if (limited_) remaining_ -= read;
  return read;
}

}  // namespace tv
