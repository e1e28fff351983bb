// The CCITT fax and DCT decoders as streams of the filter chain: built from a
// stream dictionary by ApplyFilters, owning their source, answering the chain
// questions. Their decoding itself is tested on the cores.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/reader/PdfArray.h"
#include "engine/reader/streams/ByteSource.h"
#include "engine/reader/streams/CcittFaxDecoder.h"
#include "engine/reader/streams/DctDecoder.h"
#include "tests/engine/reader/streams/CcittPicture.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"

namespace tv {
namespace {

using test::Array;
using test::Dict;
using test::ImageBytes;
using test::MemoryStream;
using test::ReadAllByBlock;
using test::ReadAllByChar;
using test::ReadFixtureBytes;
using test::ZlibCompress;

PdfObject Name(const char* name) { return PdfObject::MakeName(name); }
PdfObject Int(std::int32_t value) { return PdfObject::MakeInt(value); }
PdfObject Bool(bool value) { return PdfObject::MakeBool(value); }

std::string AsString(const ImageBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

StreamPtr Chain(const std::string& stored, const PdfObject& dict) {
  return DataStream::ApplyFilters(MemoryStream(stored, dict), dict);
}

// What the DCT core gives for the data, read straight from its bytes.
std::string DctCoreDecode(const ImageBytes& data, DctParams params = {}) {
  SpanByteSource source(data);
  DctCore core(source, params);
  core.Reset();
  std::string out;
  for (int c; (c = core.GetChar()) >= 0;) out.push_back(static_cast<char>(c));
  return out;
}

// A decoder's source that records what the decoder asks of it.
class SpySource final : public DecodeStream {
 public:
  explicit SpySource(StreamPtr source) : DecodeStream(std::move(source)) {}
  StreamKind GetKind() const override { return kStreamOther; }
  void Reset() override { Source().Reset(); }
  void Close() override {
    ++closes;
    DecodeStream::Close();
  }
  int GetChar() override { return Source().GetChar(); }
  int PeekChar() override { return Source().PeekChar(); }
  bool MayHoldBinary(bool last) override {
    binary_asked = last ? 1 : 0;
    return last;
  }

  int closes = 0;
  int binary_asked = -1;
};

// The libtiff strips of the test picture through the chain, by both names,
// with the parameters in DecodeParms: the picture's exact bits.
TEST(ImageDecodersChainTest, CcittFaxStripsDecodeThroughTheChain) {
  const test::Picture picture = test::ReadPbm("ccitt/picture.pbm");
  struct Case {
    const char* filter;
    const char* file;
    std::int32_t k;
    bool byte_align;
    bool black_is_1;
  };
  const Case cases[] = {
      {"CCITTFaxDecode", "ccitt/g4.bin", -1, false, false},
      {"CCF", "ccitt/g4.bin", -1, false, true},
      {"CCF", "ccitt/g3-2d.bin", 4, false, false},
      {"CCITTFaxDecode", "ccitt/g3-1d-fill.bin", 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " " + c.file);
    PdfObject params =
        Dict({{"K", Int(c.k)}, {"Columns", Int(picture.width)}, {"Rows", Int(picture.height)}});
    if (c.byte_align) params.GetDict()->Add("EncodedByteAlign", Bool(true));
    if (c.black_is_1) params.GetDict()->Add("BlackIs1", Bool(true));
    // EndOfBlock false: Rows ends the data, so the output is exactly the picture.
    params.GetDict()->Add("EndOfBlock", Bool(false));
    const PdfObject dict = Dict({{"Filter", Name(c.filter)}, {"DecodeParms", params}});
    StreamPtr stream = Chain(AsString(ReadFixtureBytes(c.file)), dict);
    EXPECT_EQ(stream->GetKind(), kStreamCcittFax);
    const std::string expected = AsString(test::ExpectedRows(picture, c.black_is_1));
    EXPECT_EQ(ReadAllByChar(*stream), expected);
    EXPECT_EQ(ReadAllByBlock(*stream, 777), expected);
  }
}

TEST(ImageDecodersChainTest, CcittFaxDefaultsAndMistypedParameters) {
  // Defaults (no DecodeParms): K 0, Columns 1728. One row: the make-up code
  // of 1728 (010011011) and the terminating code of 0 (00110101).
  const std::string row = test::Bytes({0b01001101, 0b10011010, 0b10000000});
  StreamPtr plain = Chain(row, Dict({{"Filter", Name("CCF")}}));
  EXPECT_EQ(ReadAllByChar(*plain).substr(0, 216), std::string(216, '\xFF'));
  // A real Columns counts as absent; a BlackIs1 given as a number as well.
  const PdfObject mistyped =
      Dict({{"Filter", Name("CCITTFaxDecode")},
            {"DecodeParms", Dict({{"Columns", PdfObject::MakeReal(8.0)}, {"BlackIs1", Int(1)}})}});
  EXPECT_EQ(ReadAllByChar(*Chain(row, mistyped)).substr(0, 216), std::string(216, '\xFF'));
  // Columns 8 and BlackIs1 true: the white run of 8 (10011) gives 0x00.
  const PdfObject eight = Dict({{"Filter", Name("CCF")},
                                {"DecodeParms", Dict({{"Columns", Int(8)},
                                                      {"Rows", Int(1)},
                                                      {"BlackIs1", Bool(true)},
                                                      {"EndOfBlock", Bool(false)}})}});
  EXPECT_EQ(ReadAllByChar(*Chain(test::Bytes({0b10011000}), eight)), test::Bytes({0x00}));
}

TEST(ImageDecodersChainTest, DctFilesDecodeThroughTheChain) {
  struct Case {
    const char* filter;
    const char* file;
    std::int32_t color_transform;  // -1: no DecodeParms
  };
  const Case cases[] = {
      {"DCTDecode", "baseline-420.jpg", -1},
      {"DCT", "progressive.jpg", -1},
      {"DCT", "non-interleaved.jpg", -1},
      {"DCTDecode", "baseline-444.jpg", 0},  // not converted: the parameter says so
      {"DCTDecode", "cmyk-adobe.jpg", -1},
      {"DCT", "grey.jpg", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " " + c.file);
    const ImageBytes jpeg = ReadFixtureBytes(std::string("dct/") + c.file);
    PdfObject dict = Dict({{"Filter", Name(c.filter)}});
    if (c.color_transform >= 0) {
      dict.GetDict()->Add("DecodeParms", Dict({{"ColorTransform", Int(c.color_transform)}}));
    }
    StreamPtr stream = Chain(AsString(jpeg), dict);
    EXPECT_EQ(stream->GetKind(), kStreamDct);
    const std::string expected = DctCoreDecode(jpeg, DctParams{c.color_transform});
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadAllByChar(*stream), expected);
    EXPECT_EQ(ReadAllByBlock(*stream, 500), expected);
  }
  // The parameter really reaches the decoder: converted and not converted differ.
  const ImageBytes jfif = ReadFixtureBytes("dct/baseline-444.jpg");
  EXPECT_NE(DctCoreDecode(jfif, DctParams{0}), DctCoreDecode(jfif, DctParams{-1}));
}

TEST(ImageDecodersChainTest, FlateThenDct) {
  const ImageBytes jpeg = ReadFixtureBytes("dct/baseline-420.jpg");
  const PdfObject dict =
      Dict({{"Filter", Array({Name("FlateDecode"), Name("DCTDecode")})},
            {"DecodeParms", Array({PdfObject::MakeNull(), Dict({{"ColorTransform", Int(1)}})})}});
  StreamPtr stream = Chain(ZlibCompress(AsString(jpeg)), dict);
  EXPECT_EQ(stream->GetKind(), kStreamDct);
  ASSERT_NE(stream->GetInnerStream(), nullptr);
  EXPECT_EQ(stream->GetInnerStream()->GetKind(), kStreamFlate);
  const std::string expected = DctCoreDecode(jpeg, DctParams{1});
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadAllByChar(*stream), expected);
  EXPECT_EQ(ReadAllByBlock(*stream), expected);
}

TEST(ImageDecodersChainTest, PostScriptText) {
  struct Case {
    PdfObject dict;
    int level;
    std::optional<std::string> expected;
  };
  const PdfObject every_ccitt_entry = Dict({{"K", Int(-1)},
                                            {"EndOfLine", Bool(true)},
                                            {"EncodedByteAlign", Bool(true)},
                                            {"Columns", Int(16)},
                                            {"Rows", Int(2)},
                                            {"EndOfBlock", Bool(false)},
                                            {"BlackIs1", Bool(true)}});
  const Case cases[] = {
      {Dict({{"Filter", Name("CCF")}}), 2, "  << /Columns 1728 >> /CCITTFaxDecode filter\n"},
      {Dict({{"Filter", Name("CCITTFaxDecode")}, {"DecodeParms", every_ccitt_entry}}), 3,
       "  << /K -1 /EndOfLine true /EncodedByteAlign true /Columns 16 /Rows 2 /EndOfBlock false "
       "/BlackIs1 true >> /CCITTFaxDecode filter\n"},
      {Dict({{"Filter", Name("CCF")}}), 1, std::nullopt},
      {Dict({{"Filter", Name("DCT")}}), 2, "  << >> /DCTDecode filter\n"},
      {Dict({{"Filter", Name("DCTDecode")}}), 1, std::nullopt},
      // The chain below comes first, each line with the indent.
      {Dict({{"Filter", Array({Name("AHx"), Name("DCT")})}}), 2,
       "  /ASCIIHexDecode filter\n  << >> /DCTDecode filter\n"},
      // A chain below without a form leaves none.
      {Dict({{"Filter", Array({Name("Crypt"), Name("CCF")})}}), 3, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto text = Chain("", c.dict)->GetPostScriptFilter(c.level, "  ");
    ASSERT_EQ(text.has_value(), c.expected.has_value()) << c.expected.value_or("(none)");
    if (text) {
      EXPECT_EQ(text->View(), *c.expected);
    }
  }
}

TEST(ImageDecodersChainTest, BinaryAnswerCloseAndOwnership) {
  // Each decoder asks its source with true; Close reaches the source.
  for (const bool dct : {false, true}) {
    StreamPtr source_holder = MemoryStream("");
    auto spy = MakeStream<SpySource>(std::move(source_holder));
    SpySource* spy_view = spy.get();
    StreamPtr decoder = dct ? DctDecoder::Create(std::move(spy), PdfObject::MakeNull())
                            : CcittFaxDecoder::Create(std::move(spy), PdfObject::MakeNull());
    EXPECT_TRUE(decoder->MayHoldBinary(false));
    EXPECT_EQ(spy_view->binary_asked, 1);
    decoder->Reset();
    decoder->Close();
    EXPECT_EQ(spy_view->closes, 1);
    EXPECT_EQ(decoder->GetInnerStream(), spy_view);
  }
  // Below an ASCII decoder the stored bytes are text.
  EXPECT_FALSE(
      Chain("", Dict({{"Filter", Array({Name("AHx"), Name("DCT")})}}))->MayHoldBinary(false));

  // The chain owns its source: dropping it gives back the source's reference.
  StreamPtr memory = MemoryStream("");
  DataStream* memory_view = memory.get();
  memory_view->AddRef();  // the test's own reference
  {
    StreamPtr chain = DataStream::ApplyFilters(
        std::move(memory), Dict({{"Filter", Array({Name("CCF"), Name("DCT")})}}));
    EXPECT_EQ(memory_view->RefCount(), 2);
  }
  EXPECT_EQ(memory_view->RefCount(), 1);
  memory_view->ReleaseRef();
}

}  // namespace
}  // namespace tv
