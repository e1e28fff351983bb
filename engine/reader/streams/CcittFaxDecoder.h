// The CCITTFaxDecode filter as a stream of the filter chain: owns its source
// and decodes it through CcittFaxCore.
#pragma once

#include <optional>
#include <string_view>

#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/ByteSource.h"
#include "engine/reader/streams/CcittFaxCore.h"
#include "engine/reader/streams/DecodeStream.h"

namespace tv {

class CcittFaxDecoder final : public DecodeStream {
 public:
  CcittFaxDecoder(StreamPtr source, const CcittFaxParams& params);

  // The filter chain's factory: reads the parameters dictionary (K,
  // EndOfLine, EncodedByteAlign, Columns, Rows, EndOfBlock, BlackIs1).
  static StreamPtr Create(StreamPtr source, const PdfObject& params);

  StreamKind GetKind() const override { return kStreamCcittFax; }
  void Reset() override { core_.Reset(); }
  int GetChar() override { return core_.GetChar(); }
  int PeekChar() override { return core_.PeekChar(); }
  std::optional<EngineString> GetPostScriptFilter(int level, std::string_view indent) override;
  bool MayHoldBinary(bool) override { return Source().MayHoldBinary(true); }

 private:
  ~CcittFaxDecoder() override = default;

  DataStreamByteSource input_;  // before core_, which reads through it
  CcittFaxCore core_;
};

}  // namespace tv
