// A JBIG2 encoder for tests and benchmarks only: it writes the embedded
// organisation (segment headers and data, no file header) with the MQ
// arithmetic coder, the standard Huffman tables and MMR, so that fixtures of
// every region kind can be made from bitmaps. Contexts and placements are
// written out pixel by pixel from their definitions, independently of the
// decoder's shortcuts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/decoders/jbig2/Jbig2Huffman.h"

namespace tv::test {

using ByteVector = std::vector<std::uint8_t>;

// One byte per pixel, 1 = black.
struct TestBitmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;

  TestBitmap() = default;
  TestBitmap(std::int32_t w, std::int32_t h, int value = 0)
      : width(w),
        height(h),
        pixels(static_cast<std::size_t>(w) * h, static_cast<std::uint8_t>(value)) {}
  int Get(std::int64_t x, std::int64_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[static_cast<std::size_t>(y * width + x)];
  }
  void Set(std::int64_t x, std::int64_t y, int value) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(value);
  }
  bool operator==(const TestBitmap&) const = default;
  // The JBIG2 combination of src at (x, y).
  void Combine(const TestBitmap& src, std::int64_t x, std::int64_t y, int op);
  TestBitmap Slice(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const;
  // Packed rows, 1 = black, as a PBM (P4) file body has them.
  ByteVector Packed() const;
};

TestBitmap ReadPbm(const std::string& path);
void WritePbm(const std::string& path, const TestBitmap& bitmap);
// Text-like test pictures: random "glyph" blobs, lines and noise.
TestBitmap MakeTextPage(std::int32_t width, std::int32_t height, std::uint32_t seed);

class MqEncoder {
 public:
  MqEncoder();
  void Encode(std::uint32_t context, int bit, std::vector<std::uint8_t>& states);
  // An integer (or the out-of-band value) with a 512-context table.
  void EncodeInteger(std::int64_t value, std::vector<std::uint8_t>& states);
  void EncodeOob(std::vector<std::uint8_t>& states);
  void EncodeSymbolId(std::uint32_t id, int codeLength, std::vector<std::uint8_t>& states);
  // Ends the code (with the 0xFF 0xAC marker) and gives the bytes.
  ByteVector Finish();

 private:
  void ByteOut();
  void RenormE();
  void IntegerBit(int bit, std::vector<std::uint8_t>& states);

  ByteVector out_;  // out_[0] is the byte before the first, dropped at the end
  std::uint32_t a_, c_;
  int ct_;
  std::uint32_t prev_ = 1;
};

// Bits most significant first.
class BitWriter {
 public:
  void Put(std::uint32_t value, int count);
  void Align();
  ByteVector Take();

 private:
  ByteVector out_;
  std::uint32_t buffer_ = 0;
  int bits_ = 0;
};

// Writes value with a Huffman table (standard or built with BuildHuffmanCodes).
void HuffmanEncode(BitWriter& writer, const Jbig2HuffmanLine* table, std::int64_t value);
void HuffmanEncodeOob(BitWriter& writer, const Jbig2HuffmanLine* table);

// T.6 (Group 4) coding of the bitmap, ending with the end-of-block code when
// asked, padded to a whole byte.
ByteVector EncodeMmr(const TestBitmap& bitmap, bool endOfBlock);

using AtPixels = std::array<std::array<int, 2>, 4>;  // (x, y) pairs
inline constexpr AtPixels kNominalAt = {{{3, -1}, {-3, -1}, {2, -2}, {-2, -2}}};

// Generic region coding of the bitmap into the encoder's stream.
void EncodeGeneric(MqEncoder& mq, std::vector<std::uint8_t>& contexts, const TestBitmap& bitmap,
                   int templateId, bool typicalPrediction, const AtPixels& at,
                   const TestBitmap* skip = nullptr);
// Generic refinement coding of bitmap against reference placed at (dx, dy).
void EncodeRefinement(MqEncoder& mq, std::vector<std::uint8_t>& contexts, const TestBitmap& bitmap,
                      int templateId, bool typicalPrediction, const TestBitmap& reference,
                      std::int32_t dx, std::int32_t dy,
                      const std::array<std::array<int, 2>, 2>& at);

// Segment writing.
struct SegmentHeader {
  std::uint32_t number = 0;
  int type = 0;
  std::vector<std::uint32_t> referred;
  std::uint32_t page = 1;
  bool longPageField = false;
  bool longReferredForm = false;
  bool unknownLength = false;
};
ByteVector Segment(const SegmentHeader& header, const ByteVector& data);
ByteVector PageInfo(std::uint32_t width, std::uint32_t height, int defaultPixel = 0,
                    int defaultCombination = 0, std::uint16_t striping = 0);
