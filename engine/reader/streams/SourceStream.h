// The streams that deliver stored bytes: a stretch of the open document file,
// a stretch of a byte buffer, or a run of another stream read in place.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/DataStream.h"
#include "engine/reader/streams/SharedFile.h"

namespace tv {

// The base of the source streams: holds the stream object's dictionary (or a
// null object) and answers the chain questions with itself.
class SourceStream : public DataStream {
 public:
  bool MayHoldBinary(bool last) override { return last; }
  SourceStream* GetBottomStream() override { return this; }
  DataStream* GetEncodedSource() override { return this; }
  PdfDict* GetStreamDict() override;

  // A new source stream of the same class over a byte range of the same
  // data, holding the dictionary object; null when the class has no ranges.
  virtual StreamHolder<SourceStream> OpenRange(std::int64_t start, bool limited,
                                               std::int64_t length, PdfObject dict) = 0;
  // Offset of the first byte of the stream's data.
  virtual std::int64_t StartOffset() const = 0;
  // Moves the first byte forward by delta.
  virtual void AdvanceStart(std::int64_t delta) = 0;

 protected:
  explicit SourceStream(PdfObject dict) : dict_(std::move(dict)) {}

 private:
  PdfObject dict_;
};

// A stretch of the shared document file, read through a 256-byte buffer.
// Every stream reads at its own offset, so passes over several streams of one
// file do not disturb each other, nor the position the file's writer uses.
class FileDataStream final : public SourceStream {
 public:
  static constexpr std::int32_t kBufferSize = 256;

  FileDataStream(std::shared_ptr<SharedFile> file, std::int64_t start, bool limited,
                 std::int64_t length, PdfObject dict);

  StreamKind GetKind() const override { return kStreamFile; }
  void Reset() override;
  void Close() override;
  int GetChar() override;
  int PeekChar() override;
  std::int32_t ReadBlock(std::uint8_t* buffer, std::int32_t count) override;
  std::int64_t GetPos() override;
  void SetPos(std::int64_t position, int direction) override;
  StreamHolder<SourceStream> OpenRange(std::int64_t start, bool limited, std::int64_t length,
                                       PdfObject dict) override;
  std::int64_t StartOffset() const override { return start_; }
  void AdvanceStart(std::int64_t delta) override;

 private:
  ~FileDataStream() override;
  bool Refill();
  // The buffer is read from buffered_next_ to buffered_end_; these set and
  // give those positions as indexes into it.
  void SetBuffered(std::int32_t read_index, std::int32_t end_index) {
    buffered_next_ = buffer_.data() + read_index;
    buffered_end_ = buffer_.data() + end_index;
  }
  std::int32_t ReadIndex() const { return static_cast<std::int32_t>(buffered_next_ - buffer_.data()); }
  std::int32_t EndIndex() const { return static_cast<std::int32_t>(buffered_end_ - buffer_.data()); }

  std::shared_ptr<SharedFile> file_;
  std::int64_t start_;
  bool limited_;
  std::int64_t length_;
  std::array<std::uint8_t, kBufferSize> buffer_{};
  // The file position of the buffer's first byte.
  std::int64_t buffer_pos_;
};

// A stretch of a byte buffer that the caller keeps alive for the stream's life.
class MemoryDataStream final : public SourceStream {
 public:
  MemoryDataStream(const std::uint8_t* buffer, std::int64_t start, std::int64_t length,
                   PdfObject dict);

  StreamKind GetKind() const override { return kStreamOther; }
  void Reset() override { SetRead(start_); }
  int GetChar() override { return buffered_next_ < buffered_end_ ? *buffered_next_++ : -1; }
  int PeekChar() override { return buffered_next_ < buffered_end_ ? *buffered_next_ : -1; }
  std::int32_t ReadBlock(std::uint8_t* buffer, std::int32_t count) override;
  std::int64_t GetPos() override { return Read(); }
  void SetPos(std::int64_t position, int direction) override;
  StreamHolder<SourceStream> OpenRange(std::int64_t start, bool limited, std::int64_t length,
                                       PdfObject dict) override;
  std::int64_t StartOffset() const override { return start_; }
  void AdvanceStart(std::int64_t delta) override;

 private:
  ~MemoryDataStream() override = default;
  // The index of the next byte, kept as buffered_next_ (a stream without a
  // buffer is empty and stays at its start).
  std::int64_t Read() const { return buffer_ != nullptr ? buffered_next_ - buffer_ : start_; }
  void SetRead(std::int64_t index) {
    if (buffer_ == nullptr) return;
    buffered_next_ = buffer_ + index;
    buffered_end_ = buffer_ + end_;
  }

  const std::uint8_t* buffer_;
  std::int64_t start_;
  std::int64_t length_;
  std::int64_t end_;  // start + length
};

// A limited or unlimited run of another stream, read in place; does not own
// the stream it reads.
class SubDataStream final : public SourceStream {
 public:
  SubDataStream(DataStream* source, PdfObject dict, bool limited, std::int64_t length);

  StreamKind GetKind() const override { return source_->GetKind(); }
  void Reset() override {}
  int GetChar() override;
  int PeekChar() override;
  std::int32_t ReadBlock(std::uint8_t* buffer, std::int32_t count) override;
  std::int64_t GetPos() override { return source_->GetPos(); }
  void SetPos(std::int64_t /*position*/, int /*direction*/) override {}
  StreamHolder<SourceStream> OpenRange(std::int64_t, bool, std::int64_t, PdfObject) override {
    return nullptr;
  }
  std::int64_t StartOffset() const override { return 0; }
  void AdvanceStart(std::int64_t /*delta*/) override {}
  // Unlimited, it ends only with the stream it reads.
  bool ReadsInPlace() override { return !limited_; }

 private:
  ~SubDataStream() override = default;

  DataStream* source_;
  bool limited_;
  std::int64_t remaining_;
};

}  // namespace tv
