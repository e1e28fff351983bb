#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/streams/DctDecoder.h"
#include "engine/reader/streams/DecodeStream.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"

namespace tv {
namespace {

using test::Array;
using test::Bytes;
using test::Dict;
using test::MemoryStream;
using test::ReadAllByChar;
using test::ZlibCompress;

PdfObject Name(const char* name) { return PdfObject::MakeName(name); }

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out + ">";
}

// Applies the filters of the dictionary over the bytes and reads the result.
std::string Decode(const std::string& stored, const PdfObject& dict) {
  StreamPtr chain = DataStream::ApplyFilters(MemoryStream(stored, dict), dict);
  return ReadAllByChar(*chain);
}

TEST(FilterChainTest, FilterNamesAndTheirAbbreviations) {
  struct Case {
    const char* filter;
    std::string stored;
    std::string expected;
  };
  const Case cases[] = {
      {"ASCIIHexDecode", "414243>", "ABC"},
      {"AHx", "41>", "A"},
      {"ASCII85Decode", "87cURD]j7BEbo7~>", "Hello world"},
      {"A85", "z~>", std::string(4, '\0')},
      {"RunLengthDecode", Bytes({1, 'o', 'k', 128}), "ok"},
      {"RL", Bytes({255, 'r', 128}), "rr"},
      {"FlateDecode", ZlibCompress("deflated"), "deflated"},
      {"Fl", ZlibCompress("short"), "short"},
      {"LZWDecode", Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}), "-----A---B"},
      {"LZW", Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}), "-----A---B"},
      {"flatedecode", ZlibCompress("names compare exactly"), ""},
      {"Crypt", "unknown filters read as empty", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.stored, Dict({{"Filter", Name(c.filter)}})), c.expected) << c.filter;
  }
}

TEST(FilterChainTest, ShortKeysAndParameterArrays) {
  const std::string rows = Bytes({2, 1, 2, 3, 4, 5, 2, 1, 1, 1, 1, 1});
  const std::string predicted = Bytes({1, 2, 3, 4, 5, 2, 3, 4, 5, 6});
  const PdfObject predictor =
      Dict({{"Predictor", PdfObject::MakeInt(12)}, {"Columns", PdfObject::MakeInt(5)}});
  // F and DP stand in for Filter and DecodeParms.
  EXPECT_EQ(Decode(ZlibCompress(rows), Dict({{"F", Name("FlateDecode")}, {"DP", predictor}})),
            predicted);
  // ASCIIHex nearest the data, then Flate; only Flate gets parameters.
  const PdfObject chain = Dict({{"Filter", Array({Name("AHx"), Name("Fl")})},
                                {"DecodeParms", Array({PdfObject::MakeNull(), predictor})}});
  EXPECT_EQ(Decode(Hex(ZlibCompress(rows)), chain), predicted);
  StreamPtr stream = DataStream::ApplyFilters(MemoryStream(Hex(ZlibCompress(rows))), chain);
  EXPECT_EQ(stream->GetKind(), kStreamFlate);
  EXPECT_EQ(stream->GetInnerStream()->GetKind(), kStreamAsciiHex);
  EXPECT_EQ(stream->GetBottomStream(), stream->GetInnerStream()->GetInnerStream());
  // The lowest decoder decides whether the stored bytes may be binary.
  EXPECT_FALSE(stream->MayHoldBinary(true));

  // DecodeParms as an array while Filter is one name: every parameter takes its default.
  EXPECT_EQ(Decode(ZlibCompress(rows),
                   Dict({{"Filter", Name("FlateDecode")}, {"DecodeParms", Array({predictor})}})),
            rows);
  // A parameter of another type counts as absent: Columns 5.0 is Columns 1.
  const PdfObject real_columns = Dict(
      {{"Filter", Name("FlateDecode")},
       {"DecodeParms",
        Dict({{"Predictor", PdfObject::MakeInt(12)}, {"Columns", PdfObject::MakeReal(5.0)}})}});
  EXPECT_EQ(Decode(ZlibCompress(Bytes({0, 7, 2, 1})), real_columns), Bytes({7, 8}));
}

TEST(FilterChainTest, FilterEntriesThatAreNotNames) {
  const std::string data = ZlibCompress("abc");
  // An array element that is not a name makes the chain empty.
  EXPECT_EQ(Decode(data, Dict({{"Filter", Array({Name("FlateDecode"), PdfObject::MakeInt(5)})}})),
            "");
  // A filter entry of another type is ignored: the data reads as stored.
  EXPECT_EQ(Decode("stored", Dict({{"Filter", PdfObject::MakeInt(7)}})), "stored");
  EXPECT_EQ(Decode("stored", Dict({})), "stored");
  EXPECT_EQ(Decode("stored", Dict({{"Filter", Array({})}})), "stored");
}

