// The binary adaptive arithmetic decoder (MQ coder) shared by the JBIG2 and
// JPEG 2000 decoders, and the adaptive state of a set of its contexts.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/reader/streams/DataStream.h"

namespace tv {

// Rows of the probability estimation table: Qe (scaled by 2^16 so that it can
// be subtracted from the scaled interval register), next state after an MPS,
// next state after an LPS, and whether an LPS swaps the MPS.
inline constexpr int kMqStateCount = 47;
struct MqProbabilityTable {
  std::uint32_t qe[kMqStateCount];
  std::uint32_t nmps[kMqStateCount];
  std::uint32_t nlps[kMqStateCount];
  std::uint32_t switchMps[kMqStateCount];
};
extern const MqProbabilityTable kMqProbabilityTable;

// One byte per context: (state index << 1) | MPS. A new table is all zero.
class MqContextTable {
 public:
  explicit MqContextTable(std::int32_t size);

  std::unique_ptr<MqContextTable> Copy() const;
  void Reset();
  // Copies this table's size in entries from other, which is at least as large.
  void CopyFrom(const MqContextTable& other);
  void SetEntry(std::int32_t index, int stateIndex, int mps);

  std::int32_t Size() const { return static_cast<std::int32_t>(entries_.size()); }
  std::uint8_t Entry(std::int32_t index) const { return entries_[static_cast<std::size_t>(index)]; }

 private:
  friend class MqDecoder;
  std::vector<std::uint8_t> entries_;
};

// Reads its bytes straight from a stream, either unbounded (JBIG2: the segment
// data go on in the same stream) or limited to a number of bytes (JPEG 2000:
// one codeword segment at a time; JBIG2: the refinement data of a Huffman-
// coded region). Past the end of the data, or of the limited range, it reads
// 0xFF; an unbounded decoder (and a limited one told so) treats a marker
// (0xFF then a byte above 0x8F) as the end of its data and feeds one-bits
// from there. It never reports: callers judge damage by their own checks and by
// Exhausted().
class MqDecoder {
 public:
  // Real data need no more than a couple of fill bytes after their end: a
  // decoder that has been fed more than this is decoding nothing but fill.
  static constexpr std::int32_t kMaxFillBytes = 8;

  MqDecoder() = default;
  MqDecoder(const MqDecoder&) = delete;
  MqDecoder& operator=(const MqDecoder&) = delete;
  ~MqDecoder() { Finish(); }

  // The standard initialisation; set the source (and, for a limited range,
  // remainingLength and limited) first.
  void Start();
  // Goes on over a new limited range of length bytes, keeping the interval,
  // the code register and the context states.
  void Restart(std::int32_t length);
  // With a limited range: consumes the rest of it, so that the source stands
  // right after it (or at the end of data that end first). Without: nothing.
  void Finish();

  // The decoder's interval, code register and bit count held by the
  // caller, for a loop of many decisions: they stay in registers instead of
  // going through the decoder for every decision, and go back to it when the
  // Local ends. Use the decoder itself only once its Local has ended.
  class Local {
   public:
    explicit Local(MqDecoder& decoder)
        : decoder_(decoder), a_(decoder.a_), c_(decoder.c_), ct_(decoder.ct_) {}
    ~Local() {
      decoder_.a_ = a_;
      decoder_.c_ = c_;
      decoder_.ct_ = ct_;
    }
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;

    // The decision for that context of the table; adapts the context.
    int DecodeBit(std::uint32_t context, MqContextTable& table) {
      std::uint8_t& entry = table.entries_[context];
      const std::uint32_t state = entry >> 1;
      const int mps = entry & 1;
      const std::uint32_t qe = kMqProbabilityTable.qe[state];
      a_ -= qe;
      int decision;
      if (c_ < a_) {
        if (a_ & 0x80000000u) return mps;
        decision = ExchangeMps(entry, state, mps, a_, qe);
      } else {
        c_ -= a_;
        decision = ExchangeLps(entry, state, mps, a_, qe);
        a_ = qe;
      }
      // Renormalise: shift until A has bit 31 set, feeding a byte whenever
      // the bits of the last one are used up; as many bits at once as allow.
      for (int shifts = std::countl_zero(a_); shifts > 0;) {
        if (ct_ == 0) FeedByte();
        const int step = std::min(shifts, ct_);
        a_ <<= step;
        c_ <<= step;
        ct_ -= step;
        shifts -= step;
      }
      return decision;
    }

   private:
    void FeedByte() {
      decoder_.c_ = c_;
      decoder_.ByteIn();
      c_ = decoder_.c_;
      ct_ = decoder_.ct_;
    }

    MqDecoder& decoder_;
    std::uint32_t a_;
    std::uint32_t c_;
    std::int32_t ct_;
  };

  // The decision for that context of the table; adapts the context.
  int DecodeBit(std::uint32_t context, MqContextTable& table) {
    Local local(*this);
    return local.DecodeBit(context, table);
  }

  // One integer with an integer context table (512 contexts): true with the
  // value stored, false (nothing stored) for the out-of-band value. The value
  // is built in unsigned 32-bit arithmetic: the largest prefix adds 4436 to a
  // 32-bit field, which wraps rather than overflows.
  bool DecodeInteger(std::int32_t& out, MqContextTable& table);
  // An unsigned value of codeLength bits with a table of 2^(codeLength + 1)
  // contexts; 0 without decoding for a code length of 0.
  std::uint32_t DecodeSymbolId(int codeLength, MqContextTable& table);

  // Whether more than kMaxFillBytes fill bytes (past the end of the data, the
  // limited range or a marker) have been fed since Start.
  bool Exhausted() const { return fillBytes_ > kMaxFillBytes; }

  // Plain fields that the users read and write.
  DataStream* source = nullptr;      // not owned
  std::int32_t byteCounter = 0;      // bytes taken from the source
  std::int32_t remainingLength = 0;  // bytes left in a limited range; < 0 past it
  bool limited = false;
  // A limited range reads a marker as data (a JPEG 2000 codeword segment has
  // none) unless this is set (JBIG2 data in a range of their own).
  bool markerEndsRange = false;

 private:
  static int ExchangeMps(std::uint8_t& entry, std::uint32_t state, int mps, std::uint32_t a,
                         std::uint32_t qe);
  static int ExchangeLps(std::uint8_t& entry, std::uint32_t state, int mps, std::uint32_t a,
                         std::uint32_t qe);
  std::uint32_t ReadByte();
  void ByteIn();
  int DecodeIntegerBit(MqContextTable& table);

  std::uint32_t b_ = 0;   // current byte
  std::uint32_t b1_ = 0;  // next byte
  std::uint32_t c_ = 0;   // code register
  std::uint32_t a_ = 0;   // interval, scaled by 2^16
  std::int32_t ct_ = 0;   // bits left before the next byte is fed
  std::uint32_t prev_ = 0;
  std::int32_t fillBytes_ = 0;
};

}  // namespace tv
