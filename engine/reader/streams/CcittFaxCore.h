// The decoding engine of the CCITTFaxDecode filter: ITU-T T.4 one- and
// two-dimensional and T.6 (Group 4) bi-level data, one bit per pixel, rows
// padded to whole bytes, most significant bit first. Rows are kept as lists
// of colour-change positions; damaged data never stops decoding, it is
// clipped, and with EndOfLine markers decoding resynchronises on the next one.
// The stream class of the filter owns the source and forwards to this core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/ByteSource.h"

namespace tv {

// The DecodeParms entries of the filter, with their defaults.
struct CcittFaxParams {
  std::int32_t k = 0;  // < 0: all rows 2-D (G4); 0: all 1-D; > 0: each row tagged
  bool end_of_line = false;
  bool encoded_byte_align = false;
  std::int32_t columns = 1728;
  std::int32_t rows = 0;
  bool end_of_block = true;
  bool black_is_1 = false;

  // Reads the entries when params is a dictionary; a value of another type
  // than the entry's counts as absent.
  static CcittFaxParams FromParams(const PdfObject& params);
};

class CcittFaxCore {
 public:
  // Wider rows than this are refused (the decoder yields no data): each row
  // costs two run-end arrays of the width, and no real scan comes near.
  static constexpr std::int32_t kMaxColumns = 1 << 18;
  // Make-up codes are summed into a run length only up to this bound, so a
  // long chain of them cannot overflow; any run past the row is clipped.
  static constexpr std::int32_t kMaxRunLength = 1 << 30;

  // The source must outlive the core.
  CcittFaxCore(ByteSource& source, const CcittFaxParams& params);

  // Rewinds the source and starts decoding at the first row.
  void Reset();
  // The next output byte, or -1 after the last row.
  int GetChar();
  int PeekChar();
  // The filter's own PostScript text, or nothing when the level has no form
  // for it; the stream class prefixes the indent and the chain below.
  std::optional<std::string> PostScriptFilter(int level) const;

  // Columns after clamping; the row width of the output is (columns + 7) / 8.
  std::int32_t Columns() const { return columns_; }

 private:
  enum class Mode { kPass, kHorizontal, kVertical, kEndOfData };
  struct ModeCode {
    Mode mode;
    std::int32_t delta;  // vertical: -3..3
  };

  std::int32_t LookBits(int count);
  void EatBits(int count) { input_bits_ = input_bits_ > count ? input_bits_ - count : 0; }
  std::int32_t ReadRunCode(int colour);
  std::int32_t ReadRun(int colour);
  ModeCode ReadMode();

  std::int32_t Position() const { return coding_line_[static_cast<std::size_t>(a0i_)]; }
  std::int32_t ReferenceAt(std::int32_t index) const;
  void AddRun(std::int32_t a1, int colour);
  void AddRunBackwards(std::int32_t a1, int colour);
  void AdvanceReference(std::int32_t& b1) const;

  void DecodeRow();
  void DecodeTwoDimensionalRow();
  void DecodeOneDimensionalRow();
  void FinishRow();
  void EmitRow();

  ByteSource& source_;
  std::int32_t encoding_;
  bool end_of_line_;
  bool byte_align_;
  std::int32_t columns_;
  std::int32_t rows_;
  bool end_of_block_;
  bool black_is_1_;
  bool usable_;  // false when the width was refused

  bool end_of_data_ = false;
  bool next_row_two_dimensional_ = false;
  std::int64_t row_ = 0;  // 64-bit: Rows may be any 32-bit value
  std::uint64_t input_buffer_ = 0;
  int input_bits_ = 0;
  bool source_ended_ = false;

  std::vector<std::int32_t> coding_line_;     // columns + 1 run ends
  std::vector<std::int32_t> reference_line_;  // columns + 2 run ends
  std::int32_t reference_count_ = 0;
  std::int32_t a0i_ = 0;
  bool bad_row_ = false;

  std::vector<std::uint8_t> row_bytes_;
  std::size_t output_pos_ = 0;
};

}  // namespace tv
