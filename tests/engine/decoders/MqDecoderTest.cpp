// The MQ decoder against the test encoder's codes: decisions, integers and
// symbol ids round-trip, stuffed 0xFF bytes and markers are handled as the
// coder defines them, and limited ranges, Restart and Finish move through
// the source exactly.
#include <gtest/gtest.h>

#include <random>

#include "engine/decoders/MqDecoder.h"
#include "tests/engine/decoders/Jbig2TestSupport.h"

namespace tv {
namespace {

using test::ByteVector;
using test::MqEncoder;

struct Decision {
  std::uint32_t context;
  int bit;
};

// Skewed decisions over a few contexts: long runs push the interval so that
// the code holds 0xFF bytes (and the stuffed bits after them).
std::vector<Decision> Decisions(std::uint32_t seed, int count) {
  std::mt19937 random(seed);
  std::vector<Decision> out;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t context = random() % 4;
    const int bit = static_cast<int>(random() % 100) < (context == 0 ? 97 : context == 1 ? 3 : 50);
    out.push_back({context, bit});
  }
  return out;
}

ByteVector Encode(const std::vector<Decision>& decisions) {
  MqEncoder encoder;
  std::vector<std::uint8_t> states(4, 0);
  for (const Decision& d : decisions) encoder.Encode(d.context, d.bit, states);
  return encoder.Finish();
}

TEST(MqDecoder, DecisionsRoundTripThroughStuffedBytes) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    const std::vector<Decision> decisions = Decisions(seed, 20000);
    const ByteVector code = Encode(decisions);
    int stuffed = 0;
    for (std::size_t i = 0; i + 1 < code.size(); ++i)
      stuffed += code[i] == 0xFF && code[i + 1] <= 0x8F;
    EXPECT_GT(stuffed, 0) << "the code should hold stuffed bytes";

    StreamPtr source = test::MemoryStream(test::AsText(code) + "junk");
    MqDecoder decoder;
    decoder.source = source.get();
    MqContextTable table(4);
    decoder.Start();
    for (std::size_t i = 0; i < decisions.size(); ++i) {
      ASSERT_EQ(decoder.DecodeBit(decisions[i].context, table), decisions[i].bit) << i;
    }
    // It stops at the closing marker: the junk after it is never read.
    EXPECT_LE(decoder.byteCounter, static_cast<std::int32_t>(code.size()));
    EXPECT_FALSE(decoder.Exhausted());
  }
}

TEST(MqDecoder, IntegersAndSymbolIdsRoundTrip) {
  const std::vector<std::int64_t> values = {0,    1,     3,     4,      19,         20,         83,
                                            84,   339,   340,   4435,   4436,       -1,         -4,
                                            -340, -4436, 70000, -70000, 2147483647, -2147483647};
  MqEncoder encoder;
  std::vector<std::uint8_t> integers(512), ids(std::size_t{2} << 5);
  for (const std::int64_t v : values) encoder.EncodeInteger(v, integers);
  encoder.EncodeOob(integers);
  for (std::uint32_t id = 0; id < 32; id += 7) encoder.EncodeSymbolId(id, 5, ids);
  // The largest prefix with every value bit set: 4436 added to a full
  // 32-bit field wraps instead of overflowing.
  encoder.EncodeInteger(std::int64_t{4436} + 0xFFFFFFFFll, integers);
  const ByteVector code = encoder.Finish();

  StreamPtr source = test::MemoryStream(test::AsText(code));
  MqDecoder decoder;
  decoder.source = source.get();
  MqContextTable integerTable(512), idTable(64);
  decoder.Start();
  for (const std::int64_t v : values) {
    std::int32_t out = 0;
    ASSERT_TRUE(decoder.DecodeInteger(out, integerTable));
    EXPECT_EQ(out, v);
  }
  std::int32_t untouched = 12345;
  EXPECT_FALSE(decoder.DecodeInteger(untouched, integerTable));
  EXPECT_EQ(untouched, 12345);
  for (std::uint32_t id = 0; id < 32; id += 7) EXPECT_EQ(decoder.DecodeSymbolId(5, idTable), id);
  const std::int32_t counted = decoder.byteCounter;
  EXPECT_EQ(decoder.DecodeSymbolId(0, idTable), 0u);
  EXPECT_EQ(decoder.byteCounter, counted);
  std::int32_t wrapped = 0;
  ASSERT_TRUE(decoder.DecodeInteger(wrapped, integerTable));
  EXPECT_EQ(wrapped, 4435);
}

