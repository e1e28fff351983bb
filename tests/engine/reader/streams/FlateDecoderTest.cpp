#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "engine/reader/streams/FlateDecoder.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"

namespace tv {
namespace {

using test::Bytes;
using test::MemoryStream;
using test::ReadAllByBlock;
using test::ReadAllByChar;

StreamPtr Flate(std::string_view data, std::int32_t predictor = 1, std::int32_t columns = 1,
                std::int32_t colors = 1, std::int32_t bits = 8) {
  return MakeStream<FlateDecoder>(MemoryStream(data), predictor, columns, colors, bits);
}

std::string Deflate(const std::string& data, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string RandomBytes(std::size_t size, unsigned seed, int alphabet = 256) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() % static_cast<unsigned>(alphabet));
  return out;
}

// Text-like data with long repeats, so that matches of every length and
// distance occur.
std::string RepetitiveText(std::size_t size) {
  std::string out;
  std::mt19937 random(7);
  const char* words[] = {"stream ",       "endobj\n", "0 0 612 792 re ",
                         "BT /F1 12 Tf ", "q Q ",     "1 0 0 1 72 720 cm "};
  while (out.size() < size) {
    if (random() % 5 == 0 && out.size() > 300) {
      out += out.substr(out.size() - 300 + random() % 100, 40 + random() % 200);
    } else {
      out += words[random() % 6];
    }
  }
  out.resize(size);
  return out;
}

// Writes deflate bits, least significant first, as RFC 1951 packs them.
class BitWriter {
 public:
  void Bits(unsigned value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1u);
  }
  // A Huffman code goes most significant bit first.
  void Code(unsigned code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1u);
  }
  std::string Take() { return bytes_; }

 private:
  void Bit(unsigned bit) {
    if (count_ % 8 == 0) bytes_.push_back('\0');
    bytes_.back() = static_cast<char>(bytes_.back() | (bit << (count_ % 8)));
    ++count_;
  }
  std::string bytes_;
  int count_ = 0;
};

const std::string kHeader = Bytes({0x78, 0x9C});

TEST(FlateDecoderTest, InflatesWhatZlibDeflates) {
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"empty", ""},
      {"one byte", "x"},
      {"text", RepetitiveText(200000)},
      {"random", RandomBytes(100000, 1)},
      {"small alphabet", RandomBytes(70000, 2, 4)},
  };
  struct Mode {
    int level;
    int strategy;
  };
  // Stored blocks (level 0) longer than the window, fixed and dynamic codes.
  for (const Mode mode :
       {Mode{0, Z_DEFAULT_STRATEGY}, Mode{1, Z_DEFAULT_STRATEGY}, Mode{6, Z_DEFAULT_STRATEGY},
        Mode{9, Z_DEFAULT_STRATEGY}, Mode{6, Z_FIXED}, Mode{6, Z_HUFFMAN_ONLY}, Mode{6, Z_RLE}}) {
    for (const auto& [name, data] : inputs) {
      auto stream = Flate(Deflate(data, mode.level, mode.strategy));
      EXPECT_EQ(ReadAllByBlock(*stream, 4093), data) << name << " level " << mode.level;
      EXPECT_EQ(ReadAllByChar(*stream), data) << name << " read again after a reset";
    }
  }
}

TEST(FlateDecoderTest, HeaderDecidesWhetherThereIsData) {
  // A final fixed block holding only the end code.
  const std::string empty_block = Bytes({0x03, 0x00});
  struct Case {
    const char* what;
    std::string header;
  };
  EXPECT_EQ(ReadAllByChar(*Flate(kHeader + empty_block)), "");
  const std::string hello = Deflate("hello", 6);
  EXPECT_EQ(ReadAllByChar(*Flate(hello)), "hello");
  for (const Case& c :
       {Case{"preset dictionary", Bytes({0x78, 0xBB})}, Case{"method 9", Bytes({0x79, 0x9C})},
        Case{"bad check", Bytes({0x78, 0x9D})}, Case{"one byte", Bytes({0x78})}}) {
    auto stream = Flate(c.header + hello.substr(2));
    EXPECT_EQ(ReadAllByChar(*stream), "") << c.what;
    EXPECT_EQ(stream->PeekChar(), -1) << c.what;
  }
}

