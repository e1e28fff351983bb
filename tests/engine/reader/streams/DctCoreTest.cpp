/*
 * Checks the DctCore JPEG decoder, which is read byte by byte through GetChar, against libjpeg's
 * samples on fixture files and against small files built by hand. DecodeAll wraps the bytes in a
 * SpanByteSource, calls Reset first as every test does, and drains GetChar until it goes negative.
 * LibjpegDecode produces the reference samples, which are compared within a tolerance by
 * MaxDifference. JpegBuilder assembles marker segments and BitWriter packs entropy-coded bits with
 * 0xFF stuffing, so malformed headers, limits and overflows can be reached directly. Damaged input
 * is expected to give no data or bounded data.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DctCore.h"

namespace tv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The path is the compile-time TV_FIXTURES_DIR plus "/dct/". A missing file fails the check and
// yields an empty vector.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TV_FIXTURES_DIR) + "/dct/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The default DctParams{} leaves the colour transform to the decoder; DctParams{0} passes 0.
// Reading stops at limit bytes (16 MiB by default), so a decode that never ends still returns.
Bytes DecodeAll(const Bytes& data, DctParams params = {}, std::size_t limit = 1 << 24) {
  SpanByteSource source(data);
  DctCore decoder(source, params);
  decoder.Reset();
  Bytes out;
  for (int c; out.size() < limit && (c = decoder.GetChar()) >= 0;)
    out.push_back(static_cast<std::uint8_t>(c));
  return out;
}

// libjpeg's decoding: accurate integer transform, plain replication of
// subsampled components (as our decoder does), RGB, grey or CMYK samples, or
// the stored colour space when `raw` is set.
Bytes LibjpegDecode(const Bytes& data, bool raw = false) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  // libjpeg's standard error manager ends the process on a fatal error, so this is only given
  // files libjpeg can read.
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = FALSE;
  // With block smoothing off, libjpeg leaves progressive data that lacks AC scans unsmoothed, as
  // in the DC-only fixture.
  info.do_block_smoothing = FALSE;
  if (raw) {
    // In raw mode the file's own colour space is kept, so YCbCr samples come out unconverted, to
    // match DctParams{0}.
    info.out_color_space = info.jpeg_color_space;
  } else if (info.num_components == 3) {
    info.out_color_space = JCS_RGB;
  } else if (info.num_components == 4) {
    info.out_color_space = JCS_CMYK;
  }
  jpeg_start_decompress(&info);
  // For example, 61 wide with 3 components gives 183 bytes per row and 8235 in all for 45 rows.
  const std::size_t row_size = static_cast<std::size_t>(info.output_width) *
                               static_cast<std::size_t>(info.output_components);
  Bytes out(row_size * info.output_height);
  while (info.output_scanline < info.output_height) {
    // Each scanline is written straight into its place in `out`.
    JSAMPROW row = out.data() + row_size * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

// Only the common prefix is compared; callers assert sizes separately when they matter.
int MaxDifference(const Bytes& a, const Bytes& b) {
  int worst = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
  }
  return worst;
}

// Made by make_image_fixtures.py with cjpeg, jpegtran and ImageMagick from a
// 61 x 45 picture (sizes that are not whole MCUs). The decoded samples are
// within 2 of libjpeg's before colour conversion; the conversion multiplies
// a chroma difference by up to 1.77, so converted samples are within 3.
TEST(DctCoreTest, MatchesLibjpeg) {
  struct Case {
    const char* file;
    int components;
    bool progressive;
    // True when the decoder reports a non-zero ColorTransform. It also selects the tolerance of 3
    // instead of 2.
    bool converted;
  };
  const Case cases[] = {
      {"baseline-420.jpg", 3, false, true},
      {"baseline-422.jpg", 3, false, true},
      {"baseline-444.jpg", 3, false, true},
      {"grey.jpg", 1, false, false},
      {"grey-2x2.jpg", 1, false, false},        // factors 2x2 in one component: read as 1x1
      {"restart.jpg", 3, false, true},          // a restart marker every 2 MCUs
      {"non-interleaved.jpg", 3, false, true},  // one scan per component: frame buffers
      {"progressive.jpg", 3, true, true},       // spectral selection, successive approximation
      {"progressive-restart.jpg", 3, true, true},
      {"rgb-ids.jpg", 3, false, false},     // ids R, G, B, no JFIF, no Adobe
      {"cmyk-adobe.jpg", 4, false, false},  // Adobe transform 0: stored CMYK
      {"cmyk-plain.jpg", 4, false, false},  // no Adobe segment: stored CMYK
      {"cmyk-ycck.jpg", 4, false, true},    // Adobe transform 2: YCCK to inverted CMY and K
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes data = ReadFixture(c.file);
    SpanByteSource source(data);
    DctCore decoder(source, DctParams{});
    decoder.Reset();
    // Reset alone must have read the header; no sample has been requested yet.
    EXPECT_EQ(decoder.Width(), 61);
    EXPECT_EQ(decoder.Height(), 45);
    EXPECT_EQ(decoder.ComponentCount(), c.components);
    EXPECT_EQ(decoder.IsProgressive(), c.progressive);
    EXPECT_EQ(decoder.ColorTransform() != 0, c.converted);
    const Bytes decoded = DecodeAll(data);
    const Bytes reference = LibjpegDecode(data);
    // 61 * 45 * 3 = 8235 bytes for three components, 10980 for four.
    ASSERT_EQ(decoded.size(), std::size_t{61} * 45 * static_cast<std::size_t>(c.components));
    ASSERT_EQ(decoded.size(), reference.size());
    EXPECT_LE(MaxDifference(decoded, reference), c.converted ? 3 : 2);
    // The YCCK file has four components, so only three-component converted files get this second,
    // unconverted comparison.
    if (c.converted && c.components == 3) {
      // The samples themselves, without conversion.
      const Bytes stored = DecodeAll(data, DctParams{0});
      const Bytes stored_reference = LibjpegDecode(data, /*raw=*/true);
      ASSERT_EQ(stored.size(), stored_reference.size());
      EXPECT_LE(MaxDifference(stored, stored_reference), 2);
    }
  }
}

