/*
 * Checks the hex, base-85, run-length and LZW decoders against tables of encoded inputs and
 * expected bytes. Each stream is read once byte by byte and once in small blocks, so both read
 * paths must give the same output. LZW inputs come either from PackCodes, which packs codes of
 * chosen widths most significant bit first, or from LzwEncode, which mirrors the decoder's table
 * growth to choose each code's width. Round trips with both EarlyChange values then check widths
 * and clear codes. The last test covers a predictor and the LZW decoder's PostScript text.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/reader/streams/Ascii85Decoder.h"
#include "engine/reader/streams/AsciiHexDecoder.h"
#include "engine/reader/streams/LzwDecoder.h"
#include "engine/reader/streams/RunLengthDecoder.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"

namespace tv {
namespace {

using test::Bytes;
using test::MemoryStream;
using test::ReadAllByBlock;
using test::ReadAllByChar;

// One table row: a label printed when an expectation fails, the encoded input and the decoded
// bytes required.
struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

TEST(AsciiHexDecoderTest, Cases) {
  const std::vector<Case> cases = {
      {"blanks skipped, both cases", "48 65 6C\n6c\t6F>", "Hello"},
      {"odd digit before the end", "7>", Bytes({0x70})},
      {"not a digit counts as 0", "4G>", Bytes({0x40})},
      {"immediate end", ">", ""},
      {"data after the end", "41>42", "A"},
      {"no end marker, odd digit: a final 0 byte", "414", Bytes({0x41, 0x00})},
      {"no end marker, even", "4142", "AB"},
      {"empty", "", ""},
  };
  // The block size of 2 is below most expected outputs, so a block read has to resume across
  // several calls.
  for (const Case& c : cases) {
    auto stream = MakeStream<AsciiHexDecoder>(MemoryStream(c.input));
    EXPECT_EQ(ReadAllByChar(*stream), c.expected) << c.what;
    EXPECT_EQ(ReadAllByBlock(*stream, 2), c.expected) << c.what;
  }
}

TEST(Ascii85DecoderTest, Cases) {
  // Expected outputs made with Python's base64.a85encode.
  const std::vector<Case> cases = {
      {"Hello world", "87cURD]j7BEbo7~>", "Hello world"},
      {"white space anywhere", "87cU\nRD]j 7BEb\to7~>", "Hello world"},
      {"z", "z~>", std::string(4, '\0')},
      {"two digits, one byte", "!!~>", std::string(1, '\0')},
      {"end only", "~>", ""},
      {"no end marker", "87cURD]j7BEbo7", "Hello world"},
      {"a lone digit gives nothing", "8~>", ""},
      {"bytes 0..19", "!!*-'\"9eu7#RLhG$k3[W&.oNg",
       Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})},
  };
  for (const Case& c : cases) {
    auto stream = MakeStream<Ascii85Decoder>(MemoryStream(c.input));
    EXPECT_EQ(ReadAllByChar(*stream), c.expected) << c.what;
    EXPECT_EQ(ReadAllByBlock(*stream, 3), c.expected) << c.what;
  }
}

// A length byte n below 128 copies the next n+1 bytes, one above 128 repeats the next byte 257-n
// times, and 128 ends the data. So 2 copies 'abc', 254 gives three 'x', and 253 with nothing after
// it gives four 0xFF.
TEST(RunLengthDecoderTest, Cases) {
  const std::vector<Case> cases = {
      {"literal then repeat", Bytes({2, 'a', 'b', 'c', 254, 'x', 128}), "abcxxx"},
      {"no end byte", Bytes({1, 'a', 'b', 255, 'z'}), "abzz"},
      {"longest runs", Bytes({127}) + std::string(128, 'q') + Bytes({129, 'r', 128}),
       std::string(128, 'q') + std::string(128, 'r')},
      {"missing run byte reads as 0xFF", Bytes({1, 'a'}), Bytes({'a', 0xFF})},
      {"missing repeated byte", Bytes({253}), Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"end first", Bytes({128, 0, 'a'}), ""},
  };
  for (const Case& c : cases) {
    auto stream = MakeStream<RunLengthDecoder>(MemoryStream(c.input));
    EXPECT_EQ(ReadAllByChar(*stream), c.expected) << c.what;
    EXPECT_EQ(ReadAllByBlock(*stream, 5), c.expected) << c.what;
  }
}

// Packs codes of the given widths, most significant bit first.
std::string PackCodes(const std::vector<std::pair<int, int>>& codes) {
  // Whole bytes leave the top of buffer as soon as eight bits wait. The cast to char keeps only
  // the low eight bits, so bits already sent that stay above them never matter. For {256, 9} the
  // first byte is 0x80 and one zero bit waits.
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const auto& [code, width] : codes) {
    buffer = (buffer << width) | static_cast<std::uint32_t>(code);
    bits += width;
    while (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(buffer >> bits));
    }
  }
  // The last partial byte is padded with zero bits on the right.
  if (bits > 0) out.push_back(static_cast<char>(buffer << (8 - bits)));
  return out;
}

// A plain LZW encoder: codes widen as the decoder's table grows (mirrored
// step for step, early change included) and the table is cleared before it
// fills.
std::string LzwEncode(const std::string& data, int early_change) {
  std::vector<std::pair<int, int>> codes;
  // These track the decoder's table, which lags the encoder's: the first code after a clear adds
  // no entry, and each later code adds one.
  int decoder_next = 258;
  bool decoder_first = true;
  int width = 9;
  const auto emit = [&](int code) {
    codes.emplace_back(code, width);
    if (code == 256) {
      decoder_next = 258;
      decoder_first = true;
      width = 9;
      return;
    }
    if (decoder_first) {
      decoder_first = false;
      return;
    }
    ++decoder_next;
    // After a clear and 254 literals, decoder_next is 511, so with EarlyChange 1 the next code is
    // 10 bits wide and with 0 it is still 9 until one more entry is assigned.
    if (decoder_next + early_change == 512) width = 10;
    if (decoder_next + early_change == 1024) width = 11;
    if (decoder_next + early_change == 2048) width = 12;
  };
  std::map<std::string, int> table;
  int next = 258;
  emit(256);
  std::string current;
  for (const char c : data) {
    const std::string extended = current + c;
    // Single bytes are the implicit codes 0..255, so a one-byte string never needs a table entry.
    if (extended.size() == 1 || table.count(extended) != 0) {
      current = extended;
      continue;
    }
    emit(current.size() == 1 ? static_cast<unsigned char>(current[0]) : table[current]);
    table[extended] = next++;
    current = std::string(1, c);
    // After the clear the current string is one byte, so the first code after it is always a
    // literal, matching decoder_first.
    if (next == 4000) {
      emit(256);
      table.clear();
      next = 258;
    }
  }
  if (!current.empty()) {
    emit(current.size() == 1 ? static_cast<unsigned char>(current[0]) : table[current]);
  }
  // Code 257 marks the end of the data.
  emit(257);
  return PackCodes(codes);
}

StreamPtr Lzw(const std::string& data, int early_change = 1, int predictor = 1, int columns = 1) {
  return MakeStream<LzwDecoder>(MemoryStream(data), predictor, columns, 1, 8, early_change);
}

TEST(LzwDecoderTest, HandMadeCodes) {
  // After 256, 65 and 66 the decoder holds 258 ('AB') and expects 259, so 300 lies beyond the
  // table. A 258 right after 65 is the entry being defined and decodes as 'A' plus its own first
  // byte, 'AA', giving "AAA".
  const std::vector<Case> cases = {
      {"256 65 66 258 257", PackCodes({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}}), "ABAB"},
      // The example of the PDF standard, EarlyChange 1.
      {"standard example", Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}),
       "-----A---B"},
      {"a code above the next code ends the data",
       PackCodes({{256, 9}, {65, 9}, {66, 9}, {300, 9}, {67, 9}}), "AB"},
      {"code equal to the next code", PackCodes({{256, 9}, {65, 9}, {258, 9}, {257, 9}}), "AAA"},
      {"first code 258 after a clear ends the data",
       PackCodes({{256, 9}, {65, 9}, {66, 9}, {256, 9}, {258, 9}, {65, 9}}), "AB"},
      {"first table code after a clear",
       PackCodes({{256, 9}, {65, 9}, {66, 9}, {256, 9}, {259, 9}}), "AB"},
      {"no clear code first", PackCodes({{72, 9}, {105, 9}, {257, 9}}), "Hi"},
      {"source ends without 257", PackCodes({{256, 9}, {65, 9}}), "A"},
  };
  for (const Case& c : cases) {
    auto stream = Lzw(c.input);
    EXPECT_EQ(ReadAllByChar(*stream), c.expected) << c.what;
    EXPECT_EQ(ReadAllByBlock(*stream, 3), c.expected) << c.what;
  }
}

TEST(LzwDecoderTest, RoundTripsThroughEveryCodeWidthAndClear) {
  // The fixed seed gives the same data on every run, so a failure reproduces.
  std::mt19937 random(5);
  std::string data;
  while (data.size() < 60000) {
    // Runs and repeats so that long sequences enter the table.
    if (random() % 3 == 0 && data.size() > 100) {
      // Copies 20 to 79 bytes from the last 100 already written.
      data += data.substr(data.size() - 100, 20 + random() % 60);
    } else {
      data.push_back(static_cast<char>('a' + random() % 20));
    }
  }
  for (const int early_change : {1, 0}) {
    const std::string encoded = LzwEncode(data, early_change);
    EXPECT_EQ(ReadAllByBlock(*Lzw(encoded, early_change), 777), data) << early_change;
    EXPECT_EQ(ReadAllByChar(*Lzw(encoded, early_change)), data) << early_change;
  }
  // Read with the other EarlyChange the codes are cut at the wrong widths.
  EXPECT_NE(ReadAllByBlock(*Lzw(LzwEncode(data, 0), 1)), data);
}

TEST(LzwDecoderTest, EarlyChangeZeroWidensAfterCode511) {
  // 254 literals assign the table entries 258..510; with EarlyChange 1 the
  // next code is 10 bits wide, with 0 it is still 9 and assigns 511.
  std::vector<std::pair<int, int>> nine = {{256, 9}};
  for (int i = 0; i < 254; ++i) nine.emplace_back(i, 9);
  std::vector<std::pair<int, int>> late = nine;
  late.emplace_back(65, 9);
  late.emplace_back(257, 10);
  std::string expected;
  for (int i = 0; i < 254; ++i) expected.push_back(static_cast<char>(i));
  EXPECT_EQ(ReadAllByChar(*Lzw(PackCodes(late), 0)), expected + "A");
  std::vector<std::pair<int, int>> early = nine;
  early.emplace_back(65, 10);
  early.emplace_back(257, 10);
  EXPECT_EQ(ReadAllByChar(*Lzw(PackCodes(early), 1)), expected + "A");
}

TEST(LzwDecoderTest, PredictorAndChainAnswers) {
  const std::string raw = Bytes({2, 1, 2, 2, 1, 1});
  // Predictor 12 with two columns: each row is a tag byte and two bytes, and tag 2 adds the byte
  // above (the PNG Up filter). So 1,2 stays 1,2 with nothing above, and 1,1 becomes 2,3.
  auto stream = Lzw(LzwEncode(raw, 1), 1, 12, 2);
  EXPECT_EQ(ReadAllByChar(*stream), Bytes({1, 2, 2, 3}));
  // With a predictor there is no PostScript form. Without one, EarlyChange 0 is written out while
  // the default 1 is left out, and level 1 gives none.
  EXPECT_FALSE(stream->GetPostScriptFilter(2, "").has_value());
  EXPECT_EQ(Lzw("", 0)->GetPostScriptFilter(2, "")->View(),
            "<< /EarlyChange 0 >> /LZWDecode filter\n");
  EXPECT_EQ(Lzw("", 1)->GetPostScriptFilter(2, "")->View(), "<< >> /LZWDecode filter\n");
  EXPECT_FALSE(Lzw("", 1)->GetPostScriptFilter(1, "").has_value());
  EXPECT_EQ(Lzw("")->GetKind(), kStreamLzw);
}

}  // namespace
}  // namespace tv
