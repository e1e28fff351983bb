// The RunLengthDecode filter: literal runs and repeated bytes, 128 ends.
#pragma once

#include <array>
#include <cstdint>

#include "engine/reader/streams/DecodeStream.h"

namespace tv {

class RunLengthDecoder final : public DecodeStream {
 public:
  explicit RunLengthDecoder(StreamPtr source) : DecodeStream(std::move(source)) {}

  StreamKind GetKind() const override { return kStreamRunLength; }
  void Reset() override;
  int GetChar() override;
  int PeekChar() override;
  std::int32_t ReadBlock(std::uint8_t* buffer, std::int32_t count) override;
  std::optional<EngineString> GetPostScriptFilter(int level, std::string_view indent) override;
  bool MayHoldBinary(bool) override { return Source().MayHoldBinary(true); }

 private:
  ~RunLengthDecoder() override = default;
  bool FillBuffer();

  // 128 is the longest run: either length 127 as literals or length 129 as a repeat.
  std::array<std::uint8_t, 128> buffer_{};
  // read_ is the next byte to serve and end_ the size of the current run. Once they are equal, the
  // next run is read.
  std::int32_t read_ = 0;
  std::int32_t end_ = 0;
  // Set by length 128 or the end of the source; only Reset clears it.
  bool at_end_ = false;
};

}  // namespace tv
