/*
 * Inflates zlib-wrapped Deflate data into a circular byte window and hands it out through GetChar,
 * PeekChar and ReadBlock, optionally through a row predictor. Reset checks the two-byte zlib
 * header. Reads drain the window from window_index_, and DecodeMore refills it block by block:
 * stored, fixed-Huffman or dynamic-Huffman. Bits are taken least significant first from a 64-bit
 * buffer that is refilled from an input buffer, or byte by byte when the source reads in place, so
 * that no more input is consumed than the data needs. The write position is never stored; it is
 * always window_index_ plus remain_, wrapped.
 */
#include "engine/reader/streams/FlateDecoder.h"

#include <algorithm>
#include <cstring>

namespace tv {
namespace {

// ANDing with this mask wraps window indices, which acts as a modulo only because kWindowSize is a
// power of two.
constexpr std::uint32_t kWindowMask = FlateDecoder::kWindowSize - 1;
// A length code copies at most this many bytes.
constexpr std::uint32_t kMaxMatch = 258;

// A symbol's value is base plus `extra` further bits read after the code. For example, length
// symbol 266 is kLengths[9] = {13, 1}, so it gives 13 or 14.
struct BaseAndExtra {
  std::uint16_t base;
  std::uint8_t extra;
};

// Length codes 257..287; 286 and 287 (only the fixed code has them) read as 258.
constexpr BaseAndExtra kLengths[31] = {
    {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},   {9, 0},  {10, 0},
    {11, 1},  {13, 1},  {15, 1},  {17, 1},  {19, 2},  {23, 2},  {27, 2}, {31, 2},
    {35, 3},  {43, 3},  {51, 3},  {59, 3},  {67, 4},  {83, 4},  {99, 4}, {115, 4},
    {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0}, {258, 0}, {258, 0}};

// Distance symbols 0..29. Symbol 4 {5, 1} gives 5 or 6, and symbol 29 {24577, 13} covers
// 24577..32768.
constexpr BaseAndExtra kDistances[30] = {
    {1, 0},     {2, 0},     {3, 0},     {4, 0},      {5, 1},      {7, 1},
    {9, 2},     {13, 2},    {17, 3},    {25, 3},     {33, 4},     {49, 4},
    {65, 5},    {97, 5},    {129, 6},   {193, 6},    {257, 7},    {385, 7},
    {513, 8},   {769, 8},   {1025, 9},  {1537, 9},   {2049, 10},  {3073, 10},
    {4097, 11}, {6145, 11}, {8193, 12}, {12289, 12}, {16385, 13}, {24577, 13}};

// The Deflate order in which the code-length code's own lengths are sent. Lengths that are not
// sent stay zero.
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

using Entry = FlateDecoder::HuffmanEntry;

// Builds the canonical code of the lengths into 2^max entries. Every write
// stays inside the table: a code is reversed over its own length only, so a
// set of lengths that over-subscribes the code space overwrites entries
// rather than running past them.
FlateDecoder::HuffmanTable BuildTable(const std::int32_t* lengths, std::int32_t count,
                                      std::vector<Entry>& storage) {
  std::int32_t max_length = 0;
  std::int32_t length_count[16] = {};
  for (std::int32_t i = 0; i < count; ++i) {
    max_length = std::max(max_length, lengths[i]);
    // Lengths index length_count directly, so each must lie in 0..15.
    ++length_count[lengths[i]];
  }
  // The table is indexed by max_length peeked bits; for example, a maximum of 9 gives 512 entries.
  // If all lengths are zero, the single entry has length 0, and every lookup in it fails.
  const std::size_t size = std::size_t{1} << max_length;
  storage.assign(size, Entry{0, 0});
  std::uint32_t next_code[16] = {};
  std::uint32_t code = 0;
  // Unused symbols must not push the first code of length 1.
  length_count[0] = 0;
  for (std::int32_t length = 1; length <= 15; ++length) {
    // This is the canonical rule: the first code of each length is (first code of the previous
    // length + its count) << 1. For the fixed literal code this gives 0 for length 7, (0+24)<<1 =
    // 48 for length 8 and (48+152)<<1 = 400 for length 9.
    code = (code + static_cast<std::uint32_t>(length_count[length - 1])) << 1;
    next_code[length] = code;
  }
  for (std::int32_t symbol = 0; symbol < count; ++symbol) {
    const std::int32_t length = lengths[symbol];
    if (length == 0) continue;
    const std::uint32_t symbol_code = next_code[length]++;
    // Deflate sends Huffman codes most significant bit first, but the bit buffer yields the least
    // significant bit first, so the code is reversed before it is used as an index.
    std::uint32_t reversed = 0;
    for (std::int32_t bit = 0; bit < length; ++bit) {
      reversed |= ((symbol_code >> bit) & 1u) << (length - 1 - bit);
    }
    // Every index whose low `length` bits match gets the entry, so the bits that follow the code
    // do not matter. A 7-bit code in a 9-bit table fills 4 slots.
    for (std::size_t index = reversed; index < size; index += std::size_t{1} << length) {
      storage[index] =
          Entry{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(symbol)};
    }
  }
  // The table points into `storage`, so storage must outlive it and must not be reassigned while
  // it is in use.
  return {storage.data(), max_length};
}

// The code tables of block type 1, built once on first use by the function-local static in Fixed.
struct FixedTables {
  std::vector<Entry> literal_storage;
  std::vector<Entry> distance_storage;
  FlateDecoder::HuffmanTable literal;
  FlateDecoder::HuffmanTable distance;