void PutU32(ByteVector& out, std::uint32_t value);
void PutU16(ByteVector& out, std::uint32_t value);
void PutU8(ByteVector& out, std::uint32_t value);
ByteVector RegionInfo(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y,
                      int combination);
void Append(ByteVector& out, const ByteVector& more);

// Generic region segment data (region info included).
ByteVector GenericRegionData(const TestBitmap& bitmap, std::uint32_t x, std::uint32_t y,
                             int combination, int templateId, bool typicalPrediction,
                             const AtPixels& at);
ByteVector MmrRegionData(const TestBitmap& bitmap, std::uint32_t x, std::uint32_t y,
                         int combination, const ByteVector& mmr);
ByteVector RefinementRegionData(const TestBitmap& bitmap, std::uint32_t x, std::uint32_t y,
                                int combination, int templateId, bool typicalPrediction,
                                const TestBitmap& reference,
                                const std::array<std::array<int, 2>, 2>& at);

// A symbol of a dictionary: generic-coded, or refined from an earlier symbol
// (refineFrom >= 0), or an aggregate of instances (instances non-empty).
struct TextInstance {
  std::uint32_t id = 0;
  std::int64_t s = 0;  // along the strip, at the reference corner
  std::int64_t t = 0;  // across, at the reference corner
  // Refinement of the instance (refine flag set when `refined` is non-empty).
  bool refine = false;
  std::int32_t rdw = 0, rdh = 0, rdx = 0, rdy = 0;
  TestBitmap refined;
};
struct DictionarySymbol {
  TestBitmap bitmap;
  std::int32_t refineFrom = -1;
  std::int32_t dx = 0, dy = 0;
  std::vector<TextInstance> instances;  // aggregate
};

struct DictionaryOptions {
  bool huffman = false;
  bool refineAggregate = false;
  int templateId = 0;
  AtPixels at = kNominalAt;
  int refinementTemplate = 0;
  std::array<std::array<int, 2>, 2> refinementAt = {{{-1, -1}, {-1, -1}}};
  bool mmrCollective = false;  // Huffman: collective bitmaps by MMR, else raw
  bool retainContexts = false;
  bool useContexts = false;
  std::vector<bool> exported;  // per input + new symbol; empty: export all new
  // Huffman: zero bytes after each refinement's arithmetic code, within the
  // size written before it (a decoder goes on after the size, not where its
  // arithmetic decoder stopped).
  int refinementPadding = 0;
};

// Symbol dictionary segment data. inputSymbols are those of the referred
// dictionaries (for ids and refinement references).
ByteVector SymbolDictionaryData(const std::vector<TestBitmap>& inputSymbols,
                                const std::vector<DictionarySymbol>& symbols,
                                const DictionaryOptions& options);

struct TextRegionOptions {
  bool huffman = false;
  bool refine = false;
  int logStripSize = 0;
  int referenceCorner = 1;
  bool transposed = false;
  int combination = 0;
  int defaultPixel = 0;
  int sOffset = 0;
  int refinementTemplate = 0;
  std::array<std::array<int, 2>, 2> refinementAt = {{{-1, -1}, {-1, -1}}};
  bool symbolCodeTable = true;  // Huffman: the table of symbol-id code lengths
  int refinementPadding = 0;    // as in DictionaryOptions
};

// Text region segment data, and what the region looks like.
ByteVector TextRegionData(std::uint32_t width, std::uint32_t height, std::uint32_t x,
                          std::uint32_t y, int combination, const std::vector<TestBitmap>& symbols,
                          const std::vector<TextInstance>& instances,
                          const TextRegionOptions& options);
TestBitmap RenderTextRegion(std::int32_t width, std::int32_t height,
                            const std::vector<TestBitmap>& symbols,
                            const std::vector<TextInstance>& instances,
                            const TextRegionOptions& options);

ByteVector PatternDictionaryData(const std::vector<TestBitmap>& patterns, bool mmr, int templateId);
struct HalftoneOptions {
  bool mmr = false;
  int templateId = 0;
  bool skip = false;
  int combination = 0;
  int defaultPixel = 0;
  std::int32_t gridX = 0, gridY = 0;  // 1/256 pixel
  std::uint16_t vectorX = 1024, vectorY = 0;
};
ByteVector HalftoneRegionData(std::uint32_t width, std::uint32_t height, std::uint32_t x,
                              std::uint32_t y, int combination, std::uint32_t gridWidth,
                              std::uint32_t gridHeight, const std::vector<std::uint32_t>& gray,
                              std::uint32_t patternCount, const TestBitmap& patternSize,
                              const HalftoneOptions& options);
TestBitmap RenderHalftone(std::int32_t width, std::int32_t height, std::uint32_t gridWidth,
                          std::uint32_t gridHeight, const std::vector<std::uint32_t>& gray,
                          const std::vector<TestBitmap>& patterns, const HalftoneOptions& options);

}  // namespace tv::test