TEST(DctCoreTest, FlatBlocksAreExact) {
  const Bytes data = ReadFixture("flat.jpg");
  const Bytes decoded = DecodeAll(data);
  EXPECT_EQ(decoded.size(), std::size_t{32} * 24 * 3);
  // Exact equality here, not a tolerance: 32 * 24 * 3 = 2304 bytes.
  EXPECT_EQ(decoded, LibjpegDecode(data));
}

// jpegtran rewrote baseline-420.jpg losslessly: the same coefficients must
// give the same samples through the frame-buffer path.
TEST(DctCoreTest, ProgressiveAndNonInterleavedEqualTheirBaseline) {
  const Bytes baseline = DecodeAll(ReadFixture("baseline-420.jpg"));
  // Byte-for-byte equality, with no tolerance, for every rewritten layout.
  EXPECT_EQ(DecodeAll(ReadFixture("progressive-restart.jpg")), baseline);
  EXPECT_EQ(DecodeAll(ReadFixture("non-interleaved.jpg")), baseline);
  EXPECT_EQ(DecodeAll(ReadFixture("partly-interleaved.jpg")), baseline);
  EXPECT_EQ(DecodeAll(ReadFixture("progressive-partly-interleaved.jpg")), baseline);
}

TEST(DctCoreTest, ProgressiveCutAfterItsDcScanStillGivesTheImage) {
  const Bytes full = DecodeAll(ReadFixture("progressive.jpg"));
  const Bytes dc_only = DecodeAll(ReadFixture("progressive-dc-only.jpg"));
  ASSERT_EQ(dc_only.size(), full.size());
  // Same size as the full decode, but without the AC scans the samples differ.
  EXPECT_NE(dc_only, full);
  // libjpeg gives the same DC approximation (it warns of the early end).
  const Bytes cut = ReadFixture("progressive-dc-only.jpg");
  EXPECT_LE(MaxDifference(DecodeAll(cut, DctParams{0}), LibjpegDecode(cut, /*raw=*/true)), 2);
}

