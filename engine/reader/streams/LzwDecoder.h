// The LZWDecode filter: variable-width codes of 9 to 12 bits, a table of
// 4096 sequences, optionally followed by a PNG or TIFF row predictor.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/reader/streams/DecodeStream.h"
#include "engine/reader/streams/RowPredictor.h"

namespace tv {

class LzwDecoder final : public DecodeStream {
 public:
  // Table codes run from 258 upward, and next_code_ can reach 4097 before ProcessNextCode clears
  // the table. sequence_ has the same size, which bounds the longest sequence.
  static constexpr std::int32_t kTableSize = 4097;

  LzwDecoder(StreamPtr source, std::int32_t predictor, std::int32_t columns, std::int32_t colors,
             std::int32_t bits_per_component, std::int32_t early_change);

  StreamKind GetKind() const override { return kStreamLzw; }
  void Reset() override;
  int GetChar() override;
  int PeekChar() override;
  // The raw decoded bytes, which the row predictor reads.
  int GetPrePredictorChar() override { return GetRawChar(); }
  std::int32_t ReadBlock(std::uint8_t* buffer, std::int32_t count) override;
  std::optional<EngineString> GetPostScriptFilter(int level, std::string_view indent) override;
  bool MayHoldBinary(bool) override { return Source().MayHoldBinary(true); }

 private:
  // A sequence stored as the code of its prefix (head) plus one last byte (tail), together with
  // its total length.
  struct TableEntry {
    std::int32_t length;
    std::int32_t head;
    std::uint8_t tail;
  };

  ~LzwDecoder() override = default;
  int GetRawChar();
  bool ProcessNextCode();
  void ClearTable();
  int ReadCode();

  std::unique_ptr<RowPredictor> predictor_;
  std::int32_t early_change_;
  bool at_end_ = false;
  std::uint32_t input_buffer_ = 0;
  std::int32_t input_bits_ = 0;
  std::array<TableEntry, kTableSize> table_{};  // zeroed: no stale sequence is ever read
  std::int32_t next_code_ = 258;
  std::int32_t code_bits_ = 9;
  // The code just decoded, and the length of its sequence, which the next table entry extends by
  // one byte.
  std::int32_t previous_code_ = 0;
  std::int32_t previous_length_ = 0;
  // The first byte of the last sequence decoded.
  std::uint8_t new_char_ = 0;
  // The bytes of the current code, served from sequence_index_ up to sequence_length_. Once these
  // are equal a new code is needed.
  std::array<std::uint8_t, kTableSize> sequence_{};
  std::int32_t sequence_length_ = 0;
  std::int32_t sequence_index_ = 0;
  // True right after a clear: the next code adds no table entry.
  bool first_ = true;
};

}  // namespace tv