TEST(MqDecoder, UnlimitedStopsAtAMarkerLimitedReadsIt) {
  const std::vector<Decision> decisions = Decisions(9, 3000);
  ByteVector code = Encode(decisions);
  code.resize(code.size() - 2);  // drop the encoder's own marker
  const std::string data = test::AsText(code) + "\xFF\x90" + std::string(40, '\x00');

  StreamPtr unlimitedSource = test::MemoryStream(data);
  MqDecoder unlimited;
  unlimited.source = unlimitedSource.get();
  MqContextTable table(4);
  unlimited.Start();
  for (const Decision& d : decisions) ASSERT_EQ(unlimited.DecodeBit(d.context, table), d.bit);
  for (int i = 0; i < 2000; ++i) unlimited.DecodeBit(1, table);
  // Ones are fed from the marker on; the bytes after 0x90 are never taken.
  EXPECT_LE(unlimitedSource->GetPos(), static_cast<std::int64_t>(code.size()) + 2);
  EXPECT_TRUE(unlimited.Exhausted());

  StreamPtr limitedSource = test::MemoryStream(data);
  MqDecoder limited;
  limited.source = limitedSource.get();
  limited.limited = true;
  limited.remainingLength = static_cast<std::int32_t>(data.size());
  MqContextTable limitedTable(4);
  limited.Start();
  for (const Decision& d : decisions) ASSERT_EQ(limited.DecodeBit(d.context, limitedTable), d.bit);
  for (int i = 0; i < 2000; ++i) limited.DecodeBit(1, limitedTable);
  EXPECT_GT(limitedSource->GetPos(), static_cast<std::int64_t>(code.size()) + 2);
}

TEST(MqDecoder, ExhaustedRangeReadsFillWithoutTouchingTheSource) {
  StreamPtr source = test::MemoryStream("\x12\x34\x56\x78\x9A");
  MqDecoder decoder;
  decoder.source = source.get();
  decoder.limited = true;
  decoder.remainingLength = 2;
  decoder.Start();  // takes three bytes: the third is fill
  EXPECT_EQ(decoder.byteCounter, 2);
  EXPECT_EQ(source->GetPos(), 2);
  EXPECT_LT(decoder.remainingLength, 0);
}

TEST(MqDecoder, FinishLeavesTheSourceAfterTheRange) {
  StreamPtr source = test::MemoryStream(std::string(10, '\x55'));
  MqDecoder decoder;
  decoder.source = source.get();
  decoder.limited = true;
  decoder.remainingLength = 7;
  decoder.Start();
  MqContextTable table(1);
  decoder.DecodeBit(0, table);
  decoder.Finish();
  EXPECT_EQ(source->GetPos(), 7);
}

// A code cut into two ranges while the decoder starts: a first range of 3
// bytes is just used up (Restart only sets the new length), one of 2 leaves
// a fill byte in the look-ahead (refetched), shorter ones leave fill bits in
// the code register, which Restart replaces exactly.
TEST(MqDecoder, RestartReplacesTheFillBitsAlreadyAbsorbed) {
  const std::vector<Decision> decisions = Decisions(4, 4000);
  const ByteVector code = Encode(decisions);
  for (const std::int32_t cut : {0, 1, 2, 3}) {
    StreamPtr source = test::MemoryStream(test::AsText(code));
    MqDecoder decoder;
    decoder.source = source.get();
    decoder.limited = true;
    decoder.remainingLength = cut;
    MqContextTable table(4);
    decoder.Start();
    decoder.Restart(static_cast<std::int32_t>(code.size()) - cut);
    for (std::size_t i = 0; i < decisions.size(); ++i) {
      ASSERT_EQ(decoder.DecodeBit(decisions[i].context, table), decisions[i].bit)
          << "cut " << cut << " decision " << i;
    }
  }
}

TEST(MqContextTable, EntriesCopiesAndReset) {
  MqContextTable table(32);
  table.SetEntry(17, 3, 0);
  EXPECT_EQ(table.Entry(17), 6);
  table.SetEntry(2, 46, 1);
  const auto copy = table.Copy();
  EXPECT_EQ(copy->Size(), 32);
  EXPECT_EQ(copy->Entry(2), 93);
  MqContextTable other(32);
  other.CopyFrom(table);
  EXPECT_EQ(other.Entry(17), 6);
  table.Reset();
  for (std::int32_t i = 0; i < table.Size(); ++i) EXPECT_EQ(table.Entry(i), 0);
}

TEST(MqDecoder, ProbabilityTableEnds) {
  EXPECT_EQ(kMqProbabilityTable.qe[0], 0x56010000u);
  EXPECT_EQ(kMqProbabilityTable.qe[45], 0x00010000u);
  EXPECT_EQ(kMqProbabilityTable.nmps[46], 46u);
  EXPECT_EQ(kMqProbabilityTable.switchMps[46], 0u);
  EXPECT_EQ(kMqProbabilityTable.nlps[5], 33u);
}

}  // namespace
}  // namespace tv
