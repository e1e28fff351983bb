// The code-block decoder's context tables and its bounds on damaged data;
// its decoding proper is checked by the fixtures against their sources.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/decoders/jpx/Jpeg2000BlockDecoder.h"
#include "engine/decoders/jpx/Jpeg2000Tile.h"
#include "tests/engine/decoders/JpxTestSupport.h"

namespace tv {
namespace {

std::uint8_t Significance(int h, int v, int d, int band) {
  return kJpxSignificanceContexts[static_cast<std::size_t>((15 * h + 5 * v + d) * 3 + band)];
}

TEST(JpxBlockDecoder, SignificanceContextsFollowTheStandardsTable) {
  // LL and LH bands (column 1): horizontal neighbours weigh most.
  EXPECT_EQ(Significance(2, 0, 0, 1), 8);
  EXPECT_EQ(Significance(1, 1, 0, 1), 7);
  EXPECT_EQ(Significance(1, 0, 3, 1), 6);
  EXPECT_EQ(Significance(1, 0, 0, 1), 5);
  EXPECT_EQ(Significance(0, 2, 4, 1), 4);
  EXPECT_EQ(Significance(0, 1, 0, 1), 3);
  EXPECT_EQ(Significance(0, 0, 2, 1), 2);
  EXPECT_EQ(Significance(0, 0, 1, 1), 1);
  EXPECT_EQ(Significance(0, 0, 0, 1), 0);
  // HL (column 0) swaps horizontal and vertical.
  EXPECT_EQ(Significance(0, 2, 0, 0), 8);
  EXPECT_EQ(Significance(2, 0, 0, 0), 4);
  EXPECT_EQ(Significance(1, 0, 0, 0), 3);
  // HH (column 2): diagonal neighbours weigh most.
  EXPECT_EQ(Significance(0, 0, 3, 2), 8);
  EXPECT_EQ(Significance(1, 0, 2, 2), 7);
  EXPECT_EQ(Significance(0, 0, 2, 2), 6);
  EXPECT_EQ(Significance(2, 0, 1, 2), 5);
  EXPECT_EQ(Significance(0, 1, 1, 2), 4);
  EXPECT_EQ(Significance(0, 0, 1, 2), 3);
  EXPECT_EQ(Significance(1, 1, 0, 2), 2);
  EXPECT_EQ(Significance(0, 1, 0, 2), 1);
}

TEST(JpxBlockDecoder, SignContextsFollowTheStandardsTable) {
  // {context | xor << 7} by horizontal and vertical sign state.
  EXPECT_EQ(kJpxSignContexts[2][2], 9);
  EXPECT_EQ(kJpxSignContexts[4][0], 11);
  EXPECT_EQ(kJpxSignContexts[0][4], 11 | 0x80);
  EXPECT_EQ(kJpxSignContexts[3][3], 13);
  EXPECT_EQ(kJpxSignContexts[1][1], 13 | 0x80);
  EXPECT_EQ(kJpxSignContexts[2][0], 10 | 0x80);
  EXPECT_EQ(kJpxSignContexts[2][4], 10);
  EXPECT_EQ(kJpxSignContexts[0][2], 12 | 0x80);
  EXPECT_EQ(kJpxSignContexts[4][2], 12);
}

std::vector<std::uint8_t> Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> data(size);
  for (auto& byte : data) byte = static_cast<std::uint8_t>(random() % 0x90);  // no markers
  return data;
}

TEST(JpxBlockDecoder, NoMoreBitPlanesThanMagnitudesHold) {
  // Damaged data may announce any number of passes: they stop at 30
  // bit-planes, in every style, whatever the bytes say.
  const std::vector<std::uint8_t> data = Noise(6000, 1);
  for (const std::uint8_t style : {0x00, 0x02, 0x08, 0x0A}) {
    Jpeg2000BlockDecoder decoder;
    Jpeg2000BlockDecoder::Input input;
    input.data = data.data();
    input.size = static_cast<std::uint32_t>(data.size());
    input.passes = 500;
    input.width = 17;
    input.height = 9;
    input.orientation = 2;
    input.style = style;
    decoder.Decode(input);
    EXPECT_EQ(decoder.CleanupPasses(), kJpxMaxMagnitudeBits) << int{style};
    std::uint32_t largest = 0;
    for (std::uint32_t y = 0; y < input.height; ++y)
      for (std::uint32_t x = 0; x < input.width; ++x)
        largest = std::max(largest, decoder.Magnitude(x, y));
    EXPECT_LT(largest, 1u << kJpxMaxMagnitudeBits);
    EXPECT_GT(largest, 0u);
  }
}

TEST(JpxBlockDecoder, PassesStopOnceTheDecoderReadsOnlyFill) {
  // Passes announced over too few bytes: the decoder stops a few fill bytes
  // past the data instead of decoding noise through every pass.
  const std::vector<std::uint8_t> data = Noise(12, 5);
  Jpeg2000BlockDecoder decoder;
  Jpeg2000BlockDecoder::Input input;
  input.data = data.data();
  input.size = static_cast<std::uint32_t>(data.size());
  input.passes = kJpxMaxCodingPasses;
  input.width = input.height = 64;
  decoder.Decode(input);
  EXPECT_LE(decoder.CleanupPasses(), 2u);
  // Without bytes every decision is the likely one: nothing becomes
  // significant, and each pass is a run-length decision per column.
  input.size = 0;
  decoder.Decode(input);
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) EXPECT_EQ(decoder.Magnitude(x, y), 0u);
}