TEST(FilterChainTest, ChainLengthIsBounded) {
  // "A" run-length encoded once per filter (one literal run and the end
  // byte each time); the longest accepted chain decodes it back.
  std::string stored = "A";
  PdfObject names = PdfObject::MakeArray(nullptr);
  for (std::int32_t i = 0; i < kMaxFilterChainLength; ++i) {
    names.GetArray()->Add(Name("RL"));
    stored = Bytes({static_cast<int>(stored.size()) - 1}) + stored + Bytes({128});
  }
  const PdfObject dict = Dict({{"Filter", names}});
  EXPECT_EQ(Decode(stored, dict), "A");

  names.GetArray()->Add(Name("RL"));
  StreamPtr too_long = DataStream::ApplyFilters(MemoryStream(stored), dict);
  EXPECT_EQ(too_long->GetKind(), kStreamOther);
  EXPECT_EQ(ReadAllByChar(*too_long), "");
}

StreamPtr FakeDctFactory(StreamPtr source, const PdfObject& params) {
  // Stands in for a decoder of another layer: reads its parameter and gives
  // the stored data as is.
  const std::int32_t transform = FilterParamInt(params, "ColorTransform", -1);
  EXPECT_EQ(transform, 0);
  return MakeStream<LookAheadStream>(std::move(source), 1);
}

TEST(FilterChainTest, DecodersOfOtherLayersJoinThroughRegistration) {
  // Puts the built-in DCT decoder back whatever the test does with the slot.
  struct RestoreDct {
    ~RestoreDct() { EXPECT_TRUE(RegisterDecoder(kStreamDct, &DctDecoder::Create)); }
  } restore;
  // Not registered (this program does not link the image decoders, so engine
  // start-up brings none): a report, and empty data that keeps the filter's
  // kind.
  ASSERT_TRUE(RegisterDecoder(kStreamDct, nullptr));
  struct Unregistered {
    const char* filter;
    StreamKind kind;
  };
  for (const Unregistered u :
       {Unregistered{"JBIG2Decode", kStreamJbig2}, Unregistered{"JPXDecode", kStreamJpx},
        Unregistered{"DCT", kStreamDct}}) {
    std::vector<EngineErrorRecord> reports;
    const ScopedEngineErrorObserver observer(
        [&](const EngineErrorRecord& r) { reports.push_back(r); });
    const PdfObject dict = Dict({{"Filter", Name(u.filter)}});
    StreamPtr stream = DataStream::ApplyFilters(MemoryStream("data"), dict);
    EXPECT_EQ(stream->GetKind(), u.kind) << u.filter;
    EXPECT_EQ(ReadAllByChar(*stream), "") << u.filter;
    ASSERT_EQ(reports.size(), 1u) << u.filter;
    EXPECT_EQ(reports[0].message, "No decoder for the {0:s} filter");
    EXPECT_EQ(reports[0].category, kErrUnimplemented);
  }
  EXPECT_FALSE(RegisterDecoder(kStreamFlate, FakeDctFactory));
  ASSERT_TRUE(RegisterDecoder(kStreamDct, FakeDctFactory));
  const PdfObject dict = Dict({{"Filter", Name("DCTDecode")},
                               {"DecodeParms", Dict({{"ColorTransform", PdfObject::MakeInt(0)}})}});
  EXPECT_EQ(Decode("jpeg", dict), "jpeg");
  ASSERT_TRUE(RegisterDecoder(kStreamDct, nullptr));
  EXPECT_EQ(Decode("jpeg", dict), "");
}

TEST(FilterChainTest, LookAheadKeepsAWindowOfComingBytes) {
  auto one_byte = MakeStream<LookAheadStream>(MemoryStream("x"), 2);
  auto& look_ahead = static_cast<LookAheadStream&>(*one_byte);
  look_ahead.Reset();
  EXPECT_EQ(look_ahead.PeekChar(), 'x');
  EXPECT_EQ(look_ahead.PeekAt(1), -1);
  EXPECT_EQ(look_ahead.GetChar(), 'x');
  EXPECT_EQ(look_ahead.GetChar(), -1);
  auto longer = MakeStream<LookAheadStream>(MemoryStream("abcd"), 2);
  EXPECT_EQ(ReadAllByChar(*longer), "abcd");
  EXPECT_FALSE(longer->GetPostScriptFilter(3, "").has_value());
}

TEST(FilterChainTest, PostScriptTextOfAChain) {
  const PdfObject chain = Dict({{"Filter", Array({Name("A85"), Name("RL"), Name("AHx")})}});
  StreamPtr stream = DataStream::ApplyFilters(MemoryStream(""), chain);
  const auto text = stream->GetPostScriptFilter(2, "% ");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->View(),
            "% /ASCII85Decode filter\n% /RunLengthDecode filter\n% /ASCIIHexDecode filter\n");
  EXPECT_FALSE(stream->GetPostScriptFilter(1, "").has_value());
  // A decoder without a form makes the whole chain formless.
  const PdfObject unknown = Dict({{"Filter", Array({Name("Crypt"), Name("AHx")})}});
  EXPECT_FALSE(
      DataStream::ApplyFilters(MemoryStream(""), unknown)->GetPostScriptFilter(3, "").has_value());
}

}  // namespace
}  // namespace tv