  FixedTables() {
    std::int32_t lengths[288];
    // Fixed literal lengths: 0..143 use 8 bits, 144..255 use 9, 256..279 use 7 and 280..287 use 8.
    for (std::int32_t i = 0; i < 144; ++i) lengths[i] = 8;
    for (std::int32_t i = 144; i < 256; ++i) lengths[i] = 9;
    for (std::int32_t i = 256; i < 280; ++i) lengths[i] = 7;
    for (std::int32_t i = 280; i < 288; ++i) lengths[i] = 8;
    literal = BuildTable(lengths, 288, literal_storage);
    // All 32 distance symbols get 5 bits; symbols 30 and 31 are rejected when they are decoded.
    std::int32_t distance_lengths[32];
    std::fill(std::begin(distance_lengths), std::end(distance_lengths), 5);
    distance = BuildTable(distance_lengths, 32, distance_storage);
  }
};

const FixedTables& Fixed() {
  static const FixedTables tables;
  return tables;
}

}  // namespace

FlateDecoder::FlateDecoder(StreamPtr source, std::int32_t predictor, std::int32_t columns,
                           std::int32_t colors, std::int32_t bits_per_component)
    : DecodeStream(std::move(source)) {
  // A predictor of 1 means none. A predictor whose parameters RowPredictor rejects is dropped, and
  // the inflated bytes are returned unchanged.
  if (predictor != 1) {
    predictor_ =
        std::make_unique<RowPredictor>(*this, predictor, columns, colors, bits_per_component);
    if (!predictor_->IsOk()) predictor_.reset();
  }
}

void FlateDecoder::Reset() {
  // The buffers are allocated on the first Reset and reused after it, so Reset must come before
  // any read.
  if (!buffers_) buffers_ = std::make_unique<Buffers>();
  window_index_ = remain_ = 0;
  bit_buffer_ = 0;
  bit_count_ = 0;
  input_pos_ = input_end_ = 0;
  // Both flags start as ended, so a missing or bad header leaves the stream empty: DecodeMore
  // returns false at once.
  end_of_block_ = end_of_data_ = true;
  compressed_block_ = false;
  block_length_ = 0;
  if (predictor_) predictor_->Reset();
  Source().Reset();
  exact_input_ = Source().ReadsInPlace();
  int cmf = -1;
  int flg = -1;
  if (!NextInputByte(cmf) || !NextInputByte(flg)) return;
  // CMF's low nibble must be 8 (Deflate), CMF*256+FLG must be a multiple of 31, and FLG's
  // preset-dictionary bit must be clear. For example, 0x78 0x9C: 0x789C = 30876 = 31*996.
  if ((cmf & 0x0F) != 8 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0) return;
  end_of_data_ = false;
}

int FlateDecoder::GetChar() { return predictor_ ? predictor_->GetChar() : GetRawChar(); }

// Looks at the byte without moving window_index_ or lowering remain_.
int FlateDecoder::PeekChar() {
  if (predictor_) return predictor_->PeekChar();
  if (remain_ == 0 && !DecodeMore()) return -1;
  return buffers_->window[window_index_];
}

// The inflated bytes before any predictor is applied.
int FlateDecoder::GetPrePredictorChar() { return GetRawChar(); }

std::int32_t FlateDecoder::ReadBlock(std::uint8_t* buffer, std::int32_t count) {
  return predictor_ ? predictor_->ReadBlock(buffer, count) : ReadRawBlock(buffer, count);
}

std::optional<EngineString> FlateDecoder::GetPostScriptFilter(int level, std::string_view indent) {
  // A predictor cannot be expressed by a plain PostScript FlateDecode filter, and levels below 3
  // have no such filter.
  if (level < 3 || predictor_) return std::nullopt;
  return AppendPostScript(level, indent, "<< >> /FlateDecode filter\n");
}

int FlateDecoder::GetRawChar() {
  if (remain_ == 0 && !DecodeMore()) return -1;
  const int byte = buffers_->window[window_index_];
  window_index_ = (window_index_ + 1) & kWindowMask;
  --remain_;
  return byte;
}

// Each run is bounded by the request, the bytes decoded and the window end, so every memcpy is
// contiguous. For example, with window_index_ = kWindowSize-10, remain_ = 100 and count = 50, the
// first run copies 10 bytes and the next copies 40 from index 0.
std::int32_t FlateDecoder::ReadRawBlock(std::uint8_t* buffer, std::int32_t count) {
  std::int32_t read = 0;
  while (read < count) {
    if (remain_ == 0 && !DecodeMore()) break;
    const std::uint32_t run =
        std::min({static_cast<std::uint32_t>(count - read), remain_, kWindowSize - window_index_});
    std::memcpy(buffer + read, buffers_->window.data() + window_index_, run);
    window_index_ = (window_index_ + run) & kWindowMask;
    remain_ -= run;
    read += static_cast<std::int32_t>(run);
  }
  return read;
}

bool FlateDecoder::DecodeMore() {
  // The loop is needed because a step can add no bytes, as an empty stored block or an immediate
  // end-of-block code does. It returns false only once the data has ended or failed.
  while (remain_ == 0) {
    if (end_of_block_) {
      if (end_of_data_) return false;
      if (!StartBlock()) {
        EndWithError();
        return false;
      }
    }
    if (compressed_block_) {
      DecodeCompressed();
    } else {
      CopyStored();
    }
  }
  return true;
}

// remain_ is kept, so bytes decoded before the error can still be read; only further decoding
// stops.
void FlateDecoder::EndWithError() { end_of_block_ = end_of_data_ = true; }

bool FlateDecoder::StartBlock() {
  // Bit 0 is BFINAL, and bits 1..2 are the block type; type 3 is invalid.
  const int header = ReadBits(3);
  if (header < 0) return false;
  if (header & 1) end_of_data_ = true;  // takes effect when this block ends
  switch (header >> 1) {
    case 0: {
      // To the byte boundary; whole bytes already in the bit buffer stay.
      bit_buffer_ >>= bit_count_ % 8;
      bit_count_ -= bit_count_ % 8;
      // The partial bits were dropped above, so LEN starts on a byte boundary, and whole bytes
      // left in the bit buffer are drained first by CopyStored.
      const int length = ReadBits(16);
      if (length < 0 || ReadBits(16) < 0) return false;  // the complement is not checked
      block_length_ = length;
      compressed_block_ = false;
      break;
    }
    case 1:
      // The HuffmanTable copies point into the static storage of Fixed.
      literal_table_ = Fixed().literal;
      distance_table_ = Fixed().distance;
      compressed_block_ = true;
      break;
    case 2:
      if (!ReadDynamicTables()) return false;
      compressed_block_ = true;
      break;
    default:
      return false;
  }
  end_of_block_ = false;
  return true;
}

bool FlateDecoder::ReadDynamicTables() {
  const int hlit_bits = ReadBits(5);
  const int hdist_bits = ReadBits(5);
  const int hclen_bits = ReadBits(4);
  if (hlit_bits < 0 || hdist_bits < 0 || hclen_bits < 0) return false;
  const std::int32_t literal_count = hlit_bits + 257;
  const std::int32_t distance_count = hdist_bits + 1;
  const std::int32_t code_length_count = hclen_bits + 4;
  // HLIT allows up to 288 symbols, which the fixed code's table size also covers. HDIST can encode
  // 32, but only 30 distance codes exist.
  if (literal_count > 288 || distance_count > 30 || code_length_count > 19) return false;

  std::int32_t code_length_lengths[19] = {};
  for (std::int32_t i = 0; i < code_length_count; ++i) {
    const int length = ReadBits(3);
    if (length < 0) return false;
    code_length_lengths[kCodeLengthOrder[i]] = length;
  }
  std::vector<Entry> code_length_storage;
  // code_length_storage is local, so this table is valid only inside this function.
  const HuffmanTable code_length_table = BuildTable(code_length_lengths, 19, code_length_storage);

  // Literal and distance lengths form one sequence, and a repeat may run across the boundary
  // between them.
  const std::int32_t total = literal_count + distance_count;
  std::int32_t previous = 0;
  for (std::int32_t i = 0; i < total;) {
    const int symbol = ReadCode(code_length_table);
    if (symbol < 0) return false;
    std::int32_t repeat = 1;
    std::int32_t value = symbol;
    // 16 repeats the previous length 3..6 times, 17 writes 3..10 zeros and 18 writes 11..138
    // zeros. For example, 18 with extra bits 127 gives 138 zeros.
    if (symbol == 16) {
      const int extra = ReadBits(2);
      if (extra < 0) return false;
      repeat = 3 + extra;
      value = previous;
    } else if (symbol == 17) {
      const int extra = ReadBits(3);
      if (extra < 0) return false;
      repeat = 3 + extra;
      value = 0;
    } else if (symbol == 18) {
      const int extra = ReadBits(7);
      if (extra < 0) return false;
      repeat = 11 + extra;
      value = 0;
    }
    if (symbol >= 16) {
      if (i + repeat > total) return false;
      // After 17 or 18 the previous length is 0, so a following 16 repeats zeros; a 16 at the very
      // start also repeats 0.
      if (symbol != 16) previous = 0;
    } else {
      previous = symbol;
    }
    for (std::int32_t k = 0; k < repeat; ++k) code_lengths_[static_cast<std::size_t>(i++)] = value;
  }
  // The member storages keep both tables alive until the next dynamic block replaces them.
  literal_table_ = BuildTable(code_lengths_.data(), literal_count, literal_storage_);
  distance_table_ =
      BuildTable(code_lengths_.data() + literal_count, distance_count, distance_storage_);
  return true;
}

void FlateDecoder::DecodeCompressed() {
  // The hot loop works on local copies of the bit reader and the window
  // position: stores into the byte window could otherwise alias the members
  // and force a reload after every byte.
  std::uint8_t* const window = buffers_->window.data();
  // New bytes go right after the unread ones.
  std::uint32_t write = (window_index_ + remain_) & kWindowMask;
  std::uint32_t remain = remain_;
  std::uint64_t bits = bit_buffer_;
  std::int32_t count = bit_count_;
  // TopUpBits works on the members, so the local copies are written back before it runs and
  // reloaded after it.
  const auto top_up = [&](std::int32_t needed) {
    bit_buffer_ = bits;
    bit_count_ = count;
    TopUpBits(needed);
    bits = bit_buffer_;
    count = bit_count_;
  };
  // Bits above `count` are zero, so near the end of input a short code can still be matched; it is
  // accepted only if its length fits in the bits actually held.
  const auto read_code = [&](const HuffmanTable& table) -> int {
    if (count < table.max_length) top_up(table.max_length);
    if (count == 0) return -1;
    const Entry entry = table.entries[bits & ((std::uint64_t{1} << table.max_length) - 1)];
    if (entry.length == 0 || entry.length > count) return -1;
    bits >>= entry.length;
    count -= entry.length;
    return entry.value;
  };
  const auto read_bits = [&](std::int32_t wanted) -> int {
    if (wanted == 0) return 0;
    if (count < wanted) top_up(wanted);
    if (count < wanted) return -1;
    const int value = static_cast<int>(bits & ((std::uint64_t{1} << wanted) - 1));
    bits >>= wanted;
    count -= wanted;
    return value;
  };

  bool failed = false;
  // Decode codes while a whole match still fits without overwriting output
  // that has not been read yet.
  while (remain + kMaxMatch <= kWindowSize) {
    const int symbol = read_code(literal_table_);
    if (symbol < 0) {
      failed = true;
      break;
    }
    if (symbol < 256) {
      window[write] = static_cast<std::uint8_t>(symbol);
      write = (write + 1) & kWindowMask;
      ++remain;
      continue;
    }
    if (symbol == 256) {
      end_of_block_ = true;
      break;
    }
    // Symbols 257..287 map to kLengths indices 0..30.
    const BaseAndExtra& length_code = kLengths[symbol - 257];
    const int length_extra = read_bits(length_code.extra);
    const int distance_symbol = length_extra < 0 ? -1 : read_code(distance_table_);
    if (distance_symbol < 0 || distance_symbol > 29) {
      failed = true;
      break;
    }
    const BaseAndExtra& distance_code = kDistances[distance_symbol];
    const int distance_extra = read_bits(distance_code.extra);
    if (distance_extra < 0) {
      failed = true;
      break;
    }
    // For example, symbol 265 {11, 1} with extra bit 1 gives length 12, and distance symbol 5 {7,
    // 1} with extra bit 0 gives distance 7.
    const std::uint32_t length = length_code.base + static_cast<std::uint32_t>(length_extra);
    const std::uint32_t distance = distance_code.base + static_cast<std::uint32_t>(distance_extra);
    std::uint32_t from = (write - distance) & kWindowMask;
    // One copy when neither run wraps and they do not overlap (the source may
    // lie above the write position when it reaches back across the wrap).
    const bool apart = from < write ? from + length <= write : write + length <= from;
    if (apart && from + length <= kWindowSize && write + length <= kWindowSize) {
      std::memcpy(window + write, window + from, length);
      write = (write + length) & kWindowMask;
    } else {
      for (std::uint32_t k = 0; k < length; ++k) {
        window[write] = window[from];
        write = (write + 1) & kWindowMask;
        from = (from + 1) & kWindowMask;
      }
    }
    remain += length;
  }
  // write is not saved, because the next call derives it from window_index_ + remain_.
  bit_buffer_ = bits;
  bit_count_ = count;
  remain_ = remain;
  if (failed) EndWithError();
}

void FlateDecoder::CopyStored() {
  std::uint32_t write = (window_index_ + remain_) & kWindowMask;
  // Only the window's free room is filled; the rest of block_length_ waits for later calls.
  // block_length_ is lowered up front by what this call intends to copy.
  std::uint32_t wanted = std::min(static_cast<std::uint32_t>(block_length_), kWindowSize - remain_);
  block_length_ -= static_cast<std::int32_t>(wanted);
  bool source_ended = false;
  // Whole bytes still held in the bit buffer come first.
  while (wanted > 0 && bit_count_ >= 8) {
    buffers_->window[write] = static_cast<std::uint8_t>(bit_buffer_);
    write = (write + 1) & kWindowMask;
    bit_buffer_ >>= 8;
    bit_count_ -= 8;
    ++remain_;
    --wanted;
  }
  while (wanted > 0) {
    if (input_pos_ == input_end_) {
      input_pos_ = 0;
      // A stored block says its length: an in-place source gives no more.
      const std::uint32_t block =
          exact_input_ ? std::min<std::uint32_t>(wanted, buffers_->input.size()) : buffers_->input.size();
      input_end_ = Source().ReadBlock(buffers_->input.data(), static_cast<std::int32_t>(block));
      // A source that ends inside a stored block ends decoding as an error; bytes already copied
      // stay readable.
      if (input_end_ <= 0) {
        input_end_ = 0;
        source_ended = true;
        break;
      }
    }
    // The run stops at the window's end and goes on at its start.
    const std::uint32_t run = std::min(
        {wanted, static_cast<std::uint32_t>(input_end_ - input_pos_), kWindowSize - write});
    std::memcpy(buffers_->window.data() + write, buffers_->input.data() + input_pos_, run);
    write = (write + run) & kWindowMask;
    input_pos_ += static_cast<std::int32_t>(run);
    remain_ += run;
    wanted -= run;
  }
  if (source_ended) {
    EndWithError();
  } else if (block_length_ == 0) {
    end_of_block_ = true;
  }
}

bool FlateDecoder::NextInputByte(int& byte) {
  // In exact mode, single bytes come straight from the source once the buffer is empty. Otherwise
  // a whole buffer is read.
  if (exact_input_ && input_pos_ == input_end_) {
    byte = Source().GetChar();
    return byte >= 0;
  }
  if (input_pos_ == input_end_) {
    input_pos_ = 0;
    input_end_ = Source().ReadBlock(buffers_->input.data(), static_cast<std::int32_t>(buffers_->input.size()));
    if (input_end_ <= 0) {
      input_end_ = 0;
      return false;
    }
  }
  byte = buffers_->input[static_cast<std::size_t>(input_pos_++)];
  return true;
}

void FlateDecoder::TopUpBits(std::int32_t needed) {
  // In exact mode only the needed bits are read. Otherwise the buffer is filled to at least 57
  // bits: each byte is added while at most 56 bits are held, so the total never passes 64.
  const std::int32_t target = exact_input_ ? needed : 57;
  while (bit_count_ < target) {
    if (input_pos_ == input_end_) {
      int byte = 0;
      if (!NextInputByte(byte)) return;
      bit_buffer_ |= static_cast<std::uint64_t>(byte) << bit_count_;
    } else {
      bit_buffer_ |= static_cast<std::uint64_t>(buffers_->input[static_cast<std::size_t>(input_pos_++)])
                     << bit_count_;
    }
    bit_count_ += 8;
  }
}

// Takes `count` bits least significant first, or returns -1 when the input runs out first, leaving
// the buffer unchanged.
int FlateDecoder::ReadBits(std::int32_t count) {
  if (count == 0) return 0;
  if (bit_count_ < count) TopUpBits(count);
  if (bit_count_ < count) return -1;
  const int value = static_cast<int>(bit_buffer_ & ((std::uint64_t{1} << count) - 1));
  bit_buffer_ >>= count;
  bit_count_ -= count;
  return value;
}

// The member-based twin of read_code in DecodeCompressed, used outside the hot loop, such as for
// the code-length code.
int FlateDecoder::ReadCode(const HuffmanTable& table) {
  if (bit_count_ < table.max_length) TopUpBits(table.max_length);
  if (bit_count_ == 0) return -1;
  const Entry entry = table.entries[bit_buffer_ & ((std::uint64_t{1} << table.max_length) - 1)];
  if (entry.length == 0 || entry.length > bit_count_) return -1;
  bit_buffer_ >>= entry.length;
  bit_count_ -= entry.length;
  return entry.value;
}

StreamPtr CreateFlateDecoder(StreamPtr source, const PdfObject& params) {
  // Absent parameters default to Predictor 1, Columns 1, Colors 1 and BitsPerComponent 8.
  return MakeStream<FlateDecoder>(std::move(source), FilterParamInt(params, "Predictor", 1),
                                  FilterParamInt(params, "Columns", 1),
                                  FilterParamInt(params, "Colors", 1),
                                  FilterParamInt(params, "BitsPerComponent", 8));
}

}  // namespace tv
