/*
 * Decodes CCITT fax data into packed one-bit rows, one-dimensional for K = 0, two-dimensional for
 * K < 0 and mixed with a tag bit per row for K > 0. Reset rewinds the ByteSource and reads the
 * leading fill bits and EOL; PeekChar and GetChar then call DecodeRow whenever the current row's
 * bytes are used up. DecodeRow fills coding_line_ with the ascending end positions of alternating
 * white and black runs, decoding against reference_line_ (a copy of the previous row's changes) in
 * two-dimensional rows. FinishRow then consumes the EOL, alignment and end-of-block bits, and
 * EmitRow packs the runs into row_bytes_. The code tables are expanded once into lookup arrays
 * indexed directly by the next bits.
 */
#include "engine/reader/streams/CcittFaxCore.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "engine/reader/EngineMemory.h"
#include "engine/reader/streams/DecodeStream.h"

namespace tv {

namespace {

// One code of the tables: its bits as a text of '0' and '1', most significant first, and the run
// length or mode value it stands for.
struct CodeEntry {
  const char* bits;
  std::int16_t value;
};

// T.4 table 2: white terminating and make-up codes.
constexpr CodeEntry kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

// T.4 table 3: black terminating and make-up codes.
constexpr CodeEntry kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// Extended make-up codes, shared by both colours.
constexpr CodeEntry kExtendedMakeUpCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// Each width covers the longest code of its table: 12 bits for the white and extended make-up
// codes, 13 for black, and 7 for the mode codes.
constexpr int kWhiteLookBits = 12;
constexpr int kBlackLookBits = 13;
constexpr int kModeLookBits = 7;
constexpr std::int32_t kEolCode = 1;  // 000000000001

// A table indexed by the next `width` bits: the length of the code they start
// with (0 when none) and its value.
struct LookupEntry {
  std::int8_t length = 0;
  std::int16_t value = 0;
};

// Fills every slot whose top `length` bits equal the code, so a lookup finds it whatever bits
// follow. For example, a 4-bit code at width 12 fills 2^8 = 256 slots, starting at its value
// shifted left by 8. A later code overwrites any slot an earlier one filled.
template <std::size_t kSize>
void AddCode(std::array<LookupEntry, kSize>& table, int width, const CodeEntry& code) {
  const std::string_view bits(code.bits);
  const int length = static_cast<int>(bits.size());
  std::size_t prefix = 0;
  for (char bit : bits) prefix = prefix * 2 + (bit == '1' ? 1 : 0);
  const std::size_t first = prefix << (width - length);
  const std::size_t count = std::size_t{1} << (width - length);
  for (std::size_t i = 0; i < count; ++i) {
    table[first + i] = {static_cast<std::int8_t>(length), code.value};
  }
}

// Built on the first call of Tables() as a function-local static, so it is initialised once even
// with several threads; the extended make-up codes go into both colours' tables.
struct RunTables {
  std::array<LookupEntry, 1 << kWhiteLookBits> white{};
  std::array<LookupEntry, 1 << kBlackLookBits> black{};
  RunTables() {
    for (const CodeEntry& code : kWhiteCodes) AddCode(white, kWhiteLookBits, code);
    for (const CodeEntry& code : kBlackCodes) AddCode(black, kBlackLookBits, code);
    for (const CodeEntry& code : kExtendedMakeUpCodes) {
      AddCode(white, kWhiteLookBits, code);
      AddCode(black, kBlackLookBits, code);
    }
  }
};

const RunTables& Tables() {
  static const RunTables tables;
  return tables;
}

// Two-dimensional mode codes: value = vertical delta + 3 for vertical modes,
// 10 for pass, 11 for horizontal.
constexpr std::int16_t kPassValue = 10;
constexpr std::int16_t kHorizontalValue = 11;
constexpr CodeEntry kModeCodes[] = {
    {"0001", kPassValue},
    {"001", kHorizontalValue},
    {"1", 3},
    {"011", 4},
    {"000011", 5},
    {"0000011", 6},
    {"010", 2},
    {"000010", 1},
    {"0000010", 0},
};

// Slots that no mode code fills keep length 0, which ReadMode treats as the end of the data.
const std::array<LookupEntry, 1 << kModeLookBits>& ModeTable() {
  static const auto table = [] {
    std::array<LookupEntry, 1 << kModeLookBits> result{};
    for (const CodeEntry& code : kModeCodes) AddCode(result, kModeLookBits, code);
    return result;
  }();
  return table;
}

// Sixteen characters hold any int32 in decimal, sign included.
void AppendInt(std::string& text, std::int32_t value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

}  // namespace

// A key missing from params keeps the default from CcittFaxParams, which is passed as the
// fallback.
CcittFaxParams CcittFaxParams::FromParams(const PdfObject& params) {
  CcittFaxParams result;
  result.k = FilterParamInt(params, "K", result.k);
  result.end_of_line = FilterParamBool(params, "EndOfLine", result.end_of_line);
  result.encoded_byte_align =
      FilterParamBool(params, "EncodedByteAlign", result.encoded_byte_align);
  result.columns = FilterParamInt(params, "Columns", result.columns);
  result.rows = FilterParamInt(params, "Rows", result.rows);
  result.end_of_block = FilterParamBool(params, "EndOfBlock", result.end_of_block);
  result.black_is_1 = FilterParamBool(params, "BlackIs1", result.black_is_1);
  return result;
}

// Columns are clamped to at least 1. Past kMaxColumns the core is unusable: end_of_data_ starts
// true, so every read returns -1, and no line arrays are allocated.
CcittFaxCore::CcittFaxCore(ByteSource& source, const CcittFaxParams& params)
    : source_(source),
      encoding_(params.k),
      end_of_line_(params.end_of_line),
      byte_align_(params.encoded_byte_align),
      columns_(std::clamp<std::int32_t>(params.columns, 1, 2147483645)),
      rows_(params.rows),
      end_of_block_(params.end_of_block),
      black_is_1_(params.black_is_1),
      usable_(columns_ <= kMaxColumns) {
  next_row_two_dimensional_ = encoding_ < 0;
  end_of_data_ = !usable_;
  if (!usable_) return;
  // The reference line needs columns + 2 entries, room for the two end entries
  // DecodeTwoDimensionalRow appends; the coding line needs columns + 1.
  CheckArraySize(std::int64_t{columns_} + 2, sizeof(std::int32_t));
  coding_line_.assign(static_cast<std::size_t>(columns_) + 1, 0);
  reference_line_.assign(static_cast<std::size_t>(columns_) + 2, 0);
  // With a0i_ at 0, this entry makes the first two-dimensional row copy no changes into its
  // reference line, so that reference reads as all white.
  coding_line_[0] = columns_;
}

void CcittFaxCore::Reset() {
  source_.Reset();
  end_of_data_ = !usable_;
  row_ = 0;
  next_row_two_dimensional_ = encoding_ < 0;
  input_buffer_ = 0;
  input_bits_ = 0;
  source_ended_ = false;
  a0i_ = 0;
  row_bytes_.clear();
  output_pos_ = 0;
  if (!usable_) return;
  coding_line_[0] = columns_;

  // Leading fill bits, then an optional first EOL that says the data is
  // marked with them throughout.
  while (LookBits(12) == 0) EatBits(1);
  // Once this EOL is found, end_of_line_ stays true for all later rows and later Resets, whatever
  // the parameters said.
  if (LookBits(12) == kEolCode) {
    EatBits(12);
    end_of_line_ = true;
  }
  // With K > 0 every row starts with a tag bit: 0 means a two-dimensional row, 1 a one-dimensional
  // one.
  if (encoding_ > 0) {
    next_row_two_dimensional_ = LookBits(1) == 0;
    EatBits(1);
  }
}

// Every decoded row yields (columns + 7) / 8 bytes, at least one, so the loop decodes at most one
// row per call. Even the row that sets end_of_data_ is still handed out.
int CcittFaxCore::PeekChar() {
  while (output_pos_ >= row_bytes_.size()) {
    if (end_of_data_) return -1;
    DecodeRow();
  }
  return row_bytes_[output_pos_];
}

int CcittFaxCore::GetChar() {
  const int byte = PeekChar();
  if (byte >= 0) ++output_pos_;
  return byte;
}

// Rebuilds the filter dictionary for a PostScript CCITTFaxDecode filter. It writes a key only when
// its value differs from what the code leaves out: K 0, EndOfLine false, EncodedByteAlign false,
// Rows 0, EndOfBlock true, BlackIs1 false. Columns is always written, and end_of_line_ may have
// been turned on by Reset.
std::optional<std::string> CcittFaxCore::PostScriptFilter(int level) const {
  if (level < 2) return std::nullopt;
  std::string text = "<< ";
  if (encoding_ != 0) {
    text += "/K ";
    AppendInt(text, encoding_);
    text += ' ';
  }
  if (end_of_line_) text += "/EndOfLine true ";
  if (byte_align_) text += "/EncodedByteAlign true ";
  text += "/Columns ";
  AppendInt(text, columns_);
  text += ' ';
  if (rows_ != 0) {
    text += "/Rows ";
    AppendInt(text, rows_);
    text += ' ';
  }
  if (!end_of_block_) text += "/EndOfBlock false ";
  if (black_is_1_) text += "/BlackIs1 true ";
  text += ">> /CCITTFaxDecode filter\n";
  return text;
}

// The next `count` (<= 24) bits, most significant first. At the end of the
// data the bits still held come shifted left to `count` bits; with none held
// the answer is -1.
std::int32_t CcittFaxCore::LookBits(int count) {
  while (input_bits_ < count) {
    const int byte = source_ended_ ? -1 : source_.GetChar();
    if (byte < 0) {
      source_ended_ = true;
      if (input_bits_ == 0) return -1;
      // For example, with the three bits 101 held and count 12, the result is 101 followed by nine
      // 0 bits, 2560. source_ended_ keeps the source from being read again after its end.
      const std::uint64_t held = input_buffer_ & ((std::uint64_t{1} << input_bits_) - 1);
      return static_cast<std::int32_t>(held << (count - input_bits_));
    }
    input_buffer_ = (input_buffer_ << 8) | static_cast<std::uint64_t>(byte);
    input_bits_ += 8;
  }
  // Because count is at most 24 and bytes are added only while fewer bits are held, at most 31
  // bits are needed.
  const std::uint64_t mask = (std::uint64_t{1} << count) - 1;
  return static_cast<std::int32_t>((input_buffer_ >> (input_bits_ - count)) & mask);
}

// One code of a run: a terminating length (< 64) or a make-up length. The end
// of the data and an unknown code both count as 1 so that decoding moves on;
// an unknown code eats one bit.
std::int32_t CcittFaxCore::ReadRunCode(int colour) {
  const int width = colour == 0 ? kWhiteLookBits : kBlackLookBits;
  const std::int32_t bits = LookBits(width);
  if (bits < 0) return 1;
  const LookupEntry& entry = colour == 0 ? Tables().white[static_cast<std::size_t>(bits)]
                                         : Tables().black[static_cast<std::size_t>(bits)];
  if (entry.length <= 0) {
    EatBits(1);
    return 1;
  }
  EatBits(entry.length);
  return entry.value;
}

// Adds make-up codes until a terminating code below 64 arrives and caps the sum at kMaxRunLength;
// for example, make-up 128 then terminating 5 give 133. Unknown codes and the end of the data
// return 1, which ends the loop.
std::int32_t CcittFaxCore::ReadRun(int colour) {
  std::int32_t total = 0;
  for (;;) {
    const std::int32_t code = ReadRunCode(colour);
    total = std::min(kMaxRunLength, total + code);
    if (code < 64) return total;
  }
}

// Vertical codes carry the value delta + 3, so values 0..6 give deltas -3..3. An unmatched pattern
// and the end of the data both end the data.
CcittFaxCore::ModeCode CcittFaxCore::ReadMode() {
  const std::int32_t bits = LookBits(kModeLookBits);
  if (bits < 0) return {Mode::kEndOfData, 0};
  const LookupEntry& entry = ModeTable()[static_cast<std::size_t>(bits)];
  if (entry.length <= 0) return {Mode::kEndOfData, 0};
  EatBits(entry.length);
  if (entry.value == kPassValue) return {Mode::kPass, 0};
  if (entry.value == kHorizontalValue) return {Mode::kHorizontal, 0};
  return {Mode::kVertical, entry.value - 3};
}

// Entries past the filled part of the reference line read as the row's end,
// so no walk over it can leave the array.
std::int32_t CcittFaxCore::ReferenceAt(std::int32_t index) const {
  if (index < 0) return 0;
  if (index >= reference_count_) return columns_;
  return reference_line_[static_cast<std::size_t>(index)];
}

// Records a1 as the end of a run of the given colour; entries at even indexes end white runs and
// odd ones black. When the colour differs from a0i_'s parity a new entry is started; otherwise the
// current entry's end moves on, joining runs of one colour. An end not past the current position
// is ignored, and an end past columns is clipped and marks the row bad.
void CcittFaxCore::AddRun(std::int32_t a1, int colour) {
  if (a1 <= Position()) return;
  if (a1 > columns_) {
    a1 = columns_;
    bad_row_ = true;
  }
  if ((a0i_ & 1) != colour) {
    // Positions after the first strictly increase up to columns, so the index
    // stays within the line; the check keeps that true for any input.
    if (a0i_ >= columns_) {
      bad_row_ = true;
      return;
    }
    ++a0i_;
  }
  coding_line_[static_cast<std::size_t>(a0i_)] = a1;
}

// A negative vertical delta can put a1 before the current position. In that case entries ending at
// or after a1 are dropped by moving a0i_ back, and a1 is written at the index reached; an a1 below
// 0 becomes 0 and marks the row bad.
void CcittFaxCore::AddRunBackwards(std::int32_t a1, int colour) {
  if (a1 > Position()) {
    AddRun(a1, colour);
    return;
  }
  if (a1 == Position()) return;
  if (a1 < 0) {
    a1 = 0;
    bad_row_ = true;
  }
  while (a0i_ > 0 && a1 <= coding_line_[static_cast<std::size_t>(a0i_) - 1]) --a0i_;
  coding_line_[static_cast<std::size_t>(a0i_)] = a1;
}

// Steps of two keep b1 on changes of one colour, and the walk stops at the first change past the
// current position or at the row's end.
void CcittFaxCore::AdvanceReference(std::int32_t& b1) const {
  while (ReferenceAt(b1) <= Position() && ReferenceAt(b1) < columns_) b1 += 2;
}

// bad_row_ is cleared for each row and set by AddRun and AddRunBackwards; FinishRow uses it to
// find the next EOL again.
void CcittFaxCore::DecodeRow() {
  bad_row_ = false;
  if (next_row_two_dimensional_) {
    DecodeTwoDimensionalRow();
  } else {
    DecodeOneDimensionalRow();
  }
  FinishRow();
  EmitRow();
  ++row_;
}

void CcittFaxCore::DecodeTwoDimensionalRow() {
  reference_count_ = 0;
  // The bound on the count holds for every row this decoder builds; it is
  // checked anyway, so that the two end entries always fit.
  for (std::int32_t i = 0; i <= a0i_ && reference_count_ < columns_ &&
                           coding_line_[static_cast<std::size_t>(i)] < columns_;
       ++i) {
    reference_line_[static_cast<std::size_t>(reference_count_++)] =
        coding_line_[static_cast<std::size_t>(i)];
  }
  // Two end entries let ReferenceAt(b1) and ReferenceAt(b1 + 1) both read the row's end, even when
  // b1 sits on the last change.
  reference_line_[static_cast<std::size_t>(reference_count_++)] = columns_;
  reference_line_[static_cast<std::size_t>(reference_count_++)] = columns_;

  // The coding line restarts as one empty white run, and b1 starts at the reference line's first
  // change.
  a0i_ = 0;
  coding_line_[0] = 0;
  std::int32_t b1 = 0;
  int colour = 0;
  while (Position() < columns_) {
    const ModeCode code = ReadMode();
    switch (code.mode) {
      // Pass mode carries the current colour on to b2 without changing colour; b1 moves two
      // entries on unless b2 is the row's end.
      case Mode::kPass: {
        const std::int32_t b2 = ReferenceAt(b1 + 1);
        AddRun(b2, colour);
        if (b2 < columns_) b1 += 2;
        break;
      }
      // Both run lengths are read before either is added. The second run is added only if the
      // first left room, and the colour stays the same because two runs were added.
      case Mode::kHorizontal: {
        const std::int32_t first = ReadRun(colour);
        const std::int32_t second = ReadRun(colour ^ 1);
        AddRun(Position() + first, colour);
        if (Position() < columns_) AddRun(Position() + second, colour ^ 1);
        AdvanceReference(b1);
        break;
      }
      case Mode::kVertical: {
        // For example, a reference change at 40 with delta -2 gives a1 = 38, which may lie behind
        // the current position; that is why negative deltas go through AddRunBackwards.
        const std::int32_t a1 = ReferenceAt(b1) + code.delta;
        if (code.delta >= 0) {
          AddRun(a1, colour);
        } else {
          AddRunBackwards(a1, colour);
        }
        colour ^= 1;
        if (Position() < columns_) {
          // After a change, b1 moves to the neighbouring entry of the other colour, back one for a
          // negative delta when it can, and AdvanceReference then skips past the new position.
          b1 += (code.delta < 0 && b1 > 0) ? -1 : 1;
          AdvanceReference(b1);
        }
        break;
      }
      // The end of the data fills the rest of the row with white and stops decoding after this
      // row.
      case Mode::kEndOfData:
        AddRun(columns_, 0);
        end_of_data_ = true;
        return;
    }
  }
}

// Runs simply alternate, starting white. A first white run of length 0 works because AddRun
// ignores an end that is not past the current position.
void CcittFaxCore::DecodeOneDimensionalRow() {
  a0i_ = 0;
  coding_line_[0] = 0;
  int colour = 0;
  while (Position() < columns_) {
    AddRun(Position() + ReadRun(colour), colour);
    colour ^= 1;
  }
}

// After a row: Rows, EOL codes, byte alignment, the next row's tag bit, the
// end-of-block sequence, and resynchronisation after a damaged row.
void CcittFaxCore::FinishRow() {
  // With EndOfBlock off, Rows alone ends the data: row_ counts from 0 and is raised after this
  // call, so Rows 3 ends after the third row. Rows 0 never ends it.
  if (!end_of_block_ && row_ + 1 == rows_) {
    end_of_data_ = true;
    return;
  }
  bool eol_seen = false;
  // EOL codes are looked for when the data has them or when rows are not byte-aligned. With
  // EndOfLine set, any bits are skipped up to the next EOL; otherwise only zero fill bits are
  // skipped before an optional EOL.
  if (end_of_line_ || !byte_align_) {
    std::int32_t bits = LookBits(12);
    if (end_of_line_) {
      while (bits >= 0 && bits != kEolCode) {
        EatBits(1);
        bits = LookBits(12);
      }
    } else {
      while (bits == 0) {
        EatBits(1);
        bits = LookBits(12);
      }
    }
    if (bits == kEolCode) {
      EatBits(12);
      eol_seen = true;
    }
  }
  // Drops the held bits that sit past the last whole byte; for example, 13 held bits become 8, so
  // the rest of the current input byte is discarded.
  if (byte_align_ && !eol_seen) input_bits_ -= input_bits_ % 8;
  if (LookBits(1) < 0) end_of_data_ = true;
  if (!end_of_data_ && encoding_ > 0) {
    next_row_two_dimensional_ = LookBits(1) == 0;
    EatBits(1);
  }
  if (end_of_block_) {
    // A match eats 12 bits and counts as a seen EOL, so the check below tests the following 12
    // bits for the closing EOL.
    if (!end_of_line_ && byte_align_ && LookBits(24) == 0x1001) {
      EatBits(12);
      eol_seen = true;
    }
    if (eol_seen && LookBits(12) == kEolCode) {
      // The return-to-control (or end-of-block) sequence: the data ends here.
      EatBits(12);
      if (encoding_ > 0) EatBits(1);
      // The loop eats four more 12-bit codes, each followed by a tag bit when K > 0; with K < 0
      // only the first code is eaten.
      if (encoding_ >= 0) {
        for (int i = 0; i < 4; ++i) {
          EatBits(12);
          if (encoding_ > 0) EatBits(1);
        }
      }
      end_of_data_ = true;
    }
  }
  // After a damaged row in EOL-marked data, bits are skipped until 13 bits have an EOL in their
  // top 12, so the next row starts in step; if no EOL is found, the data ends.
  if ((!end_of_block_ || !eol_seen) && bad_row_ && end_of_line_ && !end_of_data_) {
    for (;;) {
      const std::int32_t bits = LookBits(13);
      if (bits < 0) {
        end_of_data_ = true;
        return;
      }
      if ((bits >> 1) == kEolCode) break;
      EatBits(1);
    }
    EatBits(12);
    if (encoding_ > 0) {
      next_row_two_dimensional_ = LookBits(1) == 0;
      EatBits(1);
    }
  }
}

// White runs become 1 bits, black runs 0 bits; the bits past the row's end
// are 0 before the optional inversion.
void CcittFaxCore::EmitRow() {
  // White runs at even entries are set bit by bit up to a byte boundary, then as whole bytes with
  // memset, then bit by bit to their end. For example, a white run from 3 to 20 sets bits 3..7 of
  // byte 0, fills byte 1 and sets the first four bits of byte 2.
  const std::size_t row_size = (static_cast<std::size_t>(columns_) + 7) / 8;
  row_bytes_.assign(row_size, 0);
  output_pos_ = 0;
  std::int32_t start = 0;
  for (std::int32_t i = 0; i <= a0i_; ++i) {
    const std::int32_t end = std::min(coding_line_[static_cast<std::size_t>(i)], columns_);
    if ((i & 1) == 0 && end > start) {
      std::size_t first = static_cast<std::size_t>(start);
      const std::size_t last = static_cast<std::size_t>(end);
      while (first < last && (first & 7) != 0) {
        row_bytes_[first >> 3] |= static_cast<std::uint8_t>(0x80 >> (first & 7));
        ++first;
      }
      if (last - first >= 8) {
        const std::size_t whole = (last - first) >> 3;
        std::memset(&row_bytes_[first >> 3], 0xFF, whole);
        first += whole << 3;
      }
      while (first < last) {
        row_bytes_[first >> 3] |= static_cast<std::uint8_t>(0x80 >> (first & 7));
        ++first;
      }
    }
    // start only grows, so an entry that ends before an earlier one sets no bits.
    start = std::max(start, end);
  }
  if (black_is_1_) {
    for (std::uint8_t& byte : row_bytes_) byte = static_cast<std::uint8_t>(~byte);
  }
}

}  // namespace tv
