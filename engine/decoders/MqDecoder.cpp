/*
 * Implements the MQ decoder declared in the header. ReadByte feeds bytes into b_ and b1_, and
 * ByteIn folds b_ into the code register, handling bit stuffing and markers. Start, Restart and
 * Finish manage one limited range or an unbounded run; Start must come before any decision. The
 * integer and symbol-ID procedures are built on DecodeBit, whose exchange helpers here choose each
 * decision and move the context to its next state.
 */
#include "engine/decoders/MqDecoder.h"

#include <algorithm>

#include "engine/reader/EngineMemory.h"

namespace tv {

// The probability estimation table of the MQ coder, row for row.
const MqProbabilityTable kMqProbabilityTable = {
    {0x56010000, 0x34010000, 0x18010000, 0x0AC10000, 0x05210000, 0x02210000, 0x56010000, 0x54010000,
     0x48010000, 0x38010000, 0x30010000, 0x24010000, 0x1C010000, 0x16010000, 0x56010000, 0x54010000,
     0x51010000, 0x48010000, 0x38010000, 0x34010000, 0x30010000, 0x28010000, 0x24010000, 0x22010000,
     0x1C010000, 0x18010000, 0x16010000, 0x14010000, 0x12010000, 0x11010000, 0x0AC10000, 0x09C10000,
     0x08A10000, 0x05210000, 0x04410000, 0x02A10000, 0x02210000, 0x01410000, 0x01110000, 0x00850000,
     0x00490000, 0x00250000, 0x00150000, 0x00090000, 0x00050000, 0x00010000, 0x56010000},
    {1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12, 13, 29, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
     25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46},
    {1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18, 20, 21, 14, 14, 15, 16, 17, 18, 19, 19, 20, 21,
     22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46},
    {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// A negative size gives an empty table. Every entry starts at state 0 with MPS 0.
MqContextTable::MqContextTable(std::int32_t size) {
  CheckArraySize(size, 1);
  entries_.assign(static_cast<std::size_t>(std::max(size, 0)), 0);
}

std::unique_ptr<MqContextTable> MqContextTable::Copy() const {
  auto copy = std::make_unique<MqContextTable>(Size());
  copy->entries_ = entries_;
  return copy;
}

void MqContextTable::Reset() { std::fill(entries_.begin(), entries_.end(), 0); }

// Only the entries both tables have are copied.
void MqContextTable::CopyFrom(const MqContextTable& other) {
  std::copy_n(other.entries_.begin(), std::min(entries_.size(), other.entries_.size()),
              entries_.begin());
}

// Packs the byte as DecodeBit unpacks it: stateIndex 5 with MPS 1 stores 11.
void MqContextTable::SetEntry(std::int32_t index, int stateIndex, int mps) {
  entries_[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>((stateIndex << 1) + mps);
}

// When the reduced interval a is below qe, the LPS sub-interval is the larger one. The decision is
// then the LPS, and the context moves to its LPS successor, possibly swapping its MPS.
int MqDecoder::ExchangeMps(std::uint8_t& entry, std::uint32_t state, int mps, std::uint32_t a,
                           std::uint32_t qe) {
  const MqProbabilityTable& t = kMqProbabilityTable;
  if (a < qe) {
    entry = static_cast<std::uint8_t>((t.nlps[state] << 1) | (mps ^ t.switchMps[state]));
    return 1 - mps;
  }
  entry = static_cast<std::uint8_t>((t.nmps[state] << 1) | mps);
  return mps;
}

int MqDecoder::ExchangeLps(std::uint8_t& entry, std::uint32_t state, int mps, std::uint32_t a,
                           std::uint32_t qe) {
  const MqProbabilityTable& t = kMqProbabilityTable;
  if (a < qe) {
    entry = static_cast<std::uint8_t>((t.nmps[state] << 1) | mps);
    return mps;
  }
  entry = static_cast<std::uint8_t>((t.nlps[state] << 1) | (mps ^ t.switchMps[state]));
  return 1 - mps;
}

// Past a limited range it returns 0xFF without touching the source. remainingLength keeps falling,
// so its negative value counts those fill reads for Restart. A negative GetChar result such as -1
// masks to 0xFF.
std::uint32_t MqDecoder::ReadByte() {
  if (limited) {
    if (--remainingLength < 0) {
      ++fillBytes_;
      return 0xFF;
    }
  }
  ++byteCounter;
  const int byte = source->GetChar();
  if (byte < 0) ++fillBytes_;
  return static_cast<std::uint32_t>(byte) & 0xFF;
}

// After a 0xFF the next byte holds only 7 bits, so it goes in shifted by 9 with ct_ 7.
void MqDecoder::ByteIn() {
  if (b_ == 0xFF) {
    if (b1_ > 0x8F) {
      if (limited && !markerEndsRange) {
        b_ = b1_;
        b1_ = ReadByte();
        c_ = c_ + 0xFF00 - (b_ << 8);
      } else {
        ++fillBytes_;
      }
      ct_ = 8;
    } else {
      b_ = b1_;
      b1_ = ReadByte();
      c_ = c_ + 0xFE00 - (b_ << 9);
      ct_ = 7;
    }
  } else {
    b_ = b1_;
    b1_ = ReadByte();
    c_ = c_ + 0xFF00 - (b_ << 8);
    ct_ = 8;
  }
}

// a_ is 0x8000 scaled by 2^16. The fill count is reset so that Exhausted judges only this run.
void MqDecoder::Start() {
  fillBytes_ = 0;
  b_ = ReadByte();
  b1_ = ReadByte();
  c_ = (b_ ^ 0xFF) << 16;
  ByteIn();
  c_ <<= 7;
  ct_ -= 7;
  a_ = 0x80000000u;
}

// At -1 only b1_ was fill, so it is read again from the new range.
void MqDecoder::Restart(std::int32_t length) {
  if (remainingLength >= 0) {
    remainingLength = length;
    return;
  }
  if (remainingLength == -1) {
    remainingLength = length;
    b1_ = ReadByte();
    return;
  }
  // C has already absorbed fill bits: replace exactly those with the bits of
  // the new range.
  std::int32_t fillBits = 8 * (-remainingLength - 1) - ct_;
  remainingLength = length;
  std::uint32_t addend = 0;
  bool previousWasFF = false;
  // Fill bytes added nothing to C: 0xFF00 - (0xFF << 8) is 0, and the marker path adds nothing.
  // Adding the real bytes, shifted as far as the fill reached, puts them in its place. For
  // example, remainingLength -2 with ct_ 3 gives 5 bits: the first byte is shifted 5 and leaves
  // ct_ 3.
  while (fillBits > 0) {
    b_ = ReadByte();
    std::int32_t taken;
    if (previousWasFF) {
      addend += 0xFE00 - (b_ << 9);
      taken = 7;
    } else {
      addend += 0xFF00 - (b_ << 8);
      taken = 8;
    }
    previousWasFF = b_ == 0xFF;
    if (fillBits > taken) {
      addend <<= taken;
      fillBits -= taken;
    } else {
      addend <<= fillBits;
      ct_ = taken - fillBits;
      break;
    }
  }
  c_ += addend;
  b1_ = ReadByte();
}

// The loop stops when a read raises fillBytes_, which can happen here only when the source runs
// dry.
void MqDecoder::Finish() {
  if (!limited || source == nullptr) return;
  // A range longer than the data ends with them.
  while (remainingLength > 0) {
    const std::int32_t fills = fillBytes_;
    b_ = b1_;
    b1_ = ReadByte();
    if (fillBytes_ != fills) remainingLength = 0;
  }
}

// Below 256 the context is the bits so far behind a leading 1. After that it keeps the last 8 bits
// with bit 8 set, so it stays within the 512-entry table.
int MqDecoder::DecodeIntegerBit(MqContextTable& table) {
  const int bit = DecodeBit(prev_, table);
  if (prev_ < 256) {
    prev_ = (prev_ << 1) | static_cast<std::uint32_t>(bit);
  } else {
    prev_ = (((prev_ << 1) | static_cast<std::uint32_t>(bit)) & 511) | 256;
  }
  return bit;
}

// Sign 1, prefix 10 (4 bits from 4) and bits 0011 give -(4 + 3) = -7.
bool MqDecoder::DecodeInteger(std::int32_t& out, MqContextTable& table) {
  prev_ = 1;
  const int sign = DecodeIntegerBit(table);
  int valueBits;
  std::uint32_t offset;
  if (!DecodeIntegerBit(table)) {
    valueBits = 2;
    offset = 0;
  } else if (!DecodeIntegerBit(table)) {
    valueBits = 4;
    offset = 4;
  } else if (!DecodeIntegerBit(table)) {
    valueBits = 6;
    offset = 20;
  } else if (!DecodeIntegerBit(table)) {
    valueBits = 8;
    offset = 84;
  } else if (!DecodeIntegerBit(table)) {
    valueBits = 12;
    offset = 340;
  } else {
    valueBits = 32;
    offset = 4436;
  }
  std::uint32_t value = 0;
  for (int i = 0; i < valueBits; ++i) {
    value = (value << 1) | static_cast<std::uint32_t>(DecodeIntegerBit(table));
  }
  value += offset;
  if (sign && value == 0) return false;
  out = static_cast<std::int32_t>(sign ? 0u - value : value);
  return true;
}

// Starting from a leading 1, codeLength 3 with bits 1, 0, 1 goes 1, 3, 6, 13 and returns 13 - 8 =
// 5.
std::uint32_t MqDecoder::DecodeSymbolId(int codeLength, MqContextTable& table) {
  prev_ = 1;
  for (int i = 0; i < codeLength; ++i) {
    prev_ = (prev_ << 1) | static_cast<std::uint32_t>(DecodeBit(prev_, table));
  }
  return prev_ - (1u << codeLength);
}

}  // namespace tv
