// The ASCII85Decode filter: groups of five base-85 digits, "z" for four
// zero bytes, "~" ends the data.
#pragma once

#include <array>
#include <cstdint>

#include "engine/reader/streams/DecodeStream.h"

namespace tv {

class Ascii85Decoder final : public DecodeStream {
 public:
  explicit Ascii85Decoder(StreamPtr source) : DecodeStream(std::move(source)) {}

  StreamKind GetKind() const override { return kStreamAscii85; }
  void Reset() override;
  int GetChar() override;
  int PeekChar() override;
  std::optional<EngineString> GetPostScriptFilter(int level, std::string_view indent) override;
  bool MayHoldBinary(bool) override { return Source().MayHoldBinary(false); }

 private:
  ~Ascii85Decoder() override = default;
  bool DecodeGroup();
  int NextNonBlank();

  std::array<std::uint8_t, 4> bytes_{};
  std::int32_t index_ = 0;
  std::int32_t count_ = 0;
  bool at_end_ = false;
};

}  // namespace tv
