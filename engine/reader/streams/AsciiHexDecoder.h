// The ASCIIHexDecode filter: pairs of hexadecimal digits up to ">".
#pragma once

#include "engine/reader/streams/DecodeStream.h"

namespace tv {

// PeekChar decodes one byte from two non-blank hex digits and holds it in buffered_. GetChar hands
// that byte out and clears it, so a peek followed by a get reads the source only once.
class AsciiHexDecoder final : public DecodeStream {
 public:
  explicit AsciiHexDecoder(StreamPtr source) : DecodeStream(std::move(source)) {}

  StreamKind GetKind() const override { return kStreamAsciiHex; }
  void Reset() override;
  int GetChar() override;
  int PeekChar() override;
  std::optional<EngineString> GetPostScriptFilter(int level, std::string_view indent) override;
  bool MayHoldBinary(bool) override { return Source().MayHoldBinary(false); }

 private:
  ~AsciiHexDecoder() override = default;
  int NextNonBlank();

  // -1 while no decoded byte is held.
  int buffered_ = -1;
  bool at_end_ = false;
};

}  // namespace tv