TEST(DctCoreTest, ColourTransformChoice) {
  // JFIF file with ids 1, 2, 3: converted unless the parameter says 0.
  const Bytes jfif = ReadFixture("baseline-444.jpg");
  {
    SpanByteSource source(jfif);
    DctCore decoder(source, DctParams{});
    decoder.Reset();
    // Ids 1, 2, 3 in a JFIF file with the default parameter give transform 1.
    EXPECT_EQ(decoder.ColorTransform(), 1);
  }
  EXPECT_LE(MaxDifference(DecodeAll(jfif, DctParams{0}), LibjpegDecode(jfif, /*raw=*/true)), 2);
  // R, G, B ids without JFIF or Adobe: not converted.
  const Bytes rgb = ReadFixture("rgb-ids.jpg");
  SpanByteSource rgb_source(rgb);
  DctCore rgb_decoder(rgb_source, DctParams{});
  rgb_decoder.Reset();
  EXPECT_EQ(rgb_decoder.ColorTransform(), 0);
  // The Adobe segment's transform wins over the parameter.
  const Bytes ycck = ReadFixture("cmyk-ycck.jpg");
  SpanByteSource ycck_source(ycck);
  DctCore ycck_decoder(ycck_source, DctParams{0});
  ycck_decoder.Reset();
  // The Adobe segment gives 2 even though the parameter passed 0.
  EXPECT_EQ(ycck_decoder.ColorTransform(), 2);
}

// Expected output is exactly the first MCU row: 16 pixel rows * 61 * 3 = 2928 bytes. The reference
// comes from the undamaged file and is compared on that prefix only.
TEST(DctCoreTest, RestartMarkerOutOfSequenceEndsTheDataAtThatMcuRow) {
  Bytes data = ReadFixture("restart.jpg");
  // Four 16 x 16 MCUs per row, a marker every two: D0 inside row 0, D1
  // before row 1. Turn D1 into D3.
  std::size_t d1 = 0;
  for (std::size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0xD1) {
      d1 = i;
      break;
    }
  }
  // The file begins with FF D8, so a D1 marker can never be at position 0, and 0 here means none
  // was found.
  ASSERT_NE(d1, 0u);
  const Bytes reference = LibjpegDecode(data, /*raw=*/true);
  data[d1 + 1] = 0xD3;
  const Bytes decoded = DecodeAll(data, DctParams{0});
  ASSERT_EQ(decoded.size(), std::size_t{16} * 61 * 3);
  EXPECT_LE(MaxDifference(decoded, reference), 2);
}

TEST(DctCoreTest, ResetDecodesAgainAndCloseEndsTheData) {
  const Bytes data = ReadFixture("progressive.jpg");
  SpanByteSource source(data);
  DctCore decoder(source, DctParams{});
  Bytes passes[2];
  for (Bytes& pass : passes) {
    decoder.Reset();
    // Peeking twice gives the same byte, so PeekChar does not consume.
    EXPECT_EQ(decoder.PeekChar(), decoder.PeekChar());
    for (int c; (c = decoder.GetChar()) >= 0;) pass.push_back(static_cast<std::uint8_t>(c));
  }
  // The second Reset decodes from the start again and gives identical output.
  EXPECT_EQ(passes[0], passes[1]);
  decoder.Reset();
  decoder.Close();
  // Close ends the data even though Reset had just prepared a new decode.
  EXPECT_EQ(decoder.GetChar(), -1);
}

TEST(DctCoreTest, ParametersAndPostScriptText) {
  PdfObject dict = PdfObject::MakeDict(nullptr);
  dict.GetDict()->Add("ColorTransform", PdfObject::MakeInt(0));
  EXPECT_EQ(DctParams::FromParams(dict).color_transform, 0);
  // A non-dictionary parameter gives -1, as does a real 1.0 entry, so only an integer entry is
  // taken.
  EXPECT_EQ(DctParams::FromParams(PdfObject::MakeInt(3)).color_transform, -1);
  PdfObject real = PdfObject::MakeDict(nullptr);
  real.GetDict()->Add("ColorTransform", PdfObject::MakeReal(1.0));
  EXPECT_EQ(DctParams::FromParams(real).color_transform, -1);
  // Over an empty source, without Reset, PostScriptFilter still answers: none for level 1, and the
  // filter text for level 2.
  SpanByteSource source({});
  DctCore decoder(source, DctParams{});
  EXPECT_FALSE(decoder.PostScriptFilter(1).has_value());
  EXPECT_EQ(decoder.PostScriptFilter(2).value(), "<< >> /DCTDecode filter\n");
}

