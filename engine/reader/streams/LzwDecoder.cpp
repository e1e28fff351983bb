/*
 * Decodes LZW data in three layers. ReadCode pulls codes most significant bit first from the
 * source. ProcessNextCode turns each code into the bytes it stands for, placing them in sequence_
 * and adding one table entry. GetRawChar, PeekChar and ReadBlock use up sequence_ before they ask
 * for the next code. When a predictor is accepted, GetChar, PeekChar and ReadBlock go through it,
 * and it pulls the raw bytes back through GetPrePredictorChar. Reset rewinds the source and puts
 * every piece of decoding state back to the start of the data.
 */
#include "engine/reader/streams/LzwDecoder.h"

#include <algorithm>
#include <cstring>

namespace tv {

LzwDecoder::LzwDecoder(StreamPtr source, std::int32_t predictor, std::int32_t columns,
                       std::int32_t colors, std::int32_t bits_per_component,
                       std::int32_t early_change)
    : DecodeStream(std::move(source)), early_change_(early_change) {
  // Any value other than 1 asks for a predictor. One that refuses its parameters is dropped, so
  // the data then passes through unpredicted.
  if (predictor != 1) {
    predictor_ =
        std::make_unique<RowPredictor>(*this, predictor, columns, colors, bits_per_component);
    if (!predictor_->IsOk()) predictor_.reset();
  }
}

// The source is rewound before the bit buffer is emptied, so that no bits left from an earlier
// pass are read as the first code.
void LzwDecoder::Reset() {
  Source().Reset();
  at_end_ = false;
  input_buffer_ = 0;
  input_bits_ = 0;
  ClearTable();
  if (predictor_) predictor_->Reset();
}

// Codes 256 and 257 are clear and end, so the first entry added is 258. The entries themselves are
// not zeroed: only codes below next_code_ are looked up. first_ marks that the next code has no
// previous sequence to extend.
void LzwDecoder::ClearTable() {
  next_code_ = 258;
  code_bits_ = 9;
  sequence_length_ = sequence_index_ = 0;
  first_ = true;
}

// Bytes are shifted into input_buffer_ until a whole code is there, and older bits fall off the
// top. Example with 9-bit codes and bytes 0x80, 0x40: input_bits_ reaches 16 and drops to 7, and
// (0x8040 >> 7) & 0x1FF = 256, a clear. When the source ends short of a whole code the result is
// -1.
int LzwDecoder::ReadCode() {
  while (input_bits_ < code_bits_) {
    const int byte = Source().GetChar();
    if (byte < 0) return -1;
    input_buffer_ = (input_buffer_ << 8) | static_cast<std::uint32_t>(byte);
    input_bits_ += 8;
  }
  input_bits_ -= code_bits_;
  return static_cast<int>((input_buffer_ >> input_bits_) & ((1u << code_bits_) - 1));
}

// A clear code resets the table and the loop reads on. An end code or the end of the input sets
// at_end_, which holds until Reset.
bool LzwDecoder::ProcessNextCode() {
  if (at_end_) return false;
  int code;
  for (;;) {
    code = ReadCode();
    if (code < 0 || code == 257) {
      at_end_ = true;
      return false;
    }
    if (code != 256) break;
    ClearTable();
  }
  // The table is cleared once next_code_ reaches kTableSize. This sets first_, so only a literal
  // can follow.
  if (next_code_ >= kTableSize) ClearTable();

  if (code < 256) {
    sequence_[0] = static_cast<std::uint8_t>(code);
    sequence_length_ = 1;
  } else if (first_) {
    // Right after a clear there is no previous sequence for a table code
    // (258 included) to build on: the data is broken and ends here.
    at_end_ = true;
    return false;
  } else if (code < next_code_) {
    // The entry's links are walked back from its last byte, filling sequence_ from its end. The
    // length is clamped so that a bad entry cannot run past sequence_. Example: entry 258 =
    // {length 2, head 65, tail 66} gives sequence_[1] = 66, then walk 65, a literal, as
    // sequence_[0].
    const TableEntry& entry = table_[static_cast<std::size_t>(code)];
    sequence_length_ = std::clamp(entry.length, 1, kTableSize);
    std::int32_t walk = code;
    for (std::int32_t i = sequence_length_ - 1; i > 0; --i) {
      const TableEntry& link = table_[static_cast<std::size_t>(walk)];
      sequence_[static_cast<std::size_t>(i)] = link.tail;
      walk = std::clamp(link.head, 0, kTableSize - 1);
    }
    sequence_[0] =
        walk < 256 ? static_cast<std::uint8_t>(walk) : table_[static_cast<std::size_t>(walk)].tail;
  } else if (code == next_code_) {
    // This code is not in the table yet. sequence_ still holds the previous sequence, and
    // new_char_ holds its first byte, so the result is that sequence followed by its own first
    // byte.
    sequence_length_ = previous_length_;
    if (sequence_length_ >= kTableSize) {
      at_end_ = true;
      return false;
    }
    sequence_[static_cast<std::size_t>(sequence_length_)] = new_char_;
    ++sequence_length_;
  } else {
    at_end_ = true;
    return false;
  }
  // The first byte of this sequence is the last byte of the entry added now: the previous sequence
  // plus this byte.
  new_char_ = sequence_[0];
  if (first_) {
    first_ = false;
  } else {
    TableEntry& entry = table_[static_cast<std::size_t>(next_code_)];
    entry.length = previous_length_ + 1;
    entry.head = previous_code_;
    entry.tail = new_char_;
    ++next_code_;
    // EarlyChange 1, the default, widens one code sooner. After entry 510 is added next_code_ is
    // 511, and 511 + 1 = 512 switches to 10 bits. With 0 the switch waits for next_code_ 512.
    // Width never goes past 12.
    const std::int32_t threshold = next_code_ + early_change_;
    if (threshold == 512)
      code_bits_ = 10;
    else if (threshold == 1024)
      code_bits_ = 11;
    else if (threshold == 2048)
      code_bits_ = 12;
  }
  previous_code_ = code;
  previous_length_ = sequence_length_;
  sequence_index_ = 0;
  return true;
}

// Uses up the current sequence first and decodes a new code only when it is empty.
int LzwDecoder::GetRawChar() {
  if (sequence_index_ >= sequence_length_ && !ProcessNextCode()) return -1;
  return sequence_[static_cast<std::size_t>(sequence_index_++)];
}

int LzwDecoder::GetChar() { return predictor_ ? predictor_->GetChar() : GetRawChar(); }

// The same as GetRawChar, but sequence_index_ stays put.
int LzwDecoder::PeekChar() {
  if (predictor_) return predictor_->PeekChar();
  if (sequence_index_ >= sequence_length_ && !ProcessNextCode()) return -1;
  return sequence_[static_cast<std::size_t>(sequence_index_)];
}

// Copies whole runs of the current sequence. The result falls short of count only at the end of
// the data.
std::int32_t LzwDecoder::ReadBlock(std::uint8_t* buffer, std::int32_t count) {
  if (predictor_) return predictor_->ReadBlock(buffer, count);
  std::int32_t read = 0;
  while (read < count) {
    if (sequence_index_ >= sequence_length_ && !ProcessNextCode()) break;
    const std::int32_t run = std::min(count - read, sequence_length_ - sequence_index_);
    std::memcpy(buffer + read, sequence_.data() + sequence_index_, static_cast<std::size_t>(run));
    sequence_index_ += run;
    read += run;
  }
  return read;
}

std::optional<EngineString> LzwDecoder::GetPostScriptFilter(int level, std::string_view indent) {
  // Below level 2, or with a predictor, no PostScript filter is given.
  if (level < 2 || predictor_) return std::nullopt;
  return AppendPostScript(level, indent,
                          early_change_ == 0 ? "<< /EarlyChange 0 >> /LZWDecode filter\n"
                                             : "<< >> /LZWDecode filter\n");
}

// Missing parameters default to Predictor 1, Columns 1, Colors 1, BitsPerComponent 8 and
// EarlyChange 1.
StreamPtr CreateLzwDecoder(StreamPtr source, const PdfObject& params) {
  return MakeStream<LzwDecoder>(
      std::move(source), FilterParamInt(params, "Predictor", 1),
      FilterParamInt(params, "Columns", 1), FilterParamInt(params, "Colors", 1),
      FilterParamInt(params, "BitsPerComponent", 8), FilterParamInt(params, "EarlyChange", 1));
}

}  // namespace tv
