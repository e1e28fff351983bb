// The reader's abstract byte stream with one byte of look-ahead. File, memory
// and sub-range streams and every decoder derive from it; PdfObject values of
// kind stream share one through its reference count. A stream object of a
// document is a chain: a source stream at the bottom, a decrypting stream
// above it when the document is encrypted, then one decoder per filter.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "engine/reader/EngineString.h"
#include "engine/reader/RefCounted.h"

namespace tv {

class PdfDict;
class PdfObject;
class SourceStream;

// What GetKind answers; the values are fixed (the decoders of other layers
// derive from this interface).
enum StreamKind : int {
  kStreamFile = 0,
  kStreamAsciiHex = 1,
  kStreamAscii85 = 2,
  kStreamLzw = 3,
  kStreamRunLength = 4,
  kStreamCcittFax = 5,
  kStreamDct = 6,
  kStreamFlate = 7,
  kStreamJbig2 = 8,
  kStreamJpx = 9,
  kStreamOther = 10,
};

// One owned reference to a stream, the owner type of the chain (decoders
// own their source this way).
template <typename T>
using StreamHolder = RefPtr<T>;
using StreamPtr = StreamHolder<class DataStream>;

// A new stream of that class, its first reference held by the result.
template <typename T, typename... Args>
StreamHolder<T> MakeStream(Args&&... args) {
  return StreamHolder<T>(new T(std::forward<Args>(args)...));
}

class DataStream : public RefCounted {
 public:
  ~DataStream() override = default;

  virtual StreamKind GetKind() const = 0;
  // Rewinds to the first byte of the data; decoders also reset their source.
  virtual void Reset() = 0;
  // Ends a reading pass; decoders forward it to their source.
  virtual void Close() {}
  // The next byte 0..255, or -1 at the end (or on corrupt data).
  virtual int GetChar() = 0;
  virtual int PeekChar() = 0;
  // GetChar and PeekChar without a virtual call while the stream's own
  // buffer holds the byte (the lexer reads every byte through these).
  int GetCharBuffered() { return buffered_next_ < buffered_end_ ? *buffered_next_++ : GetChar(); }
  int PeekCharBuffered() { return buffered_next_ < buffered_end_ ? *buffered_next_ : PeekChar(); }
  // The bytes of the stream's own buffer not read yet (empty when it keeps
  // none), and reading count of them: the same as count GetChar calls. The
  // lexer cuts a token that lies whole in the buffer there in place.
  std::span<const std::uint8_t> BufferedBytes() const {
    return {buffered_next_, static_cast<std::size_t>(buffered_end_ - buffered_next_)};
  }
  void SkipBuffered(std::size_t count) { buffered_next_ += count; }
  // A decoder's output before its row predictor.
  virtual int GetPrePredictorChar() { return -1; }
  // Reads up to count bytes; returns how many were read (0 when count < 1).
  virtual std::int32_t ReadBlock(std::uint8_t* buffer, std::int32_t count);
  // One line without its end (CR, LF or CR LF), NUL-terminated; a line longer
  // than size - 1 bytes comes in pieces. Null at the end of data or when size
  // is negative.
  virtual char* ReadLine(char* buffer, std::int32_t size);
  // Position of the next byte; for decoders, a position in the encoded data.
  virtual std::int64_t GetPos() = 0;
  // Moves to the position; a negative direction counts it back from the end.
  virtual void SetPos(std::int64_t position, int direction) = 0;
  // The PostScript text that recreates the decoder chain, or none when the
  // chain has no form at that level.
  virtual std::optional<EngineString> GetPostScriptFilter(int level, std::string_view indent);
  // Whether the stored bytes at the bottom of the chain may be binary: each
  // decoder passes its own answer down, the source stream returns it.
  virtual bool MayHoldBinary(bool last) = 0;
  virtual SourceStream* GetBottomStream() = 0;
  // The stream whose bytes are still encoded (above any decryption).
  virtual DataStream* GetEncodedSource() = 0;
  // The stream object's dictionary, or null.
  virtual PdfDict* GetStreamDict() = 0;
  // Fills the image parameters a decoder knows from its data; leaves both
  // untouched otherwise.
  virtual void GetImageParams(int& /*bits_per_component*/, int& /*color_mode*/) {}
  // A decoder's source stream; null for source streams.
  virtual DataStream* GetInnerStream() { return nullptr; }
  // Whether the bottom of the chain reads in place from a stream that goes
  // on after this one's data (an inline image inside page content): a
  // decoder then takes no source byte it does not need.
  virtual bool ReadsInPlace() { return false; }

  // Wraps the stream in one decoder per filter the stream dictionary names
  // (Filter or F, parameters DecodeParms or DP); returns the outermost stream
  // of the chain, or the stream itself when no filter applies.
  static StreamPtr ApplyFilters(StreamPtr stream, const PdfObject& stream_dict);
  // The decoder of one filter name over the stream, which it takes over.
  // Unknown names give a stream without data.
  static StreamPtr CreateDecoder(std::string_view filter_name, StreamPtr stream,
                                 const PdfObject& params);

 protected:
  DataStream() = default;

  // A stream that reads from a buffer of its own keeps its read position
  // here: the bytes not read yet of what the buffer holds (both null, or
  // equal, when there are none).
  const std::uint8_t* buffered_next_ = nullptr;
  const std::uint8_t* buffered_end_ = nullptr;
};

}  // namespace tv