// ------------------------------------------------------ hand-made files

// A JPEG built from segments: marker, then the payload with its length.
class JpegBuilder {
 public:
  // Starts with the FF D8 start-of-image marker.
  JpegBuilder() { bytes_ = {0xFF, 0xD8}; }
  JpegBuilder& Segment(std::uint8_t marker, const Bytes& payload) {
    bytes_.push_back(0xFF);
    bytes_.push_back(marker);
    // The big-endian length counts its own two bytes: a 65-byte payload writes 0x00 0x43 (67).
    const std::size_t length = payload.size() + 2;
    bytes_.push_back(static_cast<std::uint8_t>(length >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(length));
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return *this;
  }
  JpegBuilder& Raw(const Bytes& data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  // A one-component 8-bit frame.
  JpegBuilder& Frame(std::uint8_t marker, int width, int height, int components = 1,
                     std::uint8_t factors = 0x11) {
    // Precision 8, then big-endian height and width, then the component count. Each component gets
    // id i + 1, the given factors byte, and quantisation table 0.
    Bytes payload = {8,
                     static_cast<std::uint8_t>(height >> 8),
                     static_cast<std::uint8_t>(height),
                     static_cast<std::uint8_t>(width >> 8),
                     static_cast<std::uint8_t>(width),
                     static_cast<std::uint8_t>(components)};
    for (int i = 0; i < components; ++i) {
      payload.insert(payload.end(), {static_cast<std::uint8_t>(i + 1), factors, 0});
    }
    return Segment(marker, payload);
  }
  // Quantisation table 0 of all ones.
  JpegBuilder& UnitQuant() {
    Bytes payload(65, 1);
    // The first byte 0 selects 8-bit precision and table 0; the 64 entries follow.
    payload[0] = 0;
    return Segment(0xDB, payload);
  }
  // DC table 0 and AC table 0 each with the single one-bit code 0 for
  // `symbol` (DC size, or AC run/size).
  JpegBuilder& OneCodeTables(std::uint8_t dc_symbol = 0, std::uint8_t ac_symbol = 0) {
    // The first byte selects the class and table (0x00 DC 0, 0x10 AC 0). Sixteen counts follow,
    // with one code of length 1, then the symbol.
    Bytes dc = {0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, dc_symbol};
    Bytes ac = {0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ac_symbol};
    Segment(0xC4, dc);
    return Segment(0xC4, ac);
  }
  JpegBuilder& Scan(int first = 0, int last = 63, std::uint8_t approximation = 0,
                    std::uint8_t tables = 0x00) {
    // One component with id 1, its table selectors, the spectral start and end, and the
    // approximation byte.
    return Segment(0xDA, {1, 1, tables, static_cast<std::uint8_t>(first),
                          static_cast<std::uint8_t>(last), approximation});
  }
  // Works on a copy and appends FF D9, so bytes_ is unchanged and Done can be called again.
  Bytes Done() {
    Bytes out = bytes_;
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
  }

 private:
  Bytes bytes_;
};

// DC-only sample of a block whose dequantised DC coefficient is dc.
int FlatSample(int dc) {
  // Traced for dc = 100: row = (579300 + 512) >> 10 = 566, column = (3278838 + 8192) >> 14 = 200,
  // and (208 >> 4) + 128 = 141. For dc = 0 every step gives 0 and the sample is 128.
  const std::int64_t row = (std::int64_t{dc} * 5793 + 512) >> 10;
  const std::int64_t column = (row * 5793 + 8192) >> 14;
  return static_cast<int>(std::clamp<std::int64_t>(((column + 8) >> 4) + 128, 0, 255));
}

TEST(DctCoreTest, HandMadeGreyBlockDecodes) {
  // DC size 0, then end of block: one flat block at level 128.
  const Bytes data =
      JpegBuilder().Frame(0xC0, 8, 8).UnitQuant().OneCodeTables().Scan().Raw({0x00}).Done();
  // Byte 0x00 supplies the DC code (size 0) and the AC code (end of block). The output matches
  // FlatSample(0) = 128 in all 64 places.
  EXPECT_EQ(DecodeAll(data), Bytes(64, 128));
}

TEST(DctCoreTest, BrokenHeadersYieldNoData) {
  // The bad table comes before valid ones, so the fault under test is the only fault in the file.
  auto tables_then = [](const Bytes& dht) {
    return JpegBuilder()
        .Frame(0xC0, 8, 8)
        .UnitQuant()
        .Segment(0xC4, dht)
        .OneCodeTables()
        .Scan()
        .Raw({0x00})
        .Done();
  };
  Bytes too_many_symbols = {0x00};
  // 255 codes of length 9 plus 2 of length 10 make 257 symbols, and 257 symbol bytes follow.
  for (int i = 0; i < 16; ++i) too_many_symbols.push_back(i == 8 ? 255 : (i == 9 ? 2 : 0));
  too_many_symbols.resize(too_many_symbols.size() + 257, 0);
  // 0x04 is DC class, table 4.
  Bytes table_index_4 = {0x04, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes quant_index_4(65, 1);
  quant_index_4[0] = 0x04;
  Bytes quant_precision_2(65, 1);
  // A high nibble of 2 is the precision field.
  quant_precision_2[0] = 0x20;
  struct Case {
    const char* what;
    Bytes data;
  };
  const Case cases[] = {
      {"more than 256 Huffman symbols", tables_then(too_many_symbols)},
      {"Huffman table index 4", tables_then(table_index_4)},
      {"quantisation table index 4", JpegBuilder()
                                         .Segment(0xDB, quant_index_4)
                                         .Frame(0xC0, 8, 8)
                                         .OneCodeTables()
                                         .Scan()
                                         .Raw({0})
                                         .Done()},
      {"quantisation precision 2", JpegBuilder()
                                       .Segment(0xDB, quant_precision_2)
                                       .Frame(0xC0, 8, 8)
                                       .OneCodeTables()
                                       .Scan()
                                       .Raw({0})
                                       .Done()},
      {"no components",
       JpegBuilder().Frame(0xC0, 8, 8, 0).UnitQuant().OneCodeTables().Scan().Raw({0}).Done()},
      {"five components",
       JpegBuilder().Frame(0xC0, 8, 8, 5).UnitQuant().OneCodeTables().Scan().Raw({0}).Done()},
      {"sampling factor 0",
       JpegBuilder().Frame(0xC0, 8, 8, 3, 0x01).UnitQuant().OneCodeTables().Scan().Raw({0}).Done()},
      {"sampling factor 5",
       JpegBuilder().Frame(0xC0, 8, 8, 3, 0x51).UnitQuant().OneCodeTables().Scan().Raw({0}).Done()},
      {"12-bit precision", JpegBuilder()
                               .Segment(0xC0, {12, 0, 8, 0, 8, 1, 1, 0x11, 0})
                               .UnitQuant()
                               .OneCodeTables()
                               .Scan()
                               .Raw({0})
                               .Done()},
      {"frame quantisation index 4", JpegBuilder()
                                         .Segment(0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 4})
                                         .UnitQuant()
                                         .OneCodeTables()
                                         .Scan()
                                         .Raw({0})
                                         .Done()},
      {"scan DC table index 4", JpegBuilder()
                                    .Frame(0xC0, 8, 8)
                                    .UnitQuant()
                                    .OneCodeTables()
                                    .Scan(0, 63, 0, 0x40)
                                    .Raw({0})
                                    .Done()},
      {"scan of an unknown component", JpegBuilder()
                                           .Frame(0xC0, 8, 8)
                                           .UnitQuant()
                                           .OneCodeTables()
                                           .Segment(0xDA, {1, 9, 0, 0, 63, 0})
                                           .Raw({0})
                                           .Done()},
      {"spectral selection beyond 63",
       JpegBuilder().Frame(0xC0, 8, 8).UnitQuant().OneCodeTables().Scan(0, 64).Raw({0}).Done()},
      {"DC size 17", JpegBuilder()
                         .Frame(0xC0, 8, 8)
                         .UnitQuant()
                         .OneCodeTables(17)
                         .Scan()
                         .Raw({0x00, 0x00, 0x00})
                         .Done()},
      {"APP14 that is not Adobe's",
       JpegBuilder()
           .Segment(0xEE, {'A', 'd', 'o', 'b', 'x', 0, 100, 0, 0, 0, 0, 1})
           .Frame(0xC0, 8, 8)
           .UnitQuant()
           .OneCodeTables()
           .Scan()
           .Raw({0})
           .Done()},
      {"arithmetic coding (C9)",
       JpegBuilder().Frame(0xC9, 8, 8).UnitQuant().Scan().Raw({0}).Done()},
      {"no scan at all", JpegBuilder().Frame(0xC0, 8, 8).UnitQuant().OneCodeTables().Done()},
      {"a second frame header", JpegBuilder()
                                    .Frame(0xC0, 8, 8)
                                    .Frame(0xC0, 16, 16)
                                    .UnitQuant()
                                    .OneCodeTables()
                                    .Scan()
                                    .Raw({0})
                                    .Done()},
      {"zero height (DNL)",
       JpegBuilder().Frame(0xC0, 8, 0).UnitQuant().OneCodeTables().Scan().Raw({0}).Done()},
      {"empty data", Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every broken header gives empty output, not partial samples.
    EXPECT_TRUE(DecodeAll(c.data).empty());
  }
  // The real arithmetic-coded file as well.
  EXPECT_TRUE(DecodeAll(ReadFixture("arithmetic.jpg")).empty());
}

// Frame buffers are refused before allocation: over the 32-bit bound per
// component, and over the total bound of all components.
TEST(DctCoreTest, HugeProgressiveImagesAreRefused) {
  // A single 65535 x 65535 component passes the per-component bound in the comment above. Scan(0,
  // 0) is a DC first scan, which makes the decoder need frame buffers.
  const Bytes over_32_bits = JpegBuilder()
                                 .Frame(0xC2, 65535, 65535)
                                 .UnitQuant()
                                 .OneCodeTables()
                                 .Scan(0, 0)
                                 .Raw({0})
                                 .Done();
  EXPECT_TRUE(DecodeAll(over_32_bits).empty());
  // 16000 x 16000 x 4 bytes fits one component's bound; four do not fit the total.
  const Bytes over_total = JpegBuilder()
                               .Frame(0xC2, 16000, 16000, 4)
                               .UnitQuant()
                               .OneCodeTables()
                               .Scan(0, 0)
                               .Raw({0})
                               .Done();
  // 16000 * 16000 * 4 * 4 = 4,096,000,000 bytes, above the total bound.
  EXPECT_GT(std::int64_t{16000} * 16000 * 4 * 4, DctCore::kMaxFrameBufferBytes);
  EXPECT_TRUE(DecodeAll(over_total).empty());
}

// Each DC refinement scan adds 1 to the coefficient; scans past the limit
// are not read.
TEST(DctCoreTest, ScanCountIsLimited) {
  auto build = [](int refinements) {
    JpegBuilder builder;
    builder.Frame(0xC2, 8, 8).UnitQuant().OneCodeTables();
    // 0x7F starts with the one-bit DC code for size 0; the seven 1 bits after it are padding.
    builder.Scan(0, 0, 0x00).Raw({0x7F});  // DC first scan: size 0
    // Approximation 0x10 is a refinement scan, and the first bit of 0x80 is 1.
    for (int i = 0; i < refinements; ++i) builder.Scan(0, 0, 0x10).Raw({0x80});
    return builder.Done();
  };
  // 100 refinements give FlatSample(100) = 141 in all 64 samples.
  EXPECT_EQ(DecodeAll(build(100)), Bytes(64, static_cast<std::uint8_t>(FlatSample(100))));
  // The DC first scan is one scan, so only kMaxScans - 1 refinements take effect.
  const int limited = DctCore::kMaxScans - 1;
  EXPECT_EQ(DecodeAll(build(DctCore::kMaxScans + 40)),
            Bytes(64, static_cast<std::uint8_t>(FlatSample(limited))));
}

// Entropy-coded bits with 0xFF bytes stuffed.
class BitWriter {
 public:
  // Writes the low `count` bits of value, most significant first. A full byte is flushed at once.
  void Put(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> i) & 1));
      if (++used_ == 8) Flush();
    }
  }
  Bytes Done() {
    while (used_ != 0) Put(1, 1);  // pad with 1 bits
    return bytes_;
  }

 private:
  void Flush() {
    bytes_.push_back(current_);
    // A 0xFF data byte is followed by 0x00, so the reader does not take it for a marker.
    if (current_ == 0xFF) bytes_.push_back(0x00);
    current_ = 0;
    used_ = 0;
  }
  Bytes bytes_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

