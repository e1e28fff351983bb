// The FlateDecode filter: a zlib stream (RFC 1950 header, RFC 1951 deflate
// data) inflated by the reader's own table-driven decoder with a 32 KB
// window, optionally followed by a PNG or TIFF row predictor.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/reader/streams/DecodeStream.h"
#include "engine/reader/streams/RowPredictor.h"

namespace tv {

class FlateDecoder final : public DecodeStream {
 public:
  static constexpr std::int32_t kWindowSize = 32768;

  // predictor 1 means none; refused predictor parameters drop the predictor.
  FlateDecoder(StreamPtr source, std::int32_t predictor, std::int32_t columns, std::int32_t colors,
               std::int32_t bits_per_component);

  StreamKind GetKind() const override { return kStreamFlate; }
  void Reset() override;
  int GetChar() override;
  int PeekChar() override;
  int GetPrePredictorChar() override;
  std::int32_t ReadBlock(std::uint8_t* buffer, std::int32_t count) override;
  std::optional<EngineString> GetPostScriptFilter(int level, std::string_view indent) override;
  bool MayHoldBinary(bool) override { return Source().MayHoldBinary(true); }

  // One entry of a decoding table: the code's length in bits (0: no code)
  // and its symbol.
  struct HuffmanEntry {
    std::uint16_t length;
    std::uint16_t value;
  };
  // 2^max_length entries, indexed by the next max_length input bits.
  struct HuffmanTable {
    const HuffmanEntry* entries = nullptr;
    std::int32_t max_length = 0;
  };

 private:
  ~FlateDecoder() override = default;

  // Raw inflated bytes.
  int GetRawChar();
  std::int32_t ReadRawBlock(std::uint8_t* buffer, std::int32_t count);
  // Fills the window with more output; false at the end of the data.
  bool DecodeMore();
  bool StartBlock();
  bool ReadDynamicTables();
  void DecodeCompressed();
  void CopyStored();
  void EndWithError();

  bool NextInputByte(int& byte);
  // Fills the bit buffer: with whole bytes up to 57 or more bits, or, over
  // an in-place source, only up to needed bits.
  void TopUpBits(std::int32_t needed);
  int ReadBits(std::int32_t count);
  int ReadCode(const HuffmanTable& table);

  std::unique_ptr<RowPredictor> predictor_;
  // The window and the block of source bytes, made by the first Reset: a
  // stream fetched only for its dictionary or its stored bytes never
  // inflates. A match reaching back before the first output byte copies
  // zeros.
  struct Buffers {
    std::array<std::uint8_t, kWindowSize> window{};
    std::array<std::uint8_t, 4096> input{};
  };
  std::unique_ptr<Buffers> buffers_;
  std::uint32_t window_index_ = 0;
  std::uint32_t remain_ = 0;
  std::uint64_t bit_buffer_ = 0;
  std::int32_t bit_count_ = 0;
  // Source bytes are read in blocks: inflating needs no byte of the source
  // past the deflate data. A source read in place (inline image data) goes
  // on into the content after the image, so it is read byte by byte and
  // never more than a code needs: the decoder ends within two bytes of its
  // data's end, inside the zlib trailer.
  bool exact_input_ = false;
  std::int32_t input_pos_ = 0;
  std::int32_t input_end_ = 0;
  std::array<std::int32_t, 288 + 32> code_lengths_{};
  std::vector<HuffmanEntry> literal_storage_;
  std::vector<HuffmanEntry> distance_storage_;
  HuffmanTable literal_table_;
  HuffmanTable distance_table_;
  bool compressed_block_ = false;
  std::int32_t block_length_ = 0;
  bool end_of_block_ = true;
  bool end_of_data_ = true;
};

}  // namespace tv