TEST(FlateDecoderTest, StoredBlocks) {
  // Not final, stored, length 0; then a final stored block of "abc" whose
  // one's complement is wrong (it is not checked).
  const std::string data = kHeader + Bytes({0x00, 0x00, 0x00, 0xFF, 0xFF}) +
                           Bytes({0x01, 0x03, 0x00, 0x12, 0x34}) + "abc";
  EXPECT_EQ(ReadAllByChar(*Flate(data)), "abc");
  // Cut inside the stored data: what was read is delivered.
  EXPECT_EQ(ReadAllByChar(*Flate(data.substr(0, data.size() - 1))), "ab");
}

TEST(FlateDecoderTest, LongestMatchAndDistanceOne) {
  BitWriter bits;
  bits.Bits(1, 1);                   // final
  bits.Bits(1, 2);                   // fixed codes
  bits.Code(0x30 + 'x', 8);          // literal x
  bits.Code(0xC0 + (285 - 280), 8);  // length 258
  bits.Code(0, 5);                   // distance 1
  bits.Code(0, 7);                   // end of block
  EXPECT_EQ(ReadAllByChar(*Flate(kHeader + bits.Take())), std::string(259, 'x'));
}

// A dynamic block whose code lengths start with the repeat code 16 (which
// then repeats the length 0), with the literals A, B and the end code.
std::string DynamicBlock(bool truncate_lengths) {
  BitWriter bits;
  bits.Bits(1, 1);
  bits.Bits(2, 2);
  bits.Bits(0, 5);  // 257 literal/length codes
  bits.Bits(0, 5);  // 1 distance code
  bits.Bits(1, 4);  // 5 code-length codes: 16, 17, 18, 0, 8
  for (const unsigned length : {2u, 0u, 2u, 2u, 2u}) bits.Bits(length, 3);
  // Code-length codes (canonical by symbol): 0 -> 00, 8 -> 01, 16 -> 10, 18 -> 11.
  bits.Code(2, 2);  // 16: repeat the previous length (0) 3 times
  bits.Bits(0, 2);
  bits.Code(3, 2);  // 18: 62 zeros
  bits.Bits(62 - 11, 7);
  bits.Code(1, 2);  // A: 8
  bits.Code(1, 2);  // B: 8
  bits.Code(3, 2);  // 18: 138 zeros
  bits.Bits(127, 7);
  if (truncate_lengths) {
    bits.Code(3, 2);  // 18: 138 zeros would run past the 258 lengths
    bits.Bits(127, 7);
  } else {
    bits.Code(3, 2);  // 18: 51 zeros
    bits.Bits(51 - 11, 7);
    bits.Code(1, 2);  // end code: 8
    bits.Code(0, 2);  // the one distance code: unused
  }
  // Literal codes of length 8: A 00000000, B 00000001, end 00000010.
  for (const unsigned code : {0u, 1u, 0u, 2u}) bits.Code(code, 8);
  return kHeader + bits.Take();
}

TEST(FlateDecoderTest, DynamicBlockStartingWithARepeat) {
  EXPECT_EQ(ReadAllByChar(*Flate(DynamicBlock(false))), "ABA");
  EXPECT_EQ(ReadAllByChar(*Flate(DynamicBlock(true))), "");  // a repeat past the table
}

TEST(FlateDecoderTest, CorruptDataEndsTheOutputWhereItOccurs) {
  const std::string text = RepetitiveText(5000);
  const std::string good = Deflate(text, 6);
  // Truncated: a prefix of the text comes out, never more.
  for (const std::size_t cut :
       {std::size_t{3}, std::size_t{10}, good.size() / 2, good.size() - 10}) {
    const std::string out = ReadAllByBlock(*Flate(good.substr(0, cut)));
    EXPECT_EQ(out, text.substr(0, out.size())) << cut;
    EXPECT_LT(out.size(), text.size()) << cut;
  }
  // Reserved block type 3.
  EXPECT_EQ(ReadAllByChar(*Flate(kHeader + Bytes({0x07}))), "");
  // A fixed-code distance symbol 30 after a literal: the literal stays.
  BitWriter bits;
  bits.Bits(1, 1);
  bits.Bits(1, 2);
  bits.Code(0x30 + 'q', 8);
  bits.Code(1, 7);  // length 3
  bits.Code(30, 5);
  EXPECT_EQ(ReadAllByChar(*Flate(kHeader + bits.Take())), "q");
  // HDIST of 32 codes is refused.
  BitWriter dist;
  dist.Bits(1, 1);
  dist.Bits(2, 2);
  dist.Bits(0, 5);
  dist.Bits(31, 5);
  dist.Bits(0, 4);
  EXPECT_EQ(ReadAllByChar(*Flate(kHeader + dist.Take())), "");
}