// Every block adds the largest DC difference (size 16, 65535): the predictor
// would pass 2^31 after 32768 blocks; it saturates instead.
TEST(DctCoreTest, DcPredictorSaturates) {
  constexpr int kWidth = 2048;
  // 256 blocks per row times 130 rows is 33280 blocks.
  constexpr int kHeight = 1040;  // 33280 blocks
  BitWriter bits;
  for (int block = 0; block < (kWidth / 8) * (kHeight / 8); ++block) {
    // With OneCodeTables(16, 0), the one-bit code 0 is DC size 16 for the DC table and end of
    // block for the AC table.
    bits.Put(0, 1);        // DC symbol: size 16
    bits.Put(0xFFFF, 16);  // difference +65535
    bits.Put(0, 1);        // AC symbol: end of block
  }
  const Bytes data = JpegBuilder()
                         .Frame(0xC0, kWidth, kHeight)
                         .UnitQuant()
                         .OneCodeTables(16, 0)
                         .Scan()
                         .Raw(bits.Done())
                         .Done();
  const Bytes decoded = DecodeAll(data);
  ASSERT_EQ(decoded.size(), std::size_t{kWidth} * kHeight);
  // Every sample is 255.
  EXPECT_EQ(std::count(decoded.begin(), decoded.end(), 255), kWidth * kHeight);
  // 65535 * 33280 = 2,181,004,800, which passes 2^31 = 2,147,483,648.
  EXPECT_GT(std::int64_t{65535} * (kWidth / 8) * (kHeight / 8), std::int64_t{1} << 31);
}

