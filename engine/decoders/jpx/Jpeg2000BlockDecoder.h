// The embedded block decoder of JPEG 2000: the significance propagation,
// magnitude refinement and cleanup passes of one code-block over its
// codeword bytes, with the standard's context tables, and the
// dequantisation of what they decoded.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/decoders/MqDecoder.h"

namespace tv {

// A code-block is decoded through at most this many bit-planes, so that a
// magnitude (one bit per plane) stays below 2^30; the passes of further
// planes are dropped.
inline constexpr std::uint32_t kJpxMaxMagnitudeBits = 30;
inline constexpr std::uint32_t kJpxMaxCodingPasses = 1 + 3 * (kJpxMaxMagnitudeBits - 1);

// Context numbers.
inline constexpr std::uint32_t kJpxSignContext = 9;
inline constexpr std::uint32_t kJpxRefinementContext = 14;
inline constexpr std::uint32_t kJpxRunLengthContext = 17;
inline constexpr std::uint32_t kJpxUniformContext = 18;
inline constexpr std::uint32_t kJpxContextCount = 19;

// The significance context of a sample from its significant neighbours: H
// horizontal (0-2), V vertical (0-2), D diagonal (0-4), and the band column
// (0 HL, 1 LL and LH, 2 HH); entry ((15 * H + 5 * V + D) * 3 + band).
extern const std::array<std::uint8_t, 135> kJpxSignificanceContexts;
// The sign context and XOR bit from the horizontal and vertical sign states
// (each 2 + the signs of the two significant neighbours in that direction):
// entry [h][v] = context | (xor << 7).
extern const std::array<std::array<std::uint8_t, 5>, 5> kJpxSignContexts;

// How the decoded values of a band become coefficients.
struct Jpeg2000Dequantisation {
  // B: the shift that brings a value decoded through every bit-plane to the
  // coefficient's scale (16 more with the irreversible transform).
  std::int64_t shiftBase = 0;
  double factor = 0;          // the step's mantissa factor; 0 when not quantised
  bool dropFraction = false;  // not quantised but irreversible
};

class Jpeg2000BlockDecoder {
 public:
  struct Input {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    // With a codeword segment per pass: where each pass's segment ends in
    // data; null when all passes form one codeword.
    const std::uint32_t* segmentEnds = nullptr;
    std::uint32_t passes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t orientation = 1;  // the significance table's band column
    std::uint8_t style = 0;         // code-block style bits
    std::int64_t position = -1;     // where a segmentation symbol warning is reported
  };

  Jpeg2000BlockDecoder();

  // Runs the passes (at most kJpxMaxCodingPasses); afterwards the accessors
  // describe the code-block.
  void Decode(const Input& input);

  std::uint32_t CleanupPasses() const { return cleanups_; }
  // The decoded magnitude of sample (x, y) in units of its last bit-plane,
  // and its sign.
  std::uint32_t Magnitude(std::uint32_t x, std::uint32_t y) const {
    return magnitudes_[y * width_ + x];
  }
  bool Negative(std::uint32_t x, std::uint32_t y) const;

  // Writes the dequantised values into the coefficient array (row stride
  // given); samples decoded as 0 are left as they are.
  void Dequantise(std::int32_t* out, std::size_t stride, std::uint32_t zeroBitPlanes,
                  const Jpeg2000Dequantisation& q) const;
  void Dequantise(double* out, std::size_t stride, std::uint32_t zeroBitPlanes,
                  const Jpeg2000Dequantisation& q) const;

 private:
  template <typename T>
  void DequantiseInto(T* out, std::size_t stride, std::uint32_t zeroBitPlanes,
                      const Jpeg2000Dequantisation& q) const;
  void ResetContexts();
  void StartSegment(std::uint32_t begin, std::uint32_t end);
  template <bool Causal>
  void SignificancePass();
  template <bool Causal>
  void RefinementPass();
  template <bool Causal>
  void CleanupPass();
  int DecodeSign(MqDecoder::Local& mq, std::uint32_t flags);
  // Sample k of a stripe column becomes significant; its neighbours learn it.
  void SetSignificant(std::uint16_t* column, std::uint32_t k, bool negative);
  std::size_t FlagIndex(std::uint32_t x, std::uint32_t y) const;

  // One flag word per sample, laid out by stripe columns: the four rows of
  // a stripe's column side by side, so that one load sees a whole column.
  // A border column on each side and a border stripe above and below are
  // never significant.
  std::vector<std::uint16_t> flags_;
  std::vector<std::uint32_t> magnitudes_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t stride_ = 0;  // columns per stripe of the flags
  std::uint32_t orientation_ = 1;
  std::uint32_t cleanups_ = 0;
  MqContextTable contexts_{static_cast<std::int32_t>(kJpxContextCount)};
  MqDecoder mq_;
};

}  // namespace tv
