/*
 * Tests run CcittFaxCore over bytes in a SpanByteSource and compare its output rows with expected
 * bytes. The data comes from libtiff strips of a PBM picture in 1-D, mixed 2-D and G4 modes,
 * hand-made bit strings, random and cut-short data, extreme column counts and endless make-up
 * codes. Other tests check Reset and PeekChar, and turning a parameter dictionary into
 * CcittFaxParams and PostScript filter text. Bits builds input from readable bit strings, and
 * DecodeAll resets a decoder and drains GetChar. Each output row is (columns + 7) / 8 bytes, with
 * white as 1 bits unless BlackIs1 is set.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/CcittFaxCore.h"
#include "tests/engine/reader/streams/CcittPicture.h"

namespace tv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ExpectedRows;
using test::Picture;
using test::ReadPbm;

Bytes ReadFixture(const std::string& name) { return test::ReadFixtureBytes(name); }

// Packs a string of '0'/'1' (other characters ignored) into bytes, padding
// the last one with 0 bits.
Bytes Bits(const std::string& text) {
  Bytes out;
  int count = 0;
  for (char c : text) {
    // Spaces in the strings only group codes for reading; they add no bits.
    if (c != '0' && c != '1') continue;
    // A new byte starts every eighth bit: "10011" gives one byte, 10011000 = 0x98, and a ninth bit
    // would start a second byte.
    if (count % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> (count % 8));
    ++count;
  }
  return out;
}

// Everything the decoder yields after a reset, up to `limit` bytes.
Bytes DecodeAll(const Bytes& data, const CcittFaxParams& params, std::size_t limit = 1 << 22) {
  SpanByteSource source(data);
  CcittFaxCore decoder(source, params);
  decoder.Reset();
  Bytes out;
  // GetChar gives a negative value at the end of the data, which ends the loop.
  for (int c; out.size() < limit && (c = decoder.GetChar()) >= 0;)
    out.push_back(static_cast<std::uint8_t>(c));
  return out;
}

// Strips that libtiff wrote from picture.pbm (1803 x 40: a row that changes
// colour at every pixel, rows wider than 1728, noise and long edges).
TEST(CcittFaxCoreTest, DecodesLibtiffStripsToTheSourceBits) {
  const Picture picture = ReadPbm("ccitt/picture.pbm");
  struct Case {
    const char* file;
    std::int32_t k;
    bool byte_align;
  };
  // K follows the CCITTFax filter: 0 is pure 1-D, a positive K mixes in 2-D rows, and a negative K
  // is G4.
  const Case cases[] = {
      {"ccitt/g3-1d.bin", 0, false},
      {"ccitt/g3-1d-fill.bin", 0, true},  // fill bits put every EOL on a byte end
      {"ccitt/g3-2d.bin", 4, false},      // EOL + tag bit before each row
      {"ccitt/g4.bin", -1, false},
  };
  for (const Case& c : cases) {
    for (bool black_is_1 : {false, true}) {
      for (bool end_of_block : {false, true}) {
        SCOPED_TRACE(std::string(c.file) + (black_is_1 ? " BlackIs1" : "") +
                     (end_of_block ? " EndOfBlock" : " Rows"));
        CcittFaxParams params;
        params.k = c.k;
        params.encoded_byte_align = c.byte_align;
        params.columns = picture.width;
        params.rows = picture.height;
        params.end_of_block = end_of_block;
        params.black_is_1 = black_is_1;
        const Bytes expected = ExpectedRows(picture, black_is_1);
        Bytes decoded = DecodeAll(ReadFixture(c.file), params);
        // The picture is 1803 pixels wide, so each row is (1803 + 7) / 8 = 226 bytes and the 40
        // rows make 9040 bytes.
        ASSERT_GE(decoded.size(), expected.size());
        // Without Rows to stop it, the end of a strip may give one more
        // (white) row, never more.
        EXPECT_LE(decoded.size(), expected.size() + (picture.width + 7) / 8);
        if (!end_of_block) {
          // With EndOfBlock off, Rows alone ends the data, so the output is exactly 40 rows.
          EXPECT_EQ(decoded.size(), expected.size());
        }
        // The possible extra row from the end of a strip is cut off before the bytes are compared.
        decoded.resize(expected.size());
        EXPECT_EQ(decoded, expected);
      }
    }
  }
}

TEST(CcittFaxCoreTest, HandMadeRows) {
  struct Case {
    const char* what;
    std::string bits;
    CcittFaxParams params;
    Bytes expected;
  };
  auto params = [](std::int32_t k, std::int32_t columns, std::int32_t rows = 0,
                   bool end_of_block = true) {
    CcittFaxParams p;
    p.k = k;
    p.columns = columns;
    p.rows = rows;
    p.end_of_block = end_of_block;
    return p;
  };
  CcittFaxParams black_is_1 = params(0, 8);
  black_is_1.black_is_1 = true;
  // Two rows with EndOfBlock off, so Rows ends decoding after the second row.
  CcittFaxParams aligned = params(0, 8, 2, false);
  aligned.encoded_byte_align = true;
  CcittFaxParams ten_black_is_1 = params(0, 10);
  ten_black_is_1.black_is_1 = true;
  // The expected bytes follow the row layout: with 10 columns, two bytes per row, where 0xFF 0xC0
  // is ten white pixels and six 0 padding bits. With 70 columns there are nine bytes: 64 white
  // pixels, then 6 black, then 2 padding bits.
  const Case cases[] = {
      {"white run of 8", "10011", params(0, 8), {0xFF}},
      {"BlackIs1 inverts", "10011", black_is_1, {0x00}},
      {"G4 vertical-0 rows copy the row above",
       "111",
       params(-1, 16),
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"10 columns: two bytes, padding bits 0", "00111", params(0, 10), {0xFF, 0xC0}},
      {"padding is inverted too", "00111", ten_black_is_1, {0x00, 0x3F}},
      {"Rows ends the data without EndOfBlock", "1111", params(-1, 8, 2, false), {0xFF, 0xFF}},
      {"leading EOL turns on EOL search",
       "000000000001 10011 000000000001 10011",
       params(0, 8),
       {0xFF, 0xFF}},
      {"garbage before an EOL is skipped",
       "000000000001 00111 1111 000000000001 10011",
       params(0, 8),
       {0xFF, 0xFF}},
      {"horizontal run past the row is clipped", "001 1100 0010", params(-1, 8, 1, false), {0xF8}},
      {"byte-aligned rows without EOL", "10011000 1011 011", aligned, {0xFF, 0xF0}},
      {"white 4, black 2, white 2", "1011 11 0111", params(0, 8), {0xF3}},
      {"empty first white run",
       "00110101 0000110111 00110101 011 1011",
       params(0, 8, 1, false),
       {0x0F}},
      {"make-up code plus terminating code",
       "11011 00110101 0010",
       params(0, 70),
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
      {"RTC ends 1-D data",
       "10011 000000000001 000000000001 000000000001 000000000001 000000000001 000000000001 10011",
       params(0, 8),
       {0xFF}},
      {"EOFB ends G4 data", "1 000000000001 000000000001 1", params(-1, 8), {0xFF}},
      {"Rows at the 32-bit minimum never matches",
       "10011 10011",
       params(0, 8, INT32_MIN, false),
       {0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeAll(Bits(c.bits), c.params), c.expected);
  }
}

// Hostile input: whatever the bytes, decoding ends, and each row consumes
// input, so the output stays within rows of the data's bit count.
TEST(CcittFaxCoreTest, RandomAndTruncatedDataEndCleanly) {
  // A fixed seed gives the same random data on every run, so a failure can be repeated.
  std::mt19937 random(124);
  for (std::int32_t k : {-1, 0, 3}) {
    for (bool end_of_line : {false, true}) {
      for (int round = 0; round < 20; ++round) {
        Bytes data(1 + random() % 300);
        for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
        CcittFaxParams params;
        params.k = k;
        params.end_of_line = end_of_line;
        // Columns from 1 to 3000 give rows of 1 to 375 bytes.
        params.columns = 1 + static_cast<std::int32_t>(random() % 3000);
        const std::size_t row_size = (static_cast<std::size_t>(params.columns) + 7) / 8;
        const Bytes out = DecodeAll(data, params);
        // Output is always whole rows, never part of one.
        EXPECT_EQ(out.size() % row_size, 0u);
        // Every row uses at least one input bit, so 8 rows per byte plus one row bounds the
        // output.
        EXPECT_LE(out.size() / row_size, data.size() * 8 + 1);
      }
    }
  }
  // A G4 strip cut short keeps its first rows exact.
  const Picture picture = ReadPbm("ccitt/picture.pbm");
  Bytes strip = ReadFixture("ccitt/g4.bin");
  // Cutting the G4 strip in half leaves its opening rows intact.
  strip.resize(strip.size() / 2);
  CcittFaxParams params;
  params.k = -1;
  params.columns = picture.width;
  params.rows = picture.height;
  const Bytes out = DecodeAll(strip, params);
  const Bytes expected = ExpectedRows(picture, false);
  const std::size_t row_size = (static_cast<std::size_t>(picture.width) + 7) / 8;
  // At least the first five rows come out and must match the picture's; the output may grow at
  // most one row past the picture.
  ASSERT_GE(out.size(), 5 * row_size);
  EXPECT_LE(out.size(), expected.size() + row_size);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 5 * static_cast<std::ptrdiff_t>(row_size),
                         expected.begin()));
}

TEST(CcittFaxCoreTest, ColumnsAreClampedAndTooWideRowsRefused) {
  const Bytes white8 = Bits("10011");
  CcittFaxParams params;
  params.columns = 0;  // clamped to 1: one white pixel, then the rest ignored
  // With one column, 0x80 is a single white pixel in the top bit and seven 0 padding bits.
  EXPECT_EQ(DecodeAll(white8, params).front(), 0x80);
  params.columns = CcittFaxCore::kMaxColumns;
  params.rows = 1;
  params.end_of_block = false;
  // The widest allowed row still decodes, giving one row of kMaxColumns / 8 bytes.
  EXPECT_EQ(DecodeAll(white8, params).size(),
            static_cast<std::size_t>(CcittFaxCore::kMaxColumns / 8));
  params.columns = CcittFaxCore::kMaxColumns + 1;
  // One column past the limit gives no output at all, and so does INT32_MAX, where adding 7 for
  // the byte count would pass the int range.
  EXPECT_TRUE(DecodeAll(white8, params).empty());
  params.columns = 2147483647;
  EXPECT_TRUE(DecodeAll(white8, params).empty());
}

// A run built from a million 2560-pixel make-up codes would pass 2^31; the
// sum stops at the bound and the run is clipped to the row.
TEST(CcittFaxCoreTest, EndlessMakeUpCodesSaturate) {
  Bytes data;
  // 500,000 three-byte groups make the million make-up codes.
  for (int i = 0; i < 500000; ++i) data.insert(data.end(), {0x01, 0xF0, 0x1F});  // two codes
  const Bytes tail = Bits("00110101");  // white 0 ends the run
  data.insert(data.end(), tail.begin(), tail.end());
  // The product is a long long so the check does not overflow: 2,560,000,000 passes the largest
  // int32, 2,147,483,647.
  EXPECT_GT(1000000LL * 2560, CcittFaxCore::kMaxRunLength);
  CcittFaxParams params;
  params.columns = 8;
  // Despite the huge run, the output is one all-white 8-column row, 0xFF.
  EXPECT_EQ(DecodeAll(data, params), Bytes{0xFF});
}

TEST(CcittFaxCoreTest, ResetDecodesAgainAndPeekDoesNotConsume) {
  // Each "1011 11 0111" row is white 4, black 2, white 2, which is 11110011 = 0xF3.
  const Bytes data = Bits("1011 11 0111 1011 11 0111");
  SpanByteSource source(data);
  CcittFaxParams params;
  params.columns = 8;
  CcittFaxCore decoder(source, params);
  // The second pass shows that Reset starts the data over from the first row.
  for (int pass = 0; pass < 2; ++pass) {
    decoder.Reset();
    EXPECT_EQ(decoder.PeekChar(), 0xF3);
    EXPECT_EQ(decoder.GetChar(), 0xF3);
    EXPECT_EQ(decoder.GetChar(), 0xF3);
    // At the end, PeekChar gives -1 as GetChar does.
    EXPECT_EQ(decoder.PeekChar(), -1);
    EXPECT_EQ(decoder.GetChar(), -1);
  }
}

TEST(CcittFaxCoreTest, ParametersAndPostScriptText) {
  PdfObject dict = PdfObject::MakeDict(nullptr);
  dict.GetDict()->Add("K", PdfObject::MakeInt(-1));
  dict.GetDict()->Add("Columns", PdfObject::MakeReal(10.0));  // wrong type: default
  dict.GetDict()->Add("Rows", PdfObject::MakeInt(7));
  dict.GetDict()->Add("BlackIs1", PdfObject::MakeBool(true));
  // An integer where a boolean is expected is ignored, so EndOfBlock keeps its default of true.
  dict.GetDict()->Add("EndOfBlock", PdfObject::MakeInt(0));  // wrong type: default
  dict.GetDict()->Add("EncodedByteAlign", PdfObject::MakeBool(true));
  const CcittFaxParams params = CcittFaxParams::FromParams(dict);
  EXPECT_EQ(params.k, -1);
  EXPECT_EQ(params.columns, 1728);
  EXPECT_EQ(params.rows, 7);
  EXPECT_TRUE(params.black_is_1);
  EXPECT_TRUE(params.end_of_block);
  EXPECT_TRUE(params.encoded_byte_align);
  EXPECT_FALSE(params.end_of_line);

  const CcittFaxParams defaults = CcittFaxParams::FromParams(PdfObject::MakeNull());
  EXPECT_EQ(defaults.k, 0);
  EXPECT_EQ(defaults.columns, 1728);

  // Building filter text reads only the parameters, so an empty source is enough.
  SpanByteSource source({});
  CcittFaxCore decoder(source, params);
  // PostScript level 1 gets no filter text.
  EXPECT_FALSE(decoder.PostScriptFilter(1).has_value());
  // Only the keys that differ from the defaults are written: EndOfBlock is true and K is not 0
  // here, so EndOfBlock is left out and K is kept.
  EXPECT_EQ(decoder.PostScriptFilter(2).value(),
            "<< /K -1 /EncodedByteAlign true /Columns 1728 /Rows 7 /BlackIs1 true >> "
            "/CCITTFaxDecode filter\n");
  CcittFaxCore plain(source, CcittFaxParams{});
  // Default parameters give only Columns.
  EXPECT_EQ(plain.PostScriptFilter(3).value(), "<< /Columns 1728 >> /CCITTFaxDecode filter\n");
}

}  // namespace
}  // namespace tv