TEST(DctCoreTest, EndOfBandRunLongerThanTheScanEndsCleanly) {
  // AC first scan whose only code is an end-of-band run of 2^14 + bits.
  JpegBuilder builder;
  // A 16 x 8 frame has two blocks. AC symbol 0xE0 is an end-of-band run with 14 extra bits.
  builder.Frame(0xC2, 16, 8).UnitQuant().OneCodeTables(0, 0xE0);
  builder.Scan(0, 0).Raw({0x7F});
  // The code bit and 14 zero bits give a run of 2^14, far beyond the two blocks. The trailing 0x7F
  // is padding.
  builder.Scan(1, 63).Raw({0x00, 0x00, 0x7F});
  // Both blocks keep DC 0 and no AC, so all 128 samples are 128.
  EXPECT_EQ(DecodeAll(builder.Done()), Bytes(128, 128));
}

TEST(DctCoreTest, TruncatedAndDamagedFilesEndCleanly) {
  for (const char* name :
       {"baseline-420.jpg", "progressive.jpg", "non-interleaved.jpg", "cmyk-ycck.jpg"}) {
    const Bytes data = ReadFixture(name);
    // Cuts every 97 bytes, from the empty prefix onward. 61 * 45 * 4 = 10980 bytes is the most a
    // fixture of this size decodes to.
    for (std::size_t cut = 0; cut < data.size(); cut += 97) {
      const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_LE(DecodeAll(part).size(), std::size_t{61} * 45 * 4);
    }
    for (std::size_t at = 0; at < data.size(); at += 53) {
      Bytes damaged = data;
      // One byte at a time, every 53 bytes, is flipped with 0x5A, and each damaged copy is decoded
      // on its own.
      damaged[at] ^= 0x5A;
      EXPECT_LE(DecodeAll(damaged).size(), std::size_t{61} * 45 * 4);
    }
  }
}

}  // namespace
}  // namespace tv
