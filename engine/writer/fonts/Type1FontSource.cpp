/*
 * Streams a Type 1 font program, chunk by chunk, from a PFA (hex text) or PFB (binary segments)
 * file, and counts the bytes of its clear-text, binary and trailer parts in length1, length2 and
 * length3. pdfw_make_type1_source picks the chunk reader from the file's first byte.
 * pdfw_type1_source_open resets the counters. Each call to a next function then puts one chunk in
 * source->data and source->count; that chunk lives in state.chunk, which the next call reuses. PFA
 * lines of the binary part are decoded from hex into bytes, while PFB segments are copied whole.
 */
#include "engine/writer/fonts/Type1FontSource.h"

#include <cctype>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/reader/CharClasses.h"
#include "engine/reader/EngineError.h"
#include "engine/writer/WriterErrors.h"

namespace tv {

namespace {

// This cast holds only for sources built as a Type1Source by pdfw_make_type1_source.
Type1Source& State(WriterDataSource* source) { return *static_cast<Type1Source*>(source); }

void Damaged(PdfWriter* ctx, Type1Source& state, const char* what) {
  // Later next calls test failed and return 0 at once, so reading never goes on past damaged data.
  state.failed = true;
  pdfw_report(ctx, kWriterErrIO, "Type 1 font program: {0:s}", what);
}

// One line of at most kPfaLineMax bytes, its line end (CR, LF or CR LF)
// delivered as one LF. False at the end of the file.
bool ReadPfaLine(std::FILE* file, std::string& line) {
  line.clear();
  // A line longer than kPfaLineMax is returned in pieces; the next call picks up the same line
  // where this one stopped.
  while (line.size() < kPfaLineMax) {
    const int c = std::fgetc(file);
    // A last line with no line end is still delivered; false comes only when nothing at all was
    // read.
    if (c == EOF) return !line.empty();
    if (c == '\r') {
      const int next = std::fgetc(file);
      // A CR followed by LF counts as one line end, so "\r\n" gives a single "\n"; any other byte
      // after the CR is pushed back for the next line.
      if (next != '\n' && next != EOF) std::ungetc(next, file);
      line += '\n';
      return true;
    }
    line += static_cast<char>(c);
    if (c == '\n') return true;
  }
  return true;
}

}  // namespace

bool ReadLe32(std::FILE* file, std::uint32_t& value) {
  std::uint8_t bytes[4];
  if (std::fread(bytes, 1, 4, file) != 4) return false;
  // bytes[3] is widened before its 24-bit shift so it cannot land in an int's sign bit; the bytes
  // 10 00 00 01 give 0x01000010.
  value =
      bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return true;
}

void pdfw_make_type1_source(Type1Source& source, FilePtr file) {
  const int first = std::fgetc(file.get());
  // The peeked byte is pushed back so both readers start at the first byte; byte 128 opens every
  // PFB segment header.
  if (first != EOF) std::ungetc(first, file.get());
  source.open = pdfw_type1_source_open;
  source.next = first == 128 ? pdfw_pfb_source_next : pdfw_pfa_source_next;
  source.close = pdfw_source_free_buffer;
  source.file = std::move(file);
}

void pdfw_type1_source_open(PdfWriter* /*ctx*/, WriterDataSource* source) {
  Type1Source& state = State(source);
  state.part = 0;
  state.length1 = state.length2 = state.length3 = 0;
  state.segments = 0;
  state.pendingNibble = -1;
  state.chunk.clear();
}

int pdfw_pfa_source_next(PdfWriter* ctx, WriterDataSource* source) {
  Type1Source& state = State(source);
  std::string line;
  if (state.failed || !ReadPfaLine(state.file.get(), line)) return 0;
  const std::string_view body = std::string_view(line).substr(0, line.find('\n'));
  // A line made only of '0' characters begins the trailer; it is counted into length3 and its
  // digits are never decoded.
  if (!body.empty() && body.find_first_not_of('0') == std::string_view::npos) state.part = 2;
  if (state.part == 1) {
    state.chunk.clear();
    for (char c : line) {
      const int digit = HexDigitValue(static_cast<unsigned char>(c));
      if (digit < 0) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
          Damaged(ctx, state, "a character that is no hex digit in the binary part");
          return 0;
        }
        continue;
      }
      // pendingNibble carries an odd digit over to the next line, so "4a 3" gives byte 0x4A and
      // leaves 3 waiting.
      if (state.pendingNibble < 0) {
        state.pendingNibble = digit;
      } else {
        state.chunk.push_back(static_cast<std::uint8_t>(state.pendingNibble << 4 | digit));
        state.pendingNibble = -1;
      }
    }
    // length2 counts decoded bytes, which is half the number of hex digits.
    state.length2 += static_cast<std::int32_t>(state.chunk.size());
  } else {
    state.chunk.assign(line.begin(), line.end());
    (state.part == 0 ? state.length1 : state.length3) += static_cast<std::int32_t>(line.size());
    // The eexec line itself counts toward length1; hex decoding starts with the line after it.
    if (line.starts_with("currentfile eexec")) state.part = 1;
  }
  source->data = state.chunk.data();
  source->count = state.chunk.size();
  return 1;
}

int pdfw_pfb_source_next(PdfWriter* ctx, WriterDataSource* source) {
  Type1Source& state = State(source);
  if (state.failed) return 0;
  // Segment types in order: 1 (clear text), 2 (binary), 1 (trailer), then 3, the end marker, which
  // has no length.
  static constexpr int kExpected[] = {1, 2, 1, 3};
  if (state.segments > 3) return 0;
  std::FILE* file = state.file.get();
  const int marker = std::fgetc(file);
  const int type = std::fgetc(file);
  if (marker != 128 || type != kExpected[state.segments]) {
    Damaged(ctx, state, "unexpected segment header");
    return 0;
  }
  // The post-increment makes the type-3 header end the stream; the test above then stops any later
  // call.
  if (state.segments++ == 3) return 0;
  std::uint32_t length = 0;
  if (!ReadLe32(file, length) || length > kType1SegmentMax) {
    Damaged(ctx, state, "segment length missing or too large");
    return 0;
  }
  state.chunk.assign(length, 0);
  if (std::fread(state.chunk.data(), 1, length, file) != length) {
    Damaged(ctx, state, "short segment");
    return 0;
  }
  const auto count = static_cast<std::int32_t>(length);
  (state.segments == 1   ? state.length1
   : state.segments == 2 ? state.length2
                         : state.length3) = count;
  source->data = state.chunk.data();
  source->count = state.chunk.size();
  return 1;
}

}  // namespace tv
