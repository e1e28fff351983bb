// Code streams built by hand: the output packing, the order and limits of
// the marker segments, tile-parts, packet headers, and what is refused.
// Packets here are empty (a single 0 byte) unless a header is written bit by
// bit, so images decode to the middle of their range.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/decoders/JpxTestSupport.h"

namespace tv {
namespace {

using test::Bytes8;
using test::CodParams;
using test::SizParams;

constexpr std::uint32_t kCoc = 0x53;
constexpr std::uint32_t kQcc = 0x5D;

Bytes8 Soc() { return {0xFF, 0x4F}; }
Bytes8 Eoc() { return {0xFF, 0xD9}; }

Bytes8 Join(std::initializer_list<Bytes8> parts) {
  Bytes8 out;
  for (const Bytes8& part : parts) test::PutBytes(out, part);
  return out;
}

// Decodes with our filter; the bytes it delivers, and whether it decoded.
std::string Decode(const Bytes8& data, bool* ok = nullptr) {
  auto stream = test::JpxStream(data);
  const std::string bytes = test::ReadAllByChar(*stream);
  if (ok != nullptr) *ok = stream->Decoded();
  return bytes;
}

// ---------------------------------------------------------------- output

struct PackingCase {
  const char* name;
  std::uint32_t ssiz;
  std::uint32_t width, height, components;
  std::string expected;
};

class JpxPacking : public ::testing::TestWithParam<PackingCase> {};

TEST_P(JpxPacking, MidRangeImagesPackAsTheDepthsSay) {
  const PackingCase& c = GetParam();
  SizParams siz;
  siz.ssiz = c.ssiz;
  siz.width = c.width;
  siz.height = c.height;
  siz.components = c.components;
  bool ok = false;
  EXPECT_EQ(Decode(test::EmptyCodestream(siz), &ok), c.expected);
  EXPECT_TRUE(ok);
}

std::string Repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Depths, JpxPacking,
    ::testing::Values(
        // 8 bits: one byte per sample, components interleaved.
        PackingCase{"grey8", 7, 5, 3, 1, std::string(15, '\x80')},
        PackingCase{"rgb8", 7, 2, 2, 3, std::string(12, '\x80')},
        // Under 8 bits rows are padded to whole bytes: 1-bit width 3 is one
        // byte per row with its low five bits zero; 4-bit width 3 two bytes.
        PackingCase{"bits1_width3", 0, 3, 2, 1, std::string(2, '\xE0')},
        PackingCase{"bits4_width3", 3, 3, 2, 1, Repeat("\x88\x80", 2)},
        // 16 bits: the high byte first.
        PackingCase{"bits16", 15, 2, 1, 1, Repeat(std::string("\x80\x00", 2), 2)},
        // Signed components sit at 0.
        PackingCase{"signed8", 0x87, 3, 1, 1, std::string(3, '\0')},
        // 12 bits: two samples in three bytes, rows not padded (12 >= 8).
        PackingCase{"bits12_width3", 11, 3, 2, 1, Repeat(std::string("\x80\x08\x00", 3), 3)}),
    [](const auto& info) { return info.param.name; });

TEST(JpxOutput, ReadsPastTheEndAndPeeksWithoutConsuming) {
  auto stream = test::JpxStream(test::EmptyCodestream());
  stream->Reset();
  EXPECT_EQ(stream->PeekChar(), 0x80);
  EXPECT_EQ(stream->PeekChar(), 0x80);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(stream->GetChar(), 0x80);
  EXPECT_EQ(stream->GetChar(), -1);
  EXPECT_EQ(stream->GetChar(), -1);
  EXPECT_EQ(stream->PeekChar(), -1);
  // A second reset starts afresh (and frees the first decode).
  stream->Reset();
  EXPECT_EQ(stream->GetChar(), 0x80);
  stream->Close();
  EXPECT_EQ(stream->GetChar(), -1);
}

// ---------------------------------------------------------------- markers

struct RefusalCase {
  const char* name;
  Bytes8 data;
  int category;
  std::string_view message;
};

class JpxRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(JpxRefusal, ReportsAndDeliversNothing) {
  const RefusalCase& c = GetParam();
  test::ReportLog log;
  bool ok = true;
  EXPECT_EQ(Decode(c.data, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_TRUE(log.Has(c.category, c.message)) << "first report: " << log.First();
}

Bytes8 WithMainHeader(const Bytes8& segments, std::uint32_t packets = 1) {
  return Join(
      {Soc(), test::Siz({}), segments, test::TilePart(0, 0, {}, Bytes8(packets, 0)), Eoc()});
}

Bytes8 CodQcd(const CodParams& cod = {}) {
  return Join({test::Cod(cod), test::QcdReversible(cod.levels)});
}

CodParams CodWith(void (*edit)(CodParams&)) {
  CodParams cod;
  edit(cod);
  return cod;
}

std::vector<RefusalCase> RefusalCases() {
  const Bytes8 cocForComponent0 = test::MarkerSegment(kCoc, {0, 0, 0, 2, 2, 0, 1});
  const Bytes8 qccForComponent0 = test::MarkerSegment(kQcc, {0, 0x40, 0x48});
  SizParams deep;
  deep.ssiz = 25;  // 26 bits
  SizParams huge;
  huge.width = 16385;
  huge.height = 16384;
  SizParams wide97;  // 2^27 samples of 12 bits: 9-7 coefficients in doubles pass the budget
  wide97.width = 16384;
  wide97.height = 8192;
  wide97.ssiz = 11;
  SizParams manyTiles;  // 17 samples, 16 tiles of 2 components
  manyTiles.width = manyTiles.height = 4;
  manyTiles.tileWidth = manyTiles.tileHeight = 1;
  manyTiles.components = 2;
  Bytes8 manyTilesSiz = test::Siz(manyTiles);
  manyTilesSiz[manyTilesSiz.size() - 2] = 4;  // component 1 sub-sampled 4 x 4
  manyTilesSiz[manyTilesSiz.size() - 1] = 4;
  SizParams badOffset;
  badOffset.x0 = 3;
  badOffset.tileX0 = 4;  // the tile grid starts right of the image
  SizParams twoTiles;
  twoTiles.tileWidth = 4;  // two tiles across

  std::vector<RefusalCase> cases = {
      {"coc_before_cod", Join({Soc(), test::Siz({}), cocForComponent0, CodQcd()}), kErrSyntaxError,
       "JPX COC marker segment before COD segment"},
      {"qcc_before_qcd", Join({Soc(), test::Siz({}), test::Cod({}), qccForComponent0}),
       kErrSyntaxError, "JPX QCC marker segment before QCD segment"},
      {"cod_before_siz", Join({Soc(), test::Cod({})}), kErrSyntaxError,
       "JPX COD marker segment before SIZ segment"},
      {"qcd_before_siz", Join({Soc(), test::QcdReversible(0)}), kErrSyntaxError,
       "JPX QCD marker segment before SIZ segment"},
      {"duplicate_siz", Join({Soc(), test::Siz({}), test::Siz({})}), kErrSyntaxError,
       "Duplicate SIZ marker segment in JPX stream"},
      {"sot_without_siz", Join({Soc(), test::TilePart(0, 0, {}, {0}), Eoc()}), kErrSyntaxError,
       "Missing SIZ marker segment in JPX stream"},
      {"sot_without_cod",
       Join({Soc(), test::Siz({}), test::QcdReversible(0), test::TilePart(0, 0, {}, {0}), Eoc()}),
       kErrSyntaxError, "Missing COD marker segment in JPX stream"},
      {"sot_without_qcd",
       Join({Soc(), test::Siz({}), test::Cod({}), test::TilePart(0, 0, {}, {0}), Eoc()}),
       kErrSyntaxError, "Missing QCD marker segment in JPX stream"},
      {"levels_33", WithMainHeader(CodQcd(CodWith([](CodParams& c) { c.levels = 33; }))),
       kErrSyntaxError, "Error in JPX COD marker segment"},
      {"codeblock_width_9", WithMainHeader(CodQcd(CodWith([](CodParams& c) { c.cbWidth = 9; }))),
       kErrSyntaxError, "Error in JPX COD marker segment"},
      // 2^7 x 2^6 samples: more than 2^12.
      {"codeblock_exponents_13", WithMainHeader(CodQcd(CodWith([](CodParams& c) {
         c.cbWidth = 5;
         c.cbHeight = 4;
       }))),
       kErrSyntaxError, "Error in JPX COD marker segment"},
      {"no_layers", WithMainHeader(CodQcd(CodWith([](CodParams& c) { c.layers = 0; }))),
       kErrSyntaxError, "Error in JPX COD marker segment"},
      {"progression_5", WithMainHeader(CodQcd(CodWith([](CodParams& c) { c.order = 5; }))),
       kErrSyntaxError, "Error in JPX COD marker segment"},
      {"tile_grid_after_image", Join({Soc(), test::Siz(badOffset)}), kErrSyntaxError,
       "Error in JPX SIZ marker segment"},
      {"too_few_steps",
       WithMainHeader(
           Join({test::Cod(CodWith([](CodParams& c) { c.levels = 1; })), test::QcdReversible(0)}),
           2),
       kErrSyntaxError, "Too few quantization step sizes in JPX stream"},
      {"depth_26", Join({Soc(), test::Siz(deep)}), kErrUnimplemented,
       "JPX components deeper than 25 bits are not supported"},
      {"image_too_large", Join({Soc(), test::Siz(huge)}), kErrSyntaxError,
       "Image too large in JPX stream"},
      {"irreversible_too_large",
       Join({Soc(), test::Siz(wide97), CodQcd(CodWith([](CodParams& c) { c.wavelet = 0; })),
             test::TilePart(0, 0, {}, {0}), Eoc()}),
       kErrSyntaxError, "Image too large in JPX stream"},
      {"more_tile_components_than_samples", Join({Soc(), manyTilesSiz}), kErrSyntaxError,
       "Bad tile count in JPX SIZ marker segment"},
      {"main_rgn", WithMainHeader(Join({CodQcd(), test::MarkerSegment(0x5E, {0, 0, 5})})),
       kErrUnimplemented, "got a JPX RGN segment"},
      {"main_poc",
       WithMainHeader(Join({CodQcd(), test::MarkerSegment(0x5F, {0, 0, 0, 1, 1, 1, 0})})),
       kErrUnimplemented, "got a JPX POC segment"},
      {"main_ppm", WithMainHeader(Join({CodQcd(), test::MarkerSegment(0x60, {0, 0, 0, 0, 1, 0})})),
       kErrUnimplemented, "Got a JPX PPM segment"},
      {"tile_rgn",
       Join({Soc(), test::Siz({}), CodQcd(),
             test::TilePart(0, 0, test::MarkerSegment(0x5E, {0, 0, 5}), {0}), Eoc()}),
       kErrUnimplemented, "Got a JPX RGN segment"},
      {"tile_poc",
       Join({Soc(), test::Siz({}), CodQcd(),
             test::TilePart(0, 0, test::MarkerSegment(0x5F, {0, 0, 0, 1, 1, 1, 0}), {0}), Eoc()}),
       kErrUnimplemented, "Got a JPX POC segment"},
      {"tile_ppt",
       Join({Soc(), test::Siz({}), CodQcd(),
             test::TilePart(0, 0, test::MarkerSegment(0x61, {0, 0x80}), {0}), Eoc()}),
       kErrUnimplemented, "Got a JPX PPT segment"},
      {"bypass", WithMainHeader(CodQcd(CodWith([](CodParams& c) { c.cbStyle = 1; }))),
       kErrUnimplemented, "JPX selective arithmetic coding bypass is not supported"},
      // A 64 x 64 level in precincts of 32 x 32.
      {"precincts",
       Join({Soc(), test::Siz({64, 64}), CodQcd(CodWith([](CodParams& c) {
               c.style = 1;
               c.precincts = {0x55};
             })),
             test::TilePart(0, 0, {}, {0}), Eoc()}),
       kErrUnimplemented, "JPX precinct partitions are not supported"},
      // Tile-parts.
      {"tile_index_past_the_tiles",
       Join({Soc(), test::Siz({}), CodQcd(), test::TilePart(1, 0, {}, {0}), Eoc()}),
       kErrSyntaxError, "Weird tile index in JPX stream"},
      {"later_tile_part_first",
       Join({Soc(), test::Siz({}), CodQcd(), test::TilePart(0, 1, {}, {0}), Eoc()}),
       kErrSyntaxError, "Weird tile index in JPX stream"},
      {"second_first_tile_part",
       Join({Soc(), test::Siz({}), CodQcd(), test::TilePart(0, 0, {}, {0}),
             test::TilePart(0, 0, {}, {}), Eoc()}),
       kErrSyntaxError, "Weird tile index in JPX stream"},
      {"missing_tile",
       Join({Soc(), test::Siz(twoTiles), CodQcd(), test::TilePart(0, 0, {}, {0}), Eoc()}),
       kErrSyntaxError, "Uninitialized tile in JPX codestream"},
      {"psot_13", Join({Soc(), test::Siz({}), CodQcd(), test::TilePart(0, 0, {}, {0}, 13), Eoc()}),
       kErrSyntaxError, "Error in JPX SOT marker segment"},
      {"header_past_psot",
       Join({Soc(), test::Siz({}), CodQcd(),
             test::TilePart(0, 0, test::MarkerSegment(0x64, {0, 1, 'h', 'i'}), {0}, 18), Eoc()}),
       kErrSyntaxError, "Error in JPX tile-part codestream"},
      {"no_eoc", Join({Soc(), test::Siz({}), CodQcd(), test::TilePart(0, 0, {}, {0})}),
       kErrSyntaxError, "Error in JPX codestream"},
      {"other_marker_for_eoc",
       Join({Soc(), test::Siz({}), CodQcd(), test::TilePart(0, 0, {}, {0}),
             test::MarkerSegment(0x64, {0, 1})}),
       kErrSyntaxError, "Missing EOC marker in JPX codestream"},
      {"empty", {}, kErrSyntaxError, "JPX stream has no codestream"},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Codestreams, JpxRefusal, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return info.param.name; });

TEST(JpxBudget, IrreversibleSamplesOfEightBitsAreHeldInThirtyTwo) {
  // 2^27 samples of 8 bits through the 9-7 transform: their coefficients
  // are held in 32 bits, half the budget.
  SizParams siz;
  siz.width = 16384;
  siz.height = 8192;
  const Bytes8 data =
      Join({Soc(), test::Siz(siz), CodQcd(CodWith([](CodParams& c) { c.wavelet = 0; })),
            test::TilePart(0, 0, {}, {0}), Eoc()});
  test::ReportLog log;
  auto stream = test::JpxStream(data);
  stream->Reset();
  ASSERT_TRUE(stream->Decoded()) << log.First();
  std::string row(siz.width, '\0');
  ASSERT_EQ(stream->ReadBlock(reinterpret_cast<std::uint8_t*>(row.data()),
                              static_cast<std::int32_t>(row.size())),
            static_cast<std::int32_t>(row.size()));
  EXPECT_EQ(row, std::string(siz.width, '\x80'));
}

TEST(JpxMarkers, QcdBeforeCodAndUnknownMarkersAreAccepted) {
  test::ReportLog log;
  const Bytes8 data =
      Join({Soc(), test::Siz({}), test::QcdReversible(0), test::MarkerSegment(0x6F, {1, 2, 3}),
            test::Cod({}), test::TilePart(0, 0, test::MarkerSegment(0x6E, {9}), {0}), Eoc()});
  bool ok = false;
  EXPECT_EQ(Decode(data, &ok), std::string(64, '\x80'));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(log.Has(kErrSyntaxError, "Unknown marker segment {0:02x} in JPX stream"));
  EXPECT_TRUE(log.Has(kErrSyntaxError, "Unknown marker segment {0:02x} in JPX tile-part stream"));
}

TEST(JpxMarkers, ManyComponentsTakeSixteenBitIndexes) {
  // 300 components of one sample: COC and QCC name component 299 in 16 bits,
  // and QCC's header is then 5 bytes.
  SizParams siz;
  siz.width = siz.height = 1;
  siz.components = 300;
  const Bytes8 coc = test::MarkerSegment(kCoc, {0x01, 0x2B, 0, 0, 2, 2, 0, 1});
  const Bytes8 qcc = test::MarkerSegment(kQcc, {0x01, 0x2B, 0x40, 0x48});
  const Bytes8 data = Join(
      {Soc(), test::Siz(siz), CodQcd(), coc, qcc, test::TilePart(0, 0, {}, Bytes8(300, 0)), Eoc()});
  test::ReportLog log;
  bool ok = false;
  EXPECT_EQ(Decode(data, &ok), std::string(300, '\x80'));
  EXPECT_TRUE(ok) << log.First();
}

TEST(JpxMarkers, CodingSegmentsOfALaterTilePartAreIgnored) {
  // The second tile-part's COD asks for 5 levels and a QCD for 5 levels: the
  // tile keeps its set-up (0 levels, one packet per layer) and decodes.
  CodParams two;
  two.layers = 2;
  CodParams five;
  five.levels = 5;
  const Bytes8 data =
      Join({Soc(), test::Siz({}), CodQcd(two), test::TilePart(0, 0, {}, {0}),
            test::TilePart(0, 1, Join({test::Cod(five), test::QcdReversible(5)}), {0}), Eoc()});
  test::ReportLog log;
  bool ok = false;
  EXPECT_EQ(Decode(data, &ok), std::string(64, '\x80'));
  EXPECT_TRUE(ok) << log.First();
}

TEST(JpxTileParts, LengthZeroEndsAtTheEndOfTheCodestreamOrOfTheData) {
  CodParams cod;
  cod.levels = 2;
  const Bytes8 header = Join({Soc(), test::Siz({}), CodQcd(cod)});
  for (const bool withEoc : {true, false}) {
    Bytes8 data = Join({header, test::TilePart(0, 0, {}, {0, 0, 0}, 0)});
    if (withEoc) test::PutBytes(data, Eoc());
    test::ReportLog log;
    bool ok = false;
    EXPECT_EQ(Decode(data, &ok), std::string(64, '\x80')) << withEoc;
    EXPECT_TRUE(ok) << log.First();
  }
  // With its tile's last packet read, a length-0 tile-part ends even when
  // more bytes follow before EOC.
  Bytes8 data = Join({header, test::TilePart(0, 0, {}, {0, 0, 0, 0x12, 0x34}, 0), Eoc()});
  bool ok = false;
  EXPECT_EQ(Decode(data, &ok), std::string(64, '\x80'));
  EXPECT_TRUE(ok);
}

TEST(JpxTileParts, LevelsAComponentLacksHaveNoPackets) {
  // Component 0 has 2 levels, component 1 none (COC): 3 + 1 packets a
  // layer, in every progression order.
  SizParams siz;
  siz.components = 2;
  for (std::uint32_t order = 0; order <= 4; ++order) {
    CodParams cod;
    cod.levels = 2;
    cod.layers = 3;
    cod.order = order;
    const Bytes8 coc = test::MarkerSegment(kCoc, {1, 0, 0, 2, 2, 0, 1});
    const Bytes8 data = Join({Soc(), test::Siz(siz), test::Cod(cod), coc, test::QcdReversible(2),
                              test::TilePart(0, 0, {}, Bytes8(12, 0)), Eoc()});
    test::ReportLog log;
    bool ok = false;
    EXPECT_EQ(Decode(data, &ok), std::string(128, '\x80')) << "order " << order;
    EXPECT_TRUE(ok) << "order " << order << ": " << log.First();
  }
}

// ---------------------------------------------------------------- packets

// Packet header bits, most significant first; after a 0xFF byte the next
// byte carries 7 bits.
class BitWriter {
 public:
  void Bit(int bit) {
    byte_ = (byte_ << 1) | (bit & 1);
    if (++bits_ == capacity_) Flush();
  }
  void Bits(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit(static_cast<int>((value >> i) & 1));
  }
  Bytes8 Finish() {
    if (bits_ > 0) {
      byte_ <<= capacity_ - bits_;
      Flush();
    }
    return out_;
  }

 private:
  void Flush() {
    out_.push_back(static_cast<std::uint8_t>(byte_));
    capacity_ = byte_ == 0xFF ? 7 : 8;
    byte_ = 0;
    bits_ = 0;
  }
  Bytes8 out_;
  std::uint32_t byte_ = 0;
  int bits_ = 0;
  int capacity_ = 8;
};

// The header of the one code-block of an 8 x 8 image without levels:
// included, zero bit-planes, one pass, Lblock raised by `raise`, a length.
Bytes8 OneBlockHeader(std::uint32_t raise, std::uint32_t length, std::uint32_t lengthBits) {
  BitWriter bits;
  bits.Bit(1);      // not empty
  bits.Bit(1);      // included in layer 0
  bits.Bits(1, 8);  // zero bit-planes: 7
  bits.Bit(0);      // one pass
  for (std::uint32_t i = 0; i < raise; ++i) bits.Bit(1);
  bits.Bit(0);
  bits.Bits(length, static_cast<int>(lengthBits));
  return bits.Finish();
}

TEST(JpxPackets, LengthFieldsOverThirtyTwoBitsFail) {
  const Bytes8 header = Join({Soc(), test::Siz({}), CodQcd()});
  // Lblock 3 + 29 = 32 bits read; 3 + 30 is refused.
  const Bytes8 fits = OneBlockHeader(29, 0, 32);
  const Bytes8 tooLong = OneBlockHeader(30, 0, 33);
  bool ok = false;
  test::ReportLog log;
  Decode(Join({header, test::TilePart(0, 0, {}, fits), Eoc()}), &ok);
  EXPECT_TRUE(ok) << log.First();
  Decode(Join({header, test::TilePart(0, 0, {}, tooLong), Eoc()}), &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(log.Has(kErrSyntaxError, "Error in JPX stream"));
}

TEST(JpxPackets, SegmentsPastTheTilePartFail) {
  const Bytes8 header = Join({Soc(), test::Siz({}), CodQcd()});
  for (const std::uint32_t length : {2u, 3u}) {
    Bytes8 packet = OneBlockHeader(0, length, 3);
    packet.push_back(0x12);
    packet.push_back(0x34);  // two bytes of codeword
    test::ReportLog log;
    bool ok = false;
    Decode(Join({header, test::TilePart(0, 0, {}, packet), Eoc()}), &ok);
    EXPECT_EQ(ok, length == 2) << length << ": " << log.First();
  }
}

TEST(JpxPackets, SopAndEphAreSkippedWhereTheCodingStyleAllows) {
  CodParams cod;
  cod.style = 0x06;  // SOP and EPH
  cod.layers = 2;
  const Bytes8 sop = {0xFF, 0x91, 0x00, 0x04, 0x00, 0x00};
  const Bytes8 eph = {0xFF, 0x92};
  // The first packet has both markers, the second only EPH.
  const Bytes8 data = Join({Soc(), test::Siz({}), CodQcd(cod),
                            test::TilePart(0, 0, {}, Join({sop, {0}, eph, {0}, eph})), Eoc()});
  test::ReportLog log;
  bool ok = false;
  EXPECT_EQ(Decode(data, &ok), std::string(64, '\x80'));
  EXPECT_TRUE(ok) << log.First();
}

TEST(JpxPackets, EphAfterAHeaderEndingOnFFIsFoundPastTheStuffedByte) {
  // Present, included, zero bit-planes 6, one pass, Lblock 3 + 5, length
  // 255 in 8 bits: C0 BE FF, and the byte after 0xFF (stuffed) still
  // belongs to the header. EPH comes third and fourth from there, beyond a
  // two-byte window.
  const Bytes8 header = {0xC0, 0xBE, 0xFF, 0x00};
  Bytes8 codeword(255);
  for (std::size_t i = 0; i < codeword.size(); ++i)
    codeword[i] = static_cast<std::uint8_t>(i * 37 % 251);
  const auto decode = [&](bool eph) {
    CodParams cod;
    cod.style = eph ? 0x04 : 0;
    Bytes8 packet = header;
    if (eph) test::PutBytes(packet, {0xFF, 0x92});
    test::PutBytes(packet, codeword);
    test::ReportLog log;
    bool ok = false;
    const std::string out = Decode(
        Join({Soc(), test::Siz({}), CodQcd(cod), test::TilePart(0, 0, {}, packet), Eoc()}), &ok);
    EXPECT_TRUE(ok) << log.First();
    return out;
  };
  const std::string plain = decode(false);
  EXPECT_EQ(plain.size(), 64u);
  EXPECT_NE(plain, std::string(64, '\x80'));  // the codeword decoded to something
  EXPECT_EQ(decode(true), plain);
}

}  // namespace
}  // namespace tv
