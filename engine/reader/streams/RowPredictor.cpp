/*
 * Undoes PNG and TIFF predictors one row at a time. LoadRow pulls a row of raw bytes through the
 * decoder's GetPrePredictorChar and rebuilds each byte in place. GetChar, PeekChar and ReadBlock
 * then serve row_ from read_index_ until it is used up. row_ begins with pixel_bytes_ zero bytes
 * that stand in for the pixel left of the first one, and the rest of the buffer still holds the
 * previous row, which serves as the "up" row for PNG. PNG rows start with a tag byte that picks
 * their filter, while TIFF predictor 2 is undone over the whole row once it is read.
 */
#include "engine/reader/streams/RowPredictor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/reader/streams/DataStream.h"

namespace tv {

RowPredictor::RowPredictor(DataStream& decoder, std::int32_t predictor, std::int32_t width,
                           std::int32_t components, std::int32_t bits)
    : decoder_(decoder),
      predictor_(predictor),
      width_(width),
      components_(components),
      bits_(bits) {
  // Components up to 32 at up to 16 bits keep pixel_bytes_ at or below 64, which is what
  // upper_left holds. The divisions keep width * components * bits inside int range. Refused
  // values return with ok_ still false.
  if (width <= 0 || components <= 0 || bits <= 0 || components > 32 || bits > 16 ||
      width >= 2147483647 / components || width * components >= 2147483640 / bits) {
    return;
  }
  const std::int64_t values = std::int64_t{width} * components;
  // Example: 5 columns, 3 colors, 8 bits give pixel_bytes_ 3 and row_bytes_ 15 + 3 = 18. Example:
  // 10 columns, 1 color, 1 bit give 1 and 2 + 1 = 3.
  pixel_bytes_ = (components * bits + 7) / 8;
  const std::int64_t row_bytes = (values * bits + 7) / 8 + pixel_bytes_;
  if (row_bytes > kMaxRowBytes) return;
  row_bytes_ = static_cast<std::int32_t>(row_bytes);
  row_.assign(static_cast<std::size_t>(row_bytes_), 0);
  // A read index at the row's end means no row is loaded, so the first read loads one.
  read_index_ = row_bytes_;
  ok_ = true;
}

void RowPredictor::Reset() {
  // Zeroing makes every "up" neighbour of the first row zero.
  std::fill(row_.begin(), row_.end(), 0);
  read_index_ = row_bytes_;
}

int RowPredictor::GetChar() {
  if (read_index_ >= row_bytes_ && !LoadRow()) return -1;
  return row_[static_cast<std::size_t>(read_index_++)];
}

int RowPredictor::PeekChar() {
  if (read_index_ >= row_bytes_ && !LoadRow()) return -1;
  return row_[static_cast<std::size_t>(read_index_)];
}

std::int32_t RowPredictor::ReadBlock(std::uint8_t* buffer, std::int32_t count) {
  std::int32_t read = 0;
  while (read < count) {
    if (read_index_ >= row_bytes_ && !LoadRow()) break;
    const std::int32_t run = std::min(count - read, row_bytes_ - read_index_);
    std::memcpy(buffer + read, row_.data() + read_index_, static_cast<std::size_t>(run));
    read_index_ += run;
    read += run;
  }
  return read;
}

bool RowPredictor::LoadRow() {
  std::int32_t method = predictor_;
  // Predictor values of 10 and above only select PNG: each row's tag picks the method (tag 1 gives
  // 11 Sub, 2 Up, 3 Average, 4 Paeth). Tag 0, unknown tags, and predictor 2 match no case, so
  // their bytes are taken as they come.
  if (predictor_ >= 10) {
    const int tag = decoder_.GetPrePredictorChar();
    if (tag < 0) return false;
    method = tag + 10;
  }
  std::uint8_t* row = row_.data();
  // The bytes of the row above, left of the current one: upper-left for Paeth.
  // (pixel bytes are at most 32 components x 16 bits = 64 bytes)
  std::uint8_t upper_left[65] = {};
  const std::int32_t pb = pixel_bytes_;
  // Before row[i] is overwritten it is pushed into upper_left, so upper_left[pb] is the old byte
  // one pixel to the left: the upper-left for Paeth. For the first pixel that byte is 0.
  for (std::int32_t i = pb; i < row_bytes_; ++i) {
    for (std::int32_t j = pb; j > 0; --j) upper_left[j] = upper_left[j - 1];
    upper_left[0] = row[i];
    const int c = decoder_.GetPrePredictorChar();
    if (c < 0) {
      if (i == pb) return false;
      break;  // a truncated last row is delivered as far as it was read
    }
    const int left = row[i - pb];
    const int up = row[i];
    const int corner = upper_left[pb];
    int value = c;
    switch (method) {
      case 11:
        value = left + c;
        break;
      case 12:
        value = up + c;
        break;
      case 13:
        // The average is rounded down. All sums are done in int and reduced modulo 256 by the cast
        // below.
        value = ((left + up) >> 1) + c;
        break;
      case 14: {
        // Paeth picks the neighbour nearest to left + up - corner, with ties going to left, then
        // up. Example: left 10, up 20, corner 15 give p 15, pa 5, pb 5, pc 0, so corner is used.
        const int p = left + up - corner;
        const int pa = std::abs(p - left);
        const int pbv = std::abs(p - up);
        const int pc = std::abs(p - corner);
        value = (pa <= pbv && pa <= pc) ? left + c : (pbv <= pc ? up + c : corner + c);
        break;
      }
      default:
        break;
    }
    row[i] = static_cast<std::uint8_t>(value);
  }
  // Only exactly 2 takes the TIFF step, and only after the whole row is in.
  if (predictor_ == 2) UndoTiffPrediction();
  // Reading starts past the zero padding.
  read_index_ = pb;
  return true;
}

// Each sample is added to the same component one pixel earlier. The work runs left to right in
// place, so that earlier sample is already undone. The first pixel is left as it is.
void RowPredictor::UndoTiffPrediction() {
  std::uint8_t* row = row_.data() + pixel_bytes_;
  const std::int32_t bytes = row_bytes_ - pixel_bytes_;
  if (bits_ == 8) {
    for (std::int32_t i = components_; i < bytes; ++i) {
      row[i] = static_cast<std::uint8_t>(row[i] + row[i - components_]);
    }
    return;
  }
  if (bits_ == 16) {
    // Big-endian 16-bit samples, each added to the same component one pixel before.
    const std::int32_t step = 2 * components_;
    // Sums wrap at 65536 and are stored back big-endian. Example: 0x00FF plus 0x0001 gives the
    // bytes 01 00.
    for (std::int32_t i = step; i + 1 < bytes; i += 2) {
      const unsigned value =
          (unsigned{row[i]} << 8 | row[i + 1]) + (unsigned{row[i - step]} << 8 | row[i - step + 1]);
      row[i] = static_cast<std::uint8_t>(value >> 8);
      row[i + 1] = static_cast<std::uint8_t>(value);
    }
    return;
  }
  if (bits_ > 8) return;  // other widths above 8 pass unchanged
  // Widths below 8: walk the values bit by bit, most significant first, so
  // that values crossing a byte boundary are handled as well.
  const unsigned mask = (1u << bits_) - 1;
  unsigned previous[32] = {};
  const std::int64_t values = std::int64_t{width_} * components_;
  for (std::int64_t v = 0; v < values; ++v) {
    const std::int64_t first_bit = v * bits_;
    unsigned coded = 0;
    for (std::int32_t k = 0; k < bits_; ++k) {
      const std::int64_t b = first_bit + k;
      coded = coded << 1 | ((row[b / 8] >> (7 - b % 8)) & 1u);
    }
    const std::size_t component = static_cast<std::size_t>(v % components_);
    const unsigned value = (previous[component] + coded) & mask;
    previous[component] = value;
    for (std::int32_t k = 0; k < bits_; ++k) {
      const std::int64_t b = first_bit + k;
      const unsigned bit = (value >> (bits_ - 1 - k)) & 1u;
      const int shift = static_cast<int>(7 - b % 8);
      row[b / 8] = static_cast<std::uint8_t>((row[b / 8] & ~(1u << shift)) | (bit << shift));
    }
  }
}

}  // namespace tv
