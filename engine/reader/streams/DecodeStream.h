// The base of every decoder, the two small decoders of the filter chain, the
// factories through which this library's decoders join the chain, and the
// registration hook through which decoders built elsewhere (JBIG2, JPEG
// 2000) join it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

// A decoder: reads its source, which it owns, and answers the chain
// questions by asking it.
class DecodeStream : public DataStream {
 public:
  void Close() override { source_->Close(); }
  std::int64_t GetPos() override { return source_->GetPos(); }
  void SetPos(std::int64_t /*position*/, int /*direction*/) override {}
  SourceStream* GetBottomStream() override { return source_->GetBottomStream(); }
  DataStream* GetEncodedSource() override { return source_->GetEncodedSource(); }
  PdfDict* GetStreamDict() override { return source_->GetStreamDict(); }
  DataStream* GetInnerStream() override { return source_.get(); }
  bool ReadsInPlace() override { return source_->ReadsInPlace(); }

 protected:
  explicit DecodeStream(StreamPtr source) : source_(std::move(source)) {}
  DataStream& Source() { return *source_; }
  // The source's PostScript text with this decoder's text appended, or none
  // when the source has none.
  std::optional<EngineString> AppendPostScript(int level, std::string_view indent,
                                               std::string_view own_text);

 private:
  StreamPtr source_;
};

// Stands in for a filter the engine does not know (or a decoder not yet
// registered, whose kind it keeps): yields no data.
class EmptyDataStream final : public DecodeStream {
 public:
  explicit EmptyDataStream(StreamPtr source, StreamKind kind = kStreamOther)
      : DecodeStream(std::move(source)), kind_(kind) {}

  StreamKind GetKind() const override { return kind_; }
  void Reset() override {}
  int GetChar() override { return -1; }
  int PeekChar() override { return -1; }
  std::int32_t ReadBlock(std::uint8_t*, std::int32_t) override { return 0; }
  std::optional<EngineString> GetPostScriptFilter(int, std::string_view) override {
    return std::nullopt;
  }
  bool MayHoldBinary(bool) override { return false; }

 private:
  StreamKind kind_;
};

// Keeps a fixed window of the coming bytes (entries are bytes or -1).
class LookAheadStream final : public DecodeStream {
 public:
  LookAheadStream(StreamPtr source, std::int32_t size);

  StreamKind GetKind() const override { return kStreamOther; }
  void Reset() override;
  int GetChar() override;
  int PeekChar() override { return window_[0]; }
  std::optional<EngineString> GetPostScriptFilter(int, std::string_view) override {
    return std::nullopt;
  }
  bool MayHoldBinary(bool) override { return Source().MayHoldBinary(true); }
  // Entry i of the window, 0 being the next byte; i below the size.
  int PeekAt(std::int32_t index) const { return window_[static_cast<std::size_t>(index)]; }

 private:
  std::vector<int> window_;
};

// A filter array longer than this makes the stream read as empty: every
// decoder resets and reads through the one below it, so a hostile chain of
// thousands of filters would exhaust the stack.
inline constexpr std::int32_t kMaxFilterChainLength = 32;

// Builds the decoder of one filter from its source and its parameters object
// (a dictionary, or anything else when the filter has no parameters).
using DecoderFactory = StreamPtr (*)(StreamPtr source, const PdfObject& params);

// The factories of this library's decoders, each defined beside its decoder:
// the filter table names them here and never includes the decoders, which
// all build on this header.
StreamPtr CreateAsciiHexDecoder(StreamPtr source, const PdfObject& params);
StreamPtr CreateAscii85Decoder(StreamPtr source, const PdfObject& params);
StreamPtr CreateLzwDecoder(StreamPtr source, const PdfObject& params);
StreamPtr CreateRunLengthDecoder(StreamPtr source, const PdfObject& params);
StreamPtr CreateCcittFaxDecoder(StreamPtr source, const PdfObject& params);
StreamPtr CreateDctDecoder(StreamPtr source, const PdfObject& params);
StreamPtr CreateFlateDecoder(StreamPtr source, const PdfObject& params);

// Hands the filter chain the decoder of kind kStreamCcittFax, kStreamDct,
// kStreamJbig2 or kStreamJpx; other kinds are refused (false). The CCITT fax
// and DCT decoders of this library are registered from the start (a later
// call replaces them); JBIG2 and JPEG 2000 come from a higher layer, which
// registers them at engine start-up (the filter chain starts the engine when
// it meets a kind without a decoder). A kind that still has no decoder
// (null) is reported, and its filter reads as empty data that keeps the kind
// code.
[[nodiscard]] bool RegisterDecoder(StreamKind kind, DecoderFactory factory);

// Parameter reading shared by the decoder factories: a value of another
// type than asked counts as absent; references are resolved.
std::int32_t FilterParamInt(const PdfObject& params, std::string_view key,
                            std::int32_t default_value);
bool FilterParamBool(const PdfObject& params, std::string_view key, bool default_value);

}  // namespace tv