TEST(FlateDecoderTest, OverSubscribedCodeLengthsStayInsideTheTables) {
  // Every code-length code and every literal of length 1: far more codes
  // than the lengths allow. Decoding may give anything but must stay bounded.
  BitWriter bits;
  bits.Bits(1, 1);
  bits.Bits(2, 2);
  bits.Bits(31, 5);
  bits.Bits(29, 5);
  bits.Bits(15, 4);
  for (int i = 0; i < 19; ++i) bits.Bits(1, 3);
  for (int i = 0; i < 400; ++i) bits.Bits(0x5, 3);
  std::string data = kHeader + bits.Take() + RandomBytes(2000, 3);
  auto stream = Flate(data);
  const std::string out = ReadAllByBlock(*stream);
  EXPECT_LE(out.size(), 2000u * 8 * 258);
}

struct PredictorCase {
  const char* what;
  std::int32_t predictor, columns, colors, bits;
  std::string raw;       // the inflated bytes, tags included
  std::string expected;  // after prediction
};

TEST(FlateDecoderTest, RowPredictors) {
  const std::vector<PredictorCase> cases = {
      {"PNG Up, first row added to zeros", 12, 4, 1, 8, Bytes({2, 1, 2, 3, 4, 2, 1, 1, 1, 1}),
       Bytes({1, 2, 3, 4, 2, 3, 4, 5})},
      {"PNG per-row tags None, Sub, Up, Average, Paeth, 7", 15, 2, 1, 8,
       Bytes({0, 10, 20, 1, 5, 5, 2, 1, 1, 3, 4, 4, 4, 1, 1, 7, 9, 9}),
       Bytes({10, 20, 5, 10, 6, 11, 7, 13, 8, 14, 9, 9})},
      {"TIFF 8 bits 3 colours", 2, 2, 3, 8, Bytes({1, 2, 3, 10, 20, 30}),
       Bytes({1, 2, 3, 11, 22, 33})},
      {"TIFF 1 bit", 2, 8, 1, 1, Bytes({0xFF}), Bytes({0xAA})},
      {"TIFF 4 bits", 2, 3, 1, 4, Bytes({0x11, 0x10}), Bytes({0x12, 0x30})},
      {"TIFF 16 bits", 2, 2, 1, 16, Bytes({0x01, 0xFF, 0x00, 0x02}),
       Bytes({0x01, 0xFF, 0x02, 0x01})},
      {"refused: 33 colours", 12, 1, 33, 8, Bytes({2, 5}), Bytes({2, 5})},
      {"refused: 32 bits", 12, 1, 1, 32, Bytes({2, 5}), Bytes({2, 5})},
      {"refused: row longer than the limit", 12, RowPredictor::kMaxRowBytes, 1, 8, Bytes({2, 5}),
       Bytes({2, 5})},
      {"truncated last row", 12, 4, 1, 8, Bytes({2, 1, 2, 3, 4, 2, 1}),
       Bytes({1, 2, 3, 4, 2, 2, 3, 4})},
  };
  for (const PredictorCase& c : cases) {
    auto stream = Flate(Deflate(c.raw, 6), c.predictor, c.columns, c.colors, c.bits);
    EXPECT_EQ(ReadAllByChar(*stream), c.expected) << c.what;
    EXPECT_EQ(ReadAllByBlock(*stream, 3), c.expected) << c.what << " (blocks, after a reset)";
  }
}

TEST(FlateDecoderTest, RowAtTheLengthLimitIsAccepted) {
  // One byte below the limit (with the tag's pixel byte the row is at it): a
  // truncated single row comes out whole, the unread bytes zero.
  auto stream = Flate(Deflate(Bytes({2, 5}), 6), 12, RowPredictor::kMaxRowBytes - 1, 1, 8);
  const std::string out = ReadAllByBlock(*stream, 1 << 20);
  ASSERT_EQ(out.size(), static_cast<std::size_t>(RowPredictor::kMaxRowBytes - 1));
  EXPECT_EQ(out[0], 5);
}

TEST(FlateDecoderTest, ChainAnswers) {
  auto plain = Flate(kHeader);
  EXPECT_EQ(plain->GetKind(), kStreamFlate);
  EXPECT_TRUE(plain->MayHoldBinary(false));
  EXPECT_FALSE(plain->GetPostScriptFilter(2, "").has_value());
  const auto text = plain->GetPostScriptFilter(3, "  ");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->View(), "  << >> /FlateDecode filter\n");
  EXPECT_FALSE(Flate(kHeader, 12, 4)->GetPostScriptFilter(3, "").has_value());
}

}  // namespace
}  // namespace tv
