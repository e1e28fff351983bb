// The JBIG2Decode filter: parses the JBIG2 segments of the optional global
// data stream and of its own data (the embedded organisation: segment
// headers and data, no file header), decodes them into one page bitmap and
// serves that bitmap as its bytes: one bit per pixel, rows padded to whole
// bytes, 1 white and 0 black. Hostile data end the decoding with a report;
// the page as decoded so far is served.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/decoders/BigEndianFields.h"
#include "engine/decoders/MqDecoder.h"
#include "engine/decoders/jbig2/Jbig2BitImage.h"
#include "engine/decoders/jbig2/Jbig2Huffman.h"
#include "engine/decoders/jbig2/Jbig2MmrReader.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/DecodeStream.h"

namespace tv {

inline constexpr std::uint32_t kJbig2PageHeightUnknown = 0xFFFFFFFF;
// A symbol dictionary may hold, and a text region may draw from, at most
// this many symbols.
inline constexpr std::uint32_t kJbig2MaxSymbols = 1u << 20;
// A pattern dictionary may hold at most this many patterns.
inline constexpr std::uint32_t kJbig2MaxPatterns = 1u << 16;
// A halftone grid may have at most this many cells (each keeps a gray value).
inline constexpr std::int64_t kJbig2MaxGridCells = std::int64_t{1} << 24;
// The cells of a halftone grid that meet the region may touch at most this
// many times the region's bytes, plus a slack for small regions: cells as
// small as one pixel, laid side by side, touch nine times its bytes.
inline constexpr std::int64_t kJbig2MaxHalftoneOverdraw = 16;
inline constexpr std::int64_t kJbig2HalftoneSlack = std::int64_t{1} << 20;

// Past the end of its data the arithmetic decoder still yields decisions, a
// great many for each fill byte; a row is checked for the end of the data at
// its start and then every this many pixels, so that a few bytes cannot make
// a wide row (or a wide symbol) decode millions of pixels of fill.
inline constexpr std::int32_t kJbig2ExhaustionCheckPixels = 1 << 13;

// The instance-placing parameters of a text region (and of an aggregate
// symbol of a symbol dictionary).
struct Jbig2TextRegionParams {
  bool huffman = false;
  bool refine = false;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t instanceCount = 0;
  int logStripSize = 0;
  std::uint32_t symbolCount = 0;
  const Jbig2HuffmanLine* symbolCodeTable = nullptr;  // or null: raw id bits
  int symbolCodeLength = 0;
  const Jbig2BitImage* const* symbols = nullptr;
  int defaultPixel = 0;
  int combination = kJbig2Or;
  bool transposed = false;
  int referenceCorner = 1;  // 0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right
  std::int32_t sOffset = 0;
  const Jbig2HuffmanLine* firstSTable = nullptr;
  const Jbig2HuffmanLine* deltaSTable = nullptr;
  const Jbig2HuffmanLine* deltaTTable = nullptr;
  const Jbig2HuffmanLine* refinementWidthTable = nullptr;
  const Jbig2HuffmanLine* refinementHeightTable = nullptr;
  const Jbig2HuffmanLine* refinementDxTable = nullptr;
  const Jbig2HuffmanLine* refinementDyTable = nullptr;
  const Jbig2HuffmanLine* refinementSizeTable = nullptr;
  int refinementTemplate = 0;
  std::array<int, 2> refinementAtX{};
  std::array<int, 2> refinementAtY{};
};

class Jbig2FilterStream final : public DecodeStream,
                                private BigEndianFields<Jbig2FilterStream> {
 public:
  // globals: the resolved "JBIG2Globals" value, or anything else when absent.
  Jbig2FilterStream(StreamPtr source, PdfObject globals);

  // The filter chain's factory: reads "JBIG2Globals" from the parameters.
  static StreamPtr Create(StreamPtr source, const PdfObject& params);

  StreamKind GetKind() const override { return kStreamJbig2; }
  // Decodes every segment (a second call starts afresh).
  void Reset() override;
  // Frees the page and every stored segment, then closes the source.
  void Close() override;
  int GetChar() override;
  int PeekChar() override;
  std::int32_t ReadBlock(std::uint8_t* buffer, std::int32_t count) override;
  std::optional<EngineString> GetPostScriptFilter(int, std::string_view) override {
    return std::nullopt;
  }
  bool MayHoldBinary(bool) override { return Source().MayHoldBinary(true); }

  // The decoded page after Reset, or null (JBIG2 sense: 1 is black).
  const Jbig2BitImage* PageBitmap() const { return page_.get(); }
  // Bytes written into bitmaps since the stream was made: the decoder's
  // work, which must stay in proportion to what the data code.
  std::int64_t BitmapBytesWritten() const { return budget_.Written(); }
  // Two-dimensional MMR codes read since the stream was made.
  std::int64_t MmrCodesRead() const { return mmr_.CodesRead(); }

 private:
  using SegmentList = std::vector<std::unique_ptr<Jbig2StoredSegment>>;
  using ReferredList = std::vector<std::uint32_t>;

  ~Jbig2FilterStream() override;

  void FreeWork();
  void ReadStream(DataStream& stream, SegmentList& list);
  void ReadSegments();
  bool ReadSegmentHeader(std::uint32_t& number, int& type, ReferredList& referred,
                         std::uint32_t& length);
  void ReadPageInformation(std::uint32_t length);
  void SkipSegmentData(std::uint32_t length);
  void ReadCodeTable(std::uint32_t number, std::uint32_t length);

  // A byte of the current stream, counted; false at the end of data. The
  // wider fields are read through it (BigEndianFields).
  friend class BigEndianFields<Jbig2FilterStream>;
  bool ReadU8(std::uint32_t& out);

  Jbig2StoredSegment* FindSegment(std::uint32_t number);
  void DiscardSegment(std::uint32_t number);
  void StoreSegment(std::unique_ptr<Jbig2StoredSegment> segment) {
    currentList_->push_back(std::move(segment));
  }

  // Reports text, and makes the segment loop stop after this segment.
  void Fail(std::string_view text);
  // The decoding loops stop once the coded data have run out.
  bool ArithmeticExhausted();
  bool HuffmanExhausted();
  Jbig2BitImagePtr NewBitmap(std::int64_t width, std::int64_t height);
  // Draws an immediate region into the page, growing a page of unknown
  // height first.
  void DrawOnPage(const Jbig2BitImage& region, std::int64_t x, std::int64_t y, int combination);
  void GrowPage(std::int64_t bottom);

  // Generic regions and MMR.
  void DecodeGenericRegion(std::uint32_t number, bool immediate, std::uint32_t length);
  Jbig2BitImagePtr DecodeGenericBitmap(bool mmr, std::int64_t width, std::int64_t height,
                                       int templateId, bool typicalPrediction, bool useSkip,
                                       const Jbig2BitImage* skip, const std::array<int, 4>& atX,
                                       const std::array<int, 4>& atY, std::int64_t mmrDataLength);
  void DecodeGenericArithmetic(Jbig2BitImage& bitmap, int templateId, bool typicalPrediction,
                               const Jbig2BitImage* skip, const std::array<int, 4>& atX,
                               const std::array<int, 4>& atY);
  // NominalAt: template 0 with its adaptive pixels at their usual places.
  template <int Template, bool NominalAt = false>
  void DecodeGenericRows(Jbig2BitImage& bitmap, bool typicalPrediction, const Jbig2BitImage* skip,
                         const std::array<int, 4>& atX, const std::array<int, 4>& atY);
  void DecodeMmr(Jbig2BitImage& bitmap, std::int64_t mmrDataLength);
  void ResetGenericContexts(int templateId, const MqContextTable* retained);

  // Refinement.
  void DecodeRefinementRegion(std::uint32_t number, bool immediate, const ReferredList& referred);
  Jbig2BitImagePtr DecodeRefinementBitmap(std::int64_t width, std::int64_t height, int templateId,
                                          bool typicalPrediction, const Jbig2BitImage& reference,
                                          std::int64_t dx, std::int64_t dy,
                                          const std::array<int, 2>& atX,
                                          const std::array<int, 2>& atY);
  void ResetRefinementContexts(int templateId, const MqContextTable* retained);
  // With Huffman coding, the arithmetic-coded data of a refinement follow
  // their size on a byte boundary and are exactly that many bytes: the
  // arithmetic decoder reads them alone, and Huffman reading goes on right
  // after them, wherever the arithmetic decoder stopped.
  void StartHuffmanRefinementData(std::int32_t size);
  void EndHuffmanRefinementData();

  // Symbols and text.
  bool DecodeSymbolDictionary(std::uint32_t number, const ReferredList& referred);
  void ResetIntegerContexts(int symbolCodeLength);
  void DecodeTextRegion(std::uint32_t number, bool immediate, const ReferredList& referred);
  Jbig2BitImagePtr DecodeTextRegionBitmap(const Jbig2TextRegionParams& params);
  bool DecodeTextInteger(const Jbig2TextRegionParams& params, const Jbig2HuffmanLine* table,
                         MqContextTable& contexts, std::int32_t& out);
  bool ReadSymbolCodeTable(std::uint32_t symbolCount, std::vector<Jbig2HuffmanLine>& lines);

  // Halftones.
  void DecodePatternDictionary(std::uint32_t number, std::uint32_t length);
  void DecodeHalftoneRegion(std::uint32_t number, bool immediate, const ReferredList& referred);
  // Places a decoded halftone region on the page or stores it.
  void DrawHalftoneRegion(Jbig2BitImagePtr region, std::uint32_t number, bool immediate,
                          std::uint32_t x, std::uint32_t y, std::uint32_t regionFlags);

  PdfObject globals_;
  std::uint32_t pageWidth_ = 0;
  std::uint32_t pageHeight_ = 0;
  std::uint32_t currentPageHeight_ = 0;
  int pageDefaultPixel_ = 0;
  int pageDefaultCombination_ = 0;
  Jbig2BitmapBudget budget_;
  Jbig2BitImagePtr page_;
  SegmentList segments_;
  SegmentList globalSegments_;
  SegmentList* currentList_ = &segments_;
  DataStream* currentStream_ = nullptr;
  const std::uint8_t* outputPosition_ = nullptr;
  const std::uint8_t* outputEnd_ = nullptr;
  std::int64_t byteCounter_ = 0;
  bool stopReading_ = false;

  MqDecoder arithmetic_;
  std::unique_ptr<MqContextTable> genericContexts_;
  std::unique_ptr<MqContextTable> refinementContexts_;
  MqContextTable iadh_{512}, iadw_{512}, iaex_{512}, iaai_{512}, iadt_{512}, iait_{512}, iafs_{512},
      iads_{512}, iardx_{512}, iardy_{512}, iardw_{512}, iardh_{512}, iari_{512};
  std::unique_ptr<MqContextTable> iaid_;
  Jbig2HuffmanReader huffman_;
  Jbig2MmrReader mmr_;
};

}  // namespace tv