TEST(JpxBlockDecoder, DequantisationSaturatesDamagedShifts) {
  const std::vector<std::uint8_t> data = Noise(800, 2);
  Jpeg2000BlockDecoder decoder;
  Jpeg2000BlockDecoder::Input input;
  input.data = data.data();
  input.size = static_cast<std::uint32_t>(data.size());
  input.passes = 10;
  input.width = input.height = 8;
  decoder.Decode(input);
  Jpeg2000Dequantisation huge;
  huge.shiftBase = 70;  // far more bit-planes than 32-bit values hold
  std::vector<std::int32_t> narrow(64);
  decoder.Dequantise(narrow.data(), 8, 0, huge);
  std::vector<double> wide(64);
  decoder.Dequantise(wide.data(), 8, 0, huge);
  Jpeg2000Dequantisation none;
  none.shiftBase = 0;
  std::vector<std::int32_t> shifted(64);
  decoder.Dequantise(shifted.data(), 8, 0xFFFFFFFFu, none);  // zero bit-planes from a damaged tree
  bool saturated = false;
  for (std::size_t i = 0; i < 64; ++i) {
    if (decoder.Magnitude(static_cast<std::uint32_t>(i % 8), static_cast<std::uint32_t>(i / 8)) ==
        0)
      continue;
    saturated = saturated || narrow[i] == INT32_MAX || narrow[i] == INT32_MIN;
    EXPECT_GE(std::abs(wide[i]), 4e18);
    EXPECT_TRUE(shifted[i] == 0 || shifted[i] == -1);
  }
  EXPECT_TRUE(saturated);
}

TEST(JpxBlockDecoder, AWrongSegmentationSymbolIsReportedOncePerCleanupPass) {
  const std::vector<std::uint8_t> data = Noise(400, 3);
  test::ReportLog log;
  Jpeg2000BlockDecoder decoder;
  Jpeg2000BlockDecoder::Input input;
  input.data = data.data();
  input.size = static_cast<std::uint32_t>(data.size());
  input.passes = 10;  // four cleanup passes
  input.width = input.height = 16;
  input.style = kJpxStyleSegmentationSymbols;
  decoder.Decode(input);
  EXPECT_EQ(decoder.CleanupPasses(), 4u);  // decoding goes on after a wrong symbol
  const int warnings = static_cast<int>(log.records.size());
  EXPECT_GE(warnings, 1);
  EXPECT_LE(warnings, 4);
  EXPECT_TRUE(log.Has(kErrSyntaxWarning, "Missing or invalid segmentation symbol in JPX stream"));
}

TEST(JpxBlockDecoder, ASegmentPerPassStartsTheDecoderAfresh) {
  // Three passes in three segments, the same bytes each: the decoder
  // restarts on every segment, so the cleanup's decisions repeat whatever
  // came before. With one codeword the result differs.
  const std::vector<std::uint8_t> segment = Noise(30, 4);
  std::vector<std::uint8_t> data;
  for (int i = 0; i < 3; ++i) data.insert(data.end(), segment.begin(), segment.end());
  const std::uint32_t ends[] = {30, 60, 90};
  const auto decode = [&](const std::uint32_t* segmentEnds, std::uint32_t size,
                          std::uint32_t passes) {
    Jpeg2000BlockDecoder decoder;
    Jpeg2000BlockDecoder::Input input;
    input.data = data.data();
    input.size = size;
    input.segmentEnds = segmentEnds;
    input.passes = passes;
    input.width = input.height = 8;
    input.style = segmentEnds != nullptr ? kJpxStyleTerminateEachPass : 0;
    decoder.Decode(input);
    std::vector<std::int64_t> values;
    for (std::uint32_t y = 0; y < 8; ++y)
      for (std::uint32_t x = 0; x < 8; ++x)
        values.push_back(decoder.Negative(x, y) ? -std::int64_t{decoder.Magnitude(x, y)}
                                                : decoder.Magnitude(x, y));
    return values;
  };
  // The first pass alone reads only its own segment either way.
  EXPECT_EQ(decode(ends, 90, 1), decode(nullptr, 30, 1));
  EXPECT_NE(decode(ends, 90, 3), decode(nullptr, 90, 3));
}

}  // namespace
}  // namespace tv
