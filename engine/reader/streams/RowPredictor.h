// Undoes the PNG and TIFF predictors of the Flate and LZW filters, one row at
// a time, over the raw bytes its decoder gives through GetPrePredictorChar.
#pragma once

#include <cstdint>
#include <vector>

namespace tv {

class DataStream;

class RowPredictor {
 public:
  // A row longer than this is refused (the data then passes unpredicted):
  // it bounds the row buffer that a hostile /Columns could ask for.
  static constexpr std::int32_t kMaxRowBytes = 16 * 1024 * 1024;

  // predictor 2 is TIFF, 10 and above PNG; width is Columns, components
  // Colors, bits BitsPerComponent.
  RowPredictor(DataStream& decoder, std::int32_t predictor, std::int32_t width,
               std::int32_t components, std::int32_t bits);

  // False when the parameters are refused; the owner then drops it.
  bool IsOk() const { return ok_; }
  // Back to the start state: row buffer zeroed, no row loaded.
  void Reset();
  int GetChar();
  int PeekChar();
  std::int32_t ReadBlock(std::uint8_t* buffer, std::int32_t count);

 private:
  bool LoadRow();
  void UndoTiffPrediction();

  DataStream& decoder_;
  std::int32_t predictor_;
  std::int32_t width_;
  std::int32_t components_;
  std::int32_t bits_;
  std::int32_t pixel_bytes_ = 0;
  std::int32_t row_bytes_ = 0;
  std::vector<std::uint8_t> row_;
  std::int32_t read_index_ = 0;
  bool ok_ = false;
};

}  // namespace tv
