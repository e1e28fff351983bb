// The DCTDecode filter as a stream of the filter chain: owns its source and
// decodes it through DctCore.
#pragma once

#include <optional>
#include <string_view>

#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/ByteSource.h"
#include "engine/reader/streams/DctCore.h"
#include "engine/reader/streams/DecodeStream.h"

namespace tv {

class DctDecoder final : public DecodeStream {
 public:
  DctDecoder(StreamPtr source, const DctParams& params);

  // The filter chain's factory: reads ColorTransform from the parameters.
  static StreamPtr Create(StreamPtr source, const PdfObject& params);

  StreamKind GetKind() const override { return kStreamDct; }
  void Reset() override { core_.Reset(); }
  // Frees the image buffers, then closes the source.
  void Close() override;
  int GetChar() override { return core_.GetChar(); }
  int PeekChar() override { return core_.PeekChar(); }
  std::optional<EngineString> GetPostScriptFilter(int level, std::string_view indent) override;
  bool MayHoldBinary(bool) override { return Source().MayHoldBinary(true); }

 private:
  ~DctDecoder() override = default;

  DataStreamByteSource input_;  // before core_, which reads through it
  DctCore core_;
};

}  // namespace tv
