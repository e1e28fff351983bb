// The segment loop and the region readers on damaged, hostile and unusual
// streams: every failure is reported, the page decoded so far is served,
// and no size taken from the data passes its bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/decoders/jbig2/Jbig2Messages.h"
#include "engine/reader/EngineError.h"
#include "tests/engine/decoders/Jbig2TestSupport.h"

namespace tv {
namespace {

using test::ByteVector;
using test::Segment;
using test::TestBitmap;

class Reports {
 public:
  Reports()
      : observer_([this](const EngineErrorRecord& r) {
          texts_.emplace_back(r.message);
          EXPECT_EQ(r.category, kErrSyntaxError);
        }) {}
  bool Has(std::string_view text) const {
    return std::find(texts_.begin(), texts_.end(), text) != texts_.end();
  }
  bool Empty() const { return texts_.empty(); }
  std::string First() const { return texts_.empty() ? "" : texts_.front(); }

 private:
  std::vector<std::string> texts_;
  ScopedEngineErrorObserver observer_;
};

ByteVector Page(std::uint32_t w, std::uint32_t h) {
  return Segment({0, 48, {}}, test::PageInfo(w, h));
}

ByteVector Join(std::initializer_list<ByteVector> parts) {
  ByteVector out;
  for (const ByteVector& part : parts) test::Append(out, part);
  return out;
}

ByteVector Generic(std::uint32_t number, const TestBitmap& bitmap, std::uint32_t x = 0,
                   std::uint32_t y = 0, int type = 38) {
  return Segment({number, type, {}},
                 test::GenericRegionData(bitmap, x, y, 0, 0, false, test::kNominalAt));
}

TestBitmap Picture(std::int32_t w, std::int32_t h, std::uint32_t seed = 1) {
  return test::MakeTextPage(w, h, seed);
}

TEST(Jbig2Segments, WithoutPageInformationTheStreamIsEmpty) {
  Reports reports;
  auto stream = test::Jbig2Stream(Generic(1, Picture(20, 20)));
  EXPECT_EQ(test::ReadAllByChar(*stream), "");
  EXPECT_TRUE(reports.Has(kJbig2MsgNoPageInfo));

  Reports none;
  auto empty = test::Jbig2Stream({});
  EXPECT_EQ(test::ReadAllByChar(*empty), "");
  EXPECT_TRUE(none.Empty());
}

TEST(Jbig2Segments, AWhitePageReadsAsOnesAndBlackAsZeroBits) {
  TestBitmap picture(10, 2);
  picture.Set(0, 0, 1);
  auto stream = test::Jbig2Stream(Join({Page(10, 2), Generic(1, picture)}));
  EXPECT_EQ(test::ReadAllByChar(*stream), std::string("\x7F\xFF\xFF\xFF", 4));
}

TEST(Jbig2Segments, EndOfPageAndFileAreUnknownAndSkipped) {
  Reports reports;
  const TestBitmap picture = Picture(30, 20);
  const ByteVector page = Join({Page(30, 20), Segment({1, 49, {}}, {}),
                                Segment({2, 51, {}}, {1, 2, 3}), Generic(3, picture)});
  EXPECT_TRUE(test::OurPage(page) == picture);
  EXPECT_TRUE(reports.Has(kJbig2MsgUnknownSegment));
}

TEST(Jbig2Segments, ReferredNumbersTakeTheWidthTheSegmentNumberAsks) {
  const std::vector<TestBitmap> glyphs = {Picture(6, 7, 3), Picture(5, 7, 4)};
  std::vector<test::TextInstance> instances(2);
  instances[1].id = 1;
  instances[1].s = 9;
  test::TextRegionOptions text;
  const TestBitmap expected = test::RenderTextRegion(20, 10, glyphs, instances, text);
  std::vector<test::DictionarySymbol> symbols;
  for (const auto& g : glyphs) symbols.push_back({g, -1, 0, 0, {}});
  for (const std::uint32_t number : {300u, 70000u}) {
    for (const bool longForm : {false, true}) {
      test::SegmentHeader header{number + 1, 6, {number}};
      header.longReferredForm = longForm;  // count 7: one byte of retention flags
      header.longPageField = longForm;
      const ByteVector page =
          Join({Page(20, 10), Segment({number, 0, {}}, test::SymbolDictionaryData({}, symbols, {})),
                Segment(header, test::TextRegionData(20, 10, 0, 0, 0, glyphs, instances, text))});
      EXPECT_TRUE(test::OurPage(page) == expected) << number << " " << longForm;
    }
  }
}

TEST(Jbig2Segments, DeclaredLengthsAreChecked) {
  const TestBitmap picture = Picture(30, 20);
  ByteVector region = test::GenericRegionData(picture, 0, 0, 0, 0, false, test::kNominalAt);
  {
    // 100 bytes left unread are skipped; the next segment is read.
    ByteVector padded = region;
    padded.resize(region.size() + 100, 0);
    Reports reports;
    const TestBitmap second = Picture(30, 20, 9);
    TestBitmap expected = picture;
    expected.Combine(second, 0, 0, 0);
    EXPECT_TRUE(test::OurPage(Join(
                    {Page(30, 20), Segment({1, 38, {}}, padded), Generic(2, second)})) == expected);
    EXPECT_TRUE(reports.Empty()) << reports.First();
  }
  {
    // A length 70000 past what the reader took: refused, the page kept.
    ByteVector header = Segment({1, 38, {}}, {});
    header.resize(header.size() - 4);
    test::PutU32(header, static_cast<std::uint32_t>(region.size()) + 70000);
    Reports reports;
    const ByteVector page =
        Join({Page(30, 20), header, region, ByteVector(70000, 0), Generic(2, Picture(30, 20, 9))});
    EXPECT_TRUE(test::OurPage(page) == picture);
    EXPECT_TRUE(reports.Has(kJbig2MsgBadSegmentLength));
  }
}

TEST(Jbig2Segments, TruncatedDataStopWithTheRowsDecodedSoFar) {
  const TestBitmap picture = Picture(200, 150);
  ByteVector region = test::GenericRegionData(picture, 0, 0, 0, 0, false, test::kNominalAt);
  ByteVector segment = Segment({1, 38, {}}, region);
  segment.resize(segment.size() - region.size() / 2);  // half the coded data
  Reports reports;
  const TestBitmap page = test::OurPage(Join({Page(200, 150), segment}));
  EXPECT_TRUE(reports.Has(kJbig2MsgUnexpectedEof));
  ASSERT_EQ(page.height, 150);
  // The top rows are there.
  EXPECT_TRUE(page.Slice(0, 0, 200, 20) == picture.Slice(0, 0, 200, 20));
}

TEST(Jbig2Segments, SizesPastTheirBoundsDropTheSegment) {
  struct Case {
    const char* name;
    ByteVector stream;
    std::string_view report;
  };
  auto header = [](std::uint32_t number, int type, std::uint32_t referredCount) {
    ByteVector out;
    test::PutU32(out, number);
    test::PutU8(out, static_cast<std::uint32_t>(type));
    test::PutU32(out, 0xE0000000u | referredCount);
    return out;
  };
  ByteVector huge = test::PageInfo(1 << 16, 1 << 15);  // 2^31 pixels
  ByteVector symbols;
  test::PutU16(symbols, 0);
  for (int i = 0; i < 8; ++i) test::PutU8(symbols, 0);
  test::PutU32(symbols, 1);
  test::PutU32(symbols, kJbig2MaxSymbols + 1);
  ByteVector patterns;
  test::PutU8(patterns, 0);
  test::PutU8(patterns, 4);
  test::PutU8(patterns, 4);
  test::PutU32(patterns, kJbig2MaxPatterns);  // largest gray: one pattern too many
  ByteVector grid = test::RegionInfo(64, 64, 0, 0, 0);
  test::PutU8(grid, 0);
  test::PutU32(grid, 1 << 12);
  test::PutU32(grid, (1 << 12) + 1);  // 2^24 + 2^12 cells
  for (int i = 0; i < 12; ++i) test::PutU8(grid, 0);
  const Case cases[] = {
      {"page of 2^31 pixels", Segment({0, 48, {}}, huge), kJbig2MsgBitmapTooLarge},
      {"2^20 + 1 symbols", Join({Page(8, 8), Segment({1, 0, {}}, symbols)}),
       kJbig2MsgTooManyInputSymbols},
      {"2^16 + 1 patterns", Join({Page(8, 8), Segment({1, 16, {}}, patterns)}),
       kJbig2MsgBadPatternSize},
      {"too many grid cells", Join({Page(8, 8), Segment({2, 22, {1}}, grid)}),
       kJbig2MsgBadGridSize},
      // 2^29 - 1 referred segments announced, a few bytes there: the list
      // never grows past the data.
      {"referred count past the data",
       Join({Page(8, 8), header(1, 38, 0x1FFFFFFF), ByteVector(64, 0)}), kJbig2MsgUnexpectedEof},
  };
  for (const Case& c : cases) {
    Reports reports;
    auto stream = test::Jbig2Stream(c.stream);
    test::ReadAllByChar(*stream);
    EXPECT_TRUE(reports.Has(c.report)) << c.name << ": " << reports.First();
  }
}

TEST(Jbig2Segments, AStoredRegionIsRefinedAndThenGone) {
  const TestBitmap base = Picture(40, 30, 5);
  TestBitmap target = base;
  target.Set(3, 3, 1 - target.Get(3, 3));
  const std::array<std::array<int, 2>, 2> at = {{{-1, -1}, {-1, -1}}};
  TestBitmap expected(60, 40);
  expected.Combine(target, 7, 4, 0);
  Reports reports;
  const ByteVector page = Join(
      {Page(60, 40),
       Segment({1, 36, {}}, test::GenericRegionData(base, 7, 4, 0, 0, false, test::kNominalAt)),
       Segment({2, 42, {1}}, test::RefinementRegionData(target, 7, 4, 0, 0, false, base, at)),
       Segment({3, 42, {1}}, test::RefinementRegionData(target, 7, 4, 0, 0, false, base, at))});
  EXPECT_TRUE(test::OurPage(page) == expected);
  EXPECT_TRUE(reports.Has(kJbig2MsgBadRefinementBitmap));  // segment 1 was discarded
}

TEST(Jbig2Segments, RefinementReferencesAreChecked) {
  const TestBitmap base = Picture(16, 8);
  const std::array<std::array<int, 2>, 2> at = {{{-1, -1}, {-1, -1}}};
  const ByteVector data = test::RefinementRegionData(base, 0, 0, 0, 0, false, base, at);
  std::vector<test::DictionarySymbol> symbols = {{base, -1, 0, 0, {}}};
  Reports reports;
  test::OurPage(Join({Page(16, 8), Generic(1, base, 0, 0, 36), Generic(2, base, 0, 0, 36),
                      Segment({3, 42, {1, 2}}, data)}));
  EXPECT_TRUE(reports.Has(kJbig2MsgBadRefinementReference));
  Reports second;
  test::OurPage(Join({Page(16, 8), Segment({1, 0, {}}, test::SymbolDictionaryData({}, symbols, {})),
                      Segment({2, 42, {1}}, data)}));
  EXPECT_TRUE(second.Has(kJbig2MsgBadRefinementBitmap));
}

TEST(Jbig2Segments, SymbolDictionaryFailuresStopTheLoop) {
  const TestBitmap glyph = Picture(6, 6, 2);
  const std::vector<test::DictionarySymbol> symbols = {{glyph, -1, 0, 0, {}}};
  {
    // The export flags export nothing while the header promises one symbol.
    test::DictionaryOptions options;
    options.exported = {false};
    ByteVector data = test::SymbolDictionaryData({}, symbols, options);
    data[13] = 1;  // exported count, after the flags and four adaptive pixels
    Reports reports;
    test::OurPage(Join({Page(8, 8), Segment({1, 0, {}}, data), Generic(2, glyph)}));
    EXPECT_TRUE(reports.Has(kJbig2MsgTooFewSymbols));
  }
  {
    // A first height class going down.
    test::MqEncoder mq;
    std::vector<std::uint8_t> contexts(512);
    mq.EncodeInteger(-1, contexts);
    ByteVector data;
    test::PutU16(data, 0);
    for (int i = 0; i < 8; ++i) test::PutU8(data, 0);
    test::PutU32(data, 1);
    test::PutU32(data, 1);
    test::Append(data, mq.Finish());
    Reports reports;
    EXPECT_EQ(test::OurPage(Join({Page(8, 8), Segment({1, 0, {}}, data), Generic(2, glyph)})),
              TestBitmap(8, 8));
    EXPECT_TRUE(reports.Has(kJbig2MsgBadDeltaHeight));
  }
}

TEST(Jbig2Segments, WideRowsStopWhereTheArithmeticDataEnd) {
  // Rows of 2^28 pixels coded by a handful of bytes: past its data the
  // decoder feeds on fill and still yields a decision a pixel, so the rows
  // must stop where the data end, not at their own end (a symbol of
  // 240 million pixels a row, from a 425-byte input, took a minute).
  constexpr std::uint32_t kWide = 1u << 28;
  auto header = [](std::uint32_t flags, int atBytes) {
    ByteVector data;
    test::PutU16(data, flags);
    for (int i = 0; i < atBytes; ++i) test::PutU8(data, 0);
    test::PutU32(data, 1);  // exported
    test::PutU32(data, 1);  // new
    return data;
  };
  std::vector<std::uint8_t> iadh(512), iadw(512), iaai(512), iaid(4), iardx(512), iardy(512);
  // A generic symbol (template 2) 2^28 pixels wide.
  test::MqEncoder genericSymbol;
  genericSymbol.EncodeInteger(4, iadh);
  genericSymbol.EncodeInteger(kWide, iadw);
  ByteVector genericDictionary = header(2 << 10, 2);
  test::Append(genericDictionary, genericSymbol.Finish());
  // A symbol as wide refined from a symbol of the first dictionary.
  std::fill(iadh.begin(), iadh.end(), 0);
  std::fill(iadw.begin(), iadw.end(), 0);
  test::MqEncoder refinedSymbol;
  refinedSymbol.EncodeInteger(4, iadh);
  refinedSymbol.EncodeInteger(kWide, iadw);
  refinedSymbol.EncodeInteger(1, iaai);
  refinedSymbol.EncodeSymbolId(0, 1, iaid);
  refinedSymbol.EncodeInteger(0, iardx);
  refinedSymbol.EncodeInteger(0, iardy);
  ByteVector refinedDictionary = header(2 | 0x1000, 8);  // refinement template 1
  test::Append(refinedDictionary, refinedSymbol.Finish());
  const std::vector<test::DictionarySymbol> glyph = {{Picture(6, 4, 2), -1, 0, 0, {}}};
  // A generic region as wide whose data stop after its header.
  ByteVector region = test::RegionInfo(kWide, 4, 0, 0, 0);
  test::PutU8(region, 0);
  for (int i = 0; i < 8; ++i) test::PutU8(region, 0);

  struct Case {
    const char* name;
    ByteVector stream;
  };
  const Case cases[] = {
      {"generic symbol", Join({Page(8, 8), Segment({1, 0, {}}, genericDictionary)})},
      {"refined symbol",
       Join({Page(8, 8), Segment({1, 0, {}}, test::SymbolDictionaryData({}, glyph, {})),
             Segment({2, 0, {1}}, refinedDictionary)})},
      {"generic region", Join({Page(8, 8), Segment({1, 38, {}}, region)})},
  };
  for (const Case& c : cases) {
    Reports reports;
    test::DecoderWork work;
    EXPECT_EQ(test::OurPage(c.stream, {}, &work).width, 8) << c.name;
    // Each row is checked for the end of the data every so many pixels:
    // the decoding stops within a small part of the first row (32 MiB).
    EXPECT_LE(work.bitmapBytes, kWide / 8 / 32) << c.name;
    EXPECT_TRUE(reports.Has(kJbig2MsgUnexpectedEof)) << c.name << ": " << reports.First();
  }
}

TEST(Jbig2Segments, AnInvalidSymbolIdSkipsOnlyThatInstance) {
  const std::vector<TestBitmap> glyphs = {Picture(5, 6, 1), Picture(6, 6, 2), Picture(4, 6, 3)};
  std::vector<test::DictionarySymbol> symbols;
  for (const auto& g : glyphs) symbols.push_back({g, -1, 0, 0, {}});
  std::vector<TestBitmap> withGhost = glyphs;
  withGhost.push_back(Picture(3, 6, 4));  // id 3 does not exist in the dictionary
  std::vector<test::TextInstance> instances(3);
  instances[1].id = 1;
  instances[1].s = 8;
  instances[2].id = 3;
  instances[2].s = 20;
  test::TextRegionOptions text;
  const ByteVector region = test::TextRegionData(40, 10, 0, 0, 0, withGhost, instances, text);
  instances.pop_back();
  const TestBitmap expected = test::RenderTextRegion(40, 10, glyphs, instances, text);
  Reports reports;
  EXPECT_TRUE(test::OurPage(Join({Page(40, 10),
                                  Segment({1, 0, {}}, test::SymbolDictionaryData({}, symbols, {})),
                                  Segment({2, 6, {1}}, region)})) == expected);
  EXPECT_TRUE(reports.Has(kJbig2MsgInvalidSymbolNumber));
}

TEST(Jbig2Segments, HalftoneRefusalsAndGrayValuesPastThePatterns) {
  std::vector<TestBitmap> patterns;
  for (int g = 0; g < 3; ++g) patterns.push_back(TestBitmap(4, 4, g == 0 ? 0 : 1));
  patterns[1].Set(0, 0, 0);
  const ByteVector dictionary =
      Segment({1, 16, {}}, test::PatternDictionaryData(patterns, false, 0));
  // Three patterns need two bit planes: gray value 3 selects none.
  const std::vector<std::uint32_t> gray = {0, 1, 2, 3, 3, 2, 1, 0, 1};
  test::HalftoneOptions o;
  const ByteVector region =
      test::HalftoneRegionData(12, 12, 0, 0, 0, 3, 3, gray, 3, patterns[0], o);
  {
    Reports reports;
    EXPECT_TRUE(test::OurPage(Join({Page(12, 12), dictionary, Segment({2, 22, {1}}, region)})) ==
                test::RenderHalftone(12, 12, 3, 3, gray, patterns, o));
    EXPECT_TRUE(reports.Empty()) << reports.First();
  }
  ByteVector zeroGrid = region;
  zeroGrid[18] = zeroGrid[19] = zeroGrid[20] = zeroGrid[21] = 0;  // grid width 0
  ByteVector zeroPattern = test::PatternDictionaryData(patterns, false, 0);
  zeroPattern[1] = 0;  // pattern width 0
  const std::vector<test::DictionarySymbol> symbols = {{patterns[1], -1, 0, 0, {}}};
  struct Case {
    const char* name;
    ByteVector stream;
    std::string_view report;
  } cases[] = {
      {"grid width 0", Join({Page(12, 12), dictionary, Segment({2, 22, {1}}, zeroGrid)}),
       kJbig2MsgBadGridSize},
      {"pattern width 0",
       Join({Page(12, 12), Segment({1, 16, {}}, zeroPattern), Segment({2, 22, {1}}, region)}),
       kJbig2MsgBadPatternSize},
      {"a symbol dictionary",
       Join({Page(12, 12), Segment({1, 0, {}}, test::SymbolDictionaryData({}, symbols, {})),
             Segment({2, 22, {1}}, region)}),
       kJbig2MsgBadPatternReference},
  };
  for (const Case& c : cases) {
    Reports reports;
    EXPECT_EQ(test::OurPage(c.stream), TestBitmap(12, 12)) << c.name;
    EXPECT_TRUE(reports.Has(c.report)) << c.name << ": " << reports.First();
  }
}

// A halftone region's data: the grid with its origin and vectors (in 1/256
// pixel), and a few bytes where the planes would be.
ByteVector HalftoneGrid(std::uint32_t size, bool skip, std::uint32_t gridWidth,
                        std::uint32_t gridHeight, std::int32_t gridX, std::int32_t gridY,
                        std::uint16_t vectorX, std::uint16_t vectorY) {
  ByteVector data = test::RegionInfo(size, size, 0, 0, 0);
  test::PutU8(data, skip ? 8 : 0);
  test::PutU32(data, gridWidth);
  test::PutU32(data, gridHeight);
  test::PutU32(data, static_cast<std::uint32_t>(gridX));
  test::PutU32(data, static_cast<std::uint32_t>(gridY));
  test::PutU16(data, vectorX);
  test::PutU16(data, vectorY);
  test::PutU32(data, 0);
  return data;
}

TEST(Jbig2Segments, RotatedGridsHangingOverEveryEdgeDrawTheCellsThatMeetTheRegion) {
  // Grids larger than the region, rotated and shifted so that cells fall
  // off every side, taller than wide and wider than tall, skipping on and
  // off: each draws what the encoder's own rendering shows.
  std::vector<TestBitmap> patterns;
  for (int g = 0; g < 5; ++g) {
    TestBitmap p(4, 3);
    for (int k = 0; k < g * 3; ++k) p.Set((k * 5) % 4, k / 4, 1);
    patterns.push_back(p);
  }
  struct Case {
    std::uint32_t gridWidth, gridHeight;
    std::int32_t gridX, gridY;
    std::uint16_t vectorX, vectorY;
  } cases[] = {
      {9, 30, -6 * 256, -3 * 256, 1000, 200},  // taller than wide
      {30, 9, -10 * 256, 8 * 256, 900, 330},   // wider than tall
      {12, 12, 40 * 256, -20 * 256, 0, 1024},  // a quarter turn
      {20, 20, 2 * 256, -30 * 256, 1024, 0},   // only the lower rows meet it
      // The first cells to meet the region stand exactly on its left and top
      // edges (3 of the 4 columns and 2 of the 3 rows to their left and above).
      {16, 16, -1792, -1536, 1024, 0},
  };
  for (const Case& c : cases) {
    for (const bool skip : {false, true}) {
      test::HalftoneOptions o;
      o.skip = skip;
      o.gridX = c.gridX;
      o.gridY = c.gridY;
      o.vectorX = c.vectorX;
      o.vectorY = c.vectorY;
      std::vector<std::uint32_t> gray(c.gridWidth * c.gridHeight);
      for (std::size_t i = 0; i < gray.size(); ++i)
        gray[i] = static_cast<std::uint32_t>((i * 7 + i / c.gridWidth) % 5);
      const ByteVector stream = Join(
          {Page(44, 37), Segment({1, 16, {}}, test::PatternDictionaryData(patterns, false, 0)),
           Segment({2, 22, {1}}, test::HalftoneRegionData(44, 37, 0, 0, 0, c.gridWidth,
                                                          c.gridHeight, gray, 5, patterns[0], o))});
      Reports reports;
      EXPECT_TRUE(test::OurPage(stream) ==
                  test::RenderHalftone(44, 37, c.gridWidth, c.gridHeight, gray, patterns, o))
          << c.gridWidth << "x" << c.gridHeight << " skip " << skip;
      EXPECT_TRUE(reports.Empty()) << reports.First();
    }
  }
}

TEST(Jbig2Segments, HalftoneGridsCostWhatTheirCellsDrawOnTheRegion) {
  // 2^24 cells (the most a grid may have), none of which meets the region:
  // with skipping on, no plane takes any data and no cell draws. Sixteen
  // planes over the whole grid, for each of eight such regions, took
  // seconds for these few bytes.
  std::vector<TestBitmap> grays(1u << 16, TestBitmap(1, 1));
  ByteVector stream =
      Join({Page(16, 16), Segment({1, 16, {}}, test::PatternDictionaryData(grays, false, 0))});
  for (std::uint32_t n = 2; n < 10; ++n) {
    test::Append(stream,
                 Segment({n, 22, {1}}, HalftoneGrid(16, true, 4096, 4096, -(1 << 30), 0, 256, 0)));
  }
  {
    Reports reports;
    test::DecoderWork work;
    EXPECT_EQ(test::OurPage(stream, {}, &work), TestBitmap(16, 16));
    // The patterns (a byte each, cut from a bitmap of 2^16 x 1) and the
    // page; no plane over the grid.
    EXPECT_LE(work.bitmapBytes, (1 << 16) + (1 << 13) + 1024);
    EXPECT_TRUE(reports.Empty()) << reports.First();
  }
  // One 255 x 255 pattern (no planes at all) drawn by 2^24 cells at one
  // spot: far more than the region holds, refused before any is drawn.
  const ByteVector pile =
      Join({Page(255, 255),
            Segment({1, 16, {}}, test::PatternDictionaryData({TestBitmap(255, 255, 1)}, false, 0)),
            Segment({2, 22, {1}}, HalftoneGrid(255, false, 4096, 4096, 0, 0, 0, 0))});
  Reports reports;
  EXPECT_EQ(test::OurPage(pile), TestBitmap(255, 255));
  EXPECT_TRUE(reports.Has(kJbig2MsgBadGridSize)) << reports.First();
  // A few cells piled up still draw.
  const ByteVector few =
      Join({Page(255, 255),
            Segment({1, 16, {}}, test::PatternDictionaryData({TestBitmap(255, 255, 1)}, false, 0)),
            Segment({2, 22, {1}}, HalftoneGrid(255, false, 4, 4, 0, 0, 0, 0))});
  EXPECT_EQ(test::OurPage(few), TestBitmap(255, 255, 1));
}

TEST(Jbig2Segments, AnMmrRunPastTheWidthIsCut) {
  // A horizontal code at the row start: white 5, black 8 on a 10-pixel row.
  test::BitWriter bits;
  bits.Put(0b001, 3);
  bits.Put(0b1100, 4);    // white 5
  bits.Put(0b000101, 6);  // black 8
  bits.Put(0, 16);
  TestBitmap picture(10, 1);
  const ByteVector page =
      Join({Page(10, 1), Segment({1, 38, {}}, test::MmrRegionData(picture, 0, 0, 0, bits.Take()))});
  Reports reports;
  TestBitmap expected(10, 1);
  for (int x = 5; x < 10; ++x) expected.Set(x, 0, 1);
  EXPECT_TRUE(test::OurPage(page) == expected);
  EXPECT_TRUE(reports.Has(kJbig2MsgMmrRowLength));
}

TEST(Jbig2Segments, MmrRowsPastTheEndOfTheDataCopyTheLastCodedRow) {
  // Past the end of the data the reader's fill bits read as V0 codes, each
  // row a copy of the one above; such rows are made at once. A region of
  // 2^20 rows of 1024 pixels that change colour at every pixel, coded in a
  // few bytes, decoded 2^30 V0 codes one by one.
  auto region = [](const TestBitmap& coded, std::uint32_t height) {
    ByteVector bytes = test::RegionInfo(static_cast<std::uint32_t>(coded.width), height, 0, 0, 0);
    test::PutU8(bytes, 1);  // MMR
    test::Append(bytes, test::EncodeMmr(coded, false));
    return bytes;
  };
  const TestBitmap coded = Picture(16, 5, 3);
  TestBitmap expected(16, 40);
  for (std::int32_t y = 0; y < expected.height; ++y) {
    for (std::int32_t x = 0; x < 16; ++x) expected.Set(x, y, coded.Get(x, std::min(y, 4)));
  }
  EXPECT_TRUE(test::OurPage(Join({Page(16, 40), Segment({1, 38, {}}, region(coded, 40))})) ==
              expected);

  // One row of 1024 pixels, white and black in turn: 512 horizontal codes
  // of white 1, black 1, twelve bits each, so that the data end on a byte.
  test::BitWriter bits;
  for (int pair = 0; pair < 512; ++pair) {
    bits.Put(0b001, 3);
    bits.Put(0b000111, 6);  // white 1
    bits.Put(0b010, 3);     // black 1
  }
  ByteVector stripes = test::RegionInfo(1024, 1u << 20, 0, 0, 0);
  test::PutU8(stripes, 1);  // MMR
  test::Append(stripes, bits.Take());
  TestBitmap top(16, 4);
  for (std::int32_t y = 0; y < 4; ++y) {
    for (std::int32_t x = 1; x < 16; x += 2) top.Set(x, y, 1);
  }
  Reports reports;
  test::DecoderWork work;
  EXPECT_TRUE(test::OurPage(Join({Page(16, 4), Segment({1, 38, {}}, stripes)}), {}, &work) ==
              top);
  // The 512 codes of the first row, and one row of fill (a code a pixel)
  // read before the end of the data shows: not one code a pixel of each row.
  EXPECT_LE(work.mmrCodes, 512 + 1024 + 16);
}

TEST(Jbig2Segments, AnUnreadableMmrCodeEndsTheRowsOnce) {
  // Row 0 is one V0 code (white); then seven zero bits, no code at all.
  // The reader consumes nothing there, so every row after would meet the
  // same bits: the rows end with one report, not one a row (16.7 million
  // rows of such a region took seconds).
  test::BitWriter bits;
  bits.Put(1, 1);
  bits.Put(0, 15);
  ByteVector data = test::RegionInfo(8, 1000, 0, 0, 0);
  test::PutU8(data, 1);  // MMR
  test::Append(data, bits.Take());
  std::vector<std::string> reports;
  const ScopedEngineErrorObserver observer(
      [&](const EngineErrorRecord& r) { reports.emplace_back(r.message); });
  EXPECT_EQ(test::OurPage(Join({Page(8, 8), Segment({1, 38, {}}, data)})), TestBitmap(8, 8));
  EXPECT_EQ(std::count(reports.begin(), reports.end(), std::string(kJbig2MsgBadTwoDimCode)), 1);
}

TEST(Jbig2Segments, WideMmrRowsCostWhatTheyCodeNotTheirWidth) {
  // Regions of 2^20 x 1024 pixels whose MMR data end at once: every row
  // ends in a coding error. The reference line must not be reset over the
  // whole width for each row, which cost 4 bytes of writes a pixel: 96 GB
  // for these few bytes of input, where the bitmaps take 3 GB.
  ByteVector stream = Page(64, 64);
  for (std::uint32_t n = 1; n <= 24; ++n) {
    ByteVector data = test::RegionInfo(1u << 20, 1024, 0, 0, 0);
    test::PutU8(data, 1);  // MMR
    test::PutU8(data, 0);
    test::Append(stream, Segment({n, 38, {}}, data));
  }
  test::DecoderWork work;
  EXPECT_EQ(test::OurPage(stream, {}, &work), TestBitmap(64, 64));
  // Nor are the blank bitmaps cleared by writing them (3 GB): what is
  // written is what is drawn on the page.
  EXPECT_LE(work.bitmapBytes, std::int64_t{1} << 20);

  // Eight blank rows (V0 codes over a blank reference line), then the end
  // of the stream: the rows past them are copies of a blank row, which a
  // blank bitmap holds already (copied, they wrote 128 MB).
  ByteVector data = test::RegionInfo(1u << 20, 1024, 0, 0, 0);
  test::PutU8(data, 1);  // MMR
  test::PutU8(data, 0xFF);
  EXPECT_EQ(test::OurPage(Join({Page(64, 64), Segment({1, 38, {}}, data)}), {}, &work),
            TestBitmap(64, 64));
  EXPECT_LE(work.bitmapBytes, std::int64_t{1} << 20);
}

TEST(Jbig2Segments, TypicallyPredictedBlankRowsAreNotWritten) {
  // Regions of 2^20 x 1024 pixels, template 0 with typical prediction, whose
  // few bytes make every row a copy of the one above: the rows stay blank
  // and cost nothing (a copy a row, and the clearing before, wrote 256 MB
  // a region).
  ByteVector stream = Page(64, 64);
  for (std::uint32_t n = 1; n <= 4; ++n) {
    std::vector<std::uint8_t> states(1u << 16);
    test::MqEncoder rows;
    for (int y = 0; y < 1024; ++y) rows.Encode(0x3953, y == 0 ? 1 : 0, states);
    ByteVector data = test::RegionInfo(1u << 20, 1024, 0, 0, 0);
    test::PutU8(data, 8);  // template 0, typical prediction
    for (const int at : {3, -1, -3, -1, 2, -2, -2, -2}) test::PutU8(data, at & 0xFF);
    test::Append(data, rows.Finish());
    test::Append(stream, Segment({n, 38, {}}, data));
  }
  Reports reports;
  test::DecoderWork work;
  EXPECT_EQ(test::OurPage(stream, {}, &work), TestBitmap(64, 64));
  EXPECT_TRUE(reports.Empty()) << reports.First();
  // What is drawn on the page: 64 rows of 8 bytes a region.
  EXPECT_LE(work.bitmapBytes, 4 * 64 * 8);
}

TEST(Jbig2Segments, MmrWorkingLinesCountAgainstTheBitmapBudget) {
  // A region 2^27 pixels wide and one row tall is a 16 MB bitmap, but its
  // MMR lines of changing elements take 8 bytes a column: 1 GB outside the
  // budget. They are charged to it, and such a region is refused.
  ByteVector data = test::RegionInfo(1u << 27, 1, 0, 0, 0);
  test::PutU8(data, 1);  // MMR
  test::PutU8(data, 0);
  Reports reports;
  EXPECT_EQ(test::OurPage(Join({Page(8, 8), Segment({1, 38, {}}, data)})), TestBitmap(8, 8));
  EXPECT_TRUE(reports.Has(kJbig2MsgBitmapTooLarge)) << reports.First();
}

TEST(Jbig2Segments, GlobalsThatAreThemselvesJbig2ReadAsEmpty) {
  const TestBitmap glyph = Picture(6, 6, 2);
  const std::vector<test::DictionarySymbol> symbols = {{glyph, -1, 0, 0, {}}};
  // The globals stream decodes JBIG2 itself: reached from inside a decode it
  // reads as empty, so the page's text region finds no dictionary.
  auto inner = test::Jbig2Stream(Segment({1, 0, {}}, test::SymbolDictionaryData({}, symbols, {})));
  std::vector<test::TextInstance> instances(1);
  test::TextRegionOptions text;
  const ByteVector page =
      Join({Page(8, 8),
            Segment({2, 6, {1}}, test::TextRegionData(8, 8, 0, 0, 0, {glyph}, instances, text))});
  auto outer = MakeStream<Jbig2FilterStream>(test::MemoryStream(test::AsText(page)),
                                             PdfObject::HoldStream(inner.release()));
  Reports reports;
  outer->Reset();
  EXPECT_TRUE(reports.Has(kJbig2MsgBadTextReference));
  ASSERT_NE(outer->PageBitmap(), nullptr);
}

TEST(Jbig2Segments, ASecondResetStartsAfresh) {
  const TestBitmap picture = Picture(50, 30);
  auto stream = test::Jbig2Stream(
      Join({Page(50, 30), Generic(1, picture, 0, 0, 36),
            Segment({2, 42, {1}},
                    test::RefinementRegionData(picture, 0, 0, 0, 1, false, picture, {}))}));
  const std::string first = test::ReadAllByBlock(*stream);
  EXPECT_EQ(test::ReadAllByBlock(*stream), first);
  std::string expected;
  for (const std::uint8_t byte : picture.Packed())
    expected.push_back(static_cast<char>(byte ^ 0xFF));
  EXPECT_EQ(first, expected);
}

}  // namespace
}  // namespace tv
